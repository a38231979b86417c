#include "player/decode/DecodeChain.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QDebug>

#include <algorithm>

namespace {

bool installed(const char *factoryName)
{
    GstElementFactory *factory = gst_element_factory_find(factoryName);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// On the file source's pad: the junk before the first frame is read as zeros, in which the
// parser finds no frame header, so that it locks on to the real frames, in push and pull
// mode alike.
GstPadProbeReturn blankJunk(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    const auto *junk = static_cast<const FrameSync::ByteRange *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || GST_BUFFER_OFFSET(buffer) == GST_BUFFER_OFFSET_NONE)
        return GST_PAD_PROBE_OK;
    const auto offset = qint64(GST_BUFFER_OFFSET(buffer));
    const qint64 from = std::max(junk->from, offset);
    const qint64 to = std::min(junk->to, offset + qint64(gst_buffer_get_size(buffer)));
    if (from >= to)
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    gst_buffer_memset(buffer, gsize(from - offset), 0, gsize(to - from));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

bool carriesSound(GstPad *pad)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    const bool sound = caps && gst_caps_get_size(caps) > 0
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps)
        gst_caps_unref(caps);
    return sound;
}

} // namespace

DecodeChain::DecodeChain(GstBin *pipeline, GstElement *output, const QByteArray &path,
                         const FrameSync::Start &start, int maxDecodeErrors)
    : m_pipeline(pipeline), m_maxDecodeErrors(maxDecodeErrors)
{
    GstElement *source = add("filesrc");
    GstElement *convert = add("audioconvert");
    GstElement *resample = add("audioresample");
    if (!source || !convert || !resample || !gst_element_link_many(convert, resample, output, nullptr))
        return;
    g_object_set(source, "location", path.constData(), nullptr);
    if (!start.junk.isEmpty()) {
        GstPad *pad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, blankJunk, new FrameSync::ByteRange(start.junk),
                          [](gpointer range) { delete static_cast<FrameSync::ByteRange *>(range); });
        gst_object_unref(pad);
    }
    const bool direct = start.isMpegAudio && installed("id3demux") && installed("mpegaudioparse")
        && installed("mpg123audiodec");
    m_complete = direct ? buildDirect(source, convert) : buildDecodebin(source, convert);
}

// filesrc ! id3demux ! mpegaudioparse ! mpg123audiodec ! audioconvert. The parser pulls
// from id3demux, which reads the tags at start and end first and hands on what lies
// between.
bool DecodeChain::buildDirect(GstElement *source, GstElement *convert)
{
    GstElement *tags = add("id3demux");
    GstElement *parse = add("mpegaudioparse");
    GstElement *decoder = add("mpg123audiodec");
    if (!tags || !parse || !decoder || !gst_element_link_many(source, tags, parse, decoder, convert, nullptr))
        return false;
    limitErrors(decoder);
    return true;
}

// filesrc ! decodebin, and its first stream of sound to audioconvert.
bool DecodeChain::buildDecodebin(GstElement *source, GstElement *convert)
{
    m_decodebin = add("decodebin");
    if (!m_decodebin || !gst_element_link(source, m_decodebin))
        return false;
    m_convert = convert;
    g_signal_connect(m_decodebin, "deep-element-added", G_CALLBACK(&DecodeChain::onElementAdded), this);
    g_signal_connect(m_decodebin, "pad-added", G_CALLBACK(&DecodeChain::onPadAdded), this);
    return true;
}

DecodeChain::~DecodeChain()
{
    // The pipeline is down: no streaming thread runs, no signal comes.
    if (m_decodebin)
        g_signal_handlers_disconnect_by_data(m_decodebin, this);
    for (GstElement *element : m_elements) {
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(m_pipeline, element); // unlinks it, and drops the pipeline's reference
    }
}

GstElement *DecodeChain::add(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        qWarning("GStreamer's %s is missing", factory);
        return nullptr;
    }
    gst_bin_add(m_pipeline, element);
    m_elements.push_back(element);
    return element;
}

void DecodeChain::limitErrors(GstElement *element) const
{
    if (GST_IS_AUDIO_DECODER(element))
        gst_audio_decoder_set_max_errors(GST_AUDIO_DECODER(element), m_maxDecodeErrors);
}

// On whichever thread decodebin adds a decoder.
void DecodeChain::onElementAdded(GstBin *, GstBin *, GstElement *element, void *data)
{
    static_cast<const DecodeChain *>(data)->limitErrors(element);
}

// When decodebin has found out what a stream of the file is: each time the pipeline comes
// up from READY (the pad goes away when it goes down). The first stream of sound plays; any
// other stream is left unlinked, and decodebin plays on without it.
void DecodeChain::onPadAdded(GstElement *, GstPad *pad, void *data)
{
    auto *chain = static_cast<DecodeChain *>(data);
    GstPad *next = gst_element_get_static_pad(chain->m_convert, "sink");
    if (!gst_pad_is_linked(next) && carriesSound(pad))
        gst_pad_link(pad, next);
    gst_object_unref(next);
}
