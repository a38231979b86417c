#include "player/output/OutputMixer.h"

#include "player/GstRuntime.h"
#include "player/output/MixKernel.h"
#include "player/output/Realtime.h"

#include <gst/audio/audio.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <vector>

namespace {

constexpr int kPeriodFrames = kMixRate * kMixPeriodMs / 1000;
constexpr int kRampFrames = kMixRate * kMixRampMs / 1000;
// A line's sound starts and ends with a fade this long (MixGains): a Start, a Pause, a Stop
// and a seek are heard within it, and never as a click.
constexpr int kEdgeFrames = kMixRate * kMixEdgeMs / 1000;
// An input's ring buffer: segments of four periods, so that a period never spans two
// segments, and 200 ms in all. Its streaming thread is woken once a segment (25 times a
// second), not once a period.
constexpr int kSegmentPeriods = 4;
constexpr int kSegmentFrames = kSegmentPeriods * kPeriodFrames;
constexpr int kInputSegments = 5;
constexpr int kBytesPerFrame = 2 * int(sizeof(float));
// While no input plays, the output goes on this long (playing out the end of the last
// sound and then silence) before its stream is closed. A corked stream would keep the
// silence it holds and play it first at the next Start: heard 53-64 ms after a Start,
// against 15-35 ms for a new stream, which starts with what is mixed then.
constexpr int kIdlePeriods = 200 / kMixPeriodMs;
// The desktop output's buffer: what a gain change waits for, besides the period and the
// ramp. Measured with a stream per line at a PulseAudio null sink (bench/latency), 30 ms
// gave 40-42 ms median and 50 ms at worst; 40 ms gave 46-49 ms but up to 69 ms;
// pulsesink's default of 200 ms gave about 120 ms. latency-time stays at pulsesink's own
// 10 ms: with fewer than three segments the sink's thread spun at three to four times the
// CPU time.
constexpr gint64 kOutputBufferUs = 30000;
constexpr gint64 kOutputLatencyUs = 10000;
// How often the output is asked what it still holds.
constexpr int kDelayEveryPeriods = 10;
// The name libpulse gives its threaded main loop's thread, which pulsesink leaves unnamed.
constexpr char kPulseClientThread[] = "threaded-ml";
// After the output failed (the sound server gone, no output at all), it is tried again
// this often: a restarted server is heard again within this and the time to connect. After
// a minute of failures, less often.
constexpr auto kRetryEvery = std::chrono::milliseconds(250);
constexpr auto kRetryLaterEvery = std::chrono::milliseconds(1000);
constexpr auto kRetryOftenFor = std::chrono::seconds(60);
// The most inputs one output mixes: room for the lines and those moving through. The
// period copies their list into an array of this size rather than onto the heap.
constexpr int kMaxInputs = 16;
// An output paced by its inputs waits this long between looks at them.
constexpr gulong kInputPollUs = 500;

// The mix's format, as every input takes it and the output is sent it: interleaved stereo
// floats at kMixRate. A new reference.
GstCaps *mixCaps()
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "rate", G_TYPE_INT, kMixRate,
                               "channels", G_TYPE_INT, 2, "layout", G_TYPE_STRING, "interleaved", nullptr);
}

} // namespace

// One line's side of the mix. Shared by its sink element, the sink's ring buffer and the
// mixer's list of inputs.
struct MixInput
{
    // Held while the mixer reads the ring buffer, and while the buffer is acquired or
    // released (its memory comes and goes).
    std::mutex use;
    GstAudioRingBuffer *ring = nullptr; // while acquired
    std::weak_ptr<OutputMixer::Private> mixer;
    const OutputMixer::Private *mixedBy = nullptr; // the mixer whose list has it, if any
    bool started = false; // under the mixer's lock

    std::atomic<double> targetLeft{1.0};
    std::atomic<double> targetRight{1.0};
    std::atomic<int> offset{0};      // frames of the current segment already mixed
    std::atomic<int> outputDelay{0}; // frames of this line the output still holds

    // Paced by its mixer (a final sink that does not keep time, in tests and benchmarks):
    // the line writes its samples one after another, as fast as it decodes, and the mixer
    // takes a period only once the line has written it. Positions are the ring buffer's
    // own, in frames from its base, as the line's sink writes them.
    bool paced = false;                  // set once, before the line's sink is used
    std::atomic<gint64> writtenEnd{-1};  // one past the last frame written; -1: none since a flush
    std::atomic<bool> resync{false};     // the next write goes where the mixer reads next
    std::atomic<bool> draining{false};   // the line has written its last frame (its end)

    // Under `use`, by the mixer that has the input.
    InputMix mix{kRampFrames, kEdgeFrames};
    // The sound that was to come when the line stopped being read (a Pause, a Stop, a
    // seek), copied then, while the ring buffer still had it: the mixer ends the line's
    // sound with it, faded out, even once the ring buffer's memory is gone.
    std::array<float, 2 * kEdgeFrames> tail{};
    int tailFrames = 0;
    bool leaving = false; // its ring buffer is gone: off the mixer's list once the tail is mixed
    int takenSinceStart = 0; // frames mixed since the mixer last found it stopped


    // Under `use`, with the ring buffer acquired: where the mixer reads next.
    gint64 readPoint() const
    {
        return gint64(g_atomic_int_get(&ring->segdone) - ring->segbase) * ring->samples_per_seg + offset.load();
    }
    // Under `use`, for a paced input: the frames written that the mixer has not read.
    gint64 unread() const
    {
        const gint64 end = writtenEnd.load();
        return end < 0 ? 0 : end - readPoint();
    }
    // Under `use`, for a paced input that is started: whether the mixer may take a period
    // now (a whole one written, or the end's last part), and whether it must wait for one.
    bool readyToMix() const
    {
        const gint64 frames = unread();
        return frames >= kPeriodFrames || (draining && frames > 0);
    }
    bool awaited() const { return !readyToMix() && !(draining && unread() <= 0); }
};

struct OutputMixer::Private
{
    enum class Pace {
        Device, // the final sink keeps time: a device, or a test sink that syncs to the clock
        Inputs, // it takes all it is given at once: the mixer waits for its inputs instead
    };

