#pragma once

#include "player/ChannelGains.h"

#include <QString>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstBin GstBin;
typedef void *gpointer;
class SoundServerConnection;

// A line's audio output, the bin that playbin plays into: our gain element (volume and
// balance, ramped sample by sample), then the real sink. Sitting right before the sink,
// a gain change is heard after the sink's short buffer alone.
//
// An empty sinkDescription plays to the desktop's default output: the best sink
// autoaudiosink finds, with a short ring buffer. Otherwise it is a gst-launch style
// description of the final sink, for tests and benchmarks ("fakesink sync=false",
// "filesink location=..."). An output that cannot be built plays silently in real time.
class OutputBin
{
public:
    // name prefixes every message ("WMPOCX1: ...").
    OutputBin(const QString &name, const QString &sinkDescription);
    ~OutputBin();
    OutputBin(const OutputBin &) = delete;
    OutputBin &operator=(const OutputBin &) = delete;

    // The bin, for playbin's "audio-sink" (which takes a reference of its own).
    GstElement *element() const { return m_bin; }

    void setGains(const ChannelGains &gains);

    // The desktop output the line plays on, by the server's name of it (OutputDevices);
    // empty for the desktop's default. An open stream moves there at once and plays on,
    // every later stream opens there. An output the server does not have (any more) plays
    // on the default instead. Only for the desktop's output (an empty sinkDescription).
    void setDevice(const QString &name);
    QString device() const;
    // Whether the sink has (or is about to open) a stream on the server.
    bool streamOpen() const;
    // The server's name of the output the open stream plays on now (the server moves a
    // stream whose output vanished); empty while no stream is open.
    QString playingOn() const;

    struct DeviceChoice;

    // Holds back everything that comes into the bin until release(): the sink learns the
    // format, and opens its stream, only from what comes after. `arrived` is called once, on
    // the streaming thread, when the first item reaches the hold. Used to make a seek before
    // the sink has seen anything of the file. The hold outlasts the pipeline going down
    // to READY: release() it then too.
    void holdUntilReleased(std::function<void()> arrived);
    void release();

    // Says once, on standard error, when the desktop's output turned out to be no output
    // at all (no sound server, no card): the line then plays on silently in real time.
    // Meaningful after the first preroll, when autoaudiosink has settled on its sink.
    void noteIfSilent();

private:
    static void onOutputChosen(GstBin *bin, GstElement *element, gpointer self);

    QString m_name;
    GstElement *m_bin = nullptr;        // one reference ours; playbin holds another
    GstElement *m_gain = nullptr;       // an extra reference; the bin owns the element
    GstElement *m_autoOutput = nullptr; // the autoaudiosink inside the bin, if we chose one
    std::shared_ptr<SoundServerConnection> m_connection; // shared by every desktop output
    GstElement *m_serverSink = nullptr; // the pulsesink autoaudiosink chose, a reference of ours
    std::shared_ptr<DeviceChoice> m_choice;
    bool m_toldSilent = false;
    unsigned long m_holdProbe = 0; // the blocking probe on the gain's sink pad, while held
};
