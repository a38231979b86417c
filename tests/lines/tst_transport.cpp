/*
 * Drives a line through its load call and its real buttons, then checks the calls its player
 * recorded and the buttons and timer left behind. Each recorded call carries the four flags as
 * they stood when it came in, so two swapped steps in a handler can change the log even where the
 * final state stays the same. Each row of the two tables starts from a fresh, empty line, so it
 * needs a load before the buttons have any effect.
 */
#include "LineFixture.h"

#include <QTest>

// Load, Start, Pause and Stop: the order of each handler's steps, seen from the player's
// side (what the buttons looked like at the moment of the call), and the transition table.
class TestTransport : public QObject
{
    Q_OBJECT

    static void apply(LineFixture &f, const QString &event)
    {
        // The buttons are clicked and their handlers not called directly, because click() does
        // nothing on a disabled button; the rows with dead buttons rely on that. An unknown name
        // fails the test, so a misspelt event cannot go unnoticed.
        if (event == "load")
            f.line.load("/music/a.mp3");
        else if (event == "start")
            f.line.playButton->click();
        else if (event == "pause")
            f.line.pauseButton->click();
        else if (event == "stop")
            f.line.stopButton->click();
        else
            QFAIL(qPrintable("unknown event " + event));
    }

private slots:
    void startsEmpty()
    {
        LineFixture f;
        QCOMPARE(f.state(), QString("----"));
        // The period is already set while the timer is still off, as the last flag shows.
        QCOMPARE(f.line.timer->interval(), 100);
    }

