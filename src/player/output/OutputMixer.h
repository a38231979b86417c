#pragma once

#include "player/ChannelGains.h"

#include <QString>

#include <memory>

typedef struct _GstElement GstElement;

// One stream to an output for every line that plays there, mixed in our process.
//
// A line's pipeline plays into an input of the mixer (makeInput()): an audio sink whose ring
// buffer is read by the mixer, not by a device. The mixer reads every started input a
// period at a time (kMixPeriodMs), applies each line's gains there with a ramp of
// kMixRampMs, fades each line's sound in and out over kMixEdgeMs where it starts and stops,
// and sends the sum to the output as one stream. So a gain change waits for
// the output's own buffer alone, however much of the song the line has decoded ahead; and
// the sound server sees one stream, one write a period, for any number of lines.
//
// Each input keeps its line's clock: the samples the mixer has taken from it, less what
// the output still holds, so a line's position is what is heard of it. An input that is
// paused or stopped is not read (its song waits where it stood); while no input plays, the
// output's stream is closed once it has played out what it held.
//
// Deliberately free of GStreamer types: only the player's .cpp files see the elements.
class OutputMixer
{
public:
    // A mixer of the desktop's default output (the sink autoaudiosink finds, with a short
    // buffer; without any sound server or card, a fake sink that keeps time). name
    // prefixes every message.
    //
    // Or, for tests and benchmarks, a mixer whose output is `finalSink`, a gst-launch style
    // description ("fakesink sync=true", "audioconvert ! ... ! filesink location=..."): the
    // same mixing, gains and line clocks, into that. A final sink that syncs to the clock
    // keeps time as a device does; one that does not ("sync=false") takes the mix as fast
    // as the lines decode: the lines then write their samples one after another and the
    // mixer takes a period once every playing line has written it, so the sink receives
    // each line's sound whole, and nothing while no line plays. A description that cannot
    // be built plays silently in real time.
    explicit OutputMixer(const QString &name, const QString &finalSink = QString());
    ~OutputMixer();
    OutputMixer(const OutputMixer &) = delete;
    OutputMixer &operator=(const OutputMixer &) = delete;

    // The mixer of the desktop's output called `device` (the sound server's name of it),
    // or of the default output for an empty name: one for the process, made at the first
    // call and gone with its last user. The output's stream is placed on the device as it
    // opens; if the device vanishes, the server moves the stream to the default.
    static std::shared_ptr<OutputMixer> forOutput(const QString &device);

    // A new input, for a line's pipeline (a floating reference), mixed here.
    GstElement *makeInput();
    // The line's gains at `input`, reached by a ramp from the next period on.
    static void setGains(GstElement *input, const ChannelGains &gains);
    // Mixes `input` into `to` from the next period on, where it left this one: its line
    // plays on, its clock counts on.
    static void moveInput(GstElement *input, const std::shared_ptr<OutputMixer> &to);
    // Whether `input` has a ring buffer, that is a stream of its line to mix.
    static bool isOpen(GstElement *input);
    // Whether everything mixed of `input` from now on is silence: its gains are 0 and the
    // ramp to them is mixed, or it is not read at all.
    static bool isMixedSilent(GstElement *input);

    // Opens the output's stream now, for a line about to start: the stream comes up while
    // the line prerolls, not after it. Closed again if no line starts within the idle time.
    void wake();

    // The server's name of the output this mixer's stream plays on now; empty while it
    // has no stream.
    QString playingOn() const;

    // What keeps the output from being heard: nothing; no output at all (no sound server, no
    // device: the lines wait, unread, until one appears); or the output lost (the sound
    // server gone, a device that refused the stream: the lines wait where their sound
    // stopped). The mixer tries again meanwhile, every 250 ms, and goes on by itself.
    enum class Problem { None, NoOutput, Lost };
    Problem problem() const;

    // Holds the process's connection to the sound server while the result lives, so that a
    // Start opens a stream only, not a connection too. Shared by every holder.
    static std::shared_ptr<void> holdServerConnection();

    // For a test that watches the mixing threads: called with true as a period begins to be
    // mixed (after any wait for the lines) and with false as it ends, on the mixing
    // thread. Null (the default) for none.
    using PeriodWatch = void (*)(bool mixing);
    static void setPeriodWatch(PeriodWatch watch);

    struct Private;

private:
    std::shared_ptr<Private> d;
};

inline constexpr int kMixRate = 44100;
inline constexpr int kMixPeriodMs = 10;
inline constexpr int kMixRampMs = 10;
inline constexpr int kMixEdgeMs = 5;
