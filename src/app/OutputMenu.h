#pragma once

#include "player/MediaPlayer.h"

#include <QObject>
#include <QString>

class QPoint;
class QWidget;

// Where one line plays: the menu "Output of Line n" (the desktop's default output first,
// then every output the sound server offers, the one the line really plays on checked),
// the choice remembered per line across runs (Qt's settings, by the output's stable name),
// and the text that says where the line plays.
//
// Nothing here asks the sound server until the menu or the text is wanted: the window
// shows without waiting for it.
class OutputMenu : public QObject
{
    Q_OBJECT
public:
    OutputMenu(int line, MediaPlayer &player, QWidget *window);
    ~OutputMenu() override;

    // Gives the player the output remembered for this line, if any.
    void restore();
    // Opens the menu at `globalPos`, modal until an entry is chosen or it is closed.
    void popup(const QPoint &globalPos);
    // "Line 1 plays on USB Headset", for the line's tooltip.
    QString whereItPlays();

    static QString menuTitle(int line);

private:
    void choose(const QString &name, const QString &description);

    const int m_line;
    MediaPlayer &m_player;
    QWidget *const m_window;
    QString m_description; // of the chosen output, as it was last seen
};