    // The context in brackets is the window at the moment of the player call:
    // Start/Pause/Stop/timer as +/-.
    void stepOrder_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("load enables Start before opening")
            << QStringList{"load"} << QStringList{"WMPOCX1: url /music/a.mp3 [+---]"};
        // The line ends up as -+++, yet the call still sees +---, so the flags change only after
        // the player has been called.
        QTest::newRow("start plays before enabling Stop, Pause, timer")
            << QStringList{"load", "start"}
            << QStringList{"WMPOCX1: url /music/a.mp3 [+---]", "WMPOCX1: play [+---]"};
        // Start was - while playing, so its + here shows that it came on before the call. The
        // timer keeps running through a pause.
        QTest::newRow("pause enables Stop and Start, then pauses")
            << QStringList{"load", "start", "pause"}
            << QStringList{"WMPOCX1: url /music/a.mp3 [+---]", "WMPOCX1: play [+---]", "WMPOCX1: pause [++++]"};
        // Only the timer differs from the playing state -+++. Start comes on and Pause and Stop go
        // off after the call, which gives +---.
        QTest::newRow("stop turns the timer off, then stops")
            << QStringList{"load", "start", "stop"}
            << QStringList{"WMPOCX1: url /music/a.mp3 [+---]", "WMPOCX1: play [+---]", "WMPOCX1: stop [-++-]"};
        QTest::newRow("load while playing opens with the others untouched")
            << QStringList{"load", "start", "load"}
            << QStringList{"WMPOCX1: url /music/a.mp3 [+---]", "WMPOCX1: play [+---]",
                           "WMPOCX1: url /music/a.mp3 [++++]"};
    }
    void stepOrder()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, calls);
        LineFixture f;
        for (const QString &e : events)
            apply(f, e);
        QCOMPARE(f.log, calls);
    }

    void transitions_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("state"); // Start Pause Stop timer
        // There is no load in this row, so all three clicks fall on disabled buttons.
        QTest::newRow("Empty: buttons dead") << QStringList{"start", "pause", "stop"} << "----";
        QTest::newRow("Empty -load-> Loaded") << QStringList{"load"} << "+---";
        QTest::newRow("Loaded -load-> Loaded") << QStringList{"load", "load"} << "+---";
        QTest::newRow("Loaded: Pause, Stop dead") << QStringList{"load", "pause", "stop"} << "+---";
        QTest::newRow("Loaded -start-> Playing") << QStringList{"load", "start"} << "-+++";
        QTest::newRow("Playing -pause-> Paused") << QStringList{"load", "start", "pause"} << "++++";
        QTest::newRow("Paused -pause-> Paused") << QStringList{"load", "start", "pause", "pause"} << "++++";
        QTest::newRow("Paused -start-> Playing") << QStringList{"load", "start", "pause", "start"} << "-+++";
        // Load turns Start on and leaves the other three alone, so -+++ becomes ++++, the same
        // pattern as after Pause. The state names stand for the flags, not for what the player is
        // doing.
        QTest::newRow("Playing -load-> Paused") << QStringList{"load", "start", "load"} << "++++";
        QTest::newRow("Paused -load-> Paused") << QStringList{"load", "start", "pause", "load"} << "++++";
        QTest::newRow("Playing -stop-> Loaded") << QStringList{"load", "start", "stop"} << "+---";
        QTest::newRow("Paused -stop-> Loaded") << QStringList{"load", "start", "pause", "stop"} << "+---";
        QTest::newRow("Loaded again -start-> Playing") << QStringList{"load", "start", "stop", "start"} << "-+++";
    }
    void transitions()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, state);
        LineFixture f;
        for (const QString &e : events)
            apply(f, e);
        QCOMPARE(f.state(), state);
    }

    void pausedTwiceAsksThePlayerTwice()
    {
        LineFixture f;
        for (const char *e : {"load", "start", "pause", "pause"})
            apply(f, e);
        // Pause stays enabled after the first click, so the second one reaches the player as well.
        QCOMPARE(f.log.filter("pause").size(), 2);
    }

    void startClearsTheVolumeReadout()
    {
        LineFixture f;
        // The fixture has already moved the volume slider to -1000, but without a tick the box has
        // not taken that over.
        QCOMPARE(f.line.positioner->text(), QString("0"));
        f.line.load("/music/a.mp3");
        f.line.playButton->click();
        // The timer needs the event loop, which has not run since the click, so no tick has filled
        // the box with the volume yet.
        QCOMPARE(f.line.positioner->text(), QString());
    }

    void stopReturnsThePositionSliderAndKeepsTheReadouts()
    {
        LineFixture f;
        f.player.length = 100.0;
        f.player.position = 42.3;
        f.line.load("/music/a.mp3");
        f.line.playButton->click();
        f.line.tick();
        QCOMPARE(f.line.positionSlider->value(), 42);
        // Puts the line in the state of a held thumb. The tick has moved the thumb to 42, so the
        // return to 0 on Stop is a real change of value.
        f.line.setFollowPosition(false);

        f.line.stopButton->click();
        QCOMPARE(f.line.positionSlider->value(), 0);
        QVERIFY2(f.line.followPosition(), "the slider's change hands the thumb back to the timer");
        QCOMPARE(f.line.position->text(), QString("42.3"));
        // Still the figures of the last tick: 100 + 1 = 101.0 in total, and 101 - 42.3 = 58.7
        // left.
        QCOMPARE(f.line.rest->text(), QString("58.7"));
        QCOMPARE(f.line.total->text(), QString("101.0"));
        QCOMPARE(f.line.bar->valueSeconds(), 42.3f);
    }

    void twoLinesNeverTouchEachOther()
    {
        // The order of these locals matters: they are destroyed in reverse, so the lines go before
        // the sliders and players they were given, and the log outlives the players that write to
        // it.
        QWidget form;
        QStringList log;
        FakePlayer p1("WMPOCX1", &log), p2("WMPOCX2", &log);
        ScrollSlider v1(Qt::Vertical), v2(Qt::Vertical);
        PlayerLine line1(1, p1, &v1, &form), line2(2, p2, &v2, &form);
        line1.load("/a.mp3");
        line1.playButton->click();
        line1.pauseButton->click();
        line1.stopButton->click();
        QVERIFY(!line2.playButton->isEnabled() && !line2.pauseButton->isEnabled()
                && !line2.stopButton->isEnabled() && !line2.timer->isActive());
        // Both players write into the one log under their own names, so a stray call to the second
        // would show up here.
        QCOMPARE(log.filter("WMPOCX2").size(), 0);
        QCOMPARE(line2.positioner->text(), QString());
    }
};

QTEST_MAIN(TestTransport)
#include "tst_transport.moc"
