#include "player/OutputBin.h"

#include "player/LineGainElement.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QDebug>

namespace {

// The real sink's ring buffer. A gain change is heard after this buffer, the rest of the
// decoder's buffer (26 ms for MP3) and the ramp: measured at a PulseAudio null sink
// (bench/latency), 30 ms gave 40-42 ms median and 50 ms at worst; 40 ms gave 46-49 ms
// but up to 69 ms; pulsesink's default of 200 ms gave about 120 ms. latency-time stays at
// pulsesink's own 10 ms: with fewer than three segments the sink's thread spun at three
// to four times the CPU time.
constexpr gint64 kBufferTimeUs = 30000;
constexpr gint64 kLatencyTimeUs = 10000;

bool isFromFactory(GstObject *object, const char *factoryName)
{
    if (!GST_IS_ELEMENT(object))
        return false;
    GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(object));
    return factory && g_strcmp0(GST_OBJECT_NAME(factory), factoryName) == 0;
}

// autoaudiosink has added a sink (during our own set_state call, so on our thread).
void onOutputChosen(GstBin *, GstElement *element, gpointer)
{
    if (GST_IS_AUDIO_BASE_SINK(element))
        g_object_set(element, "buffer-time", kBufferTimeUs, "latency-time", kLatencyTimeUs, nullptr);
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
    gst_object_unref(m_gain);
    gst_object_unref(m_bin);
}

void OutputBin::setGains(const ChannelGains &gains)
{
    g_object_set(m_gain, "left-gain", gains.left, "right-gain", gains.right, nullptr);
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
