/*
 * Wraps one mixer input in a bin whose ghost pad is the line's way in. Gains, fade state and the
 * hold act on that input, which stays the same when the line changes outputs; only the mixer
 * behind it is exchanged. A line with its own sink description keeps the mixer made for it in the
 * constructor.
 */
#include "player/output/OutputBin.h"

#include "player/GstRuntime.h"
#include "player/output/OutputDevices.h"
#include "player/output/OutputMixer.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QDebug>

#include <atomic>

OutputBin::OutputBin(const QString &name, const QString &sinkDescription)
    : m_name(name), m_ownOutput(!sinkDescription.isEmpty())
{
    m_bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    if (m_ownOutput) {
        m_mixer = std::make_shared<OutputMixer>(name, sinkDescription);
    } else {
        m_connection = OutputMixer::holdServerConnection();
        m_mixer = OutputMixer::forOutput(QString());
    }
    // This reference is apart from the bin's, so m_input stays valid for the calls below until the
    // destructor gives it back.
    m_input = GST_ELEMENT(gst_object_ref(m_mixer->makeInput()));
    gst_bin_add(GST_BIN(m_bin), m_input);
    GstPad *pad = gst_element_get_static_pad(m_input, "sink");
    gst_element_add_pad(m_bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
}

OutputBin::~OutputBin()
{
    release();
    gst_object_unref(m_input);
    gst_object_unref(m_bin);
}

void OutputBin::setGains(const ChannelGains &gains)
{
    OutputMixer::setGains(m_input, gains);
}

void OutputBin::setDevice(const QString &name)
{
    // Kept as asked for, even if the line falls back to the default: device() gives the choice,
    // playingOn() the output in use.
    m_device = name;
    if (m_ownOutput)
        return;
    // An output the server does not have plays on the default.
    const QString target = !name.isEmpty() && OutputDevices::shared()->has(name) ? name : QString();
    std::shared_ptr<OutputMixer> mixer = OutputMixer::forOutput(target);
    if (mixer == m_mixer)
        return;
    // m_mixer still holds the old mixer during the move. Going from A to B to C, the second move
    // puts B in m_previousMixer and lets go of A.
    OutputMixer::moveInput(m_input, mixer);
    // The output left plays out what it holds of the line before it goes: its mixer lives
    // on until the line moves again.
    m_previousMixer = std::move(m_mixer);
    m_mixer = std::move(mixer);
}

void OutputBin::wake()
{
    if (m_mixer)
        m_mixer->wake();
}

bool OutputBin::fadedOut() const
{
    return OutputMixer::isMixedSilent(m_input);
}

bool OutputBin::streamOpen() const
{
    return OutputMixer::isOpen(m_input);
}

QString OutputBin::device() const
{
    return m_device;
}

QString OutputBin::playingOn() const
{
    return streamOpen() ? m_mixer->playingOn() : QString();
}

namespace {

struct Hold
{
    std::function<void()> arrived;
    std::atomic<bool> told{false};
};

// Blocks the pad at each item until the probe is removed; a flush unblocks it (the item
// is dropped) and the next item blocks again.
GstPadProbeReturn holdItem(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *hold = static_cast<Hold *>(data);
    // The probe runs again for the next item after a flush; the exchange lets only the first run
    // call `arrived`.
    if (!hold->told.exchange(true))
        hold->arrived();
    return GST_PAD_PROBE_OK;
}

} // namespace

void OutputBin::holdUntilReleased(std::function<void()> arrived)
{
    // One hold at a time: overwriting the id of an earlier probe would leave nothing to remove it
    // by, and the pad blocked.
    release();
    GstPad *pad = gst_element_get_static_pad(m_input, "sink");
    m_holdProbe = gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM),
                                    &holdItem, new Hold{std::move(arrived)},
                                    [](gpointer hold) { delete static_cast<Hold *>(hold); });
    gst_object_unref(pad);
}

// Does nothing without a hold, so it may be called repeatedly. Removing the probe lets the waiting
// item through and has the Hold deleted by its destroy callback.
void OutputBin::release()
{
    if (!m_holdProbe)
        return;
    GstPad *pad = gst_element_get_static_pad(m_input, "sink");
    gst_pad_remove_probe(pad, m_holdProbe);
    gst_object_unref(pad);
    m_holdProbe = 0;
}

QString OutputBin::problem() const
{
    switch (m_mixer->problem()) {
    case OutputMixer::Problem::None:
        break;
    case OutputMixer::Problem::NoOutput:
        return QStringLiteral("No sound output: no sound server answers. The line plays as soon as one does.");
    case OutputMixer::Problem::Lost:
        return QStringLiteral("The sound output is gone. The line plays on as soon as it is back.");
    }
    return {};
}
