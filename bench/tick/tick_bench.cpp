// Cost of one readout tick of a playing line, with the real player: the line plays a
// generated MP3 into a real-time fake sink while the tick runs again and again between
// event-loop turns. Prints the median, 90th percentile and maximum in microseconds.
//
//   bench_tick [ticks]        (default 1000, 2 ms apart)

#include "TestSongs.h"
#include "lines/PlayerLine.h"
#include "player/GstPlayer.h"
#include "ui/ScrollSlider.h"

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;

    QTemporaryDir dir;
    const QString song = TestSongs::mp3Cbr(dir.path(), "tick.mp3", 30.0, 440.0);
    if (song.isEmpty())
        return 1;

    QWidget form;
    GstPlayer player(QStringLiteral("WMPOCX1"), QStringLiteral("fakesink sync=true"));
    auto *volume = new ScrollSlider(Qt::Vertical, &form);
    volume->setRange(-1000, 0);
    volume->setValue(-1000);
    PlayerLine line(1, player, volume, &form);
    player.setAutoStart(false);
    line.load(song);
    line.start();
    line.timer->stop(); // the benchmark calls tick() itself

    // Let it preroll and play for a moment.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 20);

    std::vector<double> us;
    us.reserve(ticks);
    for (int i = 0; i < ticks; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        line.tick();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // Let the song play on between ticks, as between two timer ticks.
        QThread::msleep(2);
        app.processEvents(QEventLoop::AllEvents, 1);
    }
    std::sort(us.begin(), us.end());
    std::printf("readout tick of a playing line (%d ticks): median %.1f us, p90 %.1f us, max %.1f us\n",
                ticks, us[us.size() / 2], us[us.size() * 9 / 10], us.back());
    std::printf("position read back: %s s\n", qPrintable(line.position->text()));
    return 0;
}
