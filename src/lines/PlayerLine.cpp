#include "lines/PlayerLine.h"

#include "lines/ReadoutBar.h"
#include "player/MediaPlayer.h"
#include "ui/Rounding.h"
#include "ui/ScrollSlider.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kTickIntervalMs = 100;

template <typename W, typename... Args>
W *makeControl(QWidget *form, const QString &name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., form);
    w->setObjectName(name);
    return w;
}

QPushButton *makeButton(QWidget *form, const QString &name, const char *text)
{
    auto *button = makeControl<QPushButton>(form, name, QString::fromLatin1(text));
    button->setEnabled(false);
    return button;
}

QLineEdit *makeReadout(QWidget *form, const QString &name)
{
    auto *box = makeControl<QLineEdit>(form, name);
    box->setReadOnly(true);
    return box;
}

QTimer *makeTimer(QWidget *form, const QString &name)
{
    auto *timer = new QTimer(form);
    timer->setObjectName(name);
    timer->setInterval(kTickIntervalMs);
    return timer;
}

ScrollSlider *makePositionSlider(QWidget *form, const QString &name)
{
    auto *slider = makeControl<ScrollSlider>(form, name, Qt::Horizontal);
    slider->setRange(0, 10);
    slider->setValue(0);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(60);
    return slider;
}

QLineEdit *makePositioner(QWidget *form, const QString &name, int number)
{
    auto *box = makeControl<QLineEdit>(form, name, number == 1 ? QStringLiteral("0") : QString());
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

} // namespace

PlayerLine::PlayerLine(int number, MediaPlayer &player, ScrollSlider *volume, QWidget *form)
    : playButton(makeButton(form, QStringLiteral("Line%1Play").arg(number), "Start"))
    , pauseButton(makeButton(form, QStringLiteral("Line%1Pause").arg(number), "Pause"))
    , stopButton(makeButton(form, QStringLiteral("Line%1Stop").arg(number), "Stop"))
    , timer(makeTimer(form, QStringLiteral("Timer%1").arg(number)))
    , positionSlider(makePositionSlider(form, QStringLiteral("PosLine%1").arg(number)))
    , positioner(makePositioner(form, QStringLiteral("Positioner%1").arg(number), number))
    , bar(makeControl<ReadoutBar>(form, QStringLiteral("Bar%1").arg(number)))
    , total(makeReadout(form, QStringLiteral("Total%1").arg(number)))
    , position(makeReadout(form, QStringLiteral("Pos%1").arg(number)))
    , rest(makeReadout(form, QStringLiteral("Left%1").arg(number)))
    , volumeSlider(volume)
    , m_number(number)
    , m_player(player)
{
    connect(playButton, &QPushButton::clicked, this, &PlayerLine::start);
    connect(pauseButton, &QPushButton::clicked, this, &PlayerLine::pause);
    connect(stopButton, &QPushButton::clicked, this, &PlayerLine::stop);
    connect(timer, &QTimer::timeout, this, &PlayerLine::tick);
    connect(positionSlider, &ScrollSlider::scrolled, this, &PlayerLine::onPositionScrolled);
    connect(positionSlider, &ScrollSlider::changed, this, &PlayerLine::onPositionChanged);
}

void PlayerLine::load(const QString &path)
{
    playButton->setEnabled(true);
    m_player.setUrl(path);
}

void PlayerLine::start()
{
    positioner->setText(QString());
    m_player.play();
    stopButton->setEnabled(true);
    playButton->setEnabled(false);
    pauseButton->setEnabled(true);
    timer->start();
}

void PlayerLine::pause()
{
    stopButton->setEnabled(true);
    playButton->setEnabled(true);
    m_player.pause();
}

void PlayerLine::stop()
{
    timer->stop();
    m_player.stop();
    stopButton->setEnabled(false);
    playButton->setEnabled(true);
    pauseButton->setEnabled(false);
    positionSlider->setValue(0);
}

void PlayerLine::tick()
{
    // Each step asks the player afresh, as the readouts are meant to show the moment of that
    // step. Everything shown of the length, and both maxima, use one second more than the song.
    positioner->setText(QString::number(volumeSlider->value()));
    bar->setMaximumSeconds(static_cast<float>(roundHalfAway(m_player.duration() + 1.0)));
    positionSlider->setMaximum(roundHalfAway(m_player.duration() + 1.0));
    total->setText(formatOneDecimal(m_player.duration() + 1.0));
    if (m_player.duration() == 0.0)
        return; // nothing open, or its length not known yet

    bar->setValueSeconds(static_cast<float>(m_player.currentPosition()));
    if (m_followPosition)
        positionSlider->setValue(roundHalfEven(m_player.currentPosition()));
    position->setText(formatOneDecimal(m_player.currentPosition()));
    rest->setText(formatOneDecimal(m_player.duration() + 1.0 - m_player.currentPosition()));
}

void PlayerLine::onPositionScrolled()
{
    positioner->setText(QString::number(positionSlider->value()));
    m_player.setCurrentPosition(positionSlider->value());
    m_followPosition = false;
}

void PlayerLine::onPositionChanged()
{
    m_followPosition = true;
}
