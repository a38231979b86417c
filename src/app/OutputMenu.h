#pragma once

#include "player/MediaPlayer.h"

#include <QObject>
#include <QString>

class QMenu;
class QPoint;
class QWidget;

// Where one line plays: the menu "Output of Line n" (that title on top, the desktop's default
// output, then every output the sound server offers, the one the line really plays on checked),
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
    // Opens the menu at `globalPos`, modal until an entry is chosen or it is closed. Its
    // first entry is its title, "Output of Line n", which cannot be chosen.
    void popup(const QPoint &globalPos);
    // The same entries as a submenu "Output of Line n" at the end of a control's own menu
    // (a text box's copy and paste), which then opens as popup() does.
    void popupWithin(QMenu &own, const QPoint &globalPos);
    // "Line 1 plays on USB Headset", for the line's tooltip.
    QString whereItPlays();

    static QString menuTitle(int line);

private:
    void fill(QMenu &menu);
    void choose(const QString &name, const QString &description);

    const int m_line;
    MediaPlayer &m_player;
    QWidget *const m_window;
    QString m_description; // of the chosen output, as it was last seen
};
