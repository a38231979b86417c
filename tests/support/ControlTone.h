#pragma once

// Another program's steady tone in the test's sink: a gst-launch-1.0 process playing a sine
// through pulsesink, so that a gap the tone shares with a line is the server's or the
// recording's, not the line's. bufferUs 0 keeps the server's default buffer (200 ms).

#include <QProcess>
#include <QString>

namespace ControlTone {

// Starts `process` playing `frequency` Hz at amplitude `level` (stereo, at `rate`).
inline bool start(QProcess &process, double frequency, double level, int rate, int bufferUs = 0)
{
    QString tone = QStringLiteral("-q audiotestsrc freq=%1 volume=%2 ! audio/x-raw,rate=%3,channels=2 ! pulsesink")
                       .arg(frequency, 0, 'f', 3).arg(level).arg(rate);
    if (bufferUs > 0)
        tone += QStringLiteral(" buffer-time=%1 latency-time=%2").arg(bufferUs).arg(bufferUs / 3);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("gst-launch-1.0"), QProcess::splitCommand(tone));
    return process.waitForStarted(5000);
}

} // namespace ControlTone
