// The player on the desktop's outputs of its choice, on a real sound server (PulseAudio, or
// PipeWire's pulse server) with two null sinks: the default one, and a second one standing
// for a headset. Each sink's monitor is recorded; every song plays tones on bins of its own
// (ToneMeter), so what each sink plays can be told apart.

#include "player/GstPlayer.h"

#include "PlayerHarness.h"
#include "SinkMonitor.h"
#include "ToneMeter.h"
#include "ToneSongs.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using PlayerHarness::openPrepared;

namespace {

constexpr double kAmplitude = 0.08;
// Line 1's song steps through these bins, one a second, so the sound tells the second.
const std::vector<int> kStepBins{5, 6, 7, 8, 9};
const std::vector<int> kToneBin{14}; // line 2's song: one tone throughout

QString defaultSink()
{
    const QString named = qEnvironmentVariable("SOUND_SERVER_SINK");
    return named.isEmpty() ? QStringLiteral("testnull") : named;
}

// pactl against the test's server; its output, or a null string if it failed.
QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A null sink of our own for as long as the object lives.
class ExtraSink
{
public:
    explicit ExtraSink(const QString &name)
        : m_name(name)
        , m_module(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=") + name, QStringLiteral("rate=44100"),
                          QStringLiteral("channels=2")}))
    {
    }
    ~ExtraSink() { unload(); }
    bool loaded() const { return !m_module.isEmpty(); }
    void unload()
    {
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
        m_module.clear();
    }
    QString monitor() const { return m_name + QStringLiteral(".monitor"); }

private:
    QString m_name;
    QString m_module;
};

// The median level of `bins` on one channel of what `monitor` played in [fromUs, toUs).
double level(const SinkMonitor &monitor, const std::vector<int> &bins, gint64 fromUs, gint64 toUs, bool right)
{
    std::vector<double> values;
    for (const ToneMeter::Level &l : ToneMeter::levels(monitor.frames(fromUs, toUs), bins))
        values.push_back(right ? l.right : l.left);
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double both(const SinkMonitor &monitor, const std::vector<int> &bins, gint64 fromUs, gint64 toUs)
{
    return level(monitor, bins, fromUs, toUs, false) + level(monitor, bins, fromUs, toUs, true);
}

// When `bins` were first heard on `monitor` at half of `full` (both channels) after sinceUs.
gint64 heardAt(const SinkMonitor &monitor, const std::vector<int> &bins, gint64 sinceUs, double full)
{
    for (const ToneMeter::Level &l : ToneMeter::levels(monitor.frames(sinceUs, monitor.newestUs()), bins)) {
        if (l.left + l.right >= full / 2)
            return l.timeUs;
    }
    return -1;
}

// The largest step between neighbouring samples' slopes (the second difference) on either
// channel of what `monitor` played in [fromUs, toUs), and the capture time of its frame: a
// click stands out as a step far above what the tones themselves make.
struct Kink
{
    double size = 0.0;
    gint64 atUs = 0;
};

Kink largestKink(const SinkMonitor &monitor, gint64 fromUs, gint64 toUs)
{
    const SinkMonitor::Frames f = monitor.frames(fromUs, toUs);
    Kink largest;
    for (size_t i = 2; i < f.size(); ++i) {
        const double here = std::max(double(std::abs(f.left[i] - 2 * f.left[i - 1] + f.left[i - 2])),
                                     double(std::abs(f.right[i] - 2 * f.right[i - 1] + f.right[i - 2])));
        if (here > largest.size)
            largest = {here, f.timeOf(i)};
    }
    return largest;
}

double decibels(double a, double b)
{
    return 20.0 * std::log10(std::max(a, 1e-9) / std::max(b, 1e-9));
}

} // namespace

class TestGstPlayerOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachLineOnItsOwnOutput();
    void moveKeepsEverything_data();
    void moveKeepsEverything();
    void movesAreHeardAtOnce();
    void vanishedOutputFallsBackToTheDefault();
    void missingOutputPlaysOnTheDefault();

