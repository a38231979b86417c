#include "player/LineGainElement.h"

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiofilter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace {

struct TandeckLineGain
{
    GstAudioFilter parent;

    // Written by any thread through the properties, under the object lock.
    double targetLeft;
    double targetRight;

    // Streaming thread only.
    double currentLeft;
    double currentRight;
    double rampToLeft;
    double rampToRight;
    double stepLeft;
    double stepRight;
    int rampFramesLeft;
    int rampFrames;
    bool snap; // apply the targets without a ramp on the next buffer
};

struct TandeckLineGainClass
{
    GstAudioFilterClass parentClass;
};

enum { PropLeftGain = 1, PropRightGain };

GType tandeckLineGainType();
#define TANDECK_LINE_GAIN(obj) (reinterpret_cast<TandeckLineGain *>(obj))

gpointer parentClass = nullptr;

template<typename Sample>
Sample scaled(Sample value, double gain)
{
    if constexpr (std::is_same_v<Sample, float>) {
        return static_cast<float>(value * gain);
    } else {
        // Gains never exceed 1, so rounding is the only way out of range; clamp anyway.
        const long v = std::lrint(value * gain);
        return static_cast<Sample>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
    }
}

template<typename Sample>
void process(TandeckLineGain *self, Sample *data, int frames)
{
    int i = 0;
    for (; i < frames && self->rampFramesLeft > 0; ++i) {
        if (--self->rampFramesLeft == 0) {
            self->currentLeft = self->rampToLeft;
            self->currentRight = self->rampToRight;
        } else {
            self->currentLeft += self->stepLeft;
            self->currentRight += self->stepRight;
        }
        data[2 * i] = scaled(data[2 * i], self->currentLeft);
        data[2 * i + 1] = scaled(data[2 * i + 1], self->currentRight);
    }
    const double left = self->currentLeft;
    const double right = self->currentRight;
    for (; i < frames; ++i) {
        data[2 * i] = scaled(data[2 * i], left);
        data[2 * i + 1] = scaled(data[2 * i + 1], right);
    }
}

// Picks up new targets before each buffer; at unity gain with no ramp running the buffer
// passes untouched (passthrough spares the copy a not-writable buffer would need).
void beforeTransform(GstBaseTransform *base, GstBuffer *)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(base);
    GST_OBJECT_LOCK(self);
    const double left = self->targetLeft;
    const double right = self->targetRight;
    GST_OBJECT_UNLOCK(self);

    if (self->snap) {
        self->snap = false;
        self->currentLeft = self->rampToLeft = left;
        self->currentRight = self->rampToRight = right;
        self->rampFramesLeft = 0;
    } else if (left != self->rampToLeft || right != self->rampToRight) {
        // A new target: ramp from wherever the last ramp got to, over the full length.
        self->rampToLeft = left;
        self->rampToRight = right;
        self->rampFramesLeft = self->rampFrames;
        self->stepLeft = (left - self->currentLeft) / self->rampFrames;
        self->stepRight = (right - self->currentRight) / self->rampFrames;
    }
    const bool unity = self->rampFramesLeft == 0 && self->currentLeft == 1.0 && self->currentRight == 1.0;
    if (unity != bool(gst_base_transform_is_passthrough(base)))
        gst_base_transform_set_passthrough(base, unity);
}

GstFlowReturn transformIp(GstBaseTransform *base, GstBuffer *buffer)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(base);
    const GstAudioInfo *info = GST_AUDIO_FILTER_INFO(base);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return GST_FLOW_ERROR;
    const int frames = static_cast<int>(map.size / GST_AUDIO_INFO_BPF(info));
    if (GST_AUDIO_INFO_FORMAT(info) == GST_AUDIO_FORMAT_F32LE)
        process(self, reinterpret_cast<float *>(map.data), frames);
    else
        process(self, reinterpret_cast<int16_t *>(map.data), frames);
    gst_buffer_unmap(buffer, &map);
    return GST_FLOW_OK;
}

gboolean setup(GstAudioFilter *filter, const GstAudioInfo *info)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(filter);
    self->rampFrames = std::max(1, GST_AUDIO_INFO_RATE(info) * kLineGainRampMs / 1000);
    self->snap = true;
    return TRUE;
}

gboolean start(GstBaseTransform *base)
{
    TANDECK_LINE_GAIN(base)->snap = true;
    return TRUE;
}

gboolean sinkEvent(GstBaseTransform *base, GstEvent *event)
{
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
        TANDECK_LINE_GAIN(base)->snap = true;
    return GST_BASE_TRANSFORM_CLASS(parentClass)->sink_event(base, event);
}

void setProperty(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PropLeftGain: self->targetLeft = g_value_get_double(value); break;
    case PropRightGain: self->targetRight = g_value_get_double(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PropLeftGain: g_value_set_double(value, self->targetLeft); break;
    case PropRightGain: g_value_set_double(value, self->targetRight); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

void classInit(gpointer klass, gpointer)
{
    parentClass = g_type_class_peek_parent(klass);

    GObjectClass *objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS
                                                | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(objectClass, PropLeftGain,
        g_param_spec_double("left-gain", "Left gain", "Linear gain of the left channel",
                            0.0, 1.0, 1.0, flags));
    g_object_class_install_property(objectClass, PropRightGain,
        g_param_spec_double("right-gain", "Right gain", "Linear gain of the right channel",
                            0.0, 1.0, 1.0, flags));

    GstElementClass *elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(elementClass, "Line gain", "Filter/Effect/Audio",
        "Per-channel gain with click-free ramps", "Tandeck");

    GstCaps *caps = gst_caps_from_string(
        "audio/x-raw, format=(string){ F32LE, S16LE }, rate=(int)[ 1, max ], "
        "channels=(int)2, layout=(string)interleaved");
    gst_audio_filter_class_add_pad_templates(GST_AUDIO_FILTER_CLASS(klass), caps);
    gst_caps_unref(caps);

    GstBaseTransformClass *transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->before_transform = beforeTransform;
    transformClass->transform_ip = transformIp;
    transformClass->transform_ip_on_passthrough = FALSE; // unity: nothing to do, buffer may be read-only
    transformClass->start = start;
    transformClass->sink_event = sinkEvent;
    GST_AUDIO_FILTER_CLASS(klass)->setup = setup;
}

void instanceInit(GTypeInstance *instance, gpointer)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(instance);
    self->targetLeft = self->targetRight = 1.0;
    self->currentLeft = self->currentRight = 1.0;
    self->rampToLeft = self->rampToRight = 1.0;
    self->stepLeft = self->stepRight = 0.0;
    self->rampFramesLeft = 0;
    self->rampFrames = 1;
    self->snap = true;
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(instance), TRUE);
}

GType tandeckLineGainType()
{
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        const GTypeInfo info = {
            sizeof(TandeckLineGainClass), nullptr, nullptr, classInit, nullptr, nullptr,
            sizeof(TandeckLineGain), 0, instanceInit, nullptr,
        };
        const GType registered = g_type_register_static(GST_TYPE_AUDIO_FILTER,
                                                        "TandeckLineGain", &info, GTypeFlags(0));
        g_once_init_leave(&type, registered);
    }
    return type;
}

} // namespace

bool registerLineGainElement()
{
    return gst_element_register(nullptr, kLineGainFactory, GST_RANK_NONE, tandeckLineGainType());
}
