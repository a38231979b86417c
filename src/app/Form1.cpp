#include "app/Form1.h"

#include "app/ContactControls.h"
#include "app/FocusMark.h"
#include "browser/SongBrowser.h"
#include "lines/PlayerLine.h"
#include "mixer/Mixer.h"
#include "player/MediaPlayer.h"
#include "ui/MainWindowLayout.h"

#include <QPushButton>

Form1::Form1(std::unique_ptr<MediaPlayer> wmpocx1, std::unique_ptr<MediaPlayer> wmpocx2, QWidget *parent)
    : QWidget(parent)
    , m_wmpocx1(std::move(wmpocx1))
    , m_wmpocx2(std::move(wmpocx2))
    , m_mixer(std::make_unique<Mixer>(*m_wmpocx1, *m_wmpocx2, this))
    , m_line1(std::make_unique<PlayerLine>(1, *m_wmpocx1, m_mixer->volumeSlider(1), this))
    , m_line2(std::make_unique<PlayerLine>(2, *m_wmpocx2, m_mixer->volumeSlider(2), this))
    , m_browser1(std::make_unique<SongBrowser>(1, m_tag, this))
    , m_browser2(std::make_unique<SongBrowser>(2, m_tag, this))
{
    setObjectName(QStringLiteral("Form1"));
    connect(m_browser1.get(), &SongBrowser::loadRequested, m_line1.get(), &PlayerLine::load);
    connect(m_browser2.get(), &SongBrowser::loadRequested, m_line2.get(), &PlayerLine::load);
    startUp();
    new ContactControls(this); // "Info" and the two links; a Qt child of this window
    applyMainWindowLayout(this);
    new FocusMark(this); // a Qt child of this window
}

Form1::~Form1() = default;

void Form1::startUp()
{
    m_line1->setFollowPosition(true);
    m_line2->setFollowPosition(true);

    m_wmpocx1->setAutoStart(false);
    m_wmpocx2->setAutoStart(false);

    m_line1->playButton->setEnabled(false);
    m_line1->stopButton->setEnabled(false);
    m_line2->playButton->setEnabled(false);
    m_line2->stopButton->setEnabled(false);
    m_line1->pauseButton->setEnabled(false);
    m_line2->pauseButton->setEnabled(false);

    m_mixer->applyVolume(1);
    m_mixer->applyVolume(2);
    // The players start centred, where both balance sliders start; said once more so a
    // player's own default never decides it.
    m_mixer->applyBalance(1);
    m_mixer->applyBalance(2);
}