private:
    QTemporaryDir m_dir;
    QString m_steps;
    QString m_tone;
    std::unique_ptr<ExtraSink> m_second;
    std::unique_ptr<SinkMonitor> m_defaultMonitor;
    std::unique_ptr<SinkMonitor> m_secondMonitor;
    std::vector<double> m_moveMs; // each move's time until heard on its new output
};

void TestGstPlayerOutputs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_steps = m_dir.filePath(QStringLiteral("steps.mp3"));
    m_tone = m_dir.filePath(QStringLiteral("tone.mp3"));
    std::vector<double> steps;
    for (int bin : kStepBins)
        steps.push_back(ToneMeter::binFrequency(bin));
    QVERIFY(ToneSongs::encodeAll({{m_steps, TestSongs::Format::Mp3Cbr, 60.0, steps, kAmplitude},
                                  {m_tone, TestSongs::Format::Mp3Cbr, 60.0,
                                   {ToneMeter::binFrequency(kToneBin[0])}, kAmplitude}}));
    m_second = std::make_unique<ExtraSink>(QStringLiteral("second"));
    QVERIFY2(m_second->loaded(), "could not load a second null sink");
    m_defaultMonitor = std::make_unique<SinkMonitor>(defaultSink() + QStringLiteral(".monitor"));
    m_secondMonitor = std::make_unique<SinkMonitor>(m_second->monitor());
    QString error;
    QVERIFY2(m_defaultMonitor->start(&error), qPrintable(error));
    QVERIFY2(m_secondMonitor->start(&error), qPrintable(error));
}

// Line 1 on the default output, line 2 on the second: each heard only where it plays.
void TestGstPlayerOutputs::eachLineOnItsOwnOutput()
{
    GstPlayer one(QStringLiteral("WMPOCX1"));
    GstPlayer two(QStringLiteral("WMPOCX2"));
    one.setVolume(100);
    two.setVolume(100);
    one.setOutputDevice(defaultSink());
    two.setOutputDevice(QStringLiteral("second"));
    QVERIFY(openPrepared(one, m_steps));
    QVERIFY(openPrepared(two, m_tone));
    one.play();
    two.play();
    QTest::qWait(1200);
    const gint64 to = g_get_monotonic_time() - 100000;
    const gint64 from = to - 700000;
    const double full = 2 * kAmplitude * 0.9;
    QVERIFY2(both(*m_defaultMonitor, kStepBins, from, to) > full * 0.7, "line 1 is not heard on its output");
    QVERIFY2(both(*m_secondMonitor, kToneBin, from, to) > full * 0.7, "line 2 is not heard on its output");
    QVERIFY2(both(*m_defaultMonitor, kToneBin, from, to) < full * 0.02, "line 2 is heard on line 1's output");
    QVERIFY2(both(*m_secondMonitor, kStepBins, from, to) < full * 0.02, "line 1 is heard on line 2's output");
    QCOMPARE(one.playingOn(), defaultSink());
    QCOMPARE(two.playingOn(), QStringLiteral("second"));
}

void TestGstPlayerOutputs::moveKeepsEverything_data()
{
    QTest::addColumn<bool>("toSecond"); // else from the second back to the default
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("balance");
    QTest::newRow("to the second output") << true << 100 << 0;
    QTest::newRow("back to the default output") << false << 100 << 0;
    QTest::newRow("quieter and to the right") << true << 50 << 60;
}