    QString name;
    QString device;                 // the output asked for; empty for the default
    Pace pace = Pace::Device;
    bool markGaps = false; // a test's final sink: periods without a line are marked
    GstElement *serverSink = nullptr; // the pulsesink autoaudiosink chose, a reference of ours
    GstElement *autoSink = nullptr;   // the autoaudiosink in the pipeline, if there is one
    std::atomic<GstElement *> heardSink{nullptr}; // the sink asked what was heard; a reference
    std::mutex lock;
    std::vector<std::shared_ptr<MixInput>> inputs; // acquired ones, under lock; never past kMaxInputs
    int started = 0;                               // under lock
    bool running = false;                          // the state asked for, under lock
    bool applied = false;                          // the state last set, under lock
    bool closing = false;                          // under lock: the mixer is going
    // Under lock: the output failed and is down (NULL), to be tried again at retryAt;
    // dropWanted asks the state thread to take it down (the server went away).
    bool down = false;
    bool dropWanted = false;
    bool hadServer = false; // a sound server's sink has played here: only such a one will do
    std::chrono::steady_clock::time_point retryAt, downSince;
    std::atomic<OutputMixer::Problem> problem{OutputMixer::Problem::None};
    std::condition_variable stateWanted;           // with lock: any of the above changed
    std::thread states;                            // sets the state asked for
    GstElement *pipeline = nullptr;
    GstBufferPool *pool = nullptr; // the periods' buffers, reused
    std::atomic<bool> unlocked{false}; // the source is asked to return from a wait

    // The mixer's thread only.
    guint64 produced = 0;
    int idle = 0; // periods without a started input, under lock
    int sinceDelay = 0;
    int delay = kPeriodFrames;
    GstQuery *heardQuery = nullptr; // asked again and again, made once

    // Both with the input's lock held.
    void attach(const std::shared_ptr<MixInput> &input)
    {
        input->mixedBy = this;
        input->leaving = false;
        std::lock_guard guard(lock);
        if (std::find(inputs.begin(), inputs.end(), input) != inputs.end())
            return; // still here, its last sound not yet mixed
        if (inputs.size() < size_t(kMaxInputs))
            inputs.push_back(input);
        else
            qWarning().noquote() << QStringLiteral("%1: more than %2 lines on one output; the rest is not heard").arg(name).arg(kMaxInputs);
    }
    // The input leaves the mix: its ring buffer goes (a Stop), or it moves to another
    // output. One whose sound has just ended and not been mixed yet stays in the list until
    // the mixer has mixed that end (`leaving`), and is taken off the list then.
    void detach(const std::shared_ptr<MixInput> &input, bool moving)
    {
        std::lock_guard guard(lock);
        if (input->started) {
            input->started = false;
            --started;
        }
        if (!moving && input->tailFrames > 0) {
            input->leaving = true;
            return;
        }
        input->mixedBy = nullptr;
        std::erase(inputs, input);
    }
    // The mixing thread, once a leaving input's end is mixed. With the input's lock held.
    void leave(const std::shared_ptr<MixInput> &input)
    {
        input->leaving = false;
        input->mixedBy = nullptr;
        std::lock_guard guard(lock);
        std::erase(inputs, input);
    }
    void setStarted(MixInput &input, bool on)
    {
        std::lock_guard guard(lock);
        if (input.started == on)
            return;
        input.started = on;
        started += on ? 1 : -1;
        if (on)
            askForLocked(true);
    }
    // Brings the output up or lets it rest. The change itself is made by the mixer's own
    // thread for it (runStates), never by the caller: the mixing thread asks for a rest from
    // inside a period, which a state change waits for, and a period allocates nothing.
    void askForLocked(bool run)
    {
        if (running == run || closing)
            return;
        running = run;
        stateWanted.notify_one();
    }
    // From any thread but this pipeline's streaming threads: the output has failed; the
    // state thread takes it down and tries again.
    void failed()
    {
        std::lock_guard guard(lock);
        if (closing)
            return;
        dropWanted = true;
        stateWanted.notify_one();
    }

    // The thread that sets the pipeline's state, the newest wish each time, until the mixer
    // goes: its destructor joins it, so no change is on its way once the pipeline is down.
    // It also takes a failed output down and brings it back once it can: the lines meanwhile
    // are not read, so each goes on where its sound stopped.
    void runStates();
    // Sets the state for `run` and tells whether the output is there: the change went
    // through and the sink is a real one. Without the lock.
    bool bringUp(bool run);
    // The sink autoaudiosink settled on, as far as it matters here. Without the lock.
    enum class Settled { None, Fake, Server, Other };
    Settled settledSink() const;

    void setHeardSink(GstElement *sink)
    {
        if (GstElement *old = heardSink.exchange(GST_ELEMENT(gst_object_ref(sink))))
            gst_object_unref(old);
    }

    // The inputs as the period finds them, copied into `into`; their number.
    int currentInputs(std::array<std::shared_ptr<MixInput>, kMaxInputs> &into, int *playing);
    bool waitForInputs();
    GstFlowReturn mix(GstBuffer **out);
    void measureDelay(const std::array<std::shared_ptr<MixInput>, kMaxInputs> &current, int count);
};

namespace {
// Every desktop output's mixer, for a sound server gone: pulsesinks of one process share
// their connection to the server, and a new one takes the old connection as long as any
// sink holds it, dead or not. So when one output finds the server gone, all of them let go
// of it, the idle connection too (SoundServerConnection), before any tries again.
std::mutex mixersLock;
std::vector<OutputMixer::Private *> mixers;
GstElement *connectionSink = nullptr; // under mixersLock: the idle sink holding the connection

void serverGone()
{
    std::lock_guard guard(mixersLock);
    for (OutputMixer::Private *mixer : mixers)
        mixer->failed();
    if (connectionSink)
        gst_element_set_state(connectionSink, GST_STATE_NULL);
}

void serverBack()
{
    std::lock_guard guard(mixersLock);
    if (connectionSink)
        gst_element_set_state(connectionSink, GST_STATE_READY);
}
} // namespace

OutputMixer::Private::Settled OutputMixer::Private::settledSink() const
{
    if (!autoSink)
        return Settled::Other; // a test's own sink
    Settled settled = Settled::None;
    GST_OBJECT_LOCK(autoSink);
    for (GList *child = GST_BIN_CHILDREN(GST_BIN(autoSink)); child; child = child->next) {
        if (isFromFactory(GST_OBJECT(child->data), "fakesink"))
            settled = Settled::Fake;
        else if (isFromFactory(GST_OBJECT(child->data), "pulsesink"))
            settled = Settled::Server;
        else if (GST_IS_BASE_SINK(child->data))
            settled = Settled::Other;
    }
    GST_OBJECT_UNLOCK(autoSink);
    return settled;
}

