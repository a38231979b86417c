/*
 * Adds inputs into stereo buses with gains that move a step per frame. mixPeriod() drives it,
 * fading out a source's ended tail before it aims and mixes new samples or stops the input. Gains
 * and ramps carry over between periods.
 */
#include "player/output/MixKernel.h"

#include <algorithm>
#include <cstring>

void MixGains::rampTo(double left, double right, int frames)
{
    m_toLeft = left;
    m_toRight = right;
    m_rampLeft = frames;
    // Callers keep `frames` at 1 or more, so the division holds. From 1.0 to 0.0 in 4 frames the
    // step is -0.25, mixed at 0.75, 0.5, 0.25 and 0.
    m_stepLeft = (left - m_left) / frames;
    m_stepRight = (right - m_right) / frames;
}

// Repeating an unchanged aim each period lets a running ramp finish instead of starting it over.
void MixGains::aim(double left, double right)
{
    if (m_stopped) {
        m_stopped = false;
        m_left = m_right = 0.0;
        rampTo(left, right, m_edgeFrames);
        m_fadingIn = true;
    } else if (left != m_toLeft || right != m_toRight) {
        rampTo(left, right, m_rampFrames);
    }
}

void MixGains::mixInto(float *out, const float *in, int frames)
{
    for (int i = 0; i < frames; ++i) {
        // A sound's fade in waits for its first sample: a line's samples may begin some way
        // into what is read of it (its sink places them by the clock, after silence).
        if (m_fadingIn && in[2 * i] == 0.0f && in[2 * i + 1] == 0.0f)
            continue;
        m_fadingIn = false;
        if (m_rampLeft > 0) {
            if (--m_rampLeft == 0) { // exactly there, whatever the steps summed to
                m_left = m_toLeft;
                m_right = m_toRight;
            } else {
                m_left += m_stepLeft;
                m_right += m_stepRight;
            }
        }
        out[2 * i] += float(in[2 * i] * m_left);
        out[2 * i + 1] += float(in[2 * i + 1] * m_right);
    }
}

void MixGains::fadeOutInto(float *out, const float *in, int frames)
{
    frames = std::clamp(frames, 0, m_edgeFrames);
    // A fade in still waiting would skip the tail's leading zeros without moving the ramp.
    m_fadingIn = false;
    if (!m_stopped && frames > 0) {
        rampTo(0.0, 0.0, frames);
        mixInto(out, in, frames);
    }
    m_left = m_right = m_toLeft = m_toRight = 0.0;
    m_rampLeft = 0;
    m_stopped = true;
}

void mixPeriod(const MixPeriod &period, const MixSource *sources, int count)
{
    for (float *bus : period.bus)
        if (bus)
            std::memset(bus, 0, sizeof(float) * 2 * size_t(period.frames));
    for (int i = 0; i < count; ++i) {
        const MixSource &source = sources[i];
        // The tail goes first: it leaves the input stopped, so new samples in the same period
        // start from zero.
        if (source.tailFrames > 0)
            source.mix->fadeOutInto(period, source.tail, source.tailFrames);
        if (source.samples) {
            source.mix->on(kMainBus).aim(source.left, source.right);
            source.mix->mixInto(period, source.samples);
        }
        else
            source.mix->stop();
    }
}
