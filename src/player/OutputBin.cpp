#include "player/OutputBin.h"

#include "player/GstRuntime.h"
#include "player/LineGainElement.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QDebug>

#include <atomic>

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

// autoaudiosink has added a sink (during our own set_state call, so on our thread).
void onOutputChosen(GstBin *, GstElement *element, gpointer)
{
    if (GST_IS_AUDIO_BASE_SINK(element))
        g_object_set(element, "buffer-time", kBufferTimeUs, "latency-time", kLatencyTimeUs, nullptr);
    if (isFromFactory(GST_OBJECT(element), "pulsesink")) {
        GstPad *pad = gst_element_get_static_pad(element, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &answerServerCaps, nullptr, nullptr);
        gst_object_unref(pad);
    }
}

} // namespace

OutputBin::OutputBin(const QString &name, const QString &sinkDescription)
    : m_name(name)
{
    GstElement *output = nullptr;
    if (sinkDescription.isEmpty()) {
        output = gst_element_factory_make("autoaudiosink", nullptr);
        if (output)
            g_signal_connect(output, "element-added", G_CALLBACK(&onOutputChosen), nullptr);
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
    release();
    gst_object_unref(m_gain);
    gst_object_unref(m_bin);
}

void OutputBin::setGains(const ChannelGains &gains)
{
    g_object_set(m_gain, "left-gain", gains.left, "right-gain", gains.right, nullptr);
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
