#pragma once

#include <array>
#include <cstddef>
#include <utility>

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

// The buses a period is mixed into. The room's mix is the first; the headphones' cue (before
// the faders) and taps for meters or a recorder are further entries here, and every input
// has gains of its own on each.
enum MixBus : int { kMainBus, kMixBuses };

// One period of the mix: a buffer for every bus, interleaved stereo, `frames` long.
struct MixPeriod
{
    std::array<float *, kMixBuses> bus{};
    int frames = 0;
};

// One input's part in the mix: its gains on every bus. A value: the mixer may keep a copy
// as it stood at the start of a stretch and mix that stretch again from it with new aims
// (an output that rewrites what it holds but has not played yet).
class InputMix
{
public:
    InputMix(int rampFrames, int edgeFrames)
        : m_gains(forEveryBus(rampFrames, edgeFrames, std::make_index_sequence<kMixBuses>()))
    {
    }

    MixGains &on(MixBus bus) { return m_gains[size_t(bus)]; }
    const MixGains &on(MixBus bus) const { return m_gains[size_t(bus)]; }

    // Adds `in` (period.frames of interleaved stereo) into every bus, at its gains there.
    void mixInto(const MixPeriod &period, const float *in)
    {
        for (size_t bus = 0; bus < m_gains.size(); ++bus)
            if (period.bus[bus])
                m_gains[bus].mixInto(period.bus[bus], in, period.frames);
    }
    // Ends the input's sound on every bus with `frames` of `tail` (MixGains::fadeOutInto).
    void fadeOutInto(const MixPeriod &period, const float *tail, int frames)
    {
        for (size_t bus = 0; bus < m_gains.size(); ++bus) {
            if (period.bus[bus])
                m_gains[bus].fadeOutInto(period.bus[bus], tail, frames);
            else
                m_gains[bus].stop();
        }
    }
    void stop()
    {
        for (MixGains &gains : m_gains)
            gains.stop();
    }
    bool stopped() const { return m_gains[kMainBus].stopped(); }

private:
    template <size_t... Bus>
    static std::array<MixGains, kMixBuses> forEveryBus(int rampFrames, int edgeFrames, std::index_sequence<Bus...>)
    {
        return {((void)Bus, MixGains(rampFrames, edgeFrames))...};
    }

    std::array<MixGains, kMixBuses> m_gains;
};

// One input's share of a period: its part in the mix, the period's samples of it (null if
// it is not read this period), the gains its faders ask for on the main bus, and the end
// of its sound, if it ended since the last period (null, 0 if not).
struct MixSource
{
    InputMix *mix = nullptr;
    const float *samples = nullptr;
    double left = 1.0, right = 1.0;
    const float *tail = nullptr;
    int tailFrames = 0;
};

// The one call a period: the buses cleared, then every source into every bus at its gains
// there: a sound that ended fades out, one not read is stopped (its next sound fades in),
// the rest is mixed, its gains ramping to the aim.
void mixPeriod(const MixPeriod &period, const MixSource *sources, int count);
