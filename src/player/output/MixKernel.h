#pragma once

// The mix itself, apart from the elements and threads around it: one input's gains as they
// go into a bus, ramped from where they stand to where they are aimed. No GStreamer, no
// locks, no allocation: the mixing thread runs it as it is, and a test feeds it samples.

// One input's left and right gains on the mixing thread. A new aim is reached by a ramp of
// `rampFrames`, from wherever the gains stand (the middle of a ramp too), so that a fader
// never jumps. The input's sound has edges too: after stop() (a line paused, stopped or
// sought, or not read at all) its next sound fades in from silence over `edgeFrames`, and
// fadeOutInto() ends a sound over as many, so that no Start, Pause or Stop cuts the
// waveform off mid-swing: a click.
class MixGains
{
public:
    MixGains(int rampFrames, int edgeFrames)
        : m_rampFrames(rampFrames > 0 ? rampFrames : 1), m_edgeFrames(edgeFrames > 0 ? edgeFrames : 1)
    {
    }

    // The gains from the next frame mixed on.
    void aim(double left, double right);
    // The input's sound has stopped: the next aim() is reached from silence, over the edge
    // that begins with its first sample that is not silence.
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }

    // Adds `frames` of interleaved stereo `in` into `out`, the gains moving on a ramp step
    // a frame: the frame that ends a ramp is the first at the aim exactly.
    void mixInto(float *out, const float *in, int frames);
    // Adds the last `frames` of the input's sound (at most edgeFrames), its gains falling
    // from where they stand to silence at the last frame; then the input is stopped.
    void fadeOutInto(float *out, const float *in, int frames);
    int edgeFrames() const { return m_edgeFrames; }

    // Whether all it mixes from here on is silence: aimed at 0, with the ramp mixed.
    bool silent() const { return m_toLeft == 0.0 && m_toRight == 0.0 && m_rampLeft == 0; }
    double left() const { return m_left; }
    double right() const { return m_right; }

private:
    void rampTo(double left, double right, int frames);

    int m_rampFrames;
    int m_edgeFrames;
    double m_left = 0.0, m_right = 0.0;
    double m_toLeft = 0.0, m_toRight = 0.0;
    double m_stepLeft = 0.0, m_stepRight = 0.0;
    int m_rampLeft = 0;
    bool m_stopped = true;
    bool m_fadingIn = false; // the fade from silence waits for the sound's first sample
};
