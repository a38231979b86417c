/*
 * Builds five sliders from constant settings and turns user scrolling into player volume and
 * balance. Scrolling a volume or balance slider reads its value, maps it to the player's scale and
 * sets it on that line's player. Scrolling the crossfader first moves both volume sliders, then
 * takes the same path for both lines.
 */
#include "mixer/Mixer.h"

#include "mixer/MixerMappings.h"
#include "player/MediaPlayer.h"
#include "ui/ScrollSlider.h"

namespace {

struct SliderSettings
{
    const char *name;
    Qt::Orientation orientation;
    int minimum, maximum, value, singleStep, pageStep;
    QSlider::TickPosition ticks;
    int tickInterval;
};

ScrollSlider *makeSlider(const SliderSettings &s, QWidget *form)
{
    auto *slider = new ScrollSlider(s.orientation, form);
    slider->setObjectName(QString::fromLatin1(s.name));
    slider->setRange(s.minimum, s.maximum);
    // Needs the range set first: a new slider spans 0 to 99 and would clamp -1000 to 0.
    slider->setValue(s.value);
    slider->setSingleStep(s.singleStep);
    slider->setPageStep(s.pageStep);
    slider->setTickPosition(s.ticks);
    slider->setTickInterval(s.tickInterval);
    if (s.orientation == Qt::Vertical) {
        // Minimum (loudest) at the top, and Up / wheel-up move the thumb up, towards it.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
    }
    return slider;
}

const SliderSettings kCrossfader{"Slider1", Qt::Horizontal, 0, 1000, 500, 1, 5, QSlider::TicksBothSides, 25};
// Both volumes start at -1000, which is also what crossfade() gives for the crossfader's starting
// value of 500.
const SliderSettings kVolume1{"VolumeLine1", Qt::Vertical, -1000, 0, -1000, 1, 5, QSlider::TicksBothSides, 25};
const SliderSettings kVolume2{"VolumeLine2", Qt::Vertical, -1000, 0, -1000, 1, 5, QSlider::TicksBothSides, 25};
// The page step of 2500 carries the thumb from the centre to either end in one step.
const SliderSettings kBalance1{"Slider2", Qt::Horizontal, -2500, 2500, 0, 1, 2500, QSlider::TicksBelow, 2500};
const SliderSettings kBalance2{"Slider3", Qt::Horizontal, -2500, 2500, 0, 1, 2500, QSlider::TicksBelow, 2500};

} // namespace

Mixer::Mixer(MediaPlayer &player1, MediaPlayer &player2, QWidget *form)
    : m_player1(player1)
    , m_player2(player2)
    , m_crossfader(makeSlider(kCrossfader, form))
    , m_volume1(makeSlider(kVolume1, form))
    , m_volume2(makeSlider(kVolume2, form))
    , m_balance1(makeSlider(kBalance1, form))
    , m_balance2(makeSlider(kBalance2, form))
{
    // Scroll only: the crossfader sets the volume sliders from code, which must not run
    // their handlers.
    connect(m_volume1, &ScrollSlider::scrolled, this, [this] { applyVolume(1); });
    connect(m_volume2, &ScrollSlider::scrolled, this, [this] { applyVolume(2); });
    connect(m_balance1, &ScrollSlider::scrolled, this, [this] { applyBalance(1); });
    connect(m_balance2, &ScrollSlider::scrolled, this, [this] { applyBalance(2); });
    connect(m_crossfader, &ScrollSlider::scrolled, this, &Mixer::onCrossfaderScrolled);
}

void Mixer::applyVolume(int line)
{
    player(line).setVolume(volumeFromSlider(volumeSlider(line)->value()));
}

void Mixer::applyBalance(int line)
{
    player(line).setBalance(balanceFromSlider(balanceSlider(line)->value()));
}

void Mixer::onCrossfaderScrolled()
{
    // At 250 this gives -1000 and -500, so the players get volumes 50 and 25.
    const CrossfadedVolumes v = crossfade(m_crossfader->value());
    m_volume1->setValue(v.volumeLine1);
    m_volume2->setValue(v.volumeLine2);
    // Setting the values above does not run the scroll handlers, so both volumes are pushed to the
    // players here.
    applyVolume(1);
    applyVolume(2);
}
