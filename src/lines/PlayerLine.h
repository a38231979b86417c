#pragma once

#include <QObject>

class MediaPlayer;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class ReadoutBar;
class ScrollSlider;

// One playback line: its transport buttons, readout timer, readouts, position slider and
// volume readout box, the player it drives and its FollowPosition flag. Line 1 and line 2 are
// two instances on different controls.
//
// The transport state is nothing but the enabled flags of the three buttons and the timer:
//   Empty   Start off, Pause off, Stop off, timer off
//   Loaded  Start on,  Pause off, Stop off, timer off
//   Playing Start off, Pause on,  Stop on,  timer on
//   Paused  Start on,  Pause on,  Stop on,  timer on
// Nothing reads them back: a disabled button cannot be clicked, so no handler checks.
//
// When the player cannot play the file it holds, the line goes back to Empty as after
// start-up (buttons off, timer off, readouts blank) and says so in its message, which lies
// over its readout rows until the next Load.
class PlayerLine : public QObject
{
    Q_OBJECT
public:
    // Creates the line's controls as children of `form` (which owns them). The player and
    // the volume slider belong to the main window and outlive the line.
    PlayerLine(int number, MediaPlayer &player, ScrollSlider *volumeSlider, QWidget *form);

    int number() const { return m_number; }
    MediaPlayer &player() const { return m_player; }

    // Handlers, in the order of their steps.
    void load(const QString &path);
    void start();
    void pause();
    void stop();
    void tick();
    void onPositionScrolled();
    void onPositionChanged();
    // The player's errorOccurred: the file opened last cannot be played.
    Q_SLOT void onPlayerError(const QString &reason);
    // The player's outputProblem: what keeps the line from being heard, shown in the
    // line's message area while it lasts (empty: it is over).
    Q_SLOT void onOutputProblem(const QString &problem);

    // FollowPosition: true while the timer may move the position slider's thumb.
    bool followPosition() const { return m_followPosition; }
    void setFollowPosition(bool follow) { m_followPosition = follow; }

    // Not owned: children of the form.
    QPushButton *const playButton;
    QPushButton *const pauseButton;
    QPushButton *const stopButton;
    QTimer *const timer;
    ScrollSlider *const positionSlider;
    QLineEdit *const positioner;
    ReadoutBar *const bar;
    QLineEdit *const total;
    QLineEdit *const position;
    QLineEdit *const rest;
    QLabel *const message; // hidden while there is nothing to tell
    ScrollSlider *const volumeSlider;

private:
    // The keys stay on the line's transport: when the button that has them is disabled, they
    // go on to the next of Start, Pause, Stop (round) that is enabled, not to whatever control
    // follows in the window (Pause after Start, Start after Stop).
    QPushButton *focusedButton() const;
    void passFocusOn(QPushButton *focused);

    const int m_number;
    MediaPlayer &m_player;
    bool m_followPosition = true;
    QString m_path; // the file handed to the player last, for the message
    bool m_holdsSong = false; // a file was loaded and the player has not given it up
    bool m_tellsOfOutput = false; // the message shown is the output's problem
};
