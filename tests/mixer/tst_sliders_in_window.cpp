#include "mixer/Mixer.h"

#include "FakePlayer.h"
#include "SliderInput.h"
#include "lines/PlayerLine.h"
#include "ui/MainWindowLayout.h"
#include "ui/ScrollSlider.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// All seven sliders of the main window, where the layout puts them and at the size it gives
// them, under the mouse.
class TestSlidersInWindow : public QObject
{
    Q_OBJECT

    struct Window
    {
        QWidget form;
        FakePlayer p1{"WMPOCX1"};
        FakePlayer p2{"WMPOCX2"};
        Mixer mixer{p1, p2, &form};
        PlayerLine line1{1, p1, mixer.volumeSlider(1), &form};
        PlayerLine line2{2, p2, mixer.volumeSlider(2), &form};
        Window()
        {
            applyMainWindowLayout(&form);
            form.show();
            QApplication::setActiveWindow(&form);
        }
        ScrollSlider *slider(const QString &name) const { return form.findChild<ScrollSlider *>(name); }
    };

    static QStringList sliderNames()
    {
        return {"Slider1", "VolumeLine1", "VolumeLine2", "Slider2", "Slider3", "PosLine1", "PosLine2"};
    }

private slots:
    // A click beside the thumb moves it by the large step wherever it lands across the box:
    // on the drawn groove, at either edge, or between (where the balance sliders draw nothing).
    void clickBesideTheThumbAnywhereInTheBoxPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("towardsMaximum");
        QTest::addColumn<double>("across"); // 0 the box's first pixel across the track, 1 its last
        for (const QString &name : sliderNames())
            for (const bool towardsMaximum : {false, true})
                for (const double across : {0.0, 0.25, 0.5, 0.75, 1.0})
                    QTest::addRow("%s %s at %.2f", qPrintable(name), towardsMaximum ? "up" : "down", across)
                        << name << towardsMaximum << across;
    }
    void clickBesideTheThumbAnywhereInTheBoxPages()
    {
        QFETCH(QString, name);
        QFETCH(bool, towardsMaximum);
        QFETCH(double, across);
        Window w;
        ScrollSlider *slider = w.slider(name);
        QVERIFY(slider);
        const int start = slider->minimum() + (slider->maximum() - slider->minimum()) / 2;
        slider->setValue(start);
        const int thickness = slider->orientation() == Qt::Horizontal ? slider->height() : slider->width();
        QSignalSpy scrolled(slider, &ScrollSlider::scrolled);

        SliderInput::clickBeside(slider, towardsMaximum, qRound(across * (thickness - 1)));
        const int expected = start + (towardsMaximum ? slider->pageStep() : -slider->pageStep());
        QCOMPARE(slider->value(), expected);
        QCOMPARE(scrolled.count(), 1);
    }
};

QTEST_MAIN(TestSlidersInWindow)
#include "tst_sliders_in_window.moc"
