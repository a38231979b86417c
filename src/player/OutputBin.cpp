#include "player/OutputBin.h"

#include "player/GstRuntime.h"
#include "player/LineGainElement.h"
#include "player/OutputDevices.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QDebug>

#include <atomic>
#include <mutex>

namespace {

// The real sink's ring buffer. A gain change is heard after this buffer, the rest of the
// decoder's buffer (26 ms for MP3) and the ramp: measured at a PulseAudio null sink
// (bench/latency), 30 ms gave 40-42 ms median and 50 ms at worst; 40 ms gave 46-49 ms
// but up to 69 ms; pulsesink's default of 200 ms gave about 120 ms. latency-time stays at
// pulsesink's own 10 ms: with fewer than three segments the sink's thread spun at three
// to four times the CPU time.
constexpr gint64 kBufferTimeUs = 30000;
constexpr gint64 kLatencyTimeUs = 10000;

} // namespace

// The program's connection to the sound server, held open while any line plays to the
// desktop. playbin takes its sink down to NULL whenever a file is changed or rests, and
// pulsesink closes its server connection at NULL unless another pulsesink of the process
// still uses it (connections are shared by client name). Reconnecting cost about 25 ms
// of every Start from rest on PipeWire's pulse server; this idle sink in READY keeps the
// connection, so a line only opens its stream. Without a PulseAudio-compatible server it
// holds nothing.
class SoundServerConnection
{
public:
    SoundServerConnection()
        : m_sink(gst_element_factory_make("pulsesink", nullptr))
    {
        if (!m_sink)
            return;
        gst_object_ref_sink(m_sink);
        if (gst_element_set_state(m_sink, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(m_sink, GST_STATE_NULL);
            gst_object_unref(m_sink);
            m_sink = nullptr;
        }
    }
    ~SoundServerConnection()
    {
        if (m_sink) {
            gst_element_set_state(m_sink, GST_STATE_NULL);
            gst_object_unref(m_sink);
        }
    }
    SoundServerConnection(const SoundServerConnection &) = delete;
    SoundServerConnection &operator=(const SoundServerConnection &) = delete;

    static std::shared_ptr<SoundServerConnection> shared()
    {
        static std::weak_ptr<SoundServerConnection> current; // GUI thread only
        std::shared_ptr<SoundServerConnection> connection = current.lock();
        if (!connection) {
            connection = std::make_shared<SoundServerConnection>();
            current = connection;
        }
        return connection;
    }

private:
    GstElement *m_sink = nullptr;
};

namespace {

// What the gain element hands the sink: linear PCM, which every PulseAudio-compatible
// server takes and converts as its device needs.
constexpr const char *kServerPcmCaps =
    "audio/x-raw, format=(string){ F32LE, S16LE }, rate=(int)[ 1, 384000 ], channels=(int)2, "
    "layout=(string)interleaved";

// Answers the caps queries that reach pulsesink (from upstream, and its own check of the
// caps it is given). Before it has its stream, pulsesink answers them by opening a probe
// stream on the server and then the real one: on PipeWire's pulse server each costs about
// 18 ms, and every Start from rest prerolls anew. For linear PCM the answer is known
// without asking.
GstPadProbeReturn answerServerCaps(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        GstCaps *filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps *caps = gst_caps_from_string(kServerPcmCaps);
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
        GstCaps *caps = gst_caps_from_string(kServerPcmCaps);
        gst_query_set_accept_caps_result(query, gst_caps_can_intersect(offered, caps));
        gst_caps_unref(caps);
        return GST_PAD_PROBE_HANDLED;
    }
    default:
        return GST_PAD_PROBE_OK;
    }
}

} // namespace

// Which output the line's streams go to. Read on the streaming thread whenever the sink is
// about to open a stream, written on the GUI thread.
struct OutputBin::DeviceChoice
{
    std::mutex lock;
    QString name; // empty: the desktop's default output
    std::shared_ptr<OutputDevices> devices; // known while a named output is chosen

