/*
 * Drives the mixer's five sliders with keys, clicks, drags and the wheel, and compares the calls
 * that reach two fake players. Both players write to one shared log, so the order of calls across
 * the lines can be checked too. A user movement goes from the slider through the mixer to a
 * player; the crossfader also moves both volume sliders on the way. Values set from code must stop
 * at the slider. Building the mixer must log nothing, since several tests compare the whole log
 * without clearing it first.
 */
#include "mixer/Mixer.h"
#include "mixer/MixerMappings.h"

#include "FakePlayer.h"
#include "SliderInput.h"
#include "ui/ScrollSlider.h"

#include <QTest>
#include <QWidget>

// The mixer's handlers under real input: which ones run, in which order, and what reaches
// the players.
class TestMixer : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // form and log come before the players and the mixer that are given their addresses, so
        // they are built first and outlive them.
        QWidget form;
        QStringList log;
        FakePlayer p1{"WMPOCX1", &log};
        FakePlayer p2{"WMPOCX2", &log};
        Mixer mixer{p1, p2, &form};
        Fixture()
        {
            form.resize(600, 400);
            // Clicks and drags work in pixels, so the sliders get fixed sizes that leave room
            // beside the thumb.
            mixer.crossfader()->setGeometry(0, 0, 300, 40);
            mixer.volumeSlider(1)->setGeometry(0, 50, 40, 200);
            mixer.volumeSlider(2)->setGeometry(50, 50, 40, 200);
            mixer.balanceSlider(1)->setGeometry(100, 50, 200, 30);
            mixer.balanceSlider(2)->setGeometry(100, 100, 200, 30);
            form.show();
        }
        // Finds a slider by its object name, which makes these names part of what the tests hold
        // the mixer to. The result is null for an unknown name.
        ScrollSlider *slider(const QString &name) const { return form.findChild<ScrollSlider *>(name); }
    };

