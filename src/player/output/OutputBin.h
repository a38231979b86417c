#pragma once

#include "player/ChannelGains.h"

#include <QString>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstBin GstBin;
typedef void *gpointer;
class OutputMixer;

// A line's audio output, the bin at the end of the line's pipeline.
//
// The bin is an input of an output's mixer (OutputMixer.h), which mixes every line on that
// output into one stream and applies the line's gains as it mixes. An empty
// sinkDescription plays to the desktop's output, whose mixer every line there shares.
// Otherwise sinkDescription is a gst-launch style description of a final sink, for tests
// and benchmarks ("fakesink sync=true", "filesink location=... sync=false"): the line gets
// a mixer of its own that plays into it. An output that cannot be built plays silently in
// real time.
class OutputBin
{
public:
    // name prefixes every message ("WMPOCX1: ...").
    OutputBin(const QString &name, const QString &sinkDescription);
    ~OutputBin();
    OutputBin(const OutputBin &) = delete;
    OutputBin &operator=(const OutputBin &) = delete;

    // The bin, for the line's pipeline (which takes a reference of its own).
    GstElement *element() const { return m_bin; }

    void setGains(const ChannelGains &gains);

    // The desktop output the line plays on, by the server's name of it (OutputDevices);
    // empty for the desktop's default. The line goes into that output's mixer at once, and
    // a song playing plays on there. An output the server does not have plays on the
    // default instead. Only for the desktop's output (an empty sinkDescription).
    void setDevice(const QString &name);
    QString device() const;
    // Whether the line's sound goes into its mixer now (a song is prepared or playing).
    bool streamOpen() const;
    // The server's name of the output the line is heard on now (the server moves a stream
    // whose output vanished); empty while its sound goes nowhere.
    QString playingOn() const;
    // What keeps the line from being heard (OutputMixer::Problem), as a sentence for the
    // user; empty while nothing does.
    QString problem() const;

    // Whether the line's sound is silent from here on after setGains({0, 0}): true once
    // the mixer has mixed the fade to its end.
    bool fadedOut() const;

    // A song is about to start: the output gets ready meanwhile.
    void wake();

    // Holds back everything that comes into the bin until release(): the sink learns the
    // format, and opens its stream, only from what comes after. `arrived` is called once, on
    // the streaming thread, when the first item reaches the hold. Used to make a seek before
    // the sink has seen anything of the file. The hold outlasts the pipeline going down
    // to READY: release() it then too.
    void holdUntilReleased(std::function<void()> arrived);
    void release();

private:
    QString m_name;
    bool m_ownOutput = false;           // a final sink of the line's own, not the desktop's
    GstElement *m_bin = nullptr;        // one reference ours; the pipeline holds another
    GstElement *m_input = nullptr;      // the mixer's input, an extra reference
    std::shared_ptr<OutputMixer> m_mixer; // the mixer m_input is in
    std::shared_ptr<OutputMixer> m_previousMixer; // the one it left last, playing out
    std::shared_ptr<void> m_connection; // the sound server's, shared by every desktop output
    QString m_device; // the output chosen; empty for the default
    unsigned long m_holdProbe = 0; // the blocking probe on the entry's sink pad, while held
};
