#include "player/GstPlayer.h"

#include "convert/FileNames.h"

#include "player/ChannelGains.h"
#include "player/decode/DecodeChain.h"
#include "player/FileSession.h"
#include "player/decode/FrameSync.h"
#include "player/GstRuntime.h"
#include "player/output/OutputBin.h"
#include "player/output/OutputDevices.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The desktop's output: a line plays into an input of its output's mixer (OutputMixer.h),
// which holds the one stream of the sound server for every line there and writes to it
// without placing samples by its clock; the line's clock is the input's, counted from what
// the mixer took. What follows was found with a stream of the server per line. The rest
// in READY and the pause at the end still keep a line that does not play from holding
// anything; the clock watch finds no stream time to run away on the input's clock.
//
// Why a file waits for play() with its pipeline down, and why a finished song is paused:
//
// pulsesink (PulseAudio, and PipeWire through pipewire-pulse) places every sample in its
// stream at the position the sink's clock gives the sample's running time, and that clock
// is the stream's time as libpulse (15 and later) interpolates it. For a stream that has
// not played yet, libpulse's time runs on with the wall clock while the stream is corked.
// So a song prerolled and left paused W seconds starts W seconds into its stream: W
// seconds of silence follow Start, while the position already counts. And a stream left
// uncorked after the end of a song (pulsesink asks for no prebuffering, so time goes on
// through the underrun) drifts away from the server's read index: after some seconds of
// that, the next start is written seconds ahead of what is heard, and a gain change
// reaches the ear that much later. A stream that has played and is corked keeps its time
// exactly, so Pause and Stop after playing are heard at once.
//
// Hence: a prepared file rests in READY (no stream at all; the duration is kept) and is
// brought up again at play(), prerolling in about 10 ms with a fresh stream that starts
// at once; and at the end of a song the pipeline pauses, corking the stream with the
// sound. Seeks made while a file rests wait, and are made as it comes up, before the sink
// has seen any of it.
//
// Why the output's clock is watched: libpulse 16 (Debian 12) can hand out a stream time
// centuries ahead. When a stream is uncorked, its smoother is resumed at a time a little in
// the future (now plus the transport delay, or plus the sink's latency after an underrun),
// and a time asked for before that moment wraps around below zero (pa_smoother_2_get in
// time-smoother_2.c; fixed in PulseAudio 17). pulsesink uncorks after every flushing seek
// and every Start, and the pipeline, and our position reads, ask for its time all along.
// PipeWire's pulse server makes the window wide: a plain playbin into pulsesink, its
// position read in a loop, got such a time within two seeks there and in none of 300 on
// PulseAudio; this player, read the same way, gets it on both (tst_gstplayer_server).
// libpulse then keeps that time, as a stream time must not go back: the position stands
// still, and from the next seek or Start on the samples are written that far into the
// stream, where nothing is heard (the e2e run heard 1-3 s of silence and then old sound
// from PipeWire's ring buffer). Only a new stream has a sane time again, so when the stream
// time runs ahead of the stream's own age, the pipeline is taken down and brought up again
// where the song stood, as a Start from rest does.

namespace {

const GstSeekFlags kSeekFlags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);

// A stream's time may run ahead of the wall clock by the smoother's error, milliseconds;
// the time that runs away is centuries ahead.
constexpr GstClockTime kStreamTimeSlack = 2 * GST_SECOND;
// Decoding errors in a row after which a decoder gives up with an error. GStreamer 1.22's
// decoders skip every error (max-errors -1): a stream that stops decoding after its first
// packets ran to its end unheard, or, where the decoder still gave out frames, played
// silence with the readouts running. A damaged frame here and there still plays on: the
// count starts again with every frame decoded. Ten was GStreamer's own default before.
constexpr int kMaxDecodeErrors = 10;
// How often a playing line's stream time is looked at besides each seek, Start and
// position read: what a stream time that ran away right after a seek can cost.
constexpr int kClockWatchMs = 200;
// How often a line looks at what keeps it from being heard: a user sees the output gone
// or back within this.
constexpr int kOutputWatchMs = 200;
// A playing line changes outputs silently. It is faded out where it plays (the mixer's
// 10 ms ramp, from its next 10 ms period: silent in the mix after 20 ms), moved to the
// other output's mixer, mixed there silently for kArrivalMs, then faded in to its volume
// and balance. What the old output still holds of the line plays out there, ending in the
// silence of the fade. The wait on the new output: PulseAudio leaves out the first
// milliseconds of a stream that starts (or resumes) on an output no other stream plays
// on, as heard on the output's monitor; the fade-in began right at the move came out
// with its first 3 ms missing, a step of five to eight times the song's own. 15 ms later
// it comes out whole, on PulseAudio and on PipeWire.
// The move waits on for as long as the mixer has not mixed the fade to its end (its thread
// woken late on a busy machine): moved mid-fade, the line stopped on the old output with a
// step of ten to seventeen times the song's own.
constexpr int kMoveFadeMs = 20;
constexpr int kMoveRecheckMs = 2;
constexpr int kMoveLongestWaitMs = 100;
constexpr int kArrivalMs = 15;