    // The sink's "device" for a new stream: the chosen output if the server has it, else
    // none (the server's default). A stream asked for an output that is gone would fail.
    QByteArray forNewStream()
    {
        std::lock_guard guard(lock);
        return devices && devices->has(name) ? name.toUtf8() : QByteArray();
    }
};

namespace {

// The caps come right before pulsesink opens its stream (while it is still in READY):
// the moment to tell it where the stream goes.
GstPadProbeReturn placeNewStream(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstElement *sink = GST_PAD_PARENT(pad);
    if (!sink || GST_STATE(sink) > GST_STATE_READY)
        return GST_PAD_PROBE_OK; // a stream is open: a change of output moves it
    const QByteArray device = (*static_cast<std::shared_ptr<OutputBin::DeviceChoice> *>(data))->forNewStream();
    gchar *current = nullptr;
    g_object_get(sink, "device", &current, nullptr);
    if (g_strcmp0(current, device.isEmpty() ? nullptr : device.constData()) != 0)
        g_object_set(sink, "device", device.isEmpty() ? nullptr : device.constData(), nullptr);
    g_free(current);
    return GST_PAD_PROBE_OK;
}

} // namespace

// autoaudiosink has added a sink (during our own set_state call, so on our thread).
void OutputBin::onOutputChosen(GstBin *, GstElement *element, gpointer data)
{
    auto *self = static_cast<OutputBin *>(data);
    if (GST_IS_AUDIO_BASE_SINK(element))
        g_object_set(element, "buffer-time", kBufferTimeUs, "latency-time", kLatencyTimeUs, nullptr);
    if (isFromFactory(GST_OBJECT(element), "pulsesink")) {
        GstPad *pad = gst_element_get_static_pad(element, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &answerServerCaps, nullptr, nullptr);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &placeNewStream,
                          new std::shared_ptr<DeviceChoice>(self->m_choice),
                          [](gpointer choice) { delete static_cast<std::shared_ptr<DeviceChoice> *>(choice); });
        gst_object_unref(pad);
        if (self->m_serverSink)
            gst_object_unref(self->m_serverSink);
        self->m_serverSink = GST_ELEMENT(gst_object_ref(element));
    }
}

