#pragma once

#include "player/MediaPlayer.h"

#include <QList>
#include <QString>

#include <memory>

// The sound outputs the desktop's sound server offers (its sinks: a card, a USB headset, a
// second pair of an interface's outputs), as GStreamer's device monitor sees them, class
// "Audio/Sink". Once started, the monitor follows outputs that appear and vanish, so a
// look at the list costs nothing. Only outputs of a PulseAudio-compatible server
// (PulseAudio, PipeWire's pulse server) are listed: those are the ones a line can move to.
//
// Shared by every line of the process (shared()); safe to ask from any thread.
class OutputDevices
{
public:
    using Device = AudioOutput;

    // The process's list, started at the first call (and GStreamer with it).
    static std::shared_ptr<OutputDevices> shared();

    OutputDevices();
    ~OutputDevices();
    OutputDevices(const OutputDevices &) = delete;
    OutputDevices &operator=(const OutputDevices &) = delete;

    // The outputs there are now, in the server's order.
    QList<Device> devices() const;
    bool has(const QString &name) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
