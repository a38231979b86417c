// The real player on a real sound server (run by tests/support/with_sound_server.py, once on
// PulseAudio and once on PipeWire's pulse server): its position and its sound after the
// moments in which the output's stream is uncorked — a seek while playing, a Start after
// Pause — with the position read all the while, as the window's readouts and the pipeline
// itself read it. libpulse 16 can hand out a stream time centuries ahead when it is asked
// for right after an uncork (PipeWire's pulse server makes that window wide); the position
// then stands still and, from the next seek on, the sound is written out of hearing.

#include "PlayerHarness.h"
#include "SinkMonitor.h"
#include "TestSongs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace PlayerHarness;

namespace {

constexpr double kSongSeconds = 40.0;
constexpr double kToneAmplitude = 0.5;
// The player's volume 50 of 100 is the file's level; a tone is heard above a tenth of it.
constexpr float kHeard = float(kToneAmplitude * 0.1);
// Each uncork is followed by this long of position reads as fast as they go.
constexpr int kReadingMs = 20;
constexpr int kUncorks = 40;

// Reads the player's position over and over for `ms`, letting the player's events through.
void readPositionFor(GstPlayer &player, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        player.currentPosition();
        QCoreApplication::processEvents();
    }
}

// Waits `ms` as the window does: a position read every 100 ms.
void waitReadingLikeTheWindow(GstPlayer &player, int ms)
{
    for (int waited = 0; waited < ms; waited += 100) {
        QTest::qWait(100);
        player.currentPosition();
    }
}

// Counts the player's reports of a new output stream made because the old one's time ran
// away (it says so on its messages, as a user's terminal shows them), and lets every
// message through as before.
std::atomic<int> g_renewals{0};
QtMessageHandler g_previousHandler = nullptr;

void countRenewals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("stream time ran away")))
        ++g_renewals;
    g_previousHandler(type, context, message);
}

} // namespace

class TestGstPlayerServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void positionAndSoundAfterUncorks_data();
    void positionAndSoundAfterUncorks();
    void noNewStreamWithoutCause();

private:
    QTemporaryDir m_dir;
    QString m_song;
    SinkMonitor m_monitor;
};

void TestGstPlayerServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_song = TestSongs::mp3Cbr(m_dir.path(), "tone.mp3", kSongSeconds, 440.0);
    QVERIFY(!m_song.isEmpty());
    QString error;
    QVERIFY2(m_monitor.start(&error), qPrintable(error));
    g_previousHandler = qInstallMessageHandler(&countRenewals);
}

void TestGstPlayerServer::positionAndSoundAfterUncorks_data()
{
    QTest::addColumn<bool>("seeking");
    QTest::newRow("seeks while playing") << true;
    QTest::newRow("Pause and Start") << false;
}

void TestGstPlayerServer::positionAndSoundAfterUncorks()
{
    QFETCH(bool, seeking);
    GstPlayer player(QStringLiteral("WMPOCX1"));
    QVERIFY(openPrepared(player, m_song));
    player.play();
    readPositionFor(player, 500);

    for (int i = 0; i < kUncorks; ++i) {
        if (seeking) {
            player.setCurrentPosition(5.0 + (i % 20));
        } else {
            player.pause();
            readPositionFor(player, kReadingMs);
            player.play();
        }
        readPositionFor(player, kReadingMs);
    }

    // The position runs on with the time.
    readPositionFor(player, 300);
    QElapsedTimer clock;
    clock.start();
    const double before = player.currentPosition();
    waitReadingLikeTheWindow(player, 1000);
    const double ranOn = player.currentPosition() - before;
    const double passed = clock.nsecsElapsed() / 1e9;
    QVERIFY2(std::abs(ranOn - passed) < 0.3,
             qPrintable(QStringLiteral("in %1 s the position went from %2 to %3")
                            .arg(passed).arg(before).arg(before + ranOn)));

    // A seek after them is heard at once and throughout, and the position runs on from it.
    const gint64 sought = g_get_monotonic_time();
    clock.restart();
    player.setCurrentPosition(30.0);
    waitReadingLikeTheWindow(player, 1300);
    const double position = player.currentPosition();
    const double since = clock.nsecsElapsed() / 1e9;
    QVERIFY2(position > 30.0 + since - 0.3 && position <= 30.0 + since + 0.05,
             qPrintable(QStringLiteral("%1 s after a seek to 30 s the position is %2")
                            .arg(since).arg(position)));
    const std::vector<SinkMonitor::Peak> peaks = m_monitor.peaksSince(sought + 200000);
    const auto heard = std::count_if(peaks.begin(), peaks.end(), [](const SinkMonitor::Peak &p) {
        return p.left >= kHeard && p.right >= kHeard;
    });
    QVERIFY2(peaks.size() >= 900, qPrintable(QStringLiteral("%1 ms recorded").arg(peaks.size())));
    // A new stream, if one had to be made, costs a few tens of milliseconds of silence.
    QVERIFY2(heard >= qsizetype(peaks.size()) - 100,
             qPrintable(QStringLiteral("from 200 ms after the seek on, the tone was heard in %1 of %2 ms")
                            .arg(heard).arg(peaks.size())));
    player.stop();
}

// Read as the window reads it, a line that plays, pauses, seeks, and starts a second song
// brought up from rest with a seek waiting keeps its streams: none is taken for one whose
// time ran away (a new stream costs a Start from rest, tens of milliseconds of silence).
// A sink without a stream yet answers with the time its previous stream had reached.
void TestGstPlayerServer::noNewStreamWithoutCause()
{
    GstPlayer player(QStringLiteral("WMPOCX1"));
    QVERIFY(openPrepared(player, m_song));
    g_renewals = 0;
    player.play();
    waitReadingLikeTheWindow(player, 3000);
    player.pause();
    waitReadingLikeTheWindow(player, 300);
    player.setCurrentPosition(20.0);
    waitReadingLikeTheWindow(player, 300);
    player.play();
    waitReadingLikeTheWindow(player, 1000);
    // The second song rests prepared; a seek waits for Start, which brings it up in PAUSED.
    QVERIFY(openPrepared(player, m_song));
    player.setCurrentPosition(10.0);
    player.play();
    waitReadingLikeTheWindow(player, 1000);
    const double position = player.currentPosition();
    QVERIFY2(position > 10.5 && position < 11.5, qPrintable(QString::number(position)));
    player.setCurrentPosition(30.0);
    waitReadingLikeTheWindow(player, 1000);
    player.stop();
    QCOMPARE(g_renewals.load(), 0);
}

QTEST_MAIN(TestGstPlayerServer)
#include "tst_gstplayer_server.moc"