bool OutputMixer::Private::bringUp(bool run)
{
    // READY first: autoaudiosink settles on its sink there, and a fake one must not play,
    // or the lines would be read for a moment at each try and their clocks run on unheard.
    if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
        return false;
    switch (settledSink()) {
    case Settled::Server:
        hadServer = true;
        break;
    case Settled::Other:
        // A device of its own (ALSA on a desktop without a sound server) will do, but not
        // once a server has played here: the server gone for a moment, a device taken
        // from under it would keep it from coming back.
        if (hadServer)
            return false;
        break;
    case Settled::Fake:
    case Settled::None:
        return false; // no output: playing into a fake sink would count on in silence
    }
    if (run && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    if (run) {
        // pulsesink's client thread (one for all of them, started with the first)
        // carries the server's requests for more to the mixer's thread.
        makeThreadsRealtime(kPulseClientThread);
    }
    return true;
}

void OutputMixer::Private::runStates()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock guard(lock);
    for (;;) {
        if (closing)
            return;
        if (dropWanted) {
            dropWanted = false;
            if (!down) {
                down = true;
                downSince = Clock::now();
                problem = OutputMixer::Problem::Lost;
                qWarning().noquote() << QStringLiteral("%1: the output is gone; trying again").arg(name);
            }
            applied = false;
            retryAt = Clock::now() + kRetryEvery;
            guard.unlock();
            gst_element_set_state(pipeline, GST_STATE_NULL);
            guard.lock();
            continue;
        }
        if (down && Clock::now() < retryAt) {
            stateWanted.wait_until(guard, retryAt);
            continue;
        }
        if (!down && running == applied) {
            stateWanted.wait(guard);
            continue;
        }
        const bool run = running;
        const bool wasDown = down;
        guard.unlock();
        if (!run && !wasDown) {
            gst_element_set_state(pipeline, GST_STATE_READY);
            produced = 0; // the next stream counts from its own start
            guard.lock();
            applied = false;
            continue;
        }
        // The mixing thread is stopped here (the output rests or is down): the next stream
        // counts from its own start. Reset while it runs, the periods' times would fall
        // behind the clock and the mixing thread would mix without a pause, at real-time
        // priority, until the kernel ended the program.
        produced = 0;
        const bool up = bringUp(run);
        if (!up)
            gst_element_set_state(pipeline, GST_STATE_NULL);
        guard.lock();
        if (up) {
            applied = run;
            if (wasDown) {
                down = false;
                qWarning().noquote() << QStringLiteral("%1: the output is back").arg(name);
            }
            problem = OutputMixer::Problem::None;
            if (wasDown) {
                guard.unlock();
                serverBack();
                guard.lock();
            }
            continue;
        }
        applied = false;
        const bool firstFailure = !down;
        if (firstFailure) {
            down = true;
            downSince = Clock::now();
        }
        problem = hadServer ? OutputMixer::Problem::Lost : OutputMixer::Problem::NoOutput;
        retryAt = Clock::now() + (Clock::now() - downSince < kRetryOftenFor ? kRetryEvery : kRetryLaterEvery);
        if (firstFailure && hadServer) {
            // The server went away between two streams: every output lets go of it.
            guard.unlock();
            serverGone();
            guard.lock();
            dropWanted = false; // this one is down already
        }
    }
}

// ---- the input's ring buffer ---------------------------------------------------------