// A move in the middle of a song: heard on the new output and no longer on the old one, at
// the level it had, left and right, where the song had got to, and without a click on
// either output. Then twice more back and forth, for the times.
void TestGstPlayerOutputs::moveKeepsEverything()
{
    QFETCH(bool, toSecond);
    QFETCH(int, volume);
    QFETCH(int, balance);
    const QString first = toSecond ? QString() : QStringLiteral("second");
    const QString second = toSecond ? QStringLiteral("second") : QString();
    auto monitorOf = [this](const QString &output) -> SinkMonitor & {
        return output.isEmpty() ? *m_defaultMonitor : *m_secondMonitor;
    };

    GstPlayer player(QStringLiteral("WMPOCX1"));
    player.setOutputDevice(first);
    player.setVolume(volume);
    player.setBalance(balance);
    QVERIFY(openPrepared(player, m_steps));
    player.setCurrentPosition(20.0);
    player.play();
    // Into second 21, away from its edges.
    QVERIFY(QTest::qWaitFor([&] { return player.currentPosition() >= 21.4; }, 5000));
    double position = 0.0;
    gint64 positionReadUs = 0;
    gint64 lastMoved = 0;
    for (const QString &to : {second, first, second}) {
        SinkMonitor &before = monitorOf(to == second ? first : second);
        SinkMonitor &after = monitorOf(to);
        const int lostBefore = before.discontinuities() + after.discontinuities();
        const gint64 moved = g_get_monotonic_time();
        const double leftBefore = level(before, kStepBins, moved - 500000, moved - 50000, false);
        const double rightBefore = level(before, kStepBins, moved - 500000, moved - 50000, true);
        position = player.currentPosition();
        positionReadUs = g_get_monotonic_time();
        player.setOutputDevice(to);
        QTest::qWait(1000);

        const double full = leftBefore + rightBefore;
        QVERIFY2(full > 0.01, "the line was not heard before the move");
        const gint64 heard = heardAt(after, kStepBins, moved, full);
        QVERIFY2(heard > 0, "the line is not heard on its new output");
        m_moveMs.push_back(double(heard - moved) / 1000.0);
        QVERIFY2(both(before, kStepBins, moved + 200000, moved + 900000) < full * 0.02,
                 "the line is still heard on its old output");
        const double leftAfter = level(after, kStepBins, moved + 300000, moved + 900000, false);
        const double rightAfter = level(after, kStepBins, moved + 300000, moved + 900000, true);
        QVERIFY2(std::abs(decibels(leftAfter, leftBefore)) <= 1.0 && std::abs(decibels(rightAfter, rightBefore)) <= 1.0,
                 qPrintable(QStringLiteral("left %1 -> %2, right %3 -> %4")
                                .arg(leftBefore).arg(leftAfter).arg(rightBefore).arg(rightAfter)));
        // Frames the recording itself lost would join two moments of the song: a step that
        // no output played.
        const int lost = before.discontinuities() + after.discontinuities() - lostBefore;
        QVERIFY2(lost == 0, qPrintable(QStringLiteral("the recording lost frames %1 times around the move; nothing "
                                                      "can be judged of it").arg(lost)));
        // No click on either output: nothing steeper than the song's own tones make.
        const double steady = largestKink(before, moved - 500000, moved - 50000).size;
        const Kink kinkBefore = largestKink(before, moved - 50000, moved + 300000);
        const Kink kinkAfter = largestKink(after, moved - 50000, moved + 300000);
        qInfo() << "heard on the new output after" << (heard - moved) / 1000 << "ms; largest steps" << steady
                << kinkBefore.size << kinkAfter.size;
        // Where a step lies tells a cut at the move from the song's own change of second.
        QVERIFY2(kinkBefore.size <= 1.5 * steady && kinkAfter.size <= 1.5 * steady,
                 qPrintable(QStringLiteral("steps of %1 on the old output (heard %2 ms after the choice), %3 on the "
                                           "new one (%4 ms); the song makes %5; moved at %6 s of the song")
                                .arg(kinkBefore.size).arg((kinkBefore.atUs - moved) / 1000)
                                .arg(kinkAfter.size).arg((kinkAfter.atUs - moved) / 1000)
                                .arg(steady).arg(position, 0, 'f', 3)));
        lastMoved = moved;
    }
    // The song went on from where it was: the position ran on with the time (as the clock
    // tells it: a busy machine lengthens the test's own waits), and what is heard 0.25 s
    // after the move is the second the position said then (the output adds 30 ms).
    const double ranOn = player.currentPosition() - position;
    const double elapsed = double(g_get_monotonic_time() - positionReadUs) / 1e6;
    QVERIFY2(std::abs(ranOn - elapsed) < 0.15,
             qPrintable(QStringLiteral("position %1 -> %2 in %3 s").arg(position).arg(position + ranOn).arg(elapsed)));
    const int expected = kStepBins[size_t(std::floor(position + 0.22)) % kStepBins.size()];
    const gint64 at = lastMoved + 250000;
    QCOMPARE(ToneMeter::loudestBin(monitorOf(second).frames(at - 20000, at + 20000), kStepBins), expected);
}

