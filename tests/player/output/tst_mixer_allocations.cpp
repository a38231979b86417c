// The mixer's period allocates nothing: both lines playing for some seconds, every heap
// allocation made on a mixing thread while it mixes a period is counted, and there must be
// none. A period that allocated would wait, now and then, on the allocator's locks and on
// the kernel for fresh pages, on the thread that keeps the sound server fed.
//
// Every allocation of the process goes through malloc and its kin here (GLib's slices too:
// G_SLICE=always-malloc is set before GLib starts), and the counting ones check a flag of
// the calling thread that the mixer's period watch raises. Not in the sanitizer build,
// whose allocator this would replace.

#include "PlayerHarness.h"
#include "TestSongs.h"
#include "player/GstPlayer.h"
#include "player/output/OutputMixer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {
thread_local bool t_mixing = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_periods{0};

inline void count()
{
    if (t_mixing)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void watchPeriod(bool mixing)
{
    t_mixing = mixing;
    if (mixing)
        g_periods.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void *malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}
void *calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void *realloc(void *pointer, size_t size)
{
    count();
    return __libc_realloc(pointer, size);
}
void *memalign(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    count();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
}

using namespace PlayerHarness;

class TestMixerAllocations : public QObject
{
    Q_OBJECT

private slots:
    void periodsAllocateNothing_data();
    void periodsAllocateNothing();
};

void TestMixerAllocations::periodsAllocateNothing_data()
{
    QTest::addColumn<QString>("sink");
    // The desktop's output: with no sound server here, the fake sink autoaudiosink falls
    // back to; on a desktop, the server's sink.
    QTest::newRow("the desktop's output") << QString();
    QTest::newRow("a sink that keeps time") << kRealTimeSink;
}

void TestMixerAllocations::periodsAllocateNothing()
{
    QFETCH(QString, sink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString one = TestSongs::writeWav(dir.filePath("one.wav"), TestSongs::tone(6.0, 440.0));
    const QString two = TestSongs::mp3Cbr(dir.path(), "two.mp3", 6.0, 660.0);
    QVERIFY(!one.isEmpty() && !two.isEmpty());

    GstPlayer line1("WMPOCX1", sink), line2("WMPOCX2", sink);
    QVERIFY(openPrepared(line1, one));
    QVERIFY(openPrepared(line2, two));
    line1.play();
    line2.play();
    QTest::qWait(500); // the streams are up, their first periods behind them
    g_periods = 0;
    g_allocations = 0;
    OutputMixer::setPeriodWatch(&watchPeriod);
    QElapsedTimer moving;
    moving.start();
    // A user's hands meanwhile: the gains move, a line pauses and starts again.
    for (int step = 0; moving.elapsed() < 3000; ++step) {
        line1.setVolume(step % 2 ? 40 : 90);
        line2.setBalance(step % 3 * 50 - 50);
        if (step == 10)
            line2.pause();
        if (step == 14)
            line2.play();
        QTest::qWait(100);
    }
    OutputMixer::setPeriodWatch(nullptr);
    const long periods = g_periods.load();
    const long allocations = g_allocations.load();
    QVERIFY2(periods > 100, qPrintable(QString("only %1 periods mixed").arg(periods)));
    QVERIFY2(allocations == 0,
             qPrintable(QString("%1 allocations in %2 periods").arg(allocations).arg(periods)));
}

int main(int argc, char **argv)
{
    setenv("G_SLICE", "always-malloc", 1);
    QCoreApplication app(argc, argv);
    TestMixerAllocations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mixer_allocations.moc"