namespace {

struct TandeckMixRing
{
    GstAudioRingBuffer parent;
    std::shared_ptr<MixInput> *input;
};
struct TandeckMixRingClass
{
    GstAudioRingBufferClass parentClass;
};

// Registers a GObject type once, in `type`, from the structs of its instance and class.
template <typename Instance, typename Class>
GType registeredType(GType &type, GType parent, const char *name, GClassInitFunc classInit,
                     GInstanceInitFunc instanceInit)
{
    if (g_once_init_enter(&type)) {
        const GTypeInfo info = {sizeof(Class), nullptr, nullptr, classInit, nullptr, nullptr,
                                sizeof(Instance), 0, instanceInit, nullptr};
        g_once_init_leave(&type, g_type_register_static(parent, name, &info, GTypeFlags(0)));
    }
    return type;
}

// The one pad of a mix element, in the mix's format, and what the element says it is.
void describeMixElement(gpointer klass, GstPadDirection direction, const char *name, const char *kind,
                        const char *description)
{
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    GstCaps *caps = mixCaps();
    gst_element_class_add_pad_template(
        element, gst_pad_template_new(direction == GST_PAD_SINK ? "sink" : "src", direction, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(element, name, kind, description, "Tandeck");
}

gpointer ringParentClass = nullptr;
gpointer inputParentClass = nullptr;

// Finalizes an object that holds its share of a MixInput, then its parent class's part.
template <typename Instance, gpointer *ParentClass>
void finalizeHolder(GObject *object)
{
    delete reinterpret_cast<Instance *>(object)->input;
    G_OBJECT_CLASS(*ParentClass)->finalize(object);
}

std::shared_ptr<MixInput> &inputOf(GstAudioRingBuffer *buffer)
{
    return *reinterpret_cast<TandeckMixRing *>(buffer)->input;
}

gboolean ringOpen(GstAudioRingBuffer *) { return TRUE; }
gboolean ringClose(GstAudioRingBuffer *) { return TRUE; }

// The ring buffer's calls come with its own lock held; the input's lock is taken inside
// it, and the mixer's inside that, as everywhere.
gboolean ringAcquire(GstAudioRingBuffer *buffer, GstAudioRingBufferSpec *layout)
{
    if (GST_AUDIO_INFO_FORMAT(&layout->info) != GST_AUDIO_FORMAT_F32LE
        || GST_AUDIO_INFO_CHANNELS(&layout->info) != 2 || GST_AUDIO_INFO_RATE(&layout->info) != kMixRate)
        return FALSE;
    layout->segsize = kSegmentFrames * kBytesPerFrame;
    layout->segtotal = kInputSegments;
    layout->latency_time = guint64(kSegmentFrames) * G_USEC_PER_SEC / kMixRate;
    layout->buffer_time = layout->latency_time * kInputSegments;
    buffer->size = gsize(layout->segsize) * gsize(layout->segtotal);
    buffer->memory = static_cast<guint8 *>(g_malloc0(buffer->size));
    const std::shared_ptr<MixInput> &input = inputOf(buffer);
    std::lock_guard guard(input->use);
    input->ring = buffer;
    input->offset = 0;
    if (auto mixer = input->mixer.lock())
        mixer->attach(input);
    return TRUE;
}

gboolean ringRelease(GstAudioRingBuffer *buffer)
{
    const std::shared_ptr<MixInput> &input = inputOf(buffer);
    {
        std::lock_guard guard(input->use);
        if (auto mixer = input->mixer.lock())
            mixer->detach(input, false);
        input->ring = nullptr;
    }
    g_free(buffer->memory);
    buffer->memory = nullptr;
    return TRUE;
}

void setStarted(GstAudioRingBuffer *buffer, bool on)
{
    const std::shared_ptr<MixInput> &input = inputOf(buffer);
    std::lock_guard guard(input->use);
    if (auto mixer = input->mixer.lock())
        mixer->setStarted(*input, on);
}

gboolean ringStart(GstAudioRingBuffer *buffer)
{
    setStarted(buffer, true);
    return TRUE;
}

// The line stops being read (a Pause, a Stop, a flush): what the mixer would have read next,
// kept for the fade that ends the line's sound. With the ring buffer's lock held, before
// its memory can go.
void keepTail(GstAudioRingBuffer *buffer)
{
    MixInput &input = *inputOf(buffer);
    std::lock_guard guard(input.use);
    input.tailFrames = 0;
    if (!input.ring || !buffer->memory || !input.mixedBy || input.mix.stopped())
        return; // nothing of it was being heard
    // The ring buffer's layout is ours (ringAcquire): kInputSegments of kSegmentFrames.
    const int segments = kInputSegments;
    const int segmentFrames = kSegmentFrames;
    int segment = g_atomic_int_get(&buffer->segdone) % segments;
    int offset = input.offset.load();
    const auto *memory = reinterpret_cast<const float *>(buffer->memory);
    for (int i = 0; i < kEdgeFrames; ++i, ++offset) {
        if (offset >= segmentFrames) {
            offset = 0;
            segment = (segment + 1) % segments;
        }
        const float *frame = memory + 2 * (size_t(segment) * size_t(segmentFrames) + size_t(offset));
        input.tail[size_t(2 * i)] = frame[0];
        input.tail[size_t(2 * i + 1)] = frame[1];
    }
    input.tailFrames = kEdgeFrames;
}

gboolean ringStop(GstAudioRingBuffer *buffer)
{
    keepTail(buffer);
    setStarted(buffer, false);
    return TRUE;
}

// What of the samples taken from this input is not heard yet: what the output holds, less
// the part of the current segment already taken (the segment counts as taken only once
// it is done).
// A buffer that is not started holds nothing in the output that its next samples must
// wait for: they go where the mixer reads next.
guint ringDelay(GstAudioRingBuffer *buffer)
{
    if (g_atomic_int_get(&buffer->state) != GST_AUDIO_RING_BUFFER_STATE_STARTED)
        return 0;
    const MixInput &input = *inputOf(buffer);
    return guint(std::max(0, input.outputDelay.load() - input.offset.load()));
}

void ringClearAll(GstAudioRingBuffer *buffer)
{
    {
        MixInput &input = *inputOf(buffer);
        std::lock_guard guard(input.use);
        input.offset = 0;
        input.writtenEnd = -1;
        input.resync = true;
        input.draining = false;
    }
    GST_AUDIO_RING_BUFFER_CLASS(ringParentClass)->clear_all(buffer);
}

// A paced input's writes, in pieces of at most a segment, so that the mixer sees each
// piece as soon as it is written: a write of more than the free space would otherwise wait
// for the mixer, while the mixer waits to see it. The first write after a flush goes where
// the mixer reads next (the line's sink would leave a segment of silence before it); the
// mixer does not read the ring buffer meanwhile, since a flush stops it until that write.
guint ringCommit(GstAudioRingBuffer *buffer, guint64 *sample, guint8 *data, gint inSamples, gint outSamples,
                 gint *accum)
{
    auto commit = GST_AUDIO_RING_BUFFER_CLASS(ringParentClass)->commit;
    MixInput &input = *inputOf(buffer);
    if (!input.paced)
        return commit(buffer, sample, data, inSamples, outSamples, accum);
    if (input.resync.exchange(false)) {
        std::lock_guard guard(input.use);
        if (input.ring)
            *sample = guint64(std::max<gint64>(0, input.readPoint()));
    }
    input.draining = false;
    if (inSamples != outSamples) { // a rate other than the stream's own: written as it comes
        const guint written = commit(buffer, sample, data, inSamples, outSamples, accum);
        input.writtenEnd = gint64(*sample);
        return written;
    }
    gint done = 0;
    while (done < inSamples) {
        const gint piece = std::min(inSamples - done, kSegmentFrames);
        gint pieceAccum = 0;
        const gint written = gint(commit(buffer, sample, data + gsize(done) * kBytesPerFrame, piece, piece, &pieceAccum));
        done += written;
        input.writtenEnd = gint64(*sample);
        if (written < piece)
            break; // interrupted (a flush, a pause): the sink writes the rest later
    }
    return guint(done);
}

void ringClassInit(gpointer klass, gpointer)
{
    ringParentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = finalizeHolder<TandeckMixRing, &ringParentClass>;
    auto *ring = GST_AUDIO_RING_BUFFER_CLASS(klass);
    ring->open_device = ringOpen;
    ring->close_device = ringClose;
    ring->acquire = ringAcquire;
    ring->release = ringRelease;
    ring->start = ringStart;
    ring->resume = ringStart;
    ring->pause = ringStop;
    ring->stop = ringStop;
    ring->delay = ringDelay;
    ring->clear_all = ringClearAll;
    ring->commit = ringCommit;
}

GType mixRingType()
{
    static GType type = 0;
    return registeredType<TandeckMixRing, TandeckMixRingClass>(type, GST_TYPE_AUDIO_RING_BUFFER, "TandeckMixRing", ringClassInit, nullptr);
}

// ---- the input: an audio sink into the ring buffer ------------------------------------

struct TandeckMixInput
{
    GstAudioBaseSink parent;
    std::shared_ptr<MixInput> *input;
};
struct TandeckMixInputClass
{
    GstAudioBaseSinkClass parentClass;
};

std::shared_ptr<MixInput> &inputOfSink(GstElement *sink)
{
    return *reinterpret_cast<TandeckMixInput *>(sink)->input;
}

GstAudioRingBuffer *inputCreateRing(GstAudioBaseSink *sink)
{
    auto *ring = static_cast<TandeckMixRing *>(g_object_new(mixRingType(), nullptr));
    ring->input = new std::shared_ptr<MixInput>(inputOfSink(GST_ELEMENT(sink)));
    return GST_AUDIO_RING_BUFFER(ring);
}

// A paced input's end: its last samples are mixed before the line hears of its end (the
// sink's own wait for them is a wait on the clock, which a sink that does not sync skips).
gboolean inputEvent(GstBaseSink *sink, GstEvent *event)
{
    const std::shared_ptr<MixInput> &input = inputOfSink(GST_ELEMENT(sink));
    GstAudioRingBuffer *ring = GST_AUDIO_BASE_SINK(sink)->ringbuffer;
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS && input->paced && ring) {
        input->draining = true;
        if (gst_audio_ring_buffer_is_acquired(ring))
            gst_audio_ring_buffer_start(ring);
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        for (;;) {
            {
                std::lock_guard guard(input->use);
                if (!input->ring || !input->mixedBy || input->unread() <= 0)
                    break;
            }
            if (GST_BASE_SINK(sink)->flushing || g_atomic_int_get(&ring->state) != GST_AUDIO_RING_BUFFER_STATE_STARTED
                || g_get_monotonic_time() > deadline)
                break;
            g_usleep(kInputPollUs);
        }
    }
    return GST_BASE_SINK_CLASS(inputParentClass)->event(sink, event);
}

void inputClassInit(gpointer klass, gpointer)
{
    inputParentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = finalizeHolder<TandeckMixInput, &inputParentClass>;
    GST_BASE_SINK_CLASS(klass)->event = inputEvent;
    GST_AUDIO_BASE_SINK_CLASS(klass)->create_ringbuffer = inputCreateRing;
    describeMixElement(klass, GST_PAD_SINK, "Mixer input", "Sink/Audio",
                       "A line's sound, read by Tandeck's output mixer");
}

void inputInit(GTypeInstance *instance, gpointer)
{
    reinterpret_cast<TandeckMixInput *>(instance)->input = new std::shared_ptr<MixInput>(std::make_shared<MixInput>());
}

GType mixInputType()
{
    static GType type = 0;
    return registeredType<TandeckMixInput, TandeckMixInputClass>(type, GST_TYPE_AUDIO_BASE_SINK, "TandeckMixInput", inputClassInit, inputInit);
}

// ---- the mixer's source: one period of the mix at a time ------------------------------

struct TandeckMixSource
{
    GstBaseSrc parent;
    OutputMixer::Private *mixer; // outlives the pipeline the source is in
};
struct TandeckMixSourceClass
{
    GstBaseSrcClass parentClass;
};

GstFlowReturn sourceCreate(GstBaseSrc *source, guint64, guint, GstBuffer **out)
{
    OutputMixer::Private *mixer = reinterpret_cast<TandeckMixSource *>(source)->mixer;
    return mixer ? mixer->mix(out) : GST_FLOW_EOS;
}

// A paced mixer waits in create() for its inputs; a state change or flush asks it back.
gboolean sourceUnlock(GstBaseSrc *source)
{
    if (OutputMixer::Private *mixer = reinterpret_cast<TandeckMixSource *>(source)->mixer)
        mixer->unlocked = true;
    return TRUE;
}

gboolean sourceUnlockStop(GstBaseSrc *source)
{
    if (OutputMixer::Private *mixer = reinterpret_cast<TandeckMixSource *>(source)->mixer)
        mixer->unlocked = false;
    return TRUE;
}

void sourceClassInit(gpointer klass, gpointer)
{
    describeMixElement(klass, GST_PAD_SRC, "Output mixer", "Source/Audio",
                       "The sum of Tandeck's lines on one output");
    GST_BASE_SRC_CLASS(klass)->create = sourceCreate;
    GST_BASE_SRC_CLASS(klass)->unlock = sourceUnlock;
    GST_BASE_SRC_CLASS(klass)->unlock_stop = sourceUnlockStop;
}

void sourceInit(GTypeInstance *instance, gpointer)
{
    gst_base_src_set_format(GST_BASE_SRC(instance), GST_FORMAT_TIME);
    reinterpret_cast<TandeckMixSource *>(instance)->mixer = nullptr;
}

GType mixSourceType()
{
    static GType type = 0;
    return registeredType<TandeckMixSource, TandeckMixSourceClass>(type, GST_TYPE_BASE_SRC, "TandeckMixSource", sourceClassInit, sourceInit);
}

// Answers the caps queries that reach pulsesink (from upstream, and its own check of the
// caps it is given). Before it has its stream, pulsesink answers them by opening a probe
// stream on the server and then the real one: on PipeWire's pulse server each costs about
// 18 ms, paid at every Start after the output rested. The mix is linear PCM, which every
// PulseAudio-compatible server takes.
GstPadProbeReturn answerMixCaps(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        GstCaps *filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps *caps = mixCaps();
        if (filter) {
            GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
            gst_caps_unref(caps);
            caps = both;
        }
        gst_query_set_caps_result(query, caps);
        gst_caps_unref(caps);
        return GST_PAD_PROBE_HANDLED;
    }
    case GST_QUERY_ACCEPT_CAPS: {
        GstCaps *offered = nullptr;
        gst_query_parse_accept_caps(query, &offered);
        GstCaps *caps = mixCaps();
        gst_query_set_accept_caps_result(query, gst_caps_can_intersect(offered, caps));
        gst_caps_unref(caps);
        return GST_PAD_PROBE_HANDLED;
    }
    default:
        return GST_PAD_PROBE_OK;
    }
}

