#include "player/GstPlayer.h"

#include "player/ChannelGains.h"
#include "player/GstRuntime.h"
#include "player/LineGainElement.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// playbin's GstPlayFlags value for audio alone (the enum is not in a public header): no
// video or subtitle machinery is built, and no soft volume, since our element does gain.
constexpr guint kPlayFlagAudio = 1u << 1;

// The real sink's ring buffer. A gain change is heard after this buffer, the rest of the
// decoder's buffer (26 ms for MP3) and the ramp: measured at a PulseAudio null sink
// (bench/latency), 30 ms gave 40-42 ms median and 50 ms at worst; 40 ms gave 46-49 ms
// but up to 69 ms; pulsesink's default of 200 ms gave about 120 ms. latency-time stays at
// pulsesink's own 10 ms: with fewer than three segments the sink's thread spun at three
// to four times the CPU time.
constexpr gint64 kBufferTimeUs = 30000;
constexpr gint64 kLatencyTimeUs = 10000;

const GstSeekFlags kSeekFlags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);

bool isFromFactory(GstObject *object, const char *factoryName)
{
    if (!GST_IS_ELEMENT(object))
        return false;
    GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(object));
    return factory && g_strcmp0(GST_OBJECT_NAME(factory), factoryName) == 0;
}

// Warnings that say nothing about the file: playsink finds no volume control because we
// asked for none (the gain is our element's), and autoaudiosink reports each output it
// could not open before it settles (we say once what it settled on).
bool isExpectedWarning(GstMessage *message, const GError *error)
{
    if (isFromFactory(GST_MESSAGE_SRC(message), "autoaudiosink"))
        return true;
    return g_error_matches(error, GST_STREAM_ERROR, GST_STREAM_ERROR_NOT_IMPLEMENTED)
        && isFromFactory(GST_MESSAGE_SRC(message), "playsink");
}

QString unplayableReason(const QString &path)
{
    // A named pipe would block filesrc's open() until a writer appears, so only regular
    // files reach GStreamer.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!info.isReadable())
        return QStringLiteral("not readable");
    return QString();
}

} // namespace

struct GstPlayer::Private
{
    GstPlayer *q = nullptr;
    QString name;
    GstElement *playbin = nullptr;     // owned
    GstElement *gain = nullptr;        // an extra reference; the sink bin owns the element
    GstQuery *positionQuery = nullptr; // owned; reused so the 100 ms reads allocate nothing
    // Bumped whenever the file changes or fails; the bus handler stamps each message with
    // it so that news about a previous file is dropped.
    std::atomic<unsigned> generation{0};

    QString path;
    bool autoStart = true;
    int volume = 50;
    int balance = 0;

    bool open = false;     // a file is set and has not failed
    bool prepared = false; // the first ASYNC_DONE since setUrl has arrived
    QString firstWarning;  // of the current file
    bool wantPlaying = false;
    bool atEnd = false;
    double durationSeconds = 0.0;
    std::optional<double> seekInFlight; // sent, ASYNC_DONE not yet seen
    std::optional<double> seekQueued;   // waits for the pipeline to settle first
    mutable double lastPosition = 0.0;

    GstElement *autoOutput = nullptr; // the autoaudiosink inside the sink bin, if we chose one
    bool toldSilent = false;

    GstElement *makeSinkBin(const QString &description);
    static void onOutputChosen(GstBin *bin, GstElement *element, gpointer data);
    void noteSilentOutput();
    static GstBusSyncReply busSyncHandler(GstBus *bus, GstMessage *message, gpointer data);
    void handleMessage(GstMessage *message, unsigned stamp);
    void fail(const QString &reason);
    void seek(double seconds);
    void startSeek(double seconds);
    void updateDuration();
    void applyGains();
};

