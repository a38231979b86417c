// Both lines playing while every core the program may use is taken by busier work than
// ours: one process per core spinning at niceness -20, the most any program without
// real-time scheduling can have. The output's threads must still be woken within the
// milliseconds its 30 ms buffer lasts. At normal priority they were not: 109 gaps of 3 to
// 13 ms in 58 s on PulseAudio and 57 on PipeWire, against none with real-time scheduling,
// and none of another program's stream beside them in either case (bench/dropouts --load
// --nice -20).
//
// Another program's tone plays in the same sink all the while, through pulsesink with the
// server's default buffer: a gap it shares is the server's or the recording's, not ours.
// What judges us must outlast the load itself, so the control and the server's own threads
// run at the lowest real-time priority for the test, below ours. At their usual normal
// priority a CPU limit on the machine starved them: with this process's group held to two
// cores' worth, 3 runs of 6 on PulseAudio heard every tone, the control's too, drop 124 to
// 172 times together while the recording lost nothing, the server's protocol thread
// (niceness -11) left without a turn. Raised, the control kept up in 7 runs of 8 there. (In
// such a limit our decoding, at normal priority, starves too: 16 to 46 gaps of ours, some
// of half a second. This test runs without one.) With the output's real-time request taken
// out, this test hears 4 gaps of ours on PulseAudio and 15 on PipeWire.
// The spinners and the raised priorities need root or CAP_SYS_NICE; without it the test is
// skipped, and so it is when the control drops out all the same (nothing to judge by), once
// any gap of ours has failed it.

#include "player/GstPlayer.h"

#include "ControlTone.h"
#include "PlayerHarness.h"
#include "SinkMonitor.h"
#include "ToneMeter.h"
#include "ToneSongs.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using PlayerHarness::openPrepared;

namespace {

constexpr double kAmplitude = 0.08;
constexpr int kLineBins[] = {8, 12};
constexpr int kControlBin = 16;
constexpr double kControlLevel = 0.05;
constexpr int kBusyMs = 12000;
// A gap: this many milliseconds in a row below half the tone's usual level. A control gap
// within kSharedUs of ours makes ours the server's.
constexpr int kGapMs = 2;
constexpr gint64 kSharedUs = 30000;
// The control's and the server's real-time priority: the lowest, below the output's.
constexpr int kJudgePriority = 1;

bool realtimePermitted()
{
    const pid_t pid = fork();
    if (pid == 0) {
        sched_param param{};
        param.sched_priority = kJudgePriority;
        _exit(sched_setscheduler(0, SCHED_FIFO, &param) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every thread of the test's sound server (SOUND_SERVER_PIDS) that runs at normal priority
// is raised to kJudgePriority; its real-time threads keep theirs. Returns those left behind.
QStringList raiseServer()
{
    QStringList failed;
    const QStringList pids = qEnvironmentVariable("SOUND_SERVER_PIDS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pids.isEmpty())
        return {QStringLiteral("SOUND_SERVER_PIDS is not set")};
    for (const QString &pid : pids) {
        const QStringList tids = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &tid : tids) {
            if (sched_getscheduler(pid_t(tid.toInt())) != SCHED_OTHER)
                continue;
            sched_param param{};
            param.sched_priority = kJudgePriority;
            // A thread that ended meanwhile (ESRCH) needs nothing.
            if (sched_setscheduler(pid_t(tid.toInt()), SCHED_FIFO, &param) != 0 && errno != ESRCH)
                failed << QStringLiteral("%1/%2 (%3)").arg(pid, tid, QString::fromLocal8Bit(strerror(errno)));
        }
    }
    return failed;
}

struct Gap
{
    gint64 fromUs;
    gint64 toUs;
};

// The gaps of `bin`'s tone on `monitor` in [fromUs, toUs): at least kGapMs levels in a row
// below half its median there.
std::vector<Gap> gapsOf(const SinkMonitor &monitor, int bin, gint64 fromUs, gint64 toUs)
{
    std::vector<ToneMeter::Level> levels = ToneMeter::levels(monitor.frames(fromUs, toUs), {bin});
    std::vector<double> values;
    for (const ToneMeter::Level &l : levels)
        values.push_back((l.left + l.right) / 2);
    if (values.empty())
        return {};
    std::vector<double> sorted = values;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double half = sorted[sorted.size() / 2] / 2;
    std::vector<Gap> gaps;
    size_t run = 0;
    for (size_t i = 0; i <= values.size(); ++i) {
        if (i < values.size() && values[i] < half) {
            ++run;
            continue;
        }
        if (run >= size_t(kGapMs))
            gaps.push_back({levels[i - run].timeUs, levels[i - 1].timeUs});
        run = 0;
    }
    return gaps;
}

// Processes that spin on every core this process may run on, at niceness -20, for as long
// as the object lives. Plain forks: the child only loops.
class Spinners
{
public:
    Spinners()
    {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                for (;;) {
                }
            }
            if (pid < 0)
                break;
            m_pids.push_back(pid);
            if (setpriority(PRIO_PROCESS, id_t(pid), -20) != 0)
                m_permitted = false;
        }
    }
    ~Spinners()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    bool permitted() const { return m_permitted && !m_pids.empty(); }
    int count() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
    bool m_permitted = true;
};

} // namespace

class TestGstPlayerBusy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void linesKeepSoundingBesideBusierWork();

private:
    QTemporaryDir m_dir;
    std::vector<QString> m_songs;
    std::unique_ptr<SinkMonitor> m_monitor;
    QProcess m_control;
};