QString unplayableReason(const QByteArray &path)
{
    // A named pipe would block filesrc's open() until a writer appears, so only regular
    // files reach GStreamer.
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return QStringLiteral("no such file");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    if (::access(path.constData(), R_OK) != 0)
        return QStringLiteral("not readable");
    return QString();
}

// Where an MP3's first real frame lies (see FrameSync.h), read from the file's start: its
// ID3v2 tags, which may hold pictures of any size, and FrameSync::kScanBytes after them.
FrameSync::Start firstFrameOf(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info = {};
    QByteArray head;
    if (::fstat(fd, &info) == 0) {
        // Further while the tags reach past what was read, or a header is cut off there.
        qint64 wanted = std::min<qint64>(info.st_size, FrameSync::kScanBytes);
        while (wanted > head.size()) {
            const qsizetype had = head.size();
            head.resize(qsizetype(wanted));
            const ssize_t got = ::pread(fd, head.data() + had, size_t(wanted - had), had);
            head.resize(had + (got > 0 ? qsizetype(got) : 0));
            if (got <= 0)
                break;
            wanted = std::min<qint64>(info.st_size, FrameSync::afterId3v2(head) + FrameSync::kScanBytes);
        }
    }
    ::close(fd);
    return FrameSync::findFirstFrame(head, qint64(info.st_size));
}

// What setUrl must know of a file before GStreamer may open it.
struct FileProbe
{
    QString unplayable; // why it cannot be handed to GStreamer; empty when it can
    FrameSync::Start start;
};

// Looks at the file on a thread of its own, so that the window never waits for the drive: on
// a network share, or a disk that has stopped answering, stat() and read() may take seconds,
// or never return. One thread for each file: a look that never ends holds up no later file,
// and not the program's exit either (the thread is not joined).
QFuture<FileProbe> probeAside(const QByteArray &path)
{
    QPromise<FileProbe> promise;
    QFuture<FileProbe> future = promise.future();
    std::thread([promise = std::move(promise), path]() mutable {
        promise.start();
        FileProbe probe;
        probe.unplayable = unplayableReason(path);
        if (probe.unplayable.isEmpty())
            probe.start = firstFrameOf(path);
        promise.addResult(std::move(probe));
        promise.finish();
    }).detach();
    return future;
}

} // namespace

using Stage = FileSession::Stage;

constexpr gint64 kSameMomentUs = 1000;

struct GstPlayer::Private
{
    GstPlayer *q = nullptr;
    QString name;
    QString sinkDescription;
    bool pipelineBuilt = false;         // tried once, at the first file (or prepare())
    GstElement *pipeline = nullptr;     // owned
    std::unique_ptr<OutputBin> output;  // at the pipeline's end; both hold a reference
    std::unique_ptr<DecodeChain> chain; // the open file's elements, before the output
    GstQuery *positionQuery = nullptr;  // owned; reused so the 100 ms reads allocate nothing
    // The last position read from the pipeline, and when. Readings closer together than
    // kSameMomentUs are one moment: a readout tick reads the position once for each of its
    // readouts, one right after the other, and each query walks the whole pipeline and asks
    // the sound server's clock. Anything done to the player forgets the reading.
    gint64 readAtUs = 0;
    void forgetReading() { readAtUs = 0; }
    // The stamp of the pipeline's current run; the bus handler stamps each message with it.
    std::atomic<unsigned> generation{0};

