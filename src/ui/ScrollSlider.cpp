#include "ui/ScrollSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

ScrollSlider::ScrollSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollSlider::onActionTriggered);
    connect(this, &QAbstractSlider::valueChanged, this, &ScrollSlider::onValueChanged);
    connect(this, &QAbstractSlider::sliderReleased, this, &ScrollSlider::onReleased);
}

namespace {

// WCAG's relative luminance of a colour, 0 (black) to 1 (white).
double luminance(const QColor &c)
{
    const auto linear = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highlight colour, darkened on a light window and lightened on a dark one until it
// stands out from the window at 4.5 to 1 (WCAG's contrast for text; a focus mark needs 3).
QColor focusMarkColour(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    const bool lightWindow = luminance(window) > 0.18;
    QColor mark = palette.color(QPalette::Highlight);
    for (int i = 0; i < 8 && contrast(mark, window) < 4.5; ++i)
        mark = lightWindow ? mark.darker(130) : mark.lighter(130);
    if (contrast(mark, window) < 4.5)
        mark = lightWindow ? QColor(Qt::black) : QColor(Qt::white);
    return mark;
}

constexpr int kFocusMarkWidth = 2;

} // namespace

void ScrollSlider::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        // Beneath the slider, which paints no background of its own: the thumb stays whole
        // where it touches the frame.
        QPainter painter(this);
        const QColor mark = focusMarkColour(palette());
        const QRect box = rect();
        const int w = kFocusMarkWidth;
        painter.fillRect(QRect(box.left(), box.top(), box.width(), w), mark);
        painter.fillRect(QRect(box.left(), box.bottom() - w + 1, box.width(), w), mark);
        painter.fillRect(QRect(box.left(), box.top(), w, box.height()), mark);
        painter.fillRect(QRect(box.right() - w + 1, box.top(), w, box.height()), mark);
    }
    QSlider::paintEvent(event);
}

void ScrollSlider::mousePressEvent(QMouseEvent *event)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    const bool pagesHere = (event->button() & style()->styleHint(QStyle::SH_Slider_PageSetButtons, &opt, this))
                           == event->button();
    if (!pagesHere || groove.isEmpty() || !rect().contains(at) || handle.contains(at)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // QSlider pages only for a press on the groove: move the press across the track onto the
    // groove's middle line, keeping where it lies along the track, and let QSlider do the rest
    // (the step, the repeat while held).
    const QPoint onGroove = orientation() == Qt::Horizontal
                                ? QPoint(qBound(groove.left(), at.x(), groove.right()), groove.center().y())
                                : QPoint(groove.center().x(), qBound(groove.top(), at.y(), groove.bottom()));
    const QPointF shift = QPointF(onGroove - at);
    QMouseEvent moved(event->type(), event->position() + shift, event->scenePosition() + shift,
                      event->globalPosition() + shift, event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    moved.setTimestamp(event->timestamp());
    QSlider::mousePressEvent(&moved);
    event->setAccepted(moved.isAccepted());
}

void ScrollSlider::scrollTo(int value)
{
    if (qBound(minimum(), value, maximum()) == this->value())
        return; // no movement, as with the mouse and keys
    // With tracking on (the default) this runs triggerAction(SliderMove), as a drag does.
    setSliderPosition(value);
}

void ScrollSlider::onActionTriggered(int action)
{
    if (action == SliderNoAction)
        return;
    // QAbstractSlider::triggerAction emits this with the new position already set and calls
    // setValue(position) right after. An action that leaves the value where it was (Home at
    // the minimum, a wheel notch past the end, the middle button on the thumb) is no movement
    // and raises nothing: a scroll there would tell the handlers the user moved the thumb,
    // and no change would follow to undo what they did (the position slider would stop
    // following the song).
    if (sliderPosition() != value())
        m_userMove = true;
}

void ScrollSlider::onValueChanged(int value)
{
    if (m_userMove) {
        m_userMove = false;
        emit scrolled(value);
    }
    if (isSliderDown())
        m_changeHeld = true;
    else
        emit changed(value);
}

void ScrollSlider::onReleased()
{
    if (m_changeHeld) {
        m_changeHeld = false;
        emit changed(value());
    }
}