// Nobody waits for the output's messages: each Start and each rest of the output posts its
// elements' state changes, which would pile up on the bus for good. An error is said on
// standard error and takes the output down, to be tried again; the rest is dropped.
// (autoaudiosink's warnings name each output it could not open before it settled.) The mixer's streaming
// thread says here, from itself, that it has begun: it asks for real-time scheduling
// before it mixes its first period.
GstBusSyncReply dropOutputMessage(GstBus *, GstMessage *message, gpointer data)
{
    const auto *mixer = static_cast<const OutputMixer::Private *>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS) {
        GstStreamStatusType type;
        gst_message_parse_stream_status(message, &type, nullptr);
        if (type == GST_STREAM_STATUS_TYPE_ENTER && mixer->pace == OutputMixer::Private::Pace::Device)
            makeCurrentThreadRealtime();
        else if (type == GST_STREAM_STATUS_TYPE_LEAVE)
            makeCurrentThreadNormal();
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qWarning().noquote() << QStringLiteral("%1: %2").arg(mixer->name,
                                                            QString::fromUtf8(error ? error->message : "unknown error"));
        g_clear_error(&error);
        // The sound server gone (a restart, a crash), a device that refused the stream:
        // this output and every other that shares the server's connection go down and
        // come back once they can.
        if (mixer->autoSink)
            serverGone();
        else
            const_cast<OutputMixer::Private *>(mixer)->failed();
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The final sink of a description, and whether it keeps time: the first sink found in it,
// looking into bins too. A new reference, or null.
GstElement *finalSinkOf(GstElement *output)
{
    if (GST_IS_BASE_SINK(output))
        return GST_ELEMENT(gst_object_ref(output));
    if (!GST_IS_BIN(output))
        return nullptr;
    GstElement *found = nullptr;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(output));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        if (GST_IS_BASE_SINK(element))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

} // namespace

