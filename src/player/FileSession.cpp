/*
 * Two optional targets make up the gate: request() fills one of them, and settled() moves the
 * waiting one into the under-way slot.
 */
#include "player/FileSession.h"

std::optional<double> SeekGate::request(double target, bool pipelineCanSeek)
{
    if (!pipelineCanSeek || m_underWay) {
        m_waiting = target;
        return std::nullopt;
    }
    m_underWay = target;
    return target;
}

std::optional<double> SeekGate::settled()
{
    // With nothing waiting this empties the slot, so the next request() need not wait for another
    // settle.
    m_underWay = m_waiting;
    m_waiting.reset();
    return m_underWay;
}

void SeekGate::refused()
{
    m_underWay.reset();
}

void SeekGate::clear()
{
    m_underWay.reset();
    m_waiting.reset();
}

std::optional<double> SeekGate::reportedTarget() const
{
    return m_waiting ? m_waiting : m_underWay;
}

FileSession::FileSession(unsigned stamp, const QString &path, bool playOnOpen)
    : stamp(stamp), path(path), wantPlaying(playOnOpen)
{
}
