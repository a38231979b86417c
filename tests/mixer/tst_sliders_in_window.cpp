#include "mixer/Mixer.h"

#include "FakePlayer.h"
#include "SliderInput.h"
#include "lines/PlayerLine.h"
#include "ui/MainWindowLayout.h"
#include "ui/ScrollSlider.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// All seven sliders of the main window, where the layout puts them and at the size it gives
// them, under the mouse and the keyboard focus.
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

    // WCAG's relative luminance and contrast ratio (1 to 21).
    static double luminance(QRgb rgb)
    {
        const auto linear = [](int c) {
            const double s = c / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    }
    static double contrast(QRgb a, QRgb b)
    {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // The slider's box as the window shows it (frames lying over it included).
    static QImage shown(ScrollSlider *slider)
    {
        QWidget *window = slider->window();
        return window->grab(QRect(slider->mapTo(window, QPoint(0, 0)), slider->size())).toImage();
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

    // The slider with the keyboard focus looks different, clearly: over at least as many pixels
    // as the box is long and wide together, the focused and the unfocused look differ by a
    // contrast of 3 to 1 or more (what WCAG asks of a focus mark).
    // On the light palette and on a dark desktop's.
    void focusedSliderShowsIt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true})
            for (const QString &name : sliderNames())
                QTest::addRow("%s%s", qPrintable(name), dark ? " dark" : "") << name << dark;
    }
    void focusedSliderShowsIt()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        Window w;
        if (dark) {
            QPalette palette = w.form.palette();
            palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
            palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
            palette.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Highlight, QColor(0x2a, 0x5a, 0x8a));
            w.form.setPalette(palette);
        }
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        ScrollSlider *slider = w.slider(name);
        QVERIFY(slider);
        ScrollSlider *elsewhere = w.slider(name == "Slider1" ? "Slider2" : "Slider1");
        elsewhere->setFocus(Qt::TabFocusReason);
        QVERIFY(!slider->hasFocus());
        const QImage before = shown(slider);
        slider->setFocus(Qt::TabFocusReason);
        QVERIFY(slider->hasFocus());
        const QImage after = shown(slider);

        QCOMPARE(after.size(), before.size());
        int clear = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                clear += contrast(before.pixel(x, y), after.pixel(x, y)) >= 3.0;
        const int needed = slider->width() + slider->height();
        QVERIFY2(clear >= needed, qPrintable(QString("%1 of %2 x %3 pixels changed clearly, %4 needed")
                                                 .arg(clear).arg(slider->width()).arg(slider->height()).arg(needed)));
    }
};

QTEST_MAIN(TestSlidersInWindow)
#include "tst_sliders_in_window.moc"