// autoaudiosink has added a sink (during our own set_state call, before any stream opens).
void onOutputElementAdded(GstBin *, GstElement *element, gpointer data)
{
    auto *mixer = static_cast<OutputMixer::Private *>(data);
    // The device keeps the pace: the mix is written as it comes, a period after the other,
    // never placed by the clock, which would drop what it finds late (a stream starting or
    // resuming late dropped the start of a line's ramp).
    if (GST_IS_AUDIO_BASE_SINK(element))
        g_object_set(element, "buffer-time", kOutputBufferUs, "latency-time", kOutputLatencyUs,
                     "sync", FALSE, nullptr);
    if (GST_IS_BASE_SINK(element))
        mixer->setHeardSink(element);
    if (isFromFactory(GST_OBJECT(element), "pulsesink")) {
        if (!mixer->device.isEmpty())
            g_object_set(element, "device", mixer->device.toUtf8().constData(), nullptr);
        GstPad *pad = gst_element_get_static_pad(element, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &answerMixCaps, nullptr, nullptr);
        gst_object_unref(pad);
        std::lock_guard guard(mixer->lock);
        if (mixer->serverSink)
            gst_object_unref(mixer->serverSink);
        mixer->serverSink = GST_ELEMENT(gst_object_ref(element));
    }
}

// ---- mixing --------------------------------------------------------------------------

int OutputMixer::Private::currentInputs(std::array<std::shared_ptr<MixInput>, kMaxInputs> &into, int *playing)
{
    std::lock_guard guard(lock);
    const int count = int(inputs.size());
    std::copy(inputs.begin(), inputs.end(), into.begin());
    if (playing)
        *playing = started;
    return count;
}

// A paced mixer's wait for a period's worth of its inputs: every started input has written
// a period, or has come to its end, and one at least has something to mix. False when the
// source is asked back (a state change, a flush).
bool OutputMixer::Private::waitForInputs()
{
    std::array<std::shared_ptr<MixInput>, kMaxInputs> current;
    while (!unlocked) {
        const int count = currentInputs(current, nullptr);
        bool ready = false, waiting = false;
        for (int i = 0; i < count; ++i) {
            MixInput &input = *current[size_t(i)];
            std::lock_guard guard(input.use);
            const bool reading = input.ring && g_atomic_int_get(&input.ring->state) == GST_AUDIO_RING_BUFFER_STATE_STARTED;
            if (input.mixedBy == this && !reading && input.tailFrames > 0) {
                ready = true; // the end of its sound, to be mixed
                continue;
            }
            if (input.mixedBy != this || !input.ring
                || g_atomic_int_get(&input.ring->state) != GST_AUDIO_RING_BUFFER_STATE_STARTED)
                continue;
            ready = ready || input.readyToMix();
            waiting = waiting || input.awaited();
        }
        std::fill(current.begin(), current.begin() + count, nullptr);
        if (ready && !waiting)
            return true;
        g_usleep(kInputPollUs);
    }
    return false;
}

namespace {
std::atomic<OutputMixer::PeriodWatch> periodWatch{nullptr};

// Tells the watch, if any, of a period's start here and of its end with the scope.
struct WatchedPeriod
{
    OutputMixer::PeriodWatch watch = periodWatch.load(std::memory_order_relaxed);
    WatchedPeriod()
    {
        if (watch)
            watch(true);
    }
    ~WatchedPeriod()
    {
        if (watch)
            watch(false);
    }
    WatchedPeriod(const WatchedPeriod &) = delete;
    WatchedPeriod &operator=(const WatchedPeriod &) = delete;
};
} // namespace

void OutputMixer::setPeriodWatch(PeriodWatch watch)
{
    periodWatch = watch;
}

