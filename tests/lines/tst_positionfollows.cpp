#include "LineFixture.h"

#include "SliderInput.h"

#include <QTest>

// The position slider goes on following the song after whatever the user did to it, unless
// the user holds the thumb.
class TestPositionFollows : public QObject
{
    Q_OBJECT

    using Input = SliderInput::Input;

    // A line playing a 100 s song (the slider runs from 0 to 101), at `seconds`.
    struct PlayingLine : LineFixture
    {
        explicit PlayingLine(double seconds)
        {
            form.show();
            player.length = 100.0;
            player.position = seconds;
            line.tick();
            log.clear();
        }
        // The song plays on to `seconds`; where does the thumb show it after the next tick?
        int thumbAfterPlayingTo(double seconds)
        {
            player.position = seconds;
            line.tick();
            return line.positionSlider->value();
        }
    };

private slots:
    // Nothing moved: no seek, and the thumb still follows.
    void actionThatDoesNotMoveKeepsFollowing_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<Input>("input");
        QTest::newRow("Home at 0") << 0.0 << Input::Home;
        QTest::newRow("Left at 0") << 0.0 << Input::Left;
        QTest::newRow("wheel down at 0") << 0.0 << Input::WheelDown;
        QTest::newRow("End at the maximum") << 101.0 << Input::End;
        QTest::newRow("middle click on the thumb") << 30.0 << Input::MiddleClickOnThumb;
        QTest::newRow("press and release on the thumb") << 30.0 << Input::ClickOnThumb;
    }
    void actionThatDoesNotMoveKeepsFollowing()
    {
        QFETCH(double, at);
        QFETCH(Input, input);
        PlayingLine f(at);
        SliderInput::perform(f.line.positionSlider, input);
        QCOMPARE(f.log, QStringList());
        QVERIFY(f.line.followPosition());
        QCOMPARE(f.thumbAfterPlayingTo(42.0), 42);
    }

    // The "jump here" click seeks once to where it landed, and the thumb then follows the song.
    void middleClickSeeksOnceAndFollows()
    {
        PlayingLine f(10.0);
        SliderInput::perform(f.line.positionSlider, Input::MiddleClickAway);
        const int target = f.line.positionSlider->value();
        QVERIFY(target > 60);
        QCOMPARE(f.log, QStringList{QString("WMPOCX1: seek %1 [----]").arg(target)});
        QCOMPARE(f.line.positioner->text(), QString::number(target));
        QCOMPARE(f.thumbAfterPlayingTo(target + 1.0), target + 1);
    }

    // A drag seeks at each step, also when it comes back to where it started, and the thumb
    // follows again after the release.
    void dragThereAndBackSeeksEachStep()
    {
        PlayingLine f(30.0);
        ScrollSlider *slider = f.line.positionSlider;
        const QPoint start = SliderInput::handleRect(slider).center();
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
        for (const int dx : {30, 0}) {
            const QPoint at = start + QPoint(dx, 0);
            QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, start);
        QCOMPARE(f.log.size(), 2);
        QCOMPARE(f.log.last(), QString("WMPOCX1: seek 30 [----]"));
        QCOMPARE(f.thumbAfterPlayingTo(31.0), 31);
    }
};

QTEST_MAIN(TestPositionFollows)
#include "tst_positionfollows.moc"