OutputBin::OutputBin(const QString &name, const QString &sinkDescription)
    : m_name(name)
    , m_choice(std::make_shared<DeviceChoice>())
{
    GstElement *output = nullptr;
    if (sinkDescription.isEmpty()) {
        output = gst_element_factory_make("autoaudiosink", nullptr);
        if (output)
            g_signal_connect(output, "element-added", G_CALLBACK(&OutputBin::onOutputChosen), this);
        m_autoOutput = output;
        m_connection = SoundServerConnection::shared();
    } else {
        GError *error = nullptr;
        output = gst_parse_bin_from_description(sinkDescription.toUtf8().constData(), TRUE, &error);
        if (!output) {
            qWarning().noquote() << QStringLiteral("%1: cannot build the output \"%2\" (%3); playing silently")
                                        .arg(name, sinkDescription,
                                             QString::fromUtf8(error ? error->message : ""));
        }
        g_clear_error(&error);
    }
    if (!output) {
        output = gst_element_factory_make("fakesink", nullptr);
        g_object_set(output, "sync", TRUE, nullptr);
    }

    m_bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    GstElement *gain = gst_element_factory_make(kLineGainFactory, nullptr);
    gst_bin_add_many(GST_BIN(m_bin), gain, output, nullptr);
    if (!gst_element_link(gain, output))
        qWarning().noquote() << QStringLiteral("%1: the output does not accept stereo audio").arg(name);
    GstPad *pad = gst_element_get_static_pad(gain, "sink");
    gst_element_add_pad(m_bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    m_gain = GST_ELEMENT(gst_object_ref(gain));
}

OutputBin::~OutputBin()
{
    if (m_autoOutput)
        g_signal_handlers_disconnect_by_data(m_autoOutput, this);
    if (m_serverSink)
        gst_object_unref(m_serverSink);
    release();
    gst_object_unref(m_gain);
    gst_object_unref(m_bin);
}

void OutputBin::setGains(const ChannelGains &gains)
{
    g_object_set(m_gain, "left-gain", gains.left, "right-gain", gains.right, nullptr);
}

void OutputBin::setDevice(const QString &name)
{
    std::shared_ptr<OutputDevices> devices = name.isEmpty() ? nullptr : OutputDevices::shared();
    {
        std::lock_guard guard(m_choice->lock);
        m_choice->name = name;
        m_choice->devices = devices;
    }
    if (!streamOpen())
        return; // the next stream is placed as it opens
    // An open stream is moved by the server, playing on. The server needs a name, also
    // for the default output.
    if (!devices)
        devices = OutputDevices::shared();
    const QString target = devices->has(name) ? name : devices->defaultName();
    if (target.isEmpty() || target == playingOn())
        return;
    g_object_set(m_serverSink, "device", target.toUtf8().constData(), nullptr);
}

bool OutputBin::streamOpen() const
{
    if (!m_serverSink)
        return false;
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(m_serverSink, &state, &pending, 0);
    return state > GST_STATE_READY || pending > GST_STATE_READY;
}

QString OutputBin::device() const
{
    std::lock_guard guard(m_choice->lock);
    return m_choice->name;
}

QString OutputBin::playingOn() const
{
    if (!m_serverSink)
        return {};
    gchar *current = nullptr;
    g_object_get(m_serverSink, "current-device", &current, nullptr);
    const QString result = QString::fromUtf8(current);
    g_free(current);
    return result;
}

namespace {

struct Hold
{
    std::function<void()> arrived;
    std::atomic<bool> told{false};
};

// Blocks the pad at each item until the probe is removed; a flush unblocks it (the item
// is dropped) and the next item blocks again.
GstPadProbeReturn holdItem(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *hold = static_cast<Hold *>(data);
    if (!hold->told.exchange(true))
        hold->arrived();
    return GST_PAD_PROBE_OK;
}

} // namespace

void OutputBin::holdUntilReleased(std::function<void()> arrived)
{
    release();
    GstPad *pad = gst_element_get_static_pad(m_gain, "sink");
    m_holdProbe = gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM),
                                    &holdItem, new Hold{std::move(arrived)},
                                    [](gpointer hold) { delete static_cast<Hold *>(hold); });
    gst_object_unref(pad);
}

void OutputBin::release()
{
    if (!m_holdProbe)
        return;
    GstPad *pad = gst_element_get_static_pad(m_gain, "sink");
    gst_pad_remove_probe(pad, m_holdProbe);
    gst_object_unref(pad);
    m_holdProbe = 0;
}

// Once a file has prerolled, autoaudiosink holds the output it settled on. A fake sink
// there means no sound server and no sound card: it keeps the clock running, so the line
// plays on in real time, silently. (Until playbin takes the sink into the pipeline during
// the first preroll, autoaudiosink holds a fake placeholder, hence this late look.)
void OutputBin::noteIfSilent()
{
    if (!m_autoOutput || m_toldSilent)
        return;
    bool fake = false;
    GST_OBJECT_LOCK(m_autoOutput);
    for (GList *child = GST_BIN_CHILDREN(GST_BIN(m_autoOutput)); child; child = child->next)
        fake = fake || isFromFactory(GST_OBJECT(child->data), "fakesink");
    GST_OBJECT_UNLOCK(m_autoOutput);
    if (fake) {
        m_toldSilent = true;
        qWarning().noquote() << QStringLiteral("%1: no audio output could be opened; playing silently")
                                    .arg(m_name);
    }
}
