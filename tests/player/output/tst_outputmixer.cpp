// The output's mixer, as the program ships it, played into test sinks: its teardown right
// after it was woken, and the line's clock against what the output holds and plays.

#include "PlayerHarness.h"
#include "TestSongs.h"
#include "player/GstRuntime.h"
#include "player/output/OutputMixer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <random>

#include <unistd.h>

using namespace PlayerHarness;

namespace {
constexpr double kToneFrequency = 440.0;
constexpr double kToneAmplitude = 0.5;
const double kToneStep = kToneAmplitude * 2.0 * M_PI * kToneFrequency / 44100.0;

// A real-time file sink behind `held` periods of the output's own buffer (0: none): what
// the file holds at any moment is what has been heard.
QString heardFileSink(const QString &path, int held)
{
    const QString queue = held > 0
        ? QStringLiteral("queue max-size-buffers=%1 max-size-bytes=0 max-size-time=0 ! ").arg(held)
        : QString();
    return queue + rawFileSink(path, true);
}

// A 440 Hz tone whose level rises steadily, 0.1 at the start to 0.9 at the end: any few
// milliseconds of it tell where in the song they come from.
constexpr double kRiseSeconds = 2.0;
double riseLevel(double seconds) { return 0.1 + 0.8 * seconds / kRiseSeconds; }
TestSongs::Pcm risingTone()
{
    TestSongs::Pcm pcm = TestSongs::tone(kRiseSeconds, kToneFrequency, 1.0);
    for (size_t i = 0; i < pcm.left.size(); ++i)
        pcm.left[i] *= float(riseLevel(double(i) / pcm.rate));
    pcm.right = pcm.left;
    return pcm;
}
// The largest level in `frames` from `from` on: a few periods of the tone show its peak.
double peakOf(const std::vector<float> &samples, size_t from, size_t frames)
{
    double peak = 0.0;
    for (size_t i = from; i < std::min(samples.size(), from + frames); ++i)
        peak = std::max(peak, double(std::fabs(samples[i])));
    return peak;
}

double secondsIn(const QString &raw)
{
    return double(QFileInfo(raw).size()) / 4.0 / 44100.0;
}
} // namespace

class TestOutputMixer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void droppedRightAfterWaking();
    void lineClockIsWhatIsHeard_data();
    void lineClockIsWhatIsHeard();
    void resumeLosesNothing_data();
    void resumeLosesNothing();
    void seekWhilePlayingIsHeardFromTheTarget_data();
    void seekWhilePlayingIsHeardFromTheTarget();
    void transportNeverClicks_data();
    void transportNeverClicks();

private:
    QTemporaryDir m_dir;
    QString m_song;
    QString m_rising;
};

void TestOutputMixer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ensureGstreamerReady();
    m_song = TestSongs::writeWav(m_dir.filePath("tone.wav"), TestSongs::tone(2.0, kToneFrequency, kToneAmplitude));
    QVERIFY(!m_song.isEmpty());
    m_rising = TestSongs::writeWav(m_dir.filePath("rising.wav"), risingTone());
    QVERIFY(!m_rising.isEmpty());
}

// A Start wakes the output, whose state change is then on its way on another thread; a
// quit or a line's move may drop the mixer at any moment of it. The change must not bring
// a pipeline back up whose mixer is gone (its source would mix through freed memory: an
// abort under the sanitizer, a crash or silent corruption without).
void TestOutputMixer::droppedRightAfterWaking()
{
    std::mt19937 random(20270105);
    std::uniform_int_distribution<int> pause(0, 200);
    for (int round = 0; round < 20000; ++round) {
        auto mixer = std::make_shared<OutputMixer>(QStringLiteral("probe"), QStringLiteral("fakesink sync=true"));
        mixer->wake();
        usleep(useconds_t(pause(random)));
    }
}

void TestOutputMixer::lineClockIsWhatIsHeard_data()
{
    QTest::addColumn<int>("heldPeriods");
    QTest::newRow("an output that holds a period") << 0;
    QTest::newRow("an output that holds 40 ms") << 3;
}

