#pragma once

// The mix itself, apart from the elements and threads around it: one input's gains as they
// go into a bus, ramped from where they stand to where they are aimed. No GStreamer, no
// locks, no allocation: the mixing thread runs it as it is, and a test feeds it samples.

// One input's left and right gains on the mixing thread. A new aim is reached by a ramp of
// `rampFrames`, from wherever the gains stand (the middle of a ramp too), so that a fader
// never jumps; after snap() the next aim is taken at once, for an input whose sound starts
// anew (it was stopped, or not read).
class MixGains
{
public:
    explicit MixGains(int rampFrames) : m_rampFrames(rampFrames > 0 ? rampFrames : 1) {}

    // The gains from the next frame mixed on.
    void aim(double left, double right);
    // The next aim() is taken without a ramp.
    void snap() { m_snapped = true; }
    bool snapped() const { return m_snapped; }

    // Adds `frames` of interleaved stereo `in` into `out`, the gains moving on a ramp step
    // a frame: the frame that ends a ramp is the first at the aim exactly.
    void mixInto(float *out, const float *in, int frames);

    // Whether all it mixes from here on is silence: aimed at 0, with the ramp mixed.
    bool silent() const { return m_toLeft == 0.0 && m_toRight == 0.0 && m_rampLeft == 0; }
    double left() const { return m_left; }
    double right() const { return m_right; }

private:
    int m_rampFrames;
    double m_left = 1.0, m_right = 1.0;
    double m_toLeft = 1.0, m_toRight = 1.0;
    double m_stepLeft = 0.0, m_stepRight = 0.0;
    int m_rampLeft = 0;
    bool m_snapped = true;
};
