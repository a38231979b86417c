#pragma once

#include <QString>

#include <optional>

// Seeks into one file, one at a time. GStreamer answers a flushing seek with ASYNC_DONE
// once the pipeline has settled at the target; a second seek sent before that piles up
// flushes (a dragged slider sends dozens), so while one is under way, or while the
// pipeline cannot take one yet (still prerolling, or resting without its elements), only
// the latest target is kept and sent when the pipeline settles.
//
// Until then the target is what the player reports as its position, so a readout never
// jumps back to where the song was before the seek.
class SeekGate
{
public:
    // A new target. Returns the seek to send now, or nothing if it has to wait.
    std::optional<double> request(double target, bool pipelineCanSeek);
    // The pipeline settled (ASYNC_DONE): the seek under way, if any, has landed. Returns
    // the one that waited, which is under way from now on.
    std::optional<double> settled();
    // The pipeline refused a seek it was sent: it is not under way.
    void refused();
    // Forgets every target, as a new file or a failure does.
    void clear();

    // The position to report instead of asking the pipeline: the target that waits, else
    // the one under way.
    std::optional<double> reportedTarget() const;
    bool waiting() const { return m_waiting.has_value(); }

private:
    std::optional<double> m_underWay; // sent, not yet settled
    std::optional<double> m_waiting;  // to be sent when the pipeline settles
};

// What the player knows about the file it has open: one object per setUrl, made in one
// place and dropped as a whole when the next file comes or this one fails, so nothing of
// a file outlives it. Plain data and rules, no GStreamer: the tests pin them directly.
//
// A file goes through these stages:
//   Reading   its start is read off the window's thread (where its frames begin, and whether
//             it is a file GStreamer may open at all); the pipeline is down, without its
//             elements. What is asked for meanwhile waits, as it would while opening;
//   Opening   the pipeline prerolls it for the first time (its duration becomes known);
//   Resting   prepared, waiting for play() with the pipeline taken down to READY, so no
//             sound-server stream is held open while nothing plays (see GstPlayer.cpp for
//             why a stream must not wait unstarted);
//   Starting  play() brought it up again from rest; it prerolls (and seeks, if a target
//             waits) and then plays;
//   Running   the pipeline is up, playing or paused; its output stream has played.
//   Failed    it could not be played; the pipeline went to NULL.
class FileSession
{
public:
    enum class Stage { Reading, Opening, Resting, Starting, Running, Failed };

    FileSession(unsigned stamp, const QString &path, bool playOnOpen);

    // Messages from the pipeline carry the stamp that was current when they were posted:
    // a message of an older file, or of this file's pipeline before it was last taken
    // down, says nothing about the pipeline as it is now.
    bool isCurrent(unsigned messageStamp) const { return messageStamp == stamp; }

    // Whether the pipeline can take a seek now: it is up and has prerolled.
    bool pipelineCanSeek() const { return stage == Stage::Running && settled; }
    // Whether the next file may take the pipeline down only to READY. A file that did not
    // prepare (a typefind error, say) may have left its elements in any state, and its error
    // may still be on its way: such a pipeline goes to NULL first, output and all.
    bool pipelineReusable() const { return prepared && stage != Stage::Failed; }

    // Where the song stands when the pipeline cannot be asked: a target that waits or is
    // under way, else the last position read.
    double reportedPosition() const { return seeks.reportedTarget().value_or(lastPosition); }

    unsigned stamp; // renewed whenever the pipeline is taken down
    const QString path;
    Stage stage = Stage::Reading;
    bool prepared = false;    // the first preroll is done and the duration was read
    bool settled = false;     // the pipeline has prerolled since it last came up
    bool wantPlaying = false; // play() was asked for and no pause() or stop() since
    bool atEnd = false;       // the song played to its end and rests there
    double durationSeconds = 0.0; // at least playedTo; 0 while nothing is known
    double playedTo = 0.0;        // the furthest position read while it played
    bool lengthPlayed = false;    // it played to its end: durationSeconds is what was played
    double lastPosition = 0.0;
    qint64 lastPositionReadUs = 0; // when lastPosition was known, while playing; 0 when it holds
    QString firstWarning;
    SeekGate seeks;
};