// While the song plays, the line's position is the part of it that has been heard: the
// samples taken by the mixer less what the output still holds.
void TestOutputMixer::lineClockIsWhatIsHeard()
{
    QFETCH(int, heldPeriods);
    const QString raw = m_dir.filePath("clock.raw");
    QFile::remove(raw);
    GstPlayer player("WMPOCX1", heardFileSink(raw, heldPeriods));
    QVERIFY(openPrepared(player, m_song));
    player.play();
    QElapsedTimer clock;
    clock.start();
    double earliest = 0.0, latest = -1.0; // of the position against what was heard
    int looks = 0;
    while (clock.elapsed() < 1700) {
        QTest::qWait(50);
        const double position = player.currentPosition();
        const double heard = secondsIn(raw);
        if (heard < 0.3 || heard > 1.7)
            continue;
        const double off = position - heard;
        if (looks++ == 0)
            earliest = latest = off;
        earliest = std::min(earliest, off);
        latest = std::max(latest, off);
    }
    // The file is written a period at a time, and the position moves a period at a time.
    QVERIFY2(looks >= 5, qPrintable(QString("looked %1 times").arg(looks)));
    QVERIFY2(earliest >= -0.045 && latest <= 0.005,
             qPrintable(QString("the position was %1 to %2 ms off what was heard")
                            .arg(earliest * 1000.0, 0, 'f', 0).arg(latest * 1000.0, 0, 'f', 0)));
}

void TestOutputMixer::resumeLosesNothing_data()
{
    QTest::addColumn<int>("heldPeriods");
    QTest::addColumn<bool>("stop");
    QTest::newRow("pause, output holding a period") << 0 << false;
    QTest::newRow("pause, output holding 40 ms") << 3 << false;
    QTest::newRow("stop and seek back, output holding 40 ms") << 3 << true;
}

// A line paused (or stopped and set back to where it stood) and started again goes on
// where it was heard to stop: nothing of the song is skipped, nothing played twice, and
// the sound goes on without a jump.
void TestOutputMixer::resumeLosesNothing()
{
    QFETCH(int, heldPeriods);
    QFETCH(bool, stop);
    const QString raw = m_dir.filePath("resume.raw");
    QFile::remove(raw);
    {
        GstPlayer player("WMPOCX1", heardFileSink(raw, heldPeriods));
        QVERIFY(openPrepared(player, m_song));
        QSignalSpy ended(&player, &GstPlayer::endOfStream);
        player.play();
        QTest::qWait(700);
        double at = player.currentPosition();
        if (stop) {
            player.stop();
            QTest::qWait(300);
            // Where it was heard to stop: all of the song the file has.
            at = secondsIn(raw);
            player.setCurrentPosition(at);
        } else {
            player.pause();
        }
        QTest::qWait(300);
        player.play();
        QVERIFY(ended.wait(4000));
        QTest::qWait(100);
    }
    const Stereo out = readRaw(raw);
    const double seconds = double(framesOfSound(out)) / 44100.0;
    QVERIFY2(std::fabs(seconds - 2.0) < 0.01, qPrintable(QString("heard %1 s of the 2 s song").arg(seconds)));
    const double allowed = kToneStep * 1.05 + 2.0 / 32768;
    QVERIFY2(largestStep(out.left) <= allowed,
             qPrintable(QString("a jump of %1 in the sound, the tone's own steps %2").arg(largestStep(out.left)).arg(allowed)));
}

void TestOutputMixer::seekWhilePlayingIsHeardFromTheTarget_data()
{
    QTest::addColumn<int>("heldPeriods");
    QTest::newRow("output holding a period") << 0;
    QTest::newRow("output holding 40 ms") << 3;
}