    // When this player was made: no stream of its output is older, and a sink without a
    // stream reports the time its last stream had reached.
    gint64 createdUs = 0;
    QTimer clockWatch; // while a line plays, looks for a stream time run away
    QTimer outputWatch; // looks at what keeps the line from being heard
    QString outputProblem; // as last told

    std::unique_ptr<FileSession> session; // the open file; null before the first setUrl
    bool autoStart = true;
    int volume = 50;
    int balance = 0;
    QString outputDevice; // kept here until the output exists
    QTimer move;          // while a playing line fades out to change outputs
    QElapsedTimer moveWait; // since the fade-out of the latest move began
    QTimer arrival;       // while it waits, silent, on its new output
    // The desktop's outputs, held from the first look on: a monitor let go would have to
    // connect to the server and list its outputs again at the next menu or tooltip.
    std::shared_ptr<OutputDevices> outputs;

    void buildPipeline();
    void openProbed(FileSession &s, const QByteArray &path, const FileProbe &probe);

    // The open file, unless none is open or it failed.
    FileSession *live() const
    {
        return session && session->stage != Stage::Failed ? session.get() : nullptr;
    }

    static GstBusSyncReply busSyncHandler(GstBus *bus, GstMessage *message, gpointer data);
    void handleMessage(GstMessage *message, unsigned stamp);
    void onSettled(FileSession &s);
    void onEnd(FileSession &s);
    void fail(const QString &reason);
    void rest(FileSession &s);
    void bringUp(FileSession &s);
    void seekFromRest(FileSession &s);
    void seek(FileSession &s, double seconds);
    void send(FileSession &s, double seconds);
    void updateDuration(FileSession &s);
    void notePlayedTo(FileSession &s, double seconds);
    void applyGains();
    bool streamTimeRanAway() const;
    bool renewIfStreamTimeRanAway(FileSession &s, std::optional<double> target = std::nullopt);
    double playingPosition(const FileSession &s) const;
    void notePosition(FileSession &s, double seconds);
    void watchClock(const FileSession &s);
};

// Runs on whichever thread posts. It only hands the few messages we act on over to the
// player's thread; state changes from here (a streaming thread) deadlock. Everything is
// dropped from the bus, so nothing accumulates there.
GstBusSyncReply GstPlayer::Private::busSyncHandler(GstBus *, GstMessage *message, gpointer data)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
    case GST_MESSAGE_LATENCY:
    case GST_MESSAGE_CLOCK_LOST:
        break;
    default:
        gst_message_unref(message); // dropping a message leaves its reference with us
        return GST_BUS_DROP;
    }
    auto *d = static_cast<Private *>(data);
    const unsigned stamp = d->generation.load();
    // Takes over the bus's reference, which GST_BUS_DROP hands to us.
    std::shared_ptr<GstMessage> held(message, gst_message_unref);
    // Queued events die with the player, taking their message reference with them.
    QMetaObject::invokeMethod(d->q, [d, held, stamp] { d->handleMessage(held.get(), stamp); },
                              Qt::QueuedConnection);
    return GST_BUS_DROP;
}

void GstPlayer::Private::handleMessage(GstMessage *message, unsigned stamp)
{
    forgetReading();
    FileSession *s = live();
    const bool current = s && s->isCurrent(stamp);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_WARNING: {
        // A file's first warning often says more than its error ("No decoder available
        // for type 'audio/midi'" before "missing a plug-in"): it goes into the one line of
        // a failure. Warnings outside any file are shown as they come.
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        const QString text = QString::fromUtf8(error ? error->message : "unknown warning");
        if (!current)
            qInfo().noquote() << QStringLiteral("%1: %2").arg(name, text);
        else if (s->firstWarning.isEmpty())
            s->firstWarning = text;
        g_clear_error(&error);
        return;
    }
    case GST_MESSAGE_LATENCY:
        gst_bin_recalculate_latency(GST_BIN(pipeline));
        return;
    default:
        break;
    }
    if (!current)
        return; // news of an older file, of a run taken down since, or of a failure reported

    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        fail(QString::fromUtf8(error ? error->message : "unknown error"));
        g_clear_error(&error);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        onSettled(*s);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        updateDuration(*s);
        break;
    case GST_MESSAGE_EOS:
        onEnd(*s);
        break;
    case GST_MESSAGE_CLOCK_LOST:
        // The sink that provided the clock went away: pick a new one by pausing briefly.
        if (s->stage == Stage::Running && s->wantPlaying && !s->atEnd) {
            gst_element_set_state(pipeline, GST_STATE_PAUSED);
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
        }
        break;
    default:
        break;
    }
}