GstFlowReturn OutputMixer::Private::mix(GstBuffer **out)
{
    if (pace == Pace::Inputs && !waitForInputs())
        return GST_FLOW_FLUSHING;
    const WatchedPeriod watched;
    std::array<std::shared_ptr<MixInput>, kMaxInputs> current;
    int playing = 0;
    const int count = currentInputs(current, &playing);
    {
        std::lock_guard guard(lock);
        if (playing > 0)
            idle = 0;
        else if (++idle == kIdlePeriods)
            askForLocked(false);
    }
    GstBuffer *buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr) != GST_FLOW_OK)
        return GST_FLOW_FLUSHING; // the pool is inactive: the mixer is going
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    auto *sum = reinterpret_cast<float *>(map.data);

    // Every input's share of the period, gathered with its lock held (its ring buffer's
    // memory stays while the lock is held), mixed in one call, and then the inputs moved on.
    // Only this thread takes more than one input's lock, always in the list's order.
    std::array<std::unique_lock<std::mutex>, kMaxInputs> held;
    std::array<MixSource, kMaxInputs> sources;
    struct Read
    {
        int index = 0; // in `current`
        gint segment = 0;
        bool read = false;
    };
    std::array<Read, kMaxInputs> reads;
    int shares = 0;
    bool anyMixed = false;
    for (int i = 0; i < count; ++i) {
        MixInput &input = *current[size_t(i)];
        std::unique_lock guard(input.use);
        if (input.mixedBy != this)
            continue; // moved to another mixer since the list was copied
        gint segment = 0, length = 0;
        guint8 *data = nullptr;
        const bool readable = input.ring && input.ring->memory
            && gst_audio_ring_buffer_prepare_read(input.ring, &segment, &data, &length);
        if (readable && input.paced && !input.readyToMix())
            continue; // at its end, with all it wrote mixed
        MixSource &source = sources[size_t(shares)];
        source = MixSource{&input.mix};
        if (input.tailFrames > 0) {
            // Its sound ended since the last period (a Pause, a Stop, a seek): that end first,
            // faded out; a line sought and started again within the period crossfades.
            source.tail = input.tail.data();
            source.tailFrames = input.tailFrames;
            input.tailFrames = 0;
            anyMixed = true;
        }
        if (readable) {
            source.left = input.targetLeft.load(std::memory_order_relaxed);
            source.right = input.targetRight.load(std::memory_order_relaxed);
            source.samples = reinterpret_cast<const float *>(data) + 2 * input.offset.load();
            input.takenSinceStart = std::min(input.takenSinceStart + kPeriodFrames, kMixRate);
            anyMixed = true;
        } else {
            // Nothing of a line that is not read stays in the output for long: when it
            // starts again, what it writes goes where the mixer reads next, not behind it by
            // the output's buffer (where the ring buffer would drop it).
            input.takenSinceStart = 0;
            input.outputDelay = 0;
        }
        reads[size_t(shares)] = Read{i, segment, readable};
        held[size_t(shares)] = std::move(guard);
        ++shares;
    }
    mixPeriod(MixPeriod{{sum}, kPeriodFrames}, sources.data(), shares);
    std::array<GstAudioRingBuffer *, kMaxInputs> advanced{};
    int advancing = 0;
    for (int i = 0; i < shares; ++i) {
        const std::shared_ptr<MixInput> &shared = current[size_t(reads[size_t(i)].index)];
        MixInput &input = *shared;
        if (reads[size_t(i)].read) {
            const int offset = input.offset.load();
            if (offset + kPeriodFrames >= kSegmentFrames) {
                gst_audio_ring_buffer_clear(input.ring, reads[size_t(i)].segment);
                input.offset = 0;
                advanced[size_t(advancing++)] = GST_AUDIO_RING_BUFFER(gst_object_ref(input.ring));
            } else {
                input.offset = offset + kPeriodFrames;
            }
        } else if (input.leaving) {
            leave(shared);
        }
        held[size_t(i)].unlock();
    }
    // Outside the inputs' locks: advancing may wake a line's streaming thread under the ring
    // buffer's own lock, which is held while the buffer is released.
    for (int i = 0; i < advancing; ++i) {
        gst_audio_ring_buffer_advance(advanced[size_t(i)], 1);
        gst_object_unref(advanced[size_t(i)]);
    }
    gst_buffer_unmap(buffer, &map);
    // Silence no line is in, while the output waits for one or plays out before it rests:
    // marked as such for a final sink of a test's, so that a recording of the lines can
    // leave it out. Never for a device: an audio sink drops a gap's samples and starts its
    // stream anew after it.
    if (!anyMixed && markGaps)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_GAP);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(produced, GST_SECOND, kMixRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(produced + kPeriodFrames, GST_SECOND, kMixRate)
        - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = produced;
    GST_BUFFER_OFFSET_END(buffer) = produced + kPeriodFrames;
    measureDelay(current, count);
    std::fill(current.begin(), current.begin() + count, nullptr);
    produced += kPeriodFrames;
    *out = buffer;
    return GST_FLOW_OK;
}

// What the output holds of what was sent: all that was sent less what was heard, plus the
// period about to go. The sink that renders is asked directly, with a query made once: a
// pipeline's query would build an iterator over its sinks each time.
void OutputMixer::Private::measureDelay(const std::array<std::shared_ptr<MixInput>, kMaxInputs> &current, int count)
{
    if (++sinceDelay >= kDelayEveryPeriods) {
        sinceDelay = 0;
        gint64 heard = -1;
        GstElement *sink = heardSink.load();
        if (sink && gst_element_query(sink, heardQuery))
            gst_query_parse_position(heardQuery, nullptr, &heard);
        if (heard >= 0) {
            const auto heardFrames = gint64(gst_util_uint64_scale_int(guint64(heard), kMixRate, GST_SECOND));
            const gint64 held = gint64(produced) - heardFrames;
            if (held >= 0 && held < kMixRate) // a time that ran away, or none yet, is ignored
                delay = int(held) + kPeriodFrames;
        }
    }
    // The output cannot hold more of a line than was taken from it since it started.
    for (int i = 0; i < count; ++i) {
        MixInput &input = *current[size_t(i)];
        std::lock_guard guard(input.use);
        if (input.mixedBy == this && input.takenSinceStart > 0) // not moved on meanwhile
            input.outputDelay = std::min(delay, input.takenSinceStart);
    }
}

// ---- the mixer -----------------------------------------------------------------------

OutputMixer::OutputMixer(const QString &name, const QString &finalSink)
    : d(std::make_shared<Private>())
{
    d->name = name;
    d->inputs.reserve(kMaxInputs);
    GstElement *sink = nullptr;
    if (finalSink.isEmpty()) {
        sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (sink) {
            g_signal_connect(sink, "element-added", G_CALLBACK(&onOutputElementAdded), d.get());
            d->autoSink = sink;
        }
    } else {
        GError *error = nullptr;
        sink = gst_parse_bin_from_description(finalSink.toUtf8().constData(), TRUE, &error);
        if (!sink)
            qWarning().noquote() << QStringLiteral("%1: cannot build the output \"%2\" (%3); playing silently")
                                        .arg(name, finalSink, QString::fromUtf8(error ? error->message : ""));
        g_clear_error(&error);
        d->markGaps = true;
        if (GstElement *rendering = sink ? finalSinkOf(sink) : nullptr) {
            gboolean sync = TRUE;
            g_object_get(rendering, "sync", &sync, nullptr);
            d->pace = sync ? Private::Pace::Device : Private::Pace::Inputs;
            d->setHeardSink(rendering);
            gst_object_unref(rendering);
        }
    }
    if (!sink) {
        sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        d->setHeardSink(sink);
    }
    d->heardQuery = gst_query_new_position(GST_FORMAT_TIME);
    d->pool = gst_buffer_pool_new();
    GstStructure *config = gst_buffer_pool_get_config(d->pool);
    GstCaps *caps = mixCaps();
    gst_buffer_pool_config_set_params(config, caps, guint(kPeriodFrames * kBytesPerFrame), 4, 0);
    gst_caps_unref(caps);
    gst_buffer_pool_set_config(d->pool, config);
    gst_buffer_pool_set_active(d->pool, TRUE);

    GstElement *source = GST_ELEMENT(g_object_new(mixSourceType(), nullptr));
    reinterpret_cast<TandeckMixSource *>(source)->mixer = d.get();
    d->pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    GstBus *bus = gst_element_get_bus(d->pipeline);
    gst_bus_set_sync_handler(bus, &dropOutputMessage, d.get(), nullptr);
    gst_object_unref(bus);
    gst_bin_add_many(GST_BIN(d->pipeline), source, sink, nullptr);
    if (!gst_element_link(source, sink))
        qWarning().noquote() << QStringLiteral("%1: the output does not accept the mix").arg(name);
    if (d->autoSink) {
        std::lock_guard guard(mixersLock);
        mixers.push_back(d.get());
    }
    d->states = std::thread([mixer = d.get()] {
        pthread_setname_np(pthread_self(), "tandeck-output");
        mixer->runStates();
    });
}

