#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window's frame goes (its top-left corner) for the window to sit centred in
// `available`: the frame is a client area of `clientSize` with the window manager's `frame`
// margins (title bar, borders) around it. Where it does not fit, it is pushed inside as far
// as it goes, the top and left edges last, so the title bar is never off the screen.
QPoint centredFramePosition(QSize clientSize, QMargins frame, QRect available);

// Centres the window on its screen's available area the first time it is shown, before it
// appears, so it never shows up elsewhere first. The window manager's frame is not known
// before the window is mapped; when it becomes known and is not the one the window was
// placed with (on the first move, resize, activation or paint that shows it), the window is
// placed again with it, once. It is also looked at 0.25, 0.75 and 2 s after it shows and
// placed again if its frame is not where it should be. All of this stops once the user has
// moved the window: it stays where the user put it.
void centreWhenShown(QWidget *window);