// The pipeline has prerolled: after opening, after a seek, or after being brought up.
void GstPlayer::Private::onSettled(FileSession &s)
{
    if (s.stage == Stage::Reading)
        return; // its elements are not in the pipeline yet: not news of this file
    const bool firstTime = !s.prepared;
    s.settled = true;
    if (firstTime || s.durationSeconds <= 0.0)
        updateDuration(s);
    switch (s.stage) {
    case Stage::Opening:
        s.prepared = true;
        if (s.wantPlaying) {
            s.stage = Stage::Running; // opened with auto-start: it plays already
            if (const auto next = s.seeks.settled())
                send(s, *next);
        } else {
            rest(s); // a seek asked for meanwhile waits for play()
        }
        break;
    case Stage::Starting:
        s.stage = Stage::Running;
        if (const auto next = s.seeks.settled())
            send(s, *next); // a target that the hold could not take, or a newer one
        if (s.wantPlaying)
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
        break;
    case Stage::Running:
        if (const auto next = s.seeks.settled())
            send(s, *next);
        break;
    case Stage::Reading:
    case Stage::Resting:
    case Stage::Failed:
        break;
    }
    watchClock(s);
    if (firstTime)
        emit q->prepared();
}

void GstPlayer::Private::onEnd(FileSession &s)
{
    if (const auto next = s.seeks.settled()) {
        send(s, *next); // the user moved the position while the last samples played
        return;
    }
    s.atEnd = true;
    // The song's length is now what was played, whatever was estimated before (a VBR file
    // without a seek table, tags after the audio): the estimate is dropped for good.
    gint64 nanoseconds = -1;
    const double at = gst_element_query_position(pipeline, GST_FORMAT_TIME, &nanoseconds) && nanoseconds > 0
        ? double(nanoseconds) / GST_SECOND : playingPosition(s);
    if (at > 0.0) {
        s.lengthPlayed = true;
        s.durationSeconds = at;
    }
    notePosition(s, at);
    // Corks the output with the sound (see the top of this file): a stream left running
    // through a long silence would put the next start seconds ahead of the ear.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    emit q->endOfStream();
}

void GstPlayer::Private::fail(const QString &reason)
{
    // NULL, not READY: after a typefind error, READY left decodebin unable to play even
    // the next good file ("Internal data stream error").
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        output->release();
    }
    FileSession &s = *session;
    s.stage = Stage::Failed;
    s.stamp = ++generation;
    QString report = QStringLiteral("%1: cannot play \"%2\": %3").arg(name, s.path, reason);
    if (!s.firstWarning.isEmpty())
        report += QStringLiteral(" (%1)").arg(s.firstWarning);
    qWarning().noquote() << report;
    // Never emitted from inside the caller's own call (setUrl), always from the event loop.
    const unsigned stamp = s.stamp;
    QMetaObject::invokeMethod(q, [this, stamp, reason] {
        if (session && session->isCurrent(stamp))
            emit q->errorOccurred(reason);
    }, Qt::QueuedConnection);
}

// Takes the pipeline down to READY: the output's stream is closed, and a target that
// waits stays waiting.
void GstPlayer::Private::rest(FileSession &s)
{
    gst_element_set_state(pipeline, GST_STATE_READY); // returns once the streaming threads are gone
    output->release();
    s.stage = Stage::Resting;
    s.settled = false;
    s.stamp = ++generation;
}

