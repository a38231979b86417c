// The sound server restarts under a playing line (run by tests/support/with_sound_server.py,
// once on PulseAudio and once on PipeWire's pulse server, which stops and starts the server
// when asked): the line tells of it while the server is gone, waits where its sound
// stopped, and is heard again within 2 s of the server answering, on its own.

#include "PlayerHarness.h"
#include "ControlTone.h"
#include "SinkMonitor.h"
#include "ToneMeter.h"
#include "TestSongs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <signal.h>

using namespace PlayerHarness;

namespace {
constexpr double kToneAmplitude = 0.5;
// The player's volume 50 of 100 is the file's level; a tone is heard above a tenth of it.
constexpr float kHeard = float(kToneAmplitude * 0.1);
// The line's tone, and another program's started as the server answers again: what the
// server and the recording take to let a new stream be heard.
constexpr int kLineBin = 4;
constexpr int kControlBin = 7;
constexpr double kControlLevel = 0.2;
// What a user is promised: the sound back this soon after the server answers again.
constexpr gint64 kBackWithinUs = 2000000;

// Asks the wrapper to stop or start the server (SIGUSR1, SIGUSR2) and waits until it has.
bool controlServer(int signal, const QByteArray &done, QString *why)
{
    const int wrapper = qEnvironmentVariableIntValue("SOUND_SERVER_CONTROL");
    const QString stateFile = qEnvironmentVariable("SOUND_SERVER_STATE");
    if (wrapper <= 0 || stateFile.isEmpty()) {
        *why = QStringLiteral("not run by with_sound_server.py");
        return false;
    }
    if (kill(wrapper, signal) != 0) {
        *why = QStringLiteral("cannot signal the wrapper");
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        QFile file(stateFile);
        if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == done)
            return true;
        QTest::qWait(10);
    }
    *why = QStringLiteral("the server was not %1 after 30 s").arg(QString::fromLatin1(done));
    return false;
}

// Waits `ms` as the window does: a position read every 100 ms. The last position read.
double waitReadingLikeTheWindow(GstPlayer &player, int ms)
{
    double position = player.currentPosition();
    for (int waited = 0; waited < ms; waited += 100) {
        QTest::qWait(100);
        position = player.currentPosition();
    }
    return position;
}
} // namespace

class TestGstPlayerRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverRestartsUnderAPlayingLine();

private:
    QTemporaryDir m_dir;
    QString m_song;
};

void TestGstPlayerRestart::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_song = TestSongs::writeWav(m_dir.filePath("tone.wav"),
                                 TestSongs::tone(30.0, ToneMeter::binFrequency(kLineBin), kToneAmplitude));
    QVERIFY(!m_song.isEmpty());
}

void TestGstPlayerRestart::serverRestartsUnderAPlayingLine()
{
    // Recorded from the start, as a device takes the sound: PulseAudio's null sink with no
    // one recording it plays in blocks of 1.7 s (its latency then, as pactl shows it), and
    // nothing of the song would be heard in the time the test gives it.
    SinkMonitor before;
    QString why;
    QVERIFY2(before.start(&why), qPrintable(why));
    GstPlayer player("WMPOCX1");
    QSignalSpy problems(&player, &GstPlayer::outputProblem);
    QVERIFY(openPrepared(player, m_song));
    player.play();
    const double played = waitReadingLikeTheWindow(player, 1500);
    QVERIFY2(played > 1.0, qPrintable(QString("played %1 s in 1.5 s").arg(played)));

    QVERIFY2(controlServer(SIGUSR1, "stopped", &why), qPrintable(why));
    // Gone: the line says so, and stands where its sound stopped.
    waitReadingLikeTheWindow(player, 500);
    const double stoppedAt = waitReadingLikeTheWindow(player, 500);
    const double later = waitReadingLikeTheWindow(player, 1000);
    QVERIFY2(!problems.isEmpty() && !problems.last().first().toString().isEmpty(),
             "nothing was said of the output gone");
    QVERIFY2(std::fabs(later - stoppedAt) < 0.05,
             qPrintable(QString("the position went on from %1 to %2 s with no sound").arg(stoppedAt).arg(later)));
    QVERIFY2(stoppedAt < played + 1.0, qPrintable(QString("%1 s after %2 s").arg(stoppedAt).arg(played)));

    QVERIFY2(controlServer(SIGUSR2, "started", &why), qPrintable(why));
    const gint64 answering = g_get_monotonic_time();
    SinkMonitor monitor;
    QVERIFY2(monitor.start(&why), qPrintable(why));
    QProcess control;
    QVERIFY(ControlTone::start(control, ToneMeter::binFrequency(kControlBin), kControlLevel, ToneMeter::kRate, 30000));
    // The first millisecond each tone is heard in, after the server answered.
    auto firstHeard = [&](int bin, double level) -> gint64 {
        for (const ToneMeter::Level &l : ToneMeter::levels(monitor.frames(answering, g_get_monotonic_time()), {bin}))
            if (l.left > level)
                return l.timeUs;
        return -1;
    };
    gint64 heardAt = -1, controlAt = -1;
    while ((heardAt < 0 || controlAt < 0) && g_get_monotonic_time() - answering < 3 * kBackWithinUs) {
        QTest::qWait(50);
        player.currentPosition();
        heardAt = firstHeard(kLineBin, kHeard);
        controlAt = firstHeard(kControlBin, kControlLevel / 2);
    }
    control.kill();
    control.waitForFinished();
    QVERIFY2(heardAt >= 0, "not heard again within 6 s of the server answering");
    qInfo("heard again %lld ms after the server answered, another program's new stream %lld ms",
          (long long)(heardAt - answering) / 1000, (long long)(controlAt - answering) / 1000);
    // PulseAudio's fresh null sink renders its first block at its idle latency, 1.9 s: every
    // new stream is heard that late in the recording, the control too (1949 and 1954 ms in
    // two runs, ours 1924 and 1916; on PipeWire 66-75 ms, ours 96-103). So the line is
    // judged against the 2 s, or, where the control itself comes later than that, against
    // the control and the 250 ms between the output's tries.
    const gint64 ours = heardAt - answering, theirs = controlAt - answering;
    QVERIFY2(ours <= kBackWithinUs || (controlAt >= 0 && ours <= theirs + 300000),
             qPrintable(QString("heard again %1 ms after the server answered, another program's new stream %2 ms")
                            .arg(ours / 1000).arg(theirs / 1000)));
    // Back: nothing said any more, and the song goes on from where it stood.
    const double resumed = waitReadingLikeTheWindow(player, 1000);
    QVERIFY2(problems.last().first().toString().isEmpty(), "the output's problem is still shown");
    const double playedSince = double(g_get_monotonic_time() - heardAt) / 1e6;
    QVERIFY2(std::fabs(resumed - (later + playedSince)) < 0.3,
             qPrintable(QString("at %1 s, %2 s after it was heard again from %3 s").arg(resumed).arg(playedSince).arg(later)));
}

QTEST_GUILESS_MAIN(TestGstPlayerRestart)
#include "tst_gstplayer_restart.moc"
