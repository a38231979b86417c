#include "lines/PlayerLine.h"

#include "convert/FileNames.h"
#include "convert/Rounding.h"
#include "lines/ReadoutBar.h"
#include "player/MediaPlayer.h"
#include "ui/ScrollSlider.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kTickIntervalMs = 100;
constexpr int kPositionDesignMaximum = 10; // replaced by the song's on every tick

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
    slider->setRange(0, kPositionDesignMaximum);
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

QLabel *makeMessage(QWidget *form, const QString &name)
{
    auto *label = makeControl<QLabel>(form, name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);
    label->hide();
    return label;
}

// The captions of the readout rows, "Total:", "Position:" and "Rest:", per line. The boxes lie
// on them (the caption's text shows at its left).
constexpr const char *kRowCaptions[2][3] = {
    {"Label22", "Label23", "Label24"},
    {"Label25", "Label26", "Label27"},
};

// The message takes the place of the readout rows: each row's caption and box together, no
// more and no less (within the window), in the boxes' own look. The rows show nothing while
// there is no song, and the window has no room elsewhere on the line for a sentence. The
// captions of the two lines do not start at the same distance from the boxes, so they are
// measured, not assumed.
QRect readoutRows(int number, const QList<const QWidget *> &boxes)
{
    const QWidget *form = boxes.first()->parentWidget();
    QRect rows;
    for (const QWidget *box : boxes)
        rows |= box->geometry();
    for (const char *name : kRowCaptions[number - 1]) {
        if (const auto *caption = form->findChild<QLabel *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            rows |= caption->geometry();
    }
    return rows & form->rect();
}

void showOverReadouts(QLabel *message, const QString &text, const QRect &rows, const QWidget *box)
{
    message->setGeometry(rows);
    message->setFont(box->font());
    message->setPalette(box->palette());
    message->setText(text);
    message->setToolTip(text); // a long name may not fit
    message->raise();
    message->show();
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
    , message(makeMessage(form, QStringLiteral("Message%1").arg(number)))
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
    // A player tells of a file it cannot play through its own signal, when it has one
    // (MediaPlayer.h); a player that is no QObject never fails.
    if (auto *source = dynamic_cast<QObject *>(&player);
        source && source->metaObject()->indexOfSignal("errorOccurred(QString)") >= 0)
        connect(source, SIGNAL(errorOccurred(QString)), this, SLOT(onPlayerError(QString)));
    if (auto *source = dynamic_cast<QObject *>(&player);
        source && source->metaObject()->indexOfSignal("outputProblem(QString)") >= 0)
        connect(source, SIGNAL(outputProblem(QString)), this, SLOT(onOutputProblem(QString)));
}

void PlayerLine::load(const QString &path)
{
    if (!m_tellsOfOutput)
        message->hide(); // whatever failed before, this is another file
    m_path = path;
    m_holdsSong = true;
    playButton->setEnabled(true);
    m_player.setUrl(path);
}

void PlayerLine::start()
{
    QPushButton *const focused = focusedButton();
    positioner->setText(QString());
    m_player.play();
    stopButton->setEnabled(true);
    playButton->setEnabled(false);
    pauseButton->setEnabled(true);
    timer->start();
    passFocusOn(focused);
}

void PlayerLine::pause()
{
    stopButton->setEnabled(true);
    playButton->setEnabled(true);
    m_player.pause();
}

void PlayerLine::stop()
{
    QPushButton *const focused = focusedButton();
    timer->stop();
    m_player.stop();
    stopButton->setEnabled(false);
    playButton->setEnabled(true);
    pauseButton->setEnabled(false);
    positionSlider->setValue(0);
    passFocusOn(focused);
}

QPushButton *PlayerLine::focusedButton() const
{
    // The window's focus, also while another window is active (an about box, a menu).
    QWidget *focus = playButton->window()->focusWidget();
    for (QPushButton *button : {playButton, pauseButton, stopButton}) {
        if (focus == button)
            return button;
    }
    return nullptr;
}

void PlayerLine::passFocusOn(QPushButton *focused)
{
    if (!focused || focused->isEnabled())
        return;
    QPushButton *const round[] = {playButton, pauseButton, stopButton};
    const int at = int(std::find(std::begin(round), std::end(round), focused) - std::begin(round));
    for (int step = 1; step < 3; ++step) {
        if (QPushButton *next = round[(at + step) % 3]; next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void PlayerLine::tick()
{
    // Each step asks the player afresh, as the readouts are meant to show the moment of that
    // step. Everything shown of the length, and both maxima, use one second more than the song.
    positioner->setText(QString::number(volumeSlider->value()));
    bar->setMaximumSeconds(static_cast<float>(roundHalfAway(m_player.duration() + 1.0)));
    positionSlider->setMaximum(roundHalfAway(m_player.duration() + 1.0));
    total->setText(formatOneDecimal(m_player.duration() + 1.0));
    // Nothing open. A song whose length is not known yet still shows its own position (its
    // length then grows with what has played), never the previous song's.
    if (m_player.duration() == 0.0 && !m_holdsSong)
        return;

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

// The player has let go of the file: the line goes back to Empty, as after start-up, and
// tells why on its own rows. The first steps are Stop's (a player that failed while playing
// may still sound); the message comes last, over rows already blank.
void PlayerLine::onPlayerError(const QString &reason)
{
    m_holdsSong = false;
    timer->stop();
    m_player.stop();
    playButton->setEnabled(false);
    pauseButton->setEnabled(false);
    stopButton->setEnabled(false);
    bar->clear();
    total->clear();
    position->clear();
    rest->clear();
    positionSlider->setMaximum(kPositionDesignMaximum);
    positionSlider->setValue(0);
    m_followPosition = true; // the slider's change does not come when it stood at 0 already
    m_tellsOfOutput = false;
    showOverReadouts(message,
                     QStringLiteral("Cannot play \"%1\": %2")
                         .arg(displayFileName(m_path.section(QLatin1Char('/'), -1)), reason),
                     readoutRows(m_number, {total, position, rest}), total);
}

void PlayerLine::onOutputProblem(const QString &problem)
{
    if (problem.isEmpty()) {
        if (m_tellsOfOutput)
            message->hide();
        m_tellsOfOutput = false;
        return;
    }
    if (message->isVisible() && !m_tellsOfOutput)
        return; // the file's own failure stays in view: the line has nothing to play anyway
    m_tellsOfOutput = true;
    showOverReadouts(message, problem, readoutRows(m_number, {total, position, rest}), total);
}
