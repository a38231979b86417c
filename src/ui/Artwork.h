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

// A PNG picture from the resources, read by Qt's built-in PNG reader alone. A picture read
// by file name alone makes Qt load every image-format plugin to ask each whether it reads
// the file. A null pixmap if it cannot be read.
QPixmap readPicture(const QString &path);