void TestGstPlayerBusy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!realtimePermitted())
        QSKIP("real-time priority for the server and the control is refused here (it needs root or "
              "CAP_SYS_NICE, and real-time time in the CPU group)");
    const QStringList left = raiseServer();
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("the server's threads stay at normal priority: %1")
                                            .arg(left.join(QStringLiteral(", ")))));
    std::vector<ToneSongs::Song> songs;
    for (int bin : kLineBins) {
        m_songs.push_back(m_dir.filePath(QStringLiteral("tone%1.mp3").arg(bin)));
        songs.push_back({m_songs.back(), TestSongs::Format::Mp3Cbr, 40.0, {ToneMeter::binFrequency(bin)}, kAmplitude});
    }
    QVERIFY(ToneSongs::encodeAll(songs));
    const QString sink = qEnvironmentVariable("SOUND_SERVER_SINK", QStringLiteral("testnull"));
    m_monitor = std::make_unique<SinkMonitor>(sink + QStringLiteral(".monitor"));
    QString error;
    QVERIFY2(m_monitor->start(&error), qPrintable(error));
    QVERIFY2(ControlTone::start(m_control, ToneMeter::binFrequency(kControlBin), kControlLevel, ToneMeter::kRate, 0,
                                 kJudgePriority),
             "cannot start chrt and gst-launch-1.0 for the control tone");
}

void TestGstPlayerBusy::cleanupTestCase()
{
    m_control.kill();
    m_control.waitForFinished(5000);
}

void TestGstPlayerBusy::linesKeepSoundingBesideBusierWork()
{
    GstPlayer one(QStringLiteral("Line 1"));
    GstPlayer two(QStringLiteral("Line 2"));
    one.setVolume(100);
    two.setVolume(100);
    QVERIFY(openPrepared(one, m_songs[0]));
    QVERIFY(openPrepared(two, m_songs[1]));
    one.play();
    two.play();
    QTest::qWait(1500);
    const auto heard = [this](int bin) {
        const gint64 now = g_get_monotonic_time();
        const std::vector<ToneMeter::Level> l = ToneMeter::levels(m_monitor->frames(now - 300000, now - 100000), {bin});
        return !l.empty() && (l.back().left + l.back().right) / 2 > 0.5 * (bin == kControlBin ? kControlLevel : kAmplitude);
    };
    QVERIFY2(heard(kControlBin), "the control tone is not heard");
    QVERIFY2(heard(kLineBins[0]) && heard(kLineBins[1]), "the lines are not heard");

    gint64 from = 0, to = 0;
    int spinners = 0;
    {
        Spinners busy;
        if (!busy.permitted())
            QSKIP("another process's niceness of -20 needs root or CAP_SYS_NICE");
        spinners = busy.count();
        from = g_get_monotonic_time() + 300000;
        QTest::qWait(kBusyMs);
        to = g_get_monotonic_time();
    }
    QTest::qWait(300); // the recording's last milliseconds arrive

    const std::vector<Gap> control = gapsOf(*m_monitor, kControlBin, from, to);
    QStringList ours;
    QStringList all;
    for (int bin : kLineBins) {
        const std::vector<Gap> gaps = gapsOf(*m_monitor, bin, from, to);
        all << QString::number(gaps.size());
        for (const Gap &g : gaps) {
            const bool shared = std::any_of(control.begin(), control.end(), [&](const Gap &c) {
                return c.fromUs - kSharedUs <= g.toUs && g.fromUs <= c.toUs + kSharedUs;
            });
            if (!shared)
                ours << QStringLiteral("bin %1 at %2 s for %3 ms").arg(bin).arg(double(g.fromUs - from) / 1e6, 0, 'f', 3)
                            .arg(qRound(double(g.toUs - g.fromUs) / 1000.0) + 1);
        }
    }
    qInfo().noquote() << QStringLiteral("%1 spinners for %2 s: %3 gaps of ours, %4 of the control; "
                                            "the lines' own gaps, shared or not: %5; the recording's losses: %6")
                             .arg(spinners).arg(double(to - from) / 1e6, 0, 'f', 1).arg(ours.size()).arg(control.size())
                             .arg(all.join(QStringLiteral(" and "))).arg(m_monitor->discontinuities());
    QVERIFY2(double(to - from) > 0.9 * (kBusyMs - 300) * 1000, "the busy stretch was cut short");
    QVERIFY2(ours.isEmpty(), qPrintable(QStringLiteral("%1 gaps of ours beside %2 busy processes: %3")
                                            .arg(ours.size()).arg(spinners).arg(ours.mid(0, 8).join(QStringLiteral(", ")))));
    // A judge that drops out itself cannot tell a gap of ours from the server's: the machine
    // could not carry the measurement, which says nothing of the lines either way.
    if (control.size() >= 5)
        QSKIP(qPrintable(QStringLiteral("the control tone dropped %1 times: the server or the recording could not "
                                        "keep up, nothing to judge by").arg(control.size())));
}

QTEST_GUILESS_MAIN(TestGstPlayerBusy)
#include "tst_gstplayer_busy.moc"