OutputMixer::~OutputMixer()
{
    {
        std::lock_guard guard(mixersLock);
        std::erase(mixers, d.get());
    }
    // A state change asked for a moment ago (wake() at a Start, a line's first write) may
    // be under way: it ends before the pipeline goes down, and none comes after.
    {
        std::lock_guard guard(d->lock);
        d->closing = true;
        d->stateWanted.notify_one();
    }
    d->states.join();
    gst_element_set_state(d->pipeline, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(d->pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    if (d->serverSink)
        gst_object_unref(d->serverSink);
    if (GstElement *sink = d->heardSink.exchange(nullptr))
        gst_object_unref(sink);
    gst_buffer_pool_set_active(d->pool, FALSE);
    gst_object_unref(d->pool);
    gst_query_unref(d->heardQuery);
    std::lock_guard guard(d->lock);
    gst_object_unref(d->pipeline);
    d->pipeline = nullptr;
}

std::shared_ptr<OutputMixer> OutputMixer::forOutput(const QString &device)
{
    static std::map<QString, std::weak_ptr<OutputMixer>> mixers; // GUI thread only
    std::shared_ptr<OutputMixer> mixer = mixers[device].lock();
    if (!mixer) {
        mixer = std::make_shared<OutputMixer>(device.isEmpty() ? QStringLiteral("default output") : device);
        mixer->d->device = device;
        mixers[device] = mixer;
    }
    return mixer;
}

void OutputMixer::wake()
{
    std::lock_guard guard(d->lock);
    d->idle = 0;
    d->askForLocked(true);
}

QString OutputMixer::playingOn() const
{
    GstElement *sink = nullptr;
    {
        std::lock_guard guard(d->lock);
        if (d->serverSink)
            sink = GST_ELEMENT(gst_object_ref(d->serverSink));
    }
    if (!sink)
        return {};
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(sink, &state, nullptr, 0);
    QString result;
    if (state >= GST_STATE_PAUSED) {
        gchar *current = nullptr;
        g_object_get(sink, "current-device", &current, nullptr);
        result = QString::fromUtf8(current);
        g_free(current);
    }
    gst_object_unref(sink);
    return result;
}

OutputMixer::Problem OutputMixer::problem() const
{
    return d->problem.load();
}

// The program's connection to the sound server, held from the first file on. The output
// mixer opens its stream at the first Start; connecting to the server then as well cost
// about 25 ms on PipeWire's pulse server. This idle sink in READY holds the connection
// (pulsesinks of a process share it), so the mixer only opens its stream. Without a
// PulseAudio-compatible server it holds nothing. When the server goes away it lets go, and
// takes the connection again once an output is back (serverGone, serverBack).
std::shared_ptr<void> OutputMixer::holdServerConnection()
{
    static std::weak_ptr<GstElement> current; // GUI thread only
    std::shared_ptr<GstElement> held = current.lock();
    if (held)
        return held;
    GstElement *sink = gst_element_factory_make("pulsesink", nullptr);
    if (!sink)
        return {};
    gst_object_ref_sink(sink);
    gst_element_set_state(sink, GST_STATE_READY); // connects, or does not: tried again later
    {
        std::lock_guard guard(mixersLock);
        connectionSink = sink;
    }
    held = std::shared_ptr<GstElement>(sink, [](GstElement *element) {
        {
            std::lock_guard guard(mixersLock);
            connectionSink = nullptr;
        }
        gst_element_set_state(element, GST_STATE_NULL);
        gst_object_unref(element);
    });
    current = held;
    return held;
}

void OutputMixer::moveInput(GstElement *input, const std::shared_ptr<OutputMixer> &to)
{
    const std::shared_ptr<MixInput> &state = inputOfSink(input);
    std::lock_guard guard(state->use);
    std::shared_ptr<Private> from = state->mixer.lock();
    if (from == to->d)
        return;
    state->mixer = to->d;
    if (!state->ring)
        return; // attached as its ring buffer is acquired
    const bool started = g_atomic_int_get(&state->ring->state) == GST_AUDIO_RING_BUFFER_STATE_STARTED;
    if (from)
        from->detach(state, true);
    to->d->attach(state);
    if (started)
        to->d->setStarted(*state, true);
}

bool OutputMixer::isOpen(GstElement *input)
{
    const std::shared_ptr<MixInput> &state = inputOfSink(input);
    std::lock_guard guard(state->use);
    return state->ring != nullptr;
}

bool OutputMixer::isMixedSilent(GstElement *input)
{
    const MixInput &state = *inputOfSink(input);
    if (state.targetLeft != 0.0 || state.targetRight != 0.0)
        return false;
    std::lock_guard guard(const_cast<MixInput &>(state).use);
    const bool read = state.ring && !state.mix.stopped(); // stopped while the mixer finds it not read
    return !read || state.mix.on(kMainBus).silent();
}

GstElement *OutputMixer::makeInput()
{
    GstElement *input = GST_ELEMENT(g_object_new(mixInputType(), nullptr));
    const std::shared_ptr<MixInput> &state = inputOfSink(input);
    state->mixer = d;
    if (d->pace == Private::Pace::Inputs) {
        // Written as fast as the line decodes, one sample after the other.
        state->paced = true;
        g_object_set(input, "sync", FALSE, nullptr);
    }
    return input;
}

void OutputMixer::setGains(GstElement *input, const ChannelGains &gains)
{
    MixInput &state = *inputOfSink(input);
    state.targetLeft = gains.left;
    state.targetRight = gains.right;
}
