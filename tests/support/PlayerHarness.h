#pragma once

// Helpers for the tests of the real player: test sinks, waiting, and reading the samples
// the player produced.

#include "player/GstPlayer.h"

#include <QFile>
#include <QSignalSpy>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace PlayerHarness {

// Runs in real time, like a sound card.
inline const QString kRealTimeSink = QStringLiteral("fakesink sync=true");

// Raw 16-bit stereo at 44.1 kHz written as fast as the machine decodes, or in real time
// like a sound card. Only what is rendered reaches the file: a buffer flushed by a seek
// before it played never does. What the output mixes while no line is in it (in real time:
// silence before a start and after a stop, as a device gets it) is left out, so the file
// holds the line's sound alone; it is written as it comes, not held back in a buffer.
inline QString rawFileSink(const QString &path, bool realTime = false)
{
    // In real time, every period is waited for, the left out ones too (identity drops a
    // buffer before it would wait for it): a device takes silence at its pace as well, and
    // a mixer not held back would mix its silence as fast as it can, at real-time priority.
    return QStringLiteral("%3identity drop-buffer-flags=gap ! audioconvert ! "
                          "audio/x-raw,format=S16LE,rate=44100,channels=2 ! "
                          "filesink location=\"%1\" buffer-mode=unbuffered sync=%2")
        .arg(path, realTime ? "true" : "false", realTime ? "identity sync=true ! " : "");
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
    size_t frames() const { return left.size(); }
};

inline Stereo readRaw(const QString &path)
{
    Stereo out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    const auto *samples = reinterpret_cast<const int16_t *>(bytes.constData());
    const size_t frames = size_t(bytes.size()) / 4;
    out.left.resize(frames);
    out.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        out.left[i] = samples[2 * i] / 32768.0f;
        out.right[i] = samples[2 * i + 1] / 32768.0f;
    }
    return out;
}

// The frames up to the last one that is not silence: a line that has played to its end is
// silence in a real-time output until it is paused or stopped, however long the test takes
// to get there.
inline size_t framesOfSound(const Stereo &stereo, double threshold = 1e-4)
{
    size_t frames = stereo.frames();
    while (frames > 0 && std::fabs(stereo.left[frames - 1]) < threshold && std::fabs(stereo.right[frames - 1]) < threshold)
        --frames;
    return frames;
}

inline double rms(const std::vector<float> &channel, size_t from, size_t to)
{
    to = std::min(to, channel.size());
    if (from >= to)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(channel[i]) * channel[i];
    return std::sqrt(sum / double(to - from));
}

// The largest difference between neighbouring samples: a step in the gain shows here.
inline double largestStep(const std::vector<float> &channel)
{
    double step = 0.0;
    for (size_t i = 1; i < channel.size(); ++i)
        step = std::max(step, double(std::fabs(channel[i] - channel[i - 1])));
    return step;
}

// Index of the first sample at or after `from` whose magnitude reaches `threshold`.
inline size_t firstOnset(const std::vector<float> &channel, double threshold, size_t from = 0)
{
    for (size_t i = from; i < channel.size(); ++i)
        if (std::fabs(channel[i]) >= threshold)
            return i;
    return channel.size();
}

// Opens `path` with auto-start off and waits until the player has prepared it.
inline bool openPrepared(GstPlayer &player, const QString &path, int timeoutMs = 5000)
{
    QSignalSpy prepared(&player, &GstPlayer::prepared);
    player.setAutoStart(false);
    player.setUrl(path);
    return prepared.wait(timeoutMs);
}

// Plays from where the player stands to the end and waits for it.
inline bool playToEnd(GstPlayer &player, int timeoutMs = 10000)
{
    QSignalSpy ended(&player, &GstPlayer::endOfStream);
    player.play();
    return ended.wait(timeoutMs);
}

} // namespace PlayerHarness