// From rest to playing: straight to PLAYING (preroll, then play). When a seek waits, the
// output holds back what the decoder gives until the seek is made, so that the pipeline
// prerolls once, at the target, and the sink's stream is opened only then: a stream opened
// at the beginning and played after a second preroll would start that much later (see the
// top of this file).
void GstPlayer::Private::bringUp(FileSession &s)
{
    s.stage = Stage::Starting;
    if (s.seeks.waiting()) {
        const unsigned stamp = s.stamp;
        output->holdUntilReleased([this, stamp] {
            QMetaObject::invokeMethod(q, [this, stamp] {
                if (FileSession *s = live(); s && s->isCurrent(stamp) && s->stage == Stage::Starting)
                    seekFromRest(*s);
            }, Qt::QueuedConnection);
        });
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

// The first data of a file brought up from rest has reached the output's hold: the
// decoder is linked and takes the seek that waits, and what passes the hold from now on
// is the target's. A seek refused here waits on, and is made once the pipeline has
// prerolled.
void GstPlayer::Private::seekFromRest(FileSession &s)
{
    if (const auto target = s.seeks.settled()) {
        send(s, *target);
        if (!s.seeks.reportedTarget()) // refused
            s.seeks.request(*target, false);
    }
    output->release();
}

void GstPlayer::Private::seek(FileSession &s, double seconds)
{
    double target = seconds > 0.0 ? seconds : 0.0; // also turns NaN into 0
    if (s.durationSeconds > 0.0)
        target = std::min(target, s.durationSeconds); // GStreamer accepts seeks past the end
    const bool resume = s.atEnd && s.wantPlaying && s.stage == Stage::Running;
    s.atEnd = false;
    notePosition(s, target);
    if (const auto now = s.seeks.request(target, s.pipelineCanSeek()))
        send(s, *now);
    // A finished song paused at its end; moved back while the line still plays, it plays
    // on from there, as it would have had it not ended.
    if (resume && s.stage == Stage::Running) { // not when a new stream came up instead
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        watchClock(s);
    }
}

void GstPlayer::Private::send(FileSession &s, double seconds)
{
    if (renewIfStreamTimeRanAway(s, seconds))
        return; // the seek waits for the new stream
    const auto nanoseconds = static_cast<gint64>(seconds * GST_SECOND);
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, kSeekFlags, nanoseconds))
        s.seeks.refused();
}

// GStreamer's length of a file without a seek table is an estimate from the bytes read so
// far; it is taken up whenever it changes, until the song has played to its end.
void GstPlayer::Private::updateDuration(FileSession &s)
{
    if (s.lengthPlayed)
        return;
    gint64 nanoseconds = 0;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &nanoseconds) && nanoseconds > 0)
        s.durationSeconds = double(nanoseconds) / GST_SECOND;
    s.durationSeconds = std::max(s.durationSeconds, s.playedTo);
}

// A position read from the pipeline: the song is at least that long, whether its length is
// estimated too short or not known at all.
void GstPlayer::Private::notePlayedTo(FileSession &s, double seconds)
{
    notePosition(s, seconds);
    s.playedTo = std::max(s.playedTo, seconds);
    s.durationSeconds = std::max(s.durationSeconds, seconds);
}

// Whether the output's stream time has run further than any stream of this player could
// have (see the top of this file). Only a clock of the sink's own (pulsesink's) is looked
// at; its raw time is the stream's, without the offsets the sink adds across streams. A
// sink that cannot tell (no stream yet, or no timing from the server yet) gives the time
// its previous stream had reached, which is why the bound is the player's age and not the
// stream's; a time that ran away is centuries ahead of either.
bool GstPlayer::Private::streamTimeRanAway() const
{
    // Only a playing pipeline's clock is looked at: the time runs away after an uncork,
    // and before PLAYING the clock may still answer for the pipeline's previous run.
    if (GST_STATE(pipeline) != GST_STATE_PLAYING)
        return false;
    GstClock *clock = gst_element_get_clock(pipeline);
    if (!clock)
        return false;
    bool ranAway = false;
    if (GST_IS_AUDIO_CLOCK(clock)) {
        const GstClockTime streamTime = gst_audio_clock_get_time(GST_AUDIO_CLOCK(clock));
        const GstClockTime age = GstClockTime(g_get_monotonic_time() - createdUs) * GST_USECOND;
        ranAway = GST_CLOCK_TIME_IS_VALID(streamTime) && streamTime > age + kStreamTimeSlack;
    }
    gst_object_unref(clock);
    return ranAway;
}