GstElement *GstPlayer::Private::makeSinkBin(const QString &description)
{
    GstElement *output = nullptr;
    if (description.isEmpty()) {
        output = gst_element_factory_make("autoaudiosink", nullptr);
        if (output)
            g_signal_connect(output, "element-added", G_CALLBACK(&Private::onOutputChosen), nullptr);
        autoOutput = output;
    } else {
        GError *error = nullptr;
        output = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        if (!output) {
            qWarning().noquote() << QStringLiteral("%1: cannot build the output \"%2\" (%3); playing silently")
                                        .arg(name, description, QString::fromUtf8(error ? error->message : ""));
        }
        g_clear_error(&error);
    }
    if (!output) {
        output = gst_element_factory_make("fakesink", nullptr);
        g_object_set(output, "sync", TRUE, nullptr);
    }

    GstElement *bin = gst_bin_new(nullptr);
    GstElement *gainElement = gst_element_factory_make(kLineGainFactory, nullptr);
    gst_bin_add_many(GST_BIN(bin), gainElement, output, nullptr);
    if (!gst_element_link(gainElement, output))
        qWarning().noquote() << QStringLiteral("%1: the output does not accept stereo audio").arg(name);
    GstPad *pad = gst_element_get_static_pad(gainElement, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    gain = GST_ELEMENT(gst_object_ref(gainElement));
    return bin;
}

// autoaudiosink has added a sink (during our own set_state call, so on our thread).
void GstPlayer::Private::onOutputChosen(GstBin *, GstElement *element, gpointer)
{
    if (GST_IS_AUDIO_BASE_SINK(element))
        g_object_set(element, "buffer-time", kBufferTimeUs, "latency-time", kLatencyTimeUs, nullptr);
}

// Once a file has prerolled, autoaudiosink holds the output it settled on. A fake sink
// there means no sound server and no sound card: it keeps the clock running, so the line
// plays on in real time, silently. (Until playbin takes the sink into the pipeline during
// the first preroll, autoaudiosink holds a fake placeholder, hence this late look.)
void GstPlayer::Private::noteSilentOutput()
{
    if (!autoOutput || toldSilent)
        return;
    bool fake = false;
    GST_OBJECT_LOCK(autoOutput);
    for (GList *child = GST_BIN_CHILDREN(GST_BIN(autoOutput)); child; child = child->next)
        fake = fake || isFromFactory(GST_OBJECT(child->data), "fakesink");
    GST_OBJECT_UNLOCK(autoOutput);
    if (fake) {
        toldSilent = true;
        qWarning().noquote() << QStringLiteral("%1: no audio output could be opened; playing silently")
                                    .arg(name);
    }
}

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
    const bool current = stamp == generation.load();
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        if (!current || !open)
            return; // a later error of a failure already reported, or of an older file
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        fail(QString::fromUtf8(error ? error->message : "unknown error"));
        g_clear_error(&error);
        return;
    }
    case GST_MESSAGE_WARNING: {
        // A file's first warning often says more than its error ("No decoder available
        // for type 'audio/midi'" before "missing a plug-in"): it goes into the one line of
        // a failure. Warnings outside any file (the output falling back to a fake sink,
        // posted while the pipeline is set up) are shown as they come.
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        const QString text = QString::fromUtf8(error ? error->message : "unknown warning");
        if (!isExpectedWarning(message, error)) {
            if (!current)
                qInfo().noquote() << QStringLiteral("%1: %2").arg(name, text);
            else if (firstWarning.isEmpty())
                firstWarning = text;
        }
        g_clear_error(&error);
        return;
    }
    case GST_MESSAGE_LATENCY:
        gst_bin_recalculate_latency(GST_BIN(playbin));
        return;
    default:
        break;
    }
    if (!current || !open)
        return;

    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE: {
        const bool firstTime = !prepared;
        prepared = true;
        seekInFlight.reset();
        if (firstTime || durationSeconds <= 0.0)
            updateDuration();
        if (seekQueued) {
            const double target = *seekQueued;
            seekQueued.reset();
            startSeek(target);
        }
        if (firstTime) {
            noteSilentOutput();
            emit q->prepared();
        }
        break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        updateDuration();
        break;
    case GST_MESSAGE_EOS:
        atEnd = true;
        seekInFlight.reset();
        updateDuration();
        emit q->endOfStream();
        break;
    case GST_MESSAGE_CLOCK_LOST:
        // The sink that provided the clock went away: pick a new one by pausing briefly.
        if (wantPlaying) {
            gst_element_set_state(playbin, GST_STATE_PAUSED);
            gst_element_set_state(playbin, GST_STATE_PLAYING);
        }
        break;
    default:
        break;
    }
}

void GstPlayer::Private::fail(const QString &reason)
{
    // NULL, not READY: after a typefind error, READY left decodebin unable to play even
    // the next good file ("Internal data stream error").
    if (playbin)
        gst_element_set_state(playbin, GST_STATE_NULL);
    const unsigned stamp = ++generation;
    open = false;
    prepared = false;
    wantPlaying = false;
    atEnd = false;
    durationSeconds = 0.0;
    lastPosition = 0.0;
    seekInFlight.reset();
    seekQueued.reset();
    QString report = QStringLiteral("%1: cannot play \"%2\": %3").arg(name, path, reason);
    if (!firstWarning.isEmpty())
        report += QStringLiteral(" (%1)").arg(firstWarning);
    qWarning().noquote() << report;
    // Never emitted from inside the caller's own call (setUrl), always from the event loop.
    QMetaObject::invokeMethod(q, [this, stamp, reason] {
        if (stamp == generation.load())
            emit q->errorOccurred(reason);
    }, Qt::QueuedConnection);
}

void GstPlayer::Private::seek(double seconds)
{
    double target = seconds > 0.0 ? seconds : 0.0; // also turns NaN into 0
    if (durationSeconds > 0.0)
        target = std::min(target, durationSeconds); // GStreamer accepts seeks past the end
    atEnd = false;
    lastPosition = target;
    // One seek at a time: while one is under way (or the file still prerolls) only the
    // latest target is kept, so dragging a slider does not pile up flushes.
    if (!prepared || seekInFlight)
        seekQueued = target;
    else
        startSeek(target);
}

