#pragma once

#include <QObject>

class MediaPlayer;
class QWidget;
class ScrollSlider;

// The crossfader `Slider1`, the two volume sliders `VolumeLine1`/`VolumeLine2` and the two
// balance sliders `Slider2` (line 1) and `Slider3` (line 2). The sliders hold the truth; each
// user movement pushes it to the players. The crossfader never talks to a player itself: it
// moves both volume sliders, then applies them.
class Mixer : public QObject
{
    Q_OBJECT
public:
    // Creates the five sliders as children of `form` (which owns them). The players are the
    // main window's and outlive the mixer.
    Mixer(MediaPlayer &player1, MediaPlayer &player2, QWidget *form);

    ScrollSlider *crossfader() const { return m_crossfader; }
    ScrollSlider *volumeSlider(int line) const { return line == 1 ? m_volume1 : m_volume2; }
    ScrollSlider *balanceSlider(int line) const { return line == 1 ? m_balance1 : m_balance2; }

    // Set a line's player volume / balance from its slider.
    void applyVolume(int line);
    void applyBalance(int line);

private:
    void onCrossfaderScrolled();
    MediaPlayer &player(int line) const { return line == 1 ? m_player1 : m_player2; }

    MediaPlayer &m_player1;
    MediaPlayer &m_player2;
    // Not owned: children of the form.
    ScrollSlider *m_crossfader;
    ScrollSlider *m_volume1;
    ScrollSlider *m_volume2;
    ScrollSlider *m_balance1;
    ScrollSlider *m_balance2;
};