// Renews the output's stream if its time ran away: the pipeline is taken down and, if the
// line plays, brought up again at `target` (by default where the song stands now), as a
// Start from rest would; a paused line rests there until play(). Returns whether it did.
bool GstPlayer::Private::renewIfStreamTimeRanAway(FileSession &s, std::optional<double> target)
{
    if (s.stage != Stage::Running || !streamTimeRanAway())
        return false;
    const double position = target.value_or(s.seeks.reportedTarget().value_or(playingPosition(s)));
    // Heard as a gap of a few tens of milliseconds: said, so that a gap can be told apart.
    qInfo().noquote() << QStringLiteral("%1: the output's stream time ran away; a new stream at %2 s")
                             .arg(name).arg(position, 0, 'f', 3);
    s.seeks.clear();
    s.seeks.request(position, false); // waits: made before the sound starts
    notePosition(s, position);
    rest(s);
    if (s.wantPlaying)
        bringUp(s);
    return true;
}

// Where the song stands when its pipeline can no longer tell: the last position known,
// moved on by the time played since.
double GstPlayer::Private::playingPosition(const FileSession &s) const
{
    double position = s.lastPosition;
    if (s.lastPositionReadUs > 0)
        position += double(g_get_monotonic_time() - s.lastPositionReadUs) / G_USEC_PER_SEC;
    return s.durationSeconds > 0.0 ? std::min(position, s.durationSeconds) : position;
}

// A position known now; it moves on with the time only while the line plays.
void GstPlayer::Private::notePosition(FileSession &s, double seconds)
{
    s.lastPosition = seconds;
    s.lastPositionReadUs = s.wantPlaying && !s.atEnd ? g_get_monotonic_time() : 0;
}

// The stream time can only run away while the line plays (its stream uncorks): watched then.
// A song paused at its end is looked at again when it is moved or started.
void GstPlayer::Private::watchClock(const FileSession &s)
{
    if (s.stage == Stage::Running && s.wantPlaying && !s.atEnd && !clockWatch.isActive())
        clockWatch.start();
}

void GstPlayer::Private::applyGains()
{
    if (output && !move.isActive() && !arrival.isActive())
        output->setGains(ChannelGains::forPlayer(volume, balance));
}

// GStreamer, the pipeline and its output (with the sound server's connection) are set up at
// the first file rather than with the player: the window shows without waiting for them.
// A missing output is said once, here; every file then fails.
void GstPlayer::Private::buildPipeline()
{
    if (pipelineBuilt)
        return;
    pipelineBuilt = true;
    ensureGstreamerReady();
    positionQuery = gst_query_new_position(GST_FORMAT_TIME);
    pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    output = std::make_unique<OutputBin>(name, sinkDescription);
    if (!gst_bin_add(GST_BIN(pipeline), output->element())) {
        qWarning().noquote() << QStringLiteral("%1: the output could not be set up; nothing will play").arg(name);
        gst_object_unref(pipeline);
        pipeline = nullptr;
        return;
    }
    if (!outputDevice.isEmpty())
        output->setDevice(outputDevice);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Private::busSyncHandler, this, nullptr);
    gst_object_unref(bus);
    applyGains();
    outputWatch.start();
}

GstPlayer::GstPlayer(const QString &name, const QString &sinkDescription, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->name = name;
    d->sinkDescription = sinkDescription;
    d->createdUs = g_get_monotonic_time();
    d->clockWatch.setInterval(kClockWatchMs);
    d->outputWatch.setInterval(kOutputWatchMs);
    connect(&d->outputWatch, &QTimer::timeout, this, [this] {
        const QString problem = d->output ? d->output->problem() : QString();
        if (problem == d->outputProblem)
            return;
        d->outputProblem = problem;
        if (!problem.isEmpty())
            qWarning().noquote() << QStringLiteral("%1: %2").arg(d->name, problem);
        emit outputProblem(problem);
    });
    d->move.setSingleShot(true);
    d->move.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early, mid-fade
    d->move.setInterval(kMoveFadeMs);
    connect(&d->move, &QTimer::timeout, this, [this] {
        const qint64 waited = d->moveWait.elapsed();
        if (!d->output->fadedOut() && waited < kMoveLongestWaitMs) {
            d->move.start(kMoveRecheckMs);
            return;
        }
        d->output->setDevice(d->outputDevice);
        d->arrival.start();
    });
    d->arrival.setSingleShot(true);
    d->arrival.setTimerType(Qt::PreciseTimer);
    d->arrival.setInterval(kArrivalMs);
    connect(&d->arrival, &QTimer::timeout, this, [this] { d->applyGains(); });
    connect(&d->clockWatch, &QTimer::timeout, this, [this] {
        FileSession *s = d->live();
        if (!s || s->stage != Stage::Running || !s->wantPlaying || s->atEnd) {
            d->clockWatch.stop();
            return;
        }
        d->renewIfStreamTimeRanAway(*s);
    });
}

