#pragma once

#include "browser/Id3v1Tag.h"

#include <QWidget>

#include <memory>

class MediaPlayer;
class Mixer;
class PlayerLine;
class SongBrowser;

// The main window and the program's one long-lived object. It owns every control (as Qt
// children), both players, both lines and the mixer; it runs the start-up sequence once,
// before it is first shown.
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

private:
    void startUp();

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
    // The controls themselves are children of this window, deleted after all of the above.
};
