#pragma once

#include "player/MediaPlayer.h"

#include <QObject>
#include <QString>

#include <memory>

// The MediaPlayer that really plays: one GStreamer pipeline per instance (a file's elements,
// DecodeChain.h, into the line's output), fully independent of any other instance. All
// calls are made on the thread that owns the object (the GUI thread); GStreamer's own
// threads never call back into it directly. No GStreamer type is visible here.
//
// Output: the line plays into an output's mixer (OutputBin.h, OutputMixer.h), which applies
// its gains (volume and balance, ramped sample by sample) as it mixes, so a change is heard
// after the output's short buffer alone. An empty sinkDescription plays to the desktop's
// default output (the best sink autoaudiosink finds; without any sound server or card it
// plays silently, in real time, into a fake sink). Otherwise sinkDescription is a
// gst-launch style description of the final sink, for tests and benchmarks ("fakesink
// sync=true", "filesink location=... sync=false"), behind a mixer of the line's own.
//
// Damaged MP3s play as far as their frames go: bytes before the first real frame (junk,
// the tail of a cut frame) are read as nothing (FrameSync.h). A stream that stops decoding
// (ten decoding errors in a row) fails as below.
//
// Failures (missing, empty, unreadable or undecodable files, directories, pipes) leave the
// player empty, print one line naming the file on standard error, emit errorOccurred, and
// never block: the next setUrl works as usual.
class GstPlayer : public QObject, public MediaPlayer
{
    Q_OBJECT

public:
    // name ("Line 1", "Line 2") prefixes every message about this player.
    explicit GstPlayer(const QString &name, const QString &sinkDescription = QString(),
                       QObject *parent = nullptr);
    ~GstPlayer() override;

    // Sets up GStreamer and this player's pipeline now; otherwise the first setUrl does. Until
    // then a player costs next to nothing: the first pipeline costs gst_init and the sound
    // server's connection (about 15 ms and 8 MiB), another well under 1 ms; the first file
    // loads the plugins that read it.
    void prepare();

    // Returns at once, never waiting for the drive: the file's start is read on a thread of
    // its own (a network share or a disk that stops answering may take seconds, or never
    // answer), and what is asked for meanwhile waits as it would while the file opens.
    void setUrl(const QString &path) override;
    void setAutoStart(bool on) override;
    void setVolume(int volume) override;
    void setBalance(int balance) override;
    void play() override;
    void pause() override;
    // Halts and returns to the start; the file stays prepared, so duration is still known
    // and a seek while stopped moves the point where the next play() begins.
    void stop() override;
    double currentPosition() const override;
    // A seek beyond the end is clamped to the end, before the start to 0. Until the
    // pipeline has settled there, currentPosition() reports the target.
    void setCurrentPosition(double seconds) override;
    double duration() const override;
    void setOutputDevice(const QString &name) override;
    QString outputDevice() const override;
    QString playingOn() const override;
    QList<AudioOutput> availableOutputs() const override;

signals:
    // The opened file is prerolled and its duration is known (emitted once per setUrl).
    void prepared();
    void endOfStream();
    void errorOccurred(const QString &message);
    // What keeps the line from being heard now (no sound output, the output lost), as a
    // sentence for the user; empty once nothing does. Told at each change, within a
    // fifth of a second.
    void outputProblem(const QString &message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