GstPlayer::~GstPlayer()
{
    if (d->pipeline) {
        // Joins every streaming thread; what they posted meanwhile is still queued for us
        // and is discarded with this object.
        gst_element_set_state(d->pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(d->pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        d->chain.reset();
        gst_object_unref(d->pipeline);
    }
    d->output.reset();
    if (d->positionQuery)
        gst_query_unref(d->positionQuery);
}

void GstPlayer::prepare()
{
    d->buildPipeline();
}

void GstPlayer::setUrl(const QString &path)
{
    d->buildPipeline();
    d->forgetReading();
    if (d->pipeline) {
        // Returns once the old file's threads are gone.
        const bool reusable = d->session && d->session->pipelineReusable();
        gst_element_set_state(d->pipeline, reusable ? GST_STATE_READY : GST_STATE_NULL);
        d->output->release();
        d->chain.reset();
    }
    d->session = std::make_unique<FileSession>(++d->generation, path, d->autoStart);

    if (!d->pipeline) {
        d->fail(QStringLiteral("the output could not be set up"));
        return;
    }
    // The path's own bytes (see FileNames.h): a name that is not UTF-8 opens too.
    const QByteArray bytes = encodeFileName(path);
    // Returns at once; the file opens once its start has been read (Stage::Reading). A look
    // still under way for a file replaced since is left to end by itself, its answer unused;
    // its watcher goes with it, or with the player.
    const unsigned stamp = d->session->stamp;
    auto *watcher = new QFutureWatcher<FileProbe>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, stamp, bytes] {
        watcher->deleteLater();
        if (FileSession *s = d->live(); s && s->isCurrent(stamp))
            d->openProbed(*s, bytes, watcher->result());
    });
    watcher->setFuture(probeAside(bytes));
}

// setUrl's file, once its start has been read: it fails, or gets its elements and prerolls,
// playing at once if play() is wanted (by auto-start, or asked for meanwhile).
void GstPlayer::Private::openProbed(FileSession &s, const QByteArray &path, const FileProbe &probe)
{
    if (!probe.unplayable.isEmpty()) {
        fail(probe.unplayable);
        return;
    }
    chain = std::make_unique<DecodeChain>(GST_BIN(pipeline), output->element(), path, probe.start,
                                          kMaxDecodeErrors);
    if (!chain->isComplete()) {
        fail(QStringLiteral("GStreamer's elements for it are missing"));
        return;
    }
    s.stage = Stage::Opening;
    const GstState target = s.wantPlaying ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if (gst_element_set_state(pipeline, target) == GST_STATE_CHANGE_FAILURE) {
        // Usually an ERROR is on its way; it is queued ahead of this check and wins.
        const unsigned stamp = s.stamp;
        QMetaObject::invokeMethod(q, [this, stamp] {
            if (FileSession *s = live(); s && s->isCurrent(stamp))
                fail(QStringLiteral("the file could not be opened"));
        }, Qt::QueuedConnection);
    }
}

void GstPlayer::setAutoStart(bool on)
{
    d->autoStart = on;
}

void GstPlayer::setVolume(int volume)
{
    d->volume = volume;
    d->applyGains();
}

void GstPlayer::setBalance(int balance)
{
    d->balance = balance;
    d->applyGains();
}