// A seek while the song plays: what is heard after it starts at the target, none of its
// first milliseconds lost (written behind where the mixer reads, the ring buffer would
// drop them).
void TestOutputMixer::seekWhilePlayingIsHeardFromTheTarget()
{
    QFETCH(int, heldPeriods);
    const QString raw = m_dir.filePath("seek.raw");
    QFile::remove(raw);
    constexpr double kTarget = 0.2;
    {
        GstPlayer player("WMPOCX1", heardFileSink(raw, heldPeriods));
        player.setVolume(100);
        QVERIFY(openPrepared(player, m_rising));
        QSignalSpy ended(&player, &GstPlayer::endOfStream);
        player.play();
        QTest::qWait(800);
        player.setCurrentPosition(kTarget);
        QVERIFY(ended.wait(4000));
    }
    const Stereo out = readRaw(raw);
    // The seek is where the level falls back: the first 5 ms lower than the 5 ms before.
    const size_t window = 220;
    size_t fall = 0;
    for (size_t at = 2 * window; at + window < out.frames(); at += 10) {
        if (peakOf(out.left, at, window) < peakOf(out.left, at - window, window) - 0.1) {
            fall = at;
            break;
        }
    }
    QVERIFY2(fall > 0, "no seek heard");
    // The join lies around it, where the song before fades out and the target fades in: the
    // quietest millisecond there.
    const size_t millisecond = 44;
    size_t join = fall;
    double quietest = 2.0;
    for (size_t at = fall - window; at < fall + 2 * window; at += 10) {
        const double peak = peakOf(out.left, at, millisecond);
        if (peak < quietest) {
            quietest = peak;
            join = at;
        }
    }
    // 10 ms on, past the fade in, the level tells which part of the song is heard: the level
    // over 5 ms is that of its end.
    const size_t from = join + 441;
    const double level = peakOf(out.left, from, window);
    const double heardFrom = (level - 0.1) / 0.8 * kRiseSeconds - double(from + window - join) / 44100.0;
    QVERIFY2(std::fabs(heardFrom - kTarget) < 0.012,
             qPrintable(QString("heard from %1 s of the song after a seek to %2 s").arg(heardFrom, 0, 'f', 3).arg(kTarget)));
}

void TestOutputMixer::transportNeverClicks_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Pause, then Start") << "pause";
    QTest::newRow("Stop, then Start") << "stop";
    QTest::newRow("a seek while playing") << "seek";
}

// Start, Pause, Stop and a seek, in the middle of the tone's swing: the sound fades out and
// in over a few milliseconds, it is never cut off mid-swing (a click, up to the tone's whole
// amplitude in one sample).
void TestOutputMixer::transportNeverClicks()
{
    QFETCH(QString, action);
    const QString raw = m_dir.filePath("transport.raw");
    QFile::remove(raw);
    {
        GstPlayer player("WMPOCX1", heardFileSink(raw, 3));
        player.setVolume(100);
        QVERIFY(openPrepared(player, m_song));
        player.setCurrentPosition(0.3); // a Start in the middle of the tone too
        QTest::qWait(100);
        player.play();
        QTest::qWait(300);
        if (action == "pause")
            player.pause();
        else if (action == "stop")
            player.stop();
        else
            player.setCurrentPosition(1.2345);
        QTest::qWait(200);
        player.play();
        QTest::qWait(300);
        player.stop();
        QTest::qWait(200);
    }
    const Stereo out = readRaw(raw);
    QVERIFY(out.frames() > 44100 / 2);
    // The tone's own steps, and those of a 5 ms fade of it.
    const double allowed = kToneStep * 1.05 + kToneAmplitude / (44100 * kMixEdgeMs / 1000) + 2.0 / 32768;
    QVERIFY2(largestStep(out.left) <= allowed && largestStep(out.right) <= allowed,
             qPrintable(QString("steps of %1 and %2, the tone and its fades make %3")
                            .arg(largestStep(out.left)).arg(largestStep(out.right)).arg(allowed)));
    QVERIFY2(std::fabs(out.left.back()) < 2.0 / 32768, "the sound does not end in silence");
}

QTEST_GUILESS_MAIN(TestOutputMixer)
#include "tst_outputmixer.moc"
