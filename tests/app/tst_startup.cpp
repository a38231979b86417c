/*
 * Checks the main form from construction to first paint against two fake players instead of real
 * media controls. Each test builds its own Fixture, so no state passes between tests. Both players
 * write to one shared log, which makes the order of calls across the two lines comparable as a
 * single list. Tests of later actions clear that log first, then act through the form's lines,
 * browsers or buttons and compare what was added.
 */
#include "app/Form1.h"

#include "browser/SongBrowser.h"
#include "FakePlayer.h"
#include "lines/PlayerLine.h"
#include "mixer/Mixer.h"
#include "ui/ScrollSlider.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The window's start-up sequence and what it leaves behind, with recording players.
class TestStartup : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Declared first because the players are given its address; members are destroyed in
        // reverse, so it also outlives the form.
        QStringList log;
        FakePlayer *p1 = new FakePlayer("WMPOCX1", &log);
        FakePlayer *p2 = new FakePlayer("WMPOCX2", &log);
        // The form takes ownership here, so p1 and p2 are only for looking and must not be
        // deleted.
        Form1 form{std::unique_ptr<MediaPlayer>(p1), std::unique_ptr<MediaPlayer>(p2)};
    };

private slots:
    void playerCallsInOrder()
    {
        Fixture f;
        // Comparing the whole list makes an extra, missing or reordered call fail: each setting
        // reaches both players before the next one.
        QCOMPARE(f.log, (QStringList{"WMPOCX1: autoStart 0", "WMPOCX2: autoStart 0",
                                     "WMPOCX1: volume 50", "WMPOCX2: volume 50",
                                     "WMPOCX1: balance 0", "WMPOCX2: balance 0"}));
    }

    void everyTransportButtonDisabled_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *n : {"Line1Play", "Line1Pause", "Line1Stop", "Line2Play", "Line2Pause", "Line2Stop"})
            QTest::newRow(n) << n;
    }
    void everyTransportButtonDisabled()
    {
        QFETCH(QString, name);
        Fixture f;
        auto *button = f.form.findChild<QPushButton *>(name);
        QVERIFY(button);
        QVERIFY(!button->isEnabled());
    }

    void timersOffAt100ms()
    {
        Fixture f;
        for (const char *name : {"Timer1", "Timer2"}) {
            auto *timer = f.form.findChild<QTimer *>(name);
            QVERIFY(timer);
            QVERIFY(!timer->isActive());
            QCOMPARE(timer->interval(), 100);
        }
    }

    void volumeReadoutsBeforeTheFirstTick()
    {
        Fixture f;
        QCOMPARE(f.form.findChild<QLineEdit *>("Positioner1")->text(), QString("0"));
        // A null QString equals an empty one, so this expects a blank field, unlike the "0" in the
        // first.
        QCOMPARE(f.form.findChild<QLineEdit *>("Positioner2")->text(), QString());
        QVERIFY(f.form.line(1).followPosition());
        QVERIFY(f.form.line(2).followPosition());
    }

    void loadingNeverStartsPlayback()
    {
        Fixture f;
        f.log.clear();
        f.form.line(1).load("/music/a.mp3");
        QCOMPARE(f.log, QStringList{"WMPOCX1: url /music/a.mp3"});
        QVERIFY(!f.p1->autoStart);
    }

    void eachLineDrivesItsOwnPlayer()
    {
        Fixture f;
        f.log.clear();
        f.form.line(2).load("/b.mp3");
        // click() does nothing on a disabled button, so the logged play also shows that loading
        // enabled it.
        f.form.line(2).playButton->click();
        QCOMPARE(f.log, (QStringList{"WMPOCX2: url /b.mp3", "WMPOCX2: play"}));
        QCOMPARE(f.form.line(2).volumeSlider, f.form.mixer().volumeSlider(2));
    }

    void eachBrowserLoadsIntoItsOwnLine()
    {
        Fixture f;
        f.log.clear();
        emit f.form.browser(2).loadRequested("/songs/b.mp3");
        QCOMPARE(f.log, QStringList{"WMPOCX2: url /songs/b.mp3"});
        QVERIFY(f.form.line(2).playButton->isEnabled());
        QVERIFY(!f.form.line(1).playButton->isEnabled());
        emit f.form.browser(1).loadRequested("/songs/a.mp3");
        QCOMPARE(f.log.last(), QString("WMPOCX1: url /songs/a.mp3"));
    }

    // What waits for the window to be on screen (the players' set-up) is told once, after
    // the first paint, however often the window is painted or shown again.
    void shownOnceAfterTheFirstPaint()
    {
        Fixture f;
        QSignalSpy shown(&f.form, &Form1::shown);
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 0);
        f.form.show();
        // Runs the event loop until the count reaches 1 or the wait times out.
        QTRY_COMPARE(shown.count(), 1);
        f.form.hide();
        f.form.show();
        f.form.repaint();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        // Delivers events still queued after the second show, so a repeated signal would be
        // counted below.
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 1);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
