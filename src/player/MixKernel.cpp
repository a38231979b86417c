/*
 * Gains persist between calls: aim() sets the target and step, and mixInto() works the ramp off
 * over as many calls as it takes.
 */
#include "player/MixKernel.h"

void MixGains::aim(double left, double right)
{
    if (m_snapped) {
        m_snapped = false;
        m_left = m_toLeft = left;
        m_right = m_toRight = right;
        m_rampLeft = 0;
    } else if (left != m_toLeft || right != m_toRight) {
        // A repeated aim must not get here, or it would restart a running ramp.
        m_toLeft = left;
        m_toRight = right;
        m_rampLeft = m_rampFrames;
        // From 1.0 to 0 over 4 frames the step is -0.25: frames mix at 0.75, 0.5, 0.25, 0.
        m_stepLeft = (left - m_left) / m_rampFrames;
        m_stepRight = (right - m_right) / m_rampFrames;
    }
}

void MixGains::mixInto(float *out, const float *in, int frames)
{
    for (int i = 0; i < frames; ++i) {
        if (m_rampLeft > 0) {
            if (--m_rampLeft == 0) { // exactly there, whatever the steps summed to
                m_left = m_toLeft;
                m_right = m_toRight;
            } else {
                m_left += m_stepLeft;
                m_right += m_stepRight;
            }
        }
        // Adds to what `out` holds, so it must start out initialised.
        out[2 * i] += float(in[2 * i] * m_left);
        out[2 * i + 1] += float(in[2 * i + 1] * m_right);
    }
}
