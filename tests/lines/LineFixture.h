#pragma once

#include "FakePlayer.h"
#include "lines/PlayerLine.h"
#include "lines/ReadoutBar.h"
#include "ui/ScrollSlider.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// A line's transport as "Start Pause Stop timer", each + (enabled / running) or - (disabled
// / off).
inline QString transportState(const PlayerLine &line)
{
    QString s;
    for (bool on : {line.playButton->isEnabled(), line.pauseButton->isEnabled(),
                    line.stopButton->isEnabled(), line.timer->isActive()})
        s += on ? QLatin1Char('+') : QLatin1Char('-');
    return s;
}

// One line on a bare window, driving a recording fake player. The volume slider stands in
// for the mixer's (same range and start value).
struct LineFixture
{
    QWidget form;
    QStringList log;
    FakePlayer player{"WMPOCX1", &log};
    ScrollSlider *volume = new ScrollSlider(Qt::Vertical, &form);
    PlayerLine line{1, player, volume, &form};

    LineFixture()
    {
        volume->setRange(-1000, 0);
        volume->setValue(-1000);
        form.resize(400, 300);
        line.positionSlider->setGeometry(0, 0, 300, 30);
        player.context = [this] { return state(); };
    }

    QString state() const { return transportState(line); }
};
