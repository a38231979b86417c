// Tandeck's own main window and players, as the program builds them, driven without a
// person: bench/run sends one command per line and reads the answer.
//
//   bench_driver --startup [--phases]      show the window, print "shown_ms", end; with
//                                          --phases, then set up both players' pipelines
//   bench_driver [--sink DESC] SONG1 SONG2 read commands:
//     play              load SONG1 into line 1 and SONG2 into line 2, start both
//     xfade V           move the crossfader to V as the user would   -> "t <ns>"
//     vol N V / bal N V the same for line N's volume / balance slider -> "t <ns>"
//     seek N S          line N's position slider to S seconds         -> "t <ns>"
//     load N            load SONG N into line N, as its double click does -> "ok"
//     start N / pause N / stop N   click line N's button             -> "t <ns>"
//     pos N             line N's player position                      -> "pos <s>"
//     ticks N K         time K readout ticks of line N                -> "median_us ..."
//     output N SINK     line N to the desktop output SINK ("-": the default) -> "t <ns>"
//     quit
// "t" is CLOCK_MONOTONIC just before the move, for lining it up with the recorded sound.
// --sink replaces the desktop's output by a gst-launch style sink (to try sink settings).

#include "BenchProbe.h"
#include "app/Form1.h"
#include "app/ProcessSetup.h"
#include "lines/PlayerLine.h"
#include "mixer/Mixer.h"
#include "player/GstPlayer.h"
#include "ui/ScrollSlider.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>

#include <memory>

using namespace BenchProbe;

namespace {

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    setUpProcess(); // as the program does
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandeck"));
    setUpApplication();
    QStringList args = app.arguments().mid(1);

    if (args.value(0) == QLatin1String("--startup")) {
        // With --phases, where the time goes: standard error gets the milliseconds since
        // process start at each step.
        const bool phases = args.value(1) == QLatin1String("--phases");
        auto phase = [phases](const char *what) {
            if (phases)
                std::fprintf(stderr, "phase %-20s %8.2f ms %8.1f MiB resident\n", what,
                             FirstShowProbe::sinceStartMs(), residentMiB());
        };
        phase("QApplication");
        auto wmpocx1 = std::make_unique<GstPlayer>(QStringLiteral("WMPOCX1"));
        auto wmpocx2 = std::make_unique<GstPlayer>(QStringLiteral("WMPOCX2"));
        GstPlayer *player1 = wmpocx1.get(), *player2 = wmpocx2.get(); // owned by the window
        phase("players");
        Form1 form(std::move(wmpocx1), std::move(wmpocx2));
        phase("Form1");
        new FirstShowProbe(&form);
        form.show();
        phase("show() returned");
        const int result = app.exec();
        phase("shown");
        if (phases) {
            // What the players leave for their first file: GStreamer, their pipelines and
            // the sound server's connection.
            player1->prepare();
            phase("player 1 pipeline");
            player2->prepare();
            phase("player 2 pipeline");
        }
        return result;
    }

    QString sink;
    if (args.value(0) == QLatin1String("--sink")) {
        sink = args.value(1);
        args = args.mid(2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_driver --startup | [--sink DESC] SONG1 SONG2\n");
        return 2;
    }
    const QString song1 = args[0], song2 = args[1];
    Form1 form(std::make_unique<GstPlayer>(QStringLiteral("WMPOCX1"), sink),
               std::make_unique<GstPlayer>(QStringLiteral("WMPOCX2"), sink));
    form.show();

    auto moved = [](ScrollSlider *slider, int value) {
        const long long t = monotonicNs();
        slider->scrollTo(value);
        reply(QStringLiteral("t %1").arg(t));
    };
    new CommandReader([&](const QStringList &w) {
        const QString &c = w[0];
        const int n = w.value(1).toInt();
        const int v = w.value(2).toInt();
        if (c == QLatin1String("play")) {
            form.line(1).load(song1);
            form.line(1).start();
            form.line(2).load(song2);
            form.line(2).start();
            reply(QStringLiteral("ok"));
        } else if (c == QLatin1String("xfade")) {
            moved(form.mixer().crossfader(), n);
        } else if (c == QLatin1String("vol")) {
            moved(form.mixer().volumeSlider(n), v);
        } else if (c == QLatin1String("bal")) {
            moved(form.mixer().balanceSlider(n), v);
        } else if (c == QLatin1String("seek")) {
            moved(form.line(n).positionSlider, v);
        } else if (c == QLatin1String("load")) {
            form.line(n).load(n == 1 ? song1 : song2);
            reply(QStringLiteral("ok"));
        } else if (c == QLatin1String("start") || c == QLatin1String("pause") || c == QLatin1String("stop")) {
            PlayerLine &line = form.line(n);
            QPushButton *button = c == QLatin1String("start") ? line.playButton
                                : c == QLatin1String("pause") ? line.pauseButton
                                                              : line.stopButton;
            if (!button->isEnabled()) {
                reply(QStringLiteral("error %1 is disabled on line %2").arg(c).arg(n));
                return;
            }
            const long long t = monotonicNs();
            button->click();
            reply(QStringLiteral("t %1").arg(t));
        } else if (c == QLatin1String("pos")) {
            reply(QStringLiteral("pos %1").arg(form.line(n).player().currentPosition(), 0, 'f', 4));
        } else if (c == QLatin1String("ticks")) {
            PlayerLine &line = form.line(n);
            reply(timeRepeated(v, [&line] { line.tick(); }));
        } else if (c == QLatin1String("output")) {
            const QString sink = w.value(2) == QLatin1String("-") ? QString() : w.value(2);
            const long long t = monotonicNs();
            form.line(n).player().setOutputDevice(sink);
            reply(QStringLiteral("t %1").arg(t));
        } else if (c == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else {
            reply(QStringLiteral("error unknown command %1").arg(c));
        }
    }, &app);
    return app.exec();
}
