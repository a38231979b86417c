#pragma once

// Real-time scheduling for the few threads that keep the sound server fed: the output
// mixer's streaming thread and the sound server client's own thread. Each of them sleeps
// most of the time and must run within milliseconds when it wakes, or the output's 30 ms
// buffer runs dry and the room hears a gap; at normal priority, every busier thread on the
// machine competes with them for that. (bench/dropouts, here: at normal priority no gap of
// ours in 28-88 s idle, beside fifteen busy processes, or beside a 15-job build, one in 96 s
// beside fifteen busy processes at nice -10, and 109 in 58 s on PulseAudio, 57 on PipeWire,
// beside fifteen at nice -20; real-time, none in the same minutes, and another program's
// stream beside ours none either.)
//
// Asked for as sound servers and DJ programs ask: the scheduler directly where the process
// may (RLIMIT_RTPRIO, or root), else RealtimeKit over the system bus, which desktops run
// for exactly this. Where neither grants it, the threads stay as they were, and standard
// error says so once.

#include <sys/types.h>

// The calling thread. Cheap where the scheduler grants it (one system call); a request to
// RealtimeKit goes out from a thread of its own, so the caller never waits for the bus.
void makeCurrentThreadRealtime();

// The calling thread back at normal scheduling: a streaming thread that ends goes back to
// GStreamer's thread pool, and the pool gives it to the next task that starts, a line's
// decoder as soon as the output's mixer. A decoder running at real-time priority would
// take a core from everything else while it reads ahead, and past RLIMIT_RTTIME the
// kernel ends the program (seen: a test process killed while a real-time thread, the
// output mixer's before, decoded under load).
void makeCurrentThreadNormal();

// Every thread of this process named `name` (as /proc shows it) that is not real-time yet.
void makeThreadsRealtime(const char *name);