void GstPlayer::Private::startSeek(double seconds)
{
    const auto nanoseconds = static_cast<gint64>(seconds * GST_SECOND);
    if (gst_element_seek_simple(playbin, GST_FORMAT_TIME, kSeekFlags, nanoseconds))
        seekInFlight = seconds;
}

void GstPlayer::Private::updateDuration()
{
    gint64 nanoseconds = 0;
    if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &nanoseconds) && nanoseconds > 0)
        durationSeconds = double(nanoseconds) / GST_SECOND;
}

void GstPlayer::Private::applyGains()
{
    const ChannelGains gains = ChannelGains::forPlayer(volume, balance);
    if (gain)
        g_object_set(gain, "left-gain", gains.left, "right-gain", gains.right, nullptr);
}

GstPlayer::GstPlayer(const QString &name, const QString &sinkDescription, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    ensureGstreamerReady();
    d->q = this;
    d->name = name;
    d->positionQuery = gst_query_new_position(GST_FORMAT_TIME);
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        qWarning().noquote() << QStringLiteral("%1: GStreamer's playbin is missing; nothing will play").arg(name);
        return;
    }
    d->playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
    g_object_set(d->playbin, "audio-sink", d->makeSinkBin(sinkDescription), "flags", kPlayFlagAudio,
                 nullptr);
    GstBus *bus = gst_element_get_bus(d->playbin);
    gst_bus_set_sync_handler(bus, &Private::busSyncHandler, d.get(), nullptr);
    gst_object_unref(bus);
    d->applyGains();
}

GstPlayer::~GstPlayer()
{
    if (d->playbin) {
        // Joins every streaming thread; what they posted meanwhile is still queued for us
        // and is discarded with this object.
        gst_element_set_state(d->playbin, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(d->playbin);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(d->gain);
        gst_object_unref(d->playbin);
    }
    gst_query_unref(d->positionQuery);
}

void GstPlayer::setUrl(const QString &path)
{
    if (d->playbin)
        gst_element_set_state(d->playbin, GST_STATE_READY); // returns once the old file's threads are gone
    ++d->generation;
    d->path = path;
    d->open = false;
    d->prepared = false;
    d->firstWarning.clear();
    d->atEnd = false;
    d->durationSeconds = 0.0;
    d->lastPosition = 0.0;
    d->seekInFlight.reset();
    d->seekQueued.reset();
    d->wantPlaying = d->autoStart;

    if (!d->playbin) {
        d->fail(QStringLiteral("GStreamer's playbin is missing"));
        return;
    }
    const QString reason = unplayableReason(path);
    if (!reason.isEmpty()) {
        d->fail(reason);
        return;
    }
    // Never a path pasted into "file://": '#', '?', '%' and "//dir" would change its meaning.
    GError *error = nullptr;
    gchar *uri = gst_filename_to_uri(QFile::encodeName(path).constData(), &error);
    if (!uri) {
        d->fail(QString::fromUtf8(error ? error->message : "cannot make a URI"));
        g_clear_error(&error);
        return;
    }
    g_object_set(d->playbin, "uri", uri, nullptr);
    g_free(uri);
    d->open = true;
    const GstState target = d->autoStart ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if (gst_element_set_state(d->playbin, target) == GST_STATE_CHANGE_FAILURE) {
        // Usually an ERROR is on its way; it is queued ahead of this check and wins.
        const unsigned stamp = d->generation.load();
        QMetaObject::invokeMethod(this, [this, stamp] {
            if (stamp == d->generation.load() && d->open)
                d->fail(QStringLiteral("the file could not be opened"));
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
    if (!d->open)
        return;
    d->wantPlaying = true;
    if (d->atEnd)
        d->seek(0.0); // a finished song starts over, as a stopped one does
    gst_element_set_state(d->playbin, GST_STATE_PLAYING);
}

void GstPlayer::pause()
{
    if (!d->open)
        return;
    d->wantPlaying = false;
    gst_element_set_state(d->playbin, GST_STATE_PAUSED);
}

void GstPlayer::stop()
{
    if (!d->open)
        return;
    d->wantPlaying = false;
    gst_element_set_state(d->playbin, GST_STATE_PAUSED);
    d->seek(0.0);
}

double GstPlayer::currentPosition() const
{
    if (!d->open)
        return 0.0;
    if (d->seekQueued)
        return *d->seekQueued;
    if (d->seekInFlight)
        return *d->seekInFlight;
    if (!d->prepared)
        return d->lastPosition;
    if (gst_element_query(d->playbin, d->positionQuery)) {
        gint64 nanoseconds = -1;
        gst_query_parse_position(d->positionQuery, nullptr, &nanoseconds);
        if (nanoseconds >= 0)
            d->lastPosition = double(nanoseconds) / GST_SECOND;
    }
    return d->lastPosition;
}

void GstPlayer::setCurrentPosition(double seconds)
{
    if (d->open)
        d->seek(seconds);
}

double GstPlayer::duration() const
{
    return d->open ? d->durationSeconds : 0.0;
}
