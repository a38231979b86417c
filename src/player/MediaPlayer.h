#pragma once

#include <QList>
#include <QString>

// One of the desktop's sound outputs.
struct AudioOutput
{
    QString name;        // the sound server's stable name of it ("alsa_output.usb-...")
    QString description; // what the desktop calls it ("USB Headset Analog Stereo")
    bool isDefault = false;
};

// What a playback line asks of its audio engine: one instance per line, no user interface
// of its own. The window and the lines see only this; the engine behind it is replaceable
// (GstPlayer for real sound, a recording fake in the tests).
//
// Every call returns at once and never throws: a file that cannot be played leaves the
// player empty (duration 0) and ready for the next file.
//
// Failures: a player that can tell of them is also a QObject with the signal
//     void errorOccurred(const QString &reason);
// emitted from the event loop (never inside one of these calls) when the file opened last
// cannot be played. An error about a file that another setUrl has replaced is never emitted.
class MediaPlayer
{
public:
    virtual ~MediaPlayer() = default;

    // Opens the file at `path` (a plain local path, not a URI). With auto-start off the file
    // is prepared (its duration becomes known) but does not play.
    virtual void setUrl(const QString &path) = 0;
    virtual void setAutoStart(bool on) = 0;

    // 0 is silence, 100 full scale; linear in amplitude, so 50 is half of 100.
    // Values outside 0..100 are clamped.
    virtual void setVolume(int volume) = 0;
    // -100 plays the left channel only (untouched), 100 the right only, 0 both untouched.
    // Values beyond -100..100 are clamped.
    virtual void setBalance(int balance) = 0;

    // Starts the opened file, or resumes a pause where it stopped; after stop() it starts
    // from the beginning.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

    // Seconds from the start. Cheap and non-blocking: polled every 100 ms per line.
    virtual double currentPosition() const = 0;
    virtual void setCurrentPosition(double seconds) = 0;
    // Length of the opened file in seconds, as best known: an estimate (a file without a
    // seek table) may change while it plays, it is never less than the position played, and
    // once the song has played to its end it is what was played. 0 while nothing is open or
    // nothing is known of it yet.
    virtual double duration() const = 0;

    // Where the sound goes: one of the desktop's outputs, by the sound server's stable name
    // of it, or empty for the desktop's default output. A song playing moves there at once
    // and plays on. An output the server does not have plays on the default. A player
    // with no choice of outputs keeps none.
    virtual void setOutputDevice(const QString &name) { (void)name; }
    virtual QString outputDevice() const { return {}; }
    // The server's name of the output the sound goes to right now (the server moves a
    // stream whose output vanished), if the player can tell; empty otherwise.
    virtual QString playingOn() const { return {}; }
    // The outputs there are now, in the server's order; none if the player has no choice.
    virtual QList<AudioOutput> availableOutputs() const { return {}; }
};
