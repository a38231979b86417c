#pragma once

#include "browser/Id3v1Tag.h"

#include <QWidget>

#include <QStringList>

#include <memory>
#include <optional>

class MediaPlayer;
class Mixer;
class OutputMenu;
class PlayerLine;
class SongBrowser;

// The main window and the program's one long-lived object. It owns every control (as Qt
// children), both players, both lines and the mixer; it runs the start-up sequence once,
// before it is first shown.
//
// Songs also come from outside: from the command line (openSong) and dropped from a file
// manager, each loaded as the line's own browser loads a song.
class Form1 : public QWidget
{
    Q_OBJECT
public:
    Form1(std::unique_ptr<MediaPlayer> wmpocx1, std::unique_ptr<MediaPlayer> wmpocx2,
          QWidget *parent = nullptr);
    ~Form1() override;

    PlayerLine &line(int number) const { return number == 1 ? *m_line1 : *m_line2; }
    Mixer &mixer() const { return *m_mixer; }
    SongBrowser &browser(int number) const { return number == 1 ? *m_browser1 : *m_browser2; }
    const Id3v1Tag &tag() const { return m_tag; }

    // Loads the song at `path` (relative to the current directory, or absolute) on line
    // `number` as the user would: the line's drive, directory and file list go to it, its
    // entry is selected, its tag is shown and it is loaded, waiting for Start. When it cannot
    // be loaded, the line keeps what it had and the result says why (SongPaths.h); empty on
    // success.
    QString openSong(int number, const QString &path);
    // Shows `directory` (absolute) in line `number`'s lists, its drive in the drive list.
    // False when it cannot be listed; nothing changes then.
    bool browseTo(int number, const QString &directory);
    // The line a point of the window belongs to, for drops and output menus.
    int lineAt(const QPoint &point) const;
    // Line `number`'s output menu and the text of where it plays (OutputMenu.h).
    OutputMenu &outputMenu(int number) const { return number == 1 ? *m_output1 : *m_output2; }

signals:
    // Once, from the event loop, after the window has first been painted: what the window
    // need not wait for (the players' set-up) is done from here, before anyone can click.
    void shown();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // What a drop would do: load one song or two, or browse one line to a folder.
    struct SongDrop
    {
        int line = 1;        // the first song's line, or the folder's
        QStringList songs;   // absolute; two go to line 1 and line 2
        QString folder;      // absolute; empty when songs are dropped
    };
    // Nothing when the drop is refused.
    std::optional<SongDrop> songDropOf(const QDropEvent *event) const;

    void startUp();
    // The right-click menu of a control at `at` (its own coordinates), opened at `globalPos`.
    void openMenuOf(QWidget *control, const QPoint &at, const QPoint &globalPos);

    bool m_painted = false;

    // Declared first, destroyed last: everything below drives them.
    const std::unique_ptr<MediaPlayer> m_wmpocx1;
    const std::unique_ptr<MediaPlayer> m_wmpocx2;
    // The last ID3v1 tag read, by either line.
    Id3v1Tag m_tag;
    const std::unique_ptr<Mixer> m_mixer;
    const std::unique_ptr<PlayerLine> m_line1;
    const std::unique_ptr<PlayerLine> m_line2;
    const std::unique_ptr<SongBrowser> m_browser1;
    const std::unique_ptr<SongBrowser> m_browser2;
    OutputMenu *m_output1 = nullptr; // Qt children of this window
    OutputMenu *m_output2 = nullptr;
    // The controls themselves are children of this window, deleted after all of the above.
};
