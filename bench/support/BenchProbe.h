#pragma once

// Shared by the bench programs that bench/run drives (ours, the Qt reference, the bare
// window), so all of them are timed and commanded the same way.
//
//  - monotonicNs(): CLOCK_MONOTONIC, the clock bench/run's own time.monotonic() reads, so
//    a time printed here lines up with the sound it records.
//  - FirstShowProbe: prints "shown_ms <ms>" once the window has painted for the first
//    time, counted from BENCH_T0_NS (wall-clock nanoseconds taken by bench/run just before
//    it started the process), then ends the program unless told to stay.
//  - CommandReader: one command per line on standard input, answered on standard output.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <time.h>
#include <vector>
#include <unistd.h>

namespace BenchProbe {

inline long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

inline void reply(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

class FirstShowProbe : public QObject
{
public:
    // quitWhenShown false: the program stays, for its memory to be read.
    explicit FirstShowProbe(QObject *window, bool quitWhenShown = true)
        : QObject(window), m_quit(quitWhenShown)
    {
        window->installEventFilter(this);
    }

    // Milliseconds since BENCH_T0_NS (0 when it is not set).
    static double sinceStartMs()
    {
        const auto wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
        const long long t0 = qEnvironmentVariableIsSet("BENCH_T0_NS")
                                 ? std::stoll(qgetenv("BENCH_T0_NS").toStdString()) : wallNs;
        return double(wallNs - t0) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Runs after this paint has been flushed to the screen.
            QTimer::singleShot(0, [quit = m_quit] {
                reply(QStringLiteral("shown_ms %1").arg(sinceStartMs(), 0, 'f', 2));
                if (quit)
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_quit;
    bool m_seen = false;
};

class CommandReader : public QObject
{
public:
    using Handler = std::function<void(const QStringList &words)>;

    CommandReader(Handler handler, QObject *parent)
        : QObject(parent), m_handler(std::move(handler)),
          m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSome(); });
    }

private:
    void readSome()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_notifier->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, int(n));
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty())
                m_handler(line.split(u' ', Qt::SkipEmptyParts));
        }
    }

    Handler m_handler;
    QSocketNotifier *m_notifier; // a child of this object
    QByteArray m_pending;
};

// Times `work` `count` times, with a short sleep and an event-loop turn between calls so
// the song plays on as it does between two timer ticks; returns median, p90 and maximum.
inline QString timeRepeated(int count, const std::function<void()> &work)
{
    std::vector<double> us;
    us.reserve(count);
    for (int i = 0; i < count; ++i) {
        const long long t0 = monotonicNs();
        work();
        us.push_back(double(monotonicNs() - t0) / 1e3);
        ::usleep(2000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    std::sort(us.begin(), us.end());
    return QStringLiteral("median_us %1 p90_us %2 max_us %3")
        .arg(us[us.size() / 2], 0, 'f', 2).arg(us[us.size() * 9 / 10], 0, 'f', 2).arg(us.back(), 0, 'f', 2);
}

} // namespace BenchProbe