private slots:
    void sliderSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("tickInterval");
        QTest::addColumn<int>("ticks");
        QTest::newRow("crossfader") << "Slider1" << 0 << 1000 << 500 << 5 << 25 << int(QSlider::TicksBothSides);
        QTest::newRow("volume 1") << "VolumeLine1" << -1000 << 0 << -1000 << 5 << 25 << int(QSlider::TicksBothSides);
        QTest::newRow("volume 2") << "VolumeLine2" << -1000 << 0 << -1000 << 5 << 25 << int(QSlider::TicksBothSides);
        // The page step is half the range of 5000, so one page from the centre lands exactly on an
        // end.
        QTest::newRow("balance 1") << "Slider2" << -2500 << 2500 << 0 << 2500 << 2500 << int(QSlider::TicksBelow);
        QTest::newRow("balance 2") << "Slider3" << -2500 << 2500 << 0 << 2500 << 2500 << int(QSlider::TicksBelow);
    }
    void sliderSettings()
    {
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, pageStep);
        QFETCH(int, tickInterval);
        QFETCH(int, ticks);
        Fixture f;
        ScrollSlider *s = f.slider(name);
        QVERIFY(s);
        QCOMPARE(s->minimum(), minimum);
        QCOMPARE(s->maximum(), maximum);
        QCOMPARE(s->value(), value);
        QCOMPARE(s->singleStep(), 1);
        QCOMPARE(s->pageStep(), pageStep);
        QCOMPARE(s->tickInterval(), tickInterval);
        QCOMPARE(int(s->tickPosition()), ticks);
    }

    // What each user movement sends to the players, in order.
    void userMovements_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("crossfader 500 -> 499 moves no volume but both are set")
            << "Slider1" << int(Qt::Key_Left) << QStringList{"WMPOCX1: volume 50", "WMPOCX2: volume 50"};
        QTest::newRow("crossfader to the left end silences line 2")
            << "Slider1" << int(Qt::Key_Home) << QStringList{"WMPOCX1: volume 50", "WMPOCX2: volume 0"};
        QTest::newRow("crossfader to the right end silences line 1")
            << "Slider1" << int(Qt::Key_End) << QStringList{"WMPOCX1: volume 0", "WMPOCX2: volume 50"};
        // PageDown raises the value of a volume slider, here from -1000 to -995. That is 49.75, so
        // the player still gets 50. On the balance sliders the same key lowers the value.
        QTest::newRow("volume 1 down one page")
            << "VolumeLine1" << int(Qt::Key_PageDown) << QStringList{"WMPOCX1: volume 50"};
        QTest::newRow("volume 2 to the bottom")
            << "VolumeLine2" << int(Qt::Key_End) << QStringList{"WMPOCX2: volume 0"};
        QTest::newRow("balance 1 one page left jumps to the end")
            << "Slider2" << int(Qt::Key_PageDown) << QStringList{"WMPOCX1: balance -125"};
        QTest::newRow("balance 2 to the right end")
            << "Slider3" << int(Qt::Key_End) << QStringList{"WMPOCX2: balance 125"};
    }
    void userMovements()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(QStringList, calls);
        Fixture f;
        QTest::keyClick(f.slider(name), Qt::Key(key));
        QCOMPARE(f.log, calls);
    }

    void crossfaderMovesTheVolumeSliders()
    {
        Fixture f;
        QTest::keyClick(f.mixer.crossfader(), Qt::Key_Left);
        QCOMPARE(f.mixer.volumeSlider(1)->value(), -1000);
        QCOMPARE(f.mixer.volumeSlider(2)->value(), -998);
    }

    void volumeSliderAfterCrossfaderRestoresItsLine()
    {
        Fixture f;
        QTest::keyClick(f.mixer.crossfader(), Qt::Key_End);
        // The End key has just logged a volume for both players. Without the clear those two calls
        // would stand before the one under test.
        f.log.clear();
        QTest::keyClick(f.mixer.volumeSlider(1), Qt::Key_Home); // the top: -1000
        QCOMPARE(f.log, QStringList{"WMPOCX1: volume 50"});
        // The link runs one way: the crossfader moves the volume sliders, but a volume slider
        // leaves the crossfader where it is.
        QCOMPARE(f.mixer.crossfader()->value(), 1000);
    }

    // Up moves the thumb of a vertical volume slider up, towards the top (the minimum).
    void volumeKeysMoveTheWayTheyPoint()
    {
        Fixture f;
        ScrollSlider *v = f.mixer.volumeSlider(1);
        v->setValue(-500);
        const int before = SliderInput::handleRect(v).center().y();
        QTest::keyClick(v, Qt::Key_Up);
        QCOMPARE(v->value(), -501);
        // A step is one part in 1000 on a slider 200 pixels high, about a fifth of a pixel, so the
        // thumb may stay on the same pixel. It must not move down.
        QVERIFY(SliderInput::handleRect(v).center().y() <= before);
        QTest::keyClick(v, Qt::Key_Down);
        QCOMPARE(v->value(), -500);
    }

    void clickBesideBalanceJumpsToTheEnd()
    {
        Fixture f;
        SliderInput::clickBeside(f.mixer.balanceSlider(1), false);
        QCOMPARE(f.mixer.balanceSlider(1)->value(), -2500);
        QCOMPARE(f.log, QStringList{"WMPOCX1: balance -125"});
    }

    void dragOfTheCrossfaderSetsVolumesOnEveryMove()
    {
        Fixture f;
        // Three moves must give three volume calls per player, not a single one when the button is
        // released.
        SliderInput::drag(f.mixer.crossfader(), 3, 20);
        QCOMPARE(f.log.filter("WMPOCX1: volume").size(), 3);
        QCOMPARE(f.log.filter("WMPOCX2: volume").size(), 3);
        QVERIFY(f.log.filter("balance").isEmpty());
        const CrossfadedVolumes v = crossfade(f.mixer.crossfader()->value());
        QCOMPARE(f.mixer.volumeSlider(1)->value(), v.volumeLine1);
    }

    void valuesFromCodeReachNoPlayer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Slider1") << "Slider1";
        QTest::newRow("VolumeLine1") << "VolumeLine1";
        QTest::newRow("VolumeLine2") << "VolumeLine2";
        QTest::newRow("Slider2") << "Slider2";
        QTest::newRow("Slider3") << "Slider3";
    }
    void valuesFromCodeReachNoPlayer()
    {
        QFETCH(QString, name);
        Fixture f;
        // For the crossfader this is a real change from 500 to 0, and still no player may hear of
        // it. Handlers tied to valueChanged would fail here, because setValue() emits it too.
        f.slider(name)->setValue(f.slider(name)->minimum());
        QVERIFY2(f.log.isEmpty(), qPrintable(f.log.join("; ")));
    }

    // At its end the crossfader cannot move on: a nudge further that way leaves the volumes
    // the user set since, on the sliders and at the players.
    void crossfaderNudgedAtItsEndLeavesTheVolumes_data()
    {
        using SliderInput::Input;
        QTest::addColumn<int>("endKey");
        QTest::addColumn<int>("line"); // the line whose volume the user then moves
        QTest::addColumn<Input>("nudge");
        QTest::newRow("right end, Right") << int(Qt::Key_End) << 2 << Input::Right;
        QTest::newRow("right end, End") << int(Qt::Key_End) << 2 << Input::End;
        QTest::newRow("right end, wheel up") << int(Qt::Key_End) << 2 << Input::WheelUp;
        QTest::newRow("left end, Left") << int(Qt::Key_Home) << 1 << Input::Left;
        QTest::newRow("left end, Home") << int(Qt::Key_Home) << 1 << Input::Home;
        QTest::newRow("left end, wheel down") << int(Qt::Key_Home) << 1 << Input::WheelDown;
    }
    void crossfaderNudgedAtItsEndLeavesTheVolumes()
    {
        QFETCH(int, endKey);
        QFETCH(int, line);
        QFETCH(SliderInput::Input, nudge);
        Fixture f;
        QTest::keyClick(f.mixer.crossfader(), Qt::Key(endKey));
        // 60 pages of 5 steps are 300, from -1000 to -700, and 700 / 20 is 35.
        for (int i = 0; i < 60; ++i) // down to -700: volume 35
            QTest::keyClick(f.mixer.volumeSlider(line), Qt::Key_PageDown);
        QCOMPARE(f.mixer.volumeSlider(line)->value(), -700);
        // 3 - line gives the other line: 2 for 1 and 1 for 2.
        const int other = f.mixer.volumeSlider(3 - line)->value();
        f.log.clear();

        SliderInput::perform(f.mixer.crossfader(), nudge);
        QCOMPARE(f.mixer.volumeSlider(line)->value(), -700);
        QCOMPARE(f.mixer.volumeSlider(3 - line)->value(), other);
        // The sliders alone are not enough: a repeated volume call would leave them unchanged but
        // show up in the log.
        QCOMPARE(f.log, QStringList());
    }

    void wheelIsAUserMovement()
    {
        Fixture f;
        SliderInput::wheel(f.mixer.balanceSlider(2), 1);
        // One wheel notch must make exactly one call. The balance value itself is left open.
        QCOMPARE(f.log.size(), 1);
        QVERIFY(f.log.first().startsWith("WMPOCX2: balance"));
    }
};

QTEST_MAIN(TestMixer)
#include "tst_mixer.moc"
