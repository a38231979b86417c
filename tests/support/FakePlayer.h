#pragma once

#include "player/MediaPlayer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// A MediaPlayer that plays nothing and writes down every call, in order, into a log that
// several fakes may share. `context`, when set, is called at each call and its text is
// appended, so a test can see what the window looked like at the moment of the call
// (for example which buttons were already enabled).
class FakePlayer : public MediaPlayer
{
public:
    explicit FakePlayer(QString name, QStringList *log = nullptr)
        : m_name(std::move(name)), m_log(log ? log : &m_ownLog) {}

    std::function<QString()> context;

    // What the player reports back; tests set these.
    double position = 0.0;
    double length = 0.0;

    // Last values received.
    QString url;
    bool autoStart = true;
    int volume = 50;
    int balance = 0;
    mutable int positionReads = 0;
    mutable int durationReads = 0;

    QStringList &log() { return *m_log; }

    void setUrl(const QString &path) override { url = path; record("url " + path); }
    void setAutoStart(bool on) override { autoStart = on; record(QString("autoStart %1").arg(on)); }
    void setVolume(int v) override { volume = v; record(QString("volume %1").arg(v)); }
    void setBalance(int b) override { balance = b; record(QString("balance %1").arg(b)); }
    void play() override { record("play"); }
    void pause() override { record("pause"); }
    void stop() override { record("stop"); }
    double currentPosition() const override { ++positionReads; return position; }
    void setCurrentPosition(double s) override { position = s; record(QString("seek %1").arg(s)); }
    double duration() const override { ++durationReads; return length; }

    // The desktop's outputs as the test sets them up, and where the line is said to play.
    QList<AudioOutput> outputs;
    QString output;
    QString playing;
    void setOutputDevice(const QString &name) override { output = name; record("output " + name); }
    QString outputDevice() const override { return output; }
    QString playingOn() const override { return playing; }
    QList<AudioOutput> availableOutputs() const override { return outputs; }

protected:
    void record(const QString &call)
    {
        QString entry = m_name + ": " + call;
        if (context)
            entry += " [" + context() + "]";
        m_log->append(entry);
    }

private:
    QString m_name;
    QStringList m_ownLog;
    QStringList *m_log;
};

// A FakePlayer that can also fail, as a real player tells of a file it cannot play: through
// the signal errorOccurred(reason) of the QObject it also is. fail() writes "error <reason>"
// into the log and emits at once; the test decides when, as the real player's event loop would.
// A test that uses it lists this header among its SOURCES, so that moc sees it.
class FailingPlayer : public QObject, public FakePlayer
{
    Q_OBJECT
public:
    using FakePlayer::FakePlayer;

    void fail(const QString &reason)
    {
        record("error " + reason);
        emit errorOccurred(reason);
    }

    // What a real player tells of its output (outputProblem): a sentence while the line
    // cannot be heard, empty once it can again.
    void tellOutput(const QString &problem)
    {
        record("output " + problem);
        emit outputProblem(problem);
    }

signals:
    void errorOccurred(const QString &reason);
    void outputProblem(const QString &problem);
};
