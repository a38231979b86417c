#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn for it (resources/draw-artwork.sh).

// Two decks above a crossfader, in the sizes a title bar, a task switcher and the about box
// ask for.
QIcon programIcon();

// The icon as the about box shows it: 32 pixels, the size of its picture box.
QPixmap programPicture();

// The pointer over the link labels: a pointing hand, hot spot at the fingertip.
QCursor linkPointer();