// Every move of the rows above: heard on its new output within 100 ms as a rule, and none
// so late that a person waits for it.
void TestGstPlayerOutputs::movesAreHeardAtOnce()
{
    QVERIFY(!m_moveMs.empty());
    std::vector<double> sorted = m_moveMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    QStringList times;
    for (double ms : m_moveMs)
        times << QString::number(ms, 'f', 0);
    QVERIFY2(median <= 100.0 && sorted.back() <= 150.0,
             qPrintable(QStringLiteral("moves heard after %1 ms").arg(times.join(QStringLiteral(", ")))));
}

// The output a line plays on is unplugged: the server moves the stream to the default
// output, and the line plays on there, its position running on.
void TestGstPlayerOutputs::vanishedOutputFallsBackToTheDefault()
{
    ExtraSink headset(QStringLiteral("headset"));
    QVERIFY(headset.loaded());
    // Recorded, as every sink here: a null sink nobody records sleeps through blocks of 2 s
    // while idle, and a stream that comes meanwhile waits for the block's end (PulseAudio;
    // a plain gst-launch pipeline too took 2.3 s for 0.5 s of sound right after the load,
    // 1.3 s a second after it). A real device has no such blocks.
    SinkMonitor heardThere(headset.monitor());
    QString error;
    QVERIFY2(heardThere.start(&error), qPrintable(error));
    GstPlayer player(QStringLiteral("WMPOCX1"));
    QSignalSpy failed(&player, &GstPlayer::errorOccurred);
    player.setVolume(100);
    player.setOutputDevice(QStringLiteral("headset"));
    QVERIFY(openPrepared(player, m_tone));
    player.play();
    QTest::qWait(800);
    QCOMPARE(player.playingOn(), QStringLiteral("headset"));
    const double position = player.currentPosition();
    const gint64 unplugged = g_get_monotonic_time();
    QVERIFY2(both(heardThere, kToneBin, unplugged - 400000, unplugged) > 2 * kAmplitude * 0.6,
             "the line is not heard on its output");
    headset.unload();
    QTest::qWait(1500);
    QVERIFY2(both(*m_defaultMonitor, kToneBin, unplugged + 1000000, unplugged + 1400000) > 2 * kAmplitude * 0.6,
             "the line is not heard on the default output");
    QCOMPARE(failed.count(), 0);
    QCOMPARE(player.playingOn(), defaultSink());
    QVERIFY(player.currentPosition() > position + 1.2);
}

// An output that is not there (a headset remembered from yesterday): the default plays.
void TestGstPlayerOutputs::missingOutputPlaysOnTheDefault()
{
    GstPlayer player(QStringLiteral("WMPOCX1"));
    QSignalSpy failed(&player, &GstPlayer::errorOccurred);
    player.setVolume(100);
    player.setOutputDevice(QStringLiteral("no-such-output"));
    QVERIFY(openPrepared(player, m_tone));
    const gint64 started = g_get_monotonic_time();
    player.play();
    QTest::qWait(800);
    QVERIFY2(both(*m_defaultMonitor, kToneBin, started + 300000, started + 700000) > 2 * kAmplitude * 0.6,
             "the line is not heard on the default output");
    QCOMPARE(failed.count(), 0);
    QCOMPARE(player.outputDevice(), QStringLiteral("no-such-output"));
    QCOMPARE(player.playingOn(), defaultSink());
}

QTEST_GUILESS_MAIN(TestGstPlayerOutputs)
#include "tst_gstplayer_outputs.moc"