void GstPlayer::play()
{
    d->forgetReading();
    FileSession *s = d->live();
    if (!s)
        return;
    s->wantPlaying = true;
    d->output->wake();
    if (s->atEnd)
        d->seek(*s, 0.0); // a finished song starts over, as a stopped one does
    switch (s->stage) {
    case Stage::Resting:
        d->bringUp(*s);
        break;
    case Stage::Running:
        // Going on from a stream time that ran away would write the sound out of hearing.
        if (d->renewIfStreamTimeRanAway(*s))
            break;
        gst_element_set_state(d->pipeline, GST_STATE_PLAYING);
        d->watchClock(*s);
        break;
    case Stage::Opening:
        gst_element_set_state(d->pipeline, GST_STATE_PLAYING);
        break;
    case Stage::Reading:  // plays once it is open
    case Stage::Starting: // plays once it has prerolled
    case Stage::Failed:
        break;
    }
}

void GstPlayer::pause()
{
    d->forgetReading();
    FileSession *s = d->live();
    if (!s)
        return;
    const double at = d->playingPosition(*s);
    s->wantPlaying = false;
    d->notePosition(*s, at); // held from here on
    switch (s->stage) {
    case Stage::Starting:
        d->rest(*s); // its stream never played: it must not wait paused (see the top)
        break;
    case Stage::Opening:
    case Stage::Running:
        gst_element_set_state(d->pipeline, GST_STATE_PAUSED);
        break;
    case Stage::Reading: // opens paused
    case Stage::Resting:
    case Stage::Failed:
        break;
    }
}

void GstPlayer::stop()
{
    d->forgetReading();
    FileSession *s = d->live();
    if (!s)
        return;
    s->wantPlaying = false;
    switch (s->stage) {
    case Stage::Starting:
    case Stage::Running:
        // A stopped song rests, and the next Start decodes it afresh from its first
        // frame. Flushed back to 0 instead, the WMA decoder (avdec_wmav2) played 45 to 85
        // ms of where the song had stood before its beginning.
        d->rest(*s);
        [[fallthrough]];
    case Stage::Reading: // opens paused, at the beginning
    case Stage::Resting:
        s->seeks.clear(); // it starts from the beginning, as it would have
        d->notePosition(*s, 0.0);
        s->atEnd = false;
        break;
    case Stage::Opening:
        gst_element_set_state(d->pipeline, GST_STATE_PAUSED);
        d->seek(*s, 0.0);
        break;
    case Stage::Failed:
        break;
    }
}

double GstPlayer::currentPosition() const
{
    FileSession *s = d->live();
    if (!s)
        return 0.0;
    if (s->seeks.reportedTarget() || !s->pipelineCanSeek())
        return s->reportedPosition();
    gint64 nanoseconds = -1;
    const gint64 now = g_get_monotonic_time();
    if (d->readAtUs > 0 && now - d->readAtUs < kSameMomentUs)
        return s->lastPosition;
    if (gst_element_query(d->pipeline, d->positionQuery))
        gst_query_parse_position(d->positionQuery, nullptr, &nanoseconds);
    // A position read from a stream time that ran away (perhaps by this very read) is
    // worthless: the song goes on from the last one known, on a new stream.
    if (d->renewIfStreamTimeRanAway(*s))
        return s->reportedPosition();
    if (nanoseconds >= 0) {
        d->updateDuration(*s); // an estimate may have changed without a message
        d->notePlayedTo(*s, double(nanoseconds) / GST_SECOND);
        d->readAtUs = now;
    }
    return s->lastPosition;
}

void GstPlayer::setCurrentPosition(double seconds)
{
    d->forgetReading();
    if (FileSession *s = d->live())
        d->seek(*s, seconds);
}

double GstPlayer::duration() const
{
    const FileSession *s = d->live();
    return s ? s->durationSeconds : 0.0;
}

void GstPlayer::setOutputDevice(const QString &name)
{
    d->outputDevice = name;
    if (!d->output)
        return;
    if (!d->output->streamOpen()) {
        d->output->setDevice(name);
        return;
    }
    d->output->setGains({0.0, 0.0});
    d->arrival.stop();
    d->moveWait.start();
    d->move.start(kMoveFadeMs); // a move still fading out goes to the newest choice
}

QString GstPlayer::outputDevice() const
{
    return d->outputDevice;
}

QString GstPlayer::playingOn() const
{
    return d->output ? d->output->playingOn() : QString();
}

QList<AudioOutput> GstPlayer::availableOutputs() const
{
    if (!d->outputs)
        d->outputs = OutputDevices::shared();
    return d->outputs->devices();
}
