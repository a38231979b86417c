#include "player/output/Realtime.h"

#include <gio/gio.h>

#include <QDebug>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Below the sound servers' own threads (PulseAudio's 5, PipeWire's 88), whose work ours
// waits for, and above every thread at normal priority, which is all that matters against
// a busy machine.
constexpr int kPriority = 3;
// RealtimeKit grants nothing to a process whose real-time threads could run unbounded; its
// default ceiling is 200 ms of CPU without a blocking call. Ours run well under a
// millisecond at a time. Past the limit the kernel sends SIGXCPU: a thread that spins at
// real-time priority ends the program instead of freezing the desktop.
constexpr rlim_t kRtTimeUs = 200000;

bool isThreadRealtime(pid_t tid)
{
    const int policy = sched_getscheduler(tid);
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

bool limitRealtimeRun()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 && limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kRtTimeUs)
        return true;
    limit.rlim_cur = limit.rlim_max = kRtTimeUs;
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool bySchedulerItself(pid_t tid)
{
    sched_param param{};
    param.sched_priority = kPriority;
    return sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// org.freedesktop.RealtimeKit1.MakeThreadRealtime(thread, priority), waited for.
QString byRealtimeKit(pid_t tid)
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        const QString why = QString::fromUtf8(error->message);
        g_error_free(error);
        return why;
    }
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
        "MakeThreadRealtime", g_variant_new("(tu)", guint64(tid), guint32(kPriority)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        const QString why = QString::fromUtf8(error->message);
        g_error_free(error);
        return why;
    }
    g_variant_unref(reply);
    return {};
}

void sayOnce(const QString &why)
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qInfo().noquote() << QStringLiteral("real-time scheduling was not granted (%1); the sound may break up "
                                            "while the machine is busy").arg(why);
}

void makeRealtime(pid_t tid)
{
    if (!limitRealtimeRun()) {
        sayOnce(QStringLiteral("RLIMIT_RTTIME cannot be set"));
        return;
    }
    if (bySchedulerItself(tid))
        return;
    std::thread([tid] {
        const QString why = byRealtimeKit(tid);
        if (!why.isEmpty())
            sayOnce(why);
    }).detach();
}

} // namespace

void makeCurrentThreadRealtime()
{
    const pid_t tid = gettid();
    if (!isThreadRealtime(tid))
        makeRealtime(tid);
}

void makeCurrentThreadNormal()
{
    const pid_t tid = gettid();
    if (!isThreadRealtime(tid))
        return;
    sched_param param{};
    param.sched_priority = 0;
    sched_setscheduler(tid, SCHED_OTHER, &param); // lowering one's own policy is always allowed
}

void makeThreadsRealtime(const char *name)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string threadName;
        if (!std::getline(comm, threadName) || threadName != name)
            continue;
        const pid_t tid = pid_t(std::stol(entry.path().filename().string()));
        if (!isThreadRealtime(tid))
            makeRealtime(tid);
    }
}
