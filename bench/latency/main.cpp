// How long a volume or balance change, a resume after pause and a start after stop take to
// be heard, measured where the sound comes out: at the monitor of a PulseAudio null sink
// run privately by this program. For several settings of the sink's ring buffer it prints
// median latencies, dropouts (silent gaps in a steady tone) and the CPU time the player
// process spent per second of playing.
//
//   bench_latency [runs per measurement, default 8]
//
// Times run from the player call to the first captured millisecond that shows the change;
// the capture itself adds up to one 5 ms fragment, so the figures are upper bounds.
// "restart" is play() after stop(); "reopen" is setUrl() and play() at once, what a stop
// through READY would cost. CPU time is the whole process's, capture included. "read ns"
// is one currentPosition() plus one duration(), as a line's timer tick does them.

#include "player/GstPlayer.h"
#include "SinkMonitor.h"
#include "TestSongs.h"

#include <gst/gst.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

gint64 nowUs() { return g_get_monotonic_time(); }

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

enum class Channel { Left, Right };

// Milliseconds from `fromUs` until the channel's peak passes `threshold` (rising or falling),
// or -1 when it never did within the window waited.
double crossing(const SinkMonitor &monitor, gint64 fromUs, Channel channel, float threshold, bool rising)
{
    for (const auto &chunk : monitor.peaksSince(fromUs)) {
        const float level = channel == Channel::Left ? chunk.left : chunk.right;
        if (rising ? level >= threshold : level < threshold)
            return double(chunk.timeUs - fromUs) / 1000.0;
    }
    return -1.0;
}

// Silent milliseconds between fromUs and toUs while a loud tone should be playing.
int dropouts(const SinkMonitor &monitor, gint64 fromUs, gint64 toUs)
{
    int silent = 0;
    for (const auto &chunk : monitor.peaksSince(fromUs))
        if (chunk.timeUs < toUs && chunk.left < 0.05f)
            ++silent;
    return silent;
}

double worst(const std::vector<double> &values)
{
    return values.empty() ? -1.0 : *std::max_element(values.begin(), values.end());
}

double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Result
{
    std::vector<double> volume, balance, resumeShort, resumeLong, restart, reopen;
    double readNs = 0.0; // one currentPosition() and one duration(), as a line's timer tick does
    int dropoutMs = 0;
    double cpuPerSecond = 0.0;
    int failures = 0;
};

Result measure(const QString &sink, const QString &song, SinkMonitor &monitor, int runs)
{
    Result result;
    GstPlayer player("WMPOCX1", sink);
    player.setVolume(100);
    player.setBalance(0);
    QEventLoop loop;
    QObject::connect(&player, &GstPlayer::prepared, &loop, &QEventLoop::quit);
    player.setAutoStart(false);
    player.setUrl(song);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    if (player.duration() <= 0.0) {
        std::fprintf(stderr, "could not open the song with %s\n", qPrintable(sink));
        result.failures = 1;
        return result;
    }
    player.play();
    waitMs(700);

    // Steady playing: dropouts and CPU.
    const double cpuBefore = cpuSeconds();
    const gint64 steadyFrom = nowUs();
    waitMs(3000);
    result.dropoutMs = dropouts(monitor, steadyFrom, nowUs());
    result.cpuPerSecond = (cpuSeconds() - cpuBefore) / 3.0;

    for (int run = 0; run < runs; ++run) {
        gint64 t = nowUs();
        player.setVolume(0);
        waitMs(300);
        result.volume.push_back(crossing(monitor, t, Channel::Left, 0.05f, false));
        t = nowUs();
        player.setVolume(100);
        waitMs(300);
        result.volume.push_back(crossing(monitor, t, Channel::Left, 0.25f, true));

        t = nowUs();
        player.setBalance(100); // the left channel goes silent
        waitMs(300);
        result.balance.push_back(crossing(monitor, t, Channel::Left, 0.05f, false));
        t = nowUs();
        player.setBalance(0);
        waitMs(300);
        result.balance.push_back(crossing(monitor, t, Channel::Left, 0.25f, true));

        for (const int pauseMs : {500, 2000}) {
            player.pause();
            waitMs(pauseMs);
            t = nowUs();
            player.play();
            waitMs(pauseMs == 500 ? 400 : 2500);
            (pauseMs == 500 ? result.resumeShort : result.resumeLong)
                .push_back(crossing(monitor, t, Channel::Left, 0.25f, true));
        }

        player.stop();
        waitMs(300);
        t = nowUs();
        player.play();
        waitMs(400);
        result.restart.push_back(crossing(monitor, t, Channel::Left, 0.25f, true));
        waitMs(200);

        // What a stop through READY would cost: the file prerolls again before it sounds.
        t = nowUs();
        player.setUrl(song);
        player.play();
        waitMs(600);
        result.reopen.push_back(crossing(monitor, t, Channel::Left, 0.25f, true));
    }

    QElapsedTimer timer;
    timer.start();
    double total = 0.0;
    constexpr int reads = 20000;
    for (int i = 0; i < reads; ++i)
        total += player.currentPosition() + player.duration();
    result.readNs = double(timer.nsecsElapsed()) / reads + total * 0.0;
    player.stop();
    return result;
}

