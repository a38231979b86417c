/*
 * Defines and registers a GStreamer audio filter that scales the left and right channels of
 * interleaved stereo by separate gains. A property write only stores a target under the object
 * lock; the streaming thread picks it up at the next slice and ramps towards it frame by frame.
 * Each input buffer is queued by submitInput and then handed out piecewise by repeated calls of
 * generateOutput, which return no buffer once the input is used up. Start, new caps and the end of
 * a flush make the next slice take its targets at once, without a ramp.
 */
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
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    GstAudioFilter parent;

    // Written by any thread through the properties, under the object lock.
    double targetLeft;
    double targetRight;

    // Streaming thread only.
    double currentLeft;
    double currentRight;
    // The targets of the latest ramp. They are kept apart from targetLeft and targetRight so that
    // pickUpTargets can tell a new request from one already being followed.
    double rampToLeft;
    double rampToRight;
    double stepLeft;
    double stepRight;
    // Counts down to 0 in process; 0 means no ramp is running and the steps are unused.
    int rampFramesLeft;
    int rampFrames;
    bool snap; // apply the targets without a ramp on the next buffer
    int sliceFrames;   // what goes out at a time
    gsize sliceFrom;   // frames of the queued input already sent on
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
    // Float samples are not clamped, so values beyond full scale pass through merely scaled.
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
        // The last frame takes the target itself instead of adding a step, so rounding errors
        // can't build up and a ramp to unity ends at exactly 1.0, which pickUpTargets tests for. A
        // 4-frame ramp from 1 to 0 gives 0.75, 0.5, 0.25, 0.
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

// Picks up new targets before each slice. Returns whether the slice can pass untouched:
// unity gain with no ramp running (the slice then shares the input's memory).
bool pickUpTargets(TandeckLineGain *self)
{
    // The lock covers only the copying of the two targets, so a thread setting a gain never waits
    // for samples to be processed.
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
        // Stepping from the current gain avoids a jump when the target changes in mid-ramp. If a
        // 4-frame ramp from 1 to 0 is turned back to 1 after two frames, the gain is 0.5 and the
        // new step is 0.125.
        self->stepLeft = (left - self->currentLeft) / self->rampFrames;
        self->stepRight = (right - self->currentRight) / self->rampFrames;
    }
    return self->rampFramesLeft == 0 && self->currentLeft == 1.0 && self->currentRight == 1.0;
}

GstFlowReturn submitInput(GstBaseTransform *base, gboolean discont, GstBuffer *input)
{
    TANDECK_LINE_GAIN(base)->sliceFrom = 0; // a buffer left half sent was flushed
    return GST_BASE_TRANSFORM_CLASS(parentClass)->submit_input_buffer(base, discont, input);
}

// Sends the queued input on in slices of kLineGainSliceMs, each with the gains as they
// are when it leaves. The sink blocks on each slice until its buffer has room, so a gain
// change reaches all but the slice already sent: a decoder's buffer (26 ms of MP3, up to
// 100 ms of WMA) no longer goes out with the old gains as a whole.
GstFlowReturn generateOutput(GstBaseTransform *base, GstBuffer **output)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(base);
    *output = nullptr;
    GstBuffer *input = base->queued_buf;
    // No buffer together with GST_FLOW_OK tells the base class that this input is finished and it
    // can wait for the next.
    if (!input)
        return GST_FLOW_OK;
    const GstAudioInfo *info = GST_AUDIO_FILTER_INFO(base);
    const gsize bpf = GST_AUDIO_INFO_BPF(info);
    const gint rate = GST_AUDIO_INFO_RATE(info);
    const gsize total = bpf ? gst_buffer_get_size(input) / bpf : 0;
    const gsize from = self->sliceFrom;
    // The inner min keeps the unsigned subtraction from wrapping. With slices of 441 frames, an
    // input of 1152 frames leaves as 441, 441 and 270.
    const gsize count = std::min<gsize>(total - std::min(from, total), gsize(self->sliceFrames));
    const bool untouched = pickUpTargets(self);

    GstBuffer *slice = nullptr;
    if (from == 0 && count == total && untouched) {
        slice = input; // the whole buffer, as it came
        // The reference to the input moves to the output, so the queue must let go of it without
        // an unref.
        base->queued_buf = nullptr;
    } else if (count > 0) {
        // A slice to be scaled gets its own copy of the samples, because process writes in place
        // and the input's memory may be shared.
        const auto flags = GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_MEMORY
                                              | (untouched ? 0 : GST_BUFFER_COPY_DEEP));
        slice = gst_buffer_copy_region(input, flags, from * bpf, count * bpf);
        if (GST_BUFFER_PTS_IS_VALID(input) && rate > 0) {
            // Both ends are computed from the start of the input and then subtracted, so rounding
            // leaves no gaps between slices. At 44100 Hz, frames 441 to 882 run from 10 ms to 20
            // ms.
            const GstClockTime start = gst_util_uint64_scale_int(from, GST_SECOND, rate);
            const GstClockTime stop = gst_util_uint64_scale_int(from + count, GST_SECOND, rate);
            GST_BUFFER_PTS(slice) = GST_BUFFER_PTS(input) + start;
            GST_BUFFER_DURATION(slice) = stop - start;
        }
        if (GST_BUFFER_OFFSET_IS_VALID(input)) {
            GST_BUFFER_OFFSET(slice) = GST_BUFFER_OFFSET(input) + from;
            GST_BUFFER_OFFSET_END(slice) = GST_BUFFER_OFFSET(input) + from + count;
        }
        // The copied flags would otherwise mark every slice of a discontinuous input as a new
        // break in the stream.
        if (from > 0)
            GST_BUFFER_FLAG_UNSET(slice, GST_BUFFER_FLAG_DISCONT);
        if (!untouched) {
            GstMapInfo map;
            if (!gst_buffer_map(slice, &map, GST_MAP_READWRITE)) {
                gst_buffer_unref(slice);
                return GST_FLOW_ERROR;
            }
            // The pad templates admit only F32LE and S16LE, so anything else here is 16-bit.
            if (GST_AUDIO_INFO_FORMAT(info) == GST_AUDIO_FORMAT_F32LE)
                process(self, reinterpret_cast<float *>(map.data), int(count));
            else
                process(self, reinterpret_cast<int16_t *>(map.data), int(count));
            gst_buffer_unmap(slice, &map);
        }
    }
    self->sliceFrom = from + count;
    // After the last slice the queue's reference is dropped here. A buffer passed on whole skips
    // this, and submitInput resets sliceFrom for the next one.
    if (base->queued_buf && self->sliceFrom >= total) {
        gst_buffer_unref(base->queued_buf);
        base->queued_buf = nullptr;
        self->sliceFrom = 0;
    }
    *output = slice;
    return GST_FLOW_OK;
}

