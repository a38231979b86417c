#pragma once

// Another program's steady tone in the test's sink: a gst-launch-1.0 process playing a sine
// through pulsesink, so that a gap the tone shares with a line is the server's or the
// recording's, not the line's. bufferUs 0 keeps the server's default buffer (200 ms).
// realtimePriority above 0 runs it under chrt at that SCHED_FIFO priority (which needs root
// or CAP_SYS_NICE), for a test whose load would otherwise starve the control itself.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ControlTone {

// Starts `process` playing `frequency` Hz at amplitude `level` (stereo, at `rate`).
inline bool start(QProcess &process, double frequency, double level, int rate, int bufferUs = 0,
                  int realtimePriority = 0)
{
    QString tone = QStringLiteral("-q audiotestsrc freq=%1 volume=%2 ! audio/x-raw,rate=%3,channels=2 ! pulsesink")
                       .arg(frequency, 0, 'f', 3).arg(level).arg(rate);
    if (bufferUs > 0)
        tone += QStringLiteral(" buffer-time=%1 latency-time=%2").arg(bufferUs).arg(bufferUs / 3);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList command = QProcess::splitCommand(tone);
    command.prepend(QStringLiteral("gst-launch-1.0"));
    if (realtimePriority > 0)
        command = QStringList{QStringLiteral("chrt"), QStringLiteral("-f"), QString::number(realtimePriority)} + command;
    process.start(command.takeFirst(), command);
    return process.waitForStarted(5000);
}

} // namespace ControlTone