bool startPulseAudio(QProcess &server, const QString &runtime)
{
    const QString socket = runtime + "/pulse/native";
    QFile script(runtime + "/null.pa");
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(QStringLiteral(
        "load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
        "load-module module-null-sink sink_name=testnull rate=44100 channels=2\n"
        "set-default-sink testnull\n").arg(socket).toUtf8());
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start("pulseaudio", {"--daemonize=no", "-n", "-F", runtime + "/null.pa",
                                "--exit-idle-time=-1", "--log-target=stderr", "--log-level=error",
                                "--enable-memfd=false"});
    if (!server.waitForStarted(5000))
        return false;
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        waitMs(50);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return QFile::exists(socket);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 8;

    QTemporaryDir dir;
    const QString runtime = dir.filePath("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess server;
    if (!startPulseAudio(server, runtime)) {
        std::fprintf(stderr, "cannot start a private PulseAudio server\n");
        return 1;
    }
    const QString song = TestSongs::mp3Cbr(dir.path(), "tone.mp3", 120.0, 440.0);
    if (song.isEmpty())
        return 1;

    gst_init(nullptr, nullptr);
    int status = 0;
    {
        // 5 ms fragments: the capture adds at most that to each time.
        SinkMonitor monitor(QStringLiteral("testnull.monitor"), 5000);
        QString error;
        if (!monitor.start(&error)) {
            std::fprintf(stderr, "cannot record the null sink's monitor: %s\n", qPrintable(error));
            status = 1;
        } else {
            const QList<QPair<QString, QString>> sinks{
                {"default output (the player's own setting)", QString()},
                {"pulsesink defaults (200 ms / 10 ms)", "pulsesink"},
                {"pulsesink 40 ms / 10 ms", "pulsesink buffer-time=40000 latency-time=10000"},
                {"pulsesink 40 ms / 20 ms", "pulsesink buffer-time=40000 latency-time=20000"},
                {"pulsesink 30 ms / 10 ms", "pulsesink buffer-time=30000 latency-time=10000"},
                {"pulsesink 20 ms / 10 ms", "pulsesink buffer-time=20000 latency-time=10000"},
            };
            std::printf("medians over %d runs, milliseconds from the call to the change at the "
                        "null sink's monitor\n", runs);
            std::printf("%-44s %7s %8s %6s %10s %9s %8s %7s %9s %9s %8s\n", "sink", "volume", "balance",
                        "worst", "resume0.5s", "resume2s", "restart", "reopen", "dropouts", "cpu ms/s",
                        "read ns");
            for (const auto &[label, sink] : sinks) {
                const Result r = measure(sink, song, monitor, runs);
                if (r.failures) {
                    status = 1;
                    continue;
                }
                std::vector<double> both = r.volume;
                both.insert(both.end(), r.balance.begin(), r.balance.end());
                std::printf("%-44s %7.0f %8.0f %6.0f %10.0f %9.0f %8.0f %7.0f %9d %9.1f %8.0f\n",
                            qPrintable(label), median(r.volume), median(r.balance), worst(both),
                            median(r.resumeShort), median(r.resumeLong), median(r.restart),
                            median(r.reopen), r.dropoutMs, r.cpuPerSecond * 1000.0, r.readNs);
                std::fflush(stdout);
            }
        }
    }
    server.terminate();
    server.waitForFinished(3000);
    return status;
}