gboolean setup(GstAudioFilter *filter, const GstAudioInfo *info)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(filter);
    // The caps allow rates down to 1 Hz, where the integer division can give 0. At least one frame
    // keeps pickUpTargets from dividing by zero and lets each slice make progress.
    self->rampFrames = std::max(1, GST_AUDIO_INFO_RATE(info) * kLineGainRampMs / 1000);
    self->sliceFrames = std::max(1, GST_AUDIO_INFO_RATE(info) * kLineGainSliceMs / 1000);
    self->snap = true;
    return TRUE;
}

gboolean start(GstBaseTransform *base)
{
    TANDECK_LINE_GAIN(base)->snap = true;
    TANDECK_LINE_GAIN(base)->sliceFrom = 0;
    return TRUE;
}

gboolean sinkEvent(GstBaseTransform *base, GstEvent *event)
{
    // The audio after a flush doesn't continue what was heard before, so there is nothing to ramp
    // from. The event still goes to the base class, which does its own reset and forwards it.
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
    // Reports the requested gain, which the sound may still be ramping towards.
    case PropLeftGain: g_value_set_double(value, self->targetLeft); break;
    case PropRightGain: g_value_set_double(value, self->targetRight); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

void classInit(gpointer klass, gpointer)
{
    // Saved first because submitInput and sinkEvent call the parent's versions through it.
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

    // process relies on exactly this layout: two interleaved channels, left at 2 * i and right at
    // 2 * i + 1.
    GstCaps *caps = gst_caps_from_string(
        "audio/x-raw, format=(string){ F32LE, S16LE }, rate=(int)[ 1, max ], "
        "channels=(int)2, layout=(string)interleaved");
    gst_audio_filter_class_add_pad_templates(GST_AUDIO_FILTER_CLASS(klass), caps);
    gst_caps_unref(caps);

    GstBaseTransformClass *transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->submit_input_buffer = submitInput;
    transformClass->generate_output = generateOutput;
    transformClass->start = start;
    transformClass->sink_event = sinkEvent;
    GST_AUDIO_FILTER_CLASS(klass)->setup = setup;
}

void instanceInit(GTypeInstance *instance, gpointer)
{
    TandeckLineGain *self = TANDECK_LINE_GAIN(instance);
    // Unity matches the defaults declared for the properties. The frame counts below hold only
    // until setup computes them from the real rate.
    self->targetLeft = self->targetRight = 1.0;
    self->currentLeft = self->currentRight = 1.0;
    self->rampToLeft = self->rampToRight = 1.0;
    self->stepLeft = self->stepRight = 0.0;
    self->rampFramesLeft = 0;
    self->rampFrames = 1;
    self->snap = true;
    self->sliceFrames = 441;
    self->sliceFrom = 0;
}

GType tandeckLineGainType()
{
    static GType type = 0;
    // Lets one thread register the type while others wait for the result; a second registration
    // under the same name would fail.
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
    // Without a plugin the factory exists only inside this process. GST_RANK_NONE keeps automatic
    // plugging from choosing it, so it has to be created by name.
    return gst_element_register(nullptr, kLineGainFactory, GST_RANK_NONE, tandeckLineGainType());
}
