#pragma once

#include <QByteArray>
#include <QString>

// File names on this system are bytes, and most are UTF-8, but not all: a song copied from
// an old Windows disk or a Latin-1 archive may be called "caf\xe9.mp3". Qt decodes such a
// byte as U+FFFD, which cannot be turned back into the name, so the file could be listed
// but never opened.
//
// Names and paths therefore travel through the program as QStrings decoded here: valid
// UTF-8 as usual, and each byte that is not part of valid UTF-8 as the lone surrogate
// U+DC80 + (byte - 0x80), which no valid name decodes to. encodeFileName() gives back the
// exact bytes, and every open of a file goes through it (the tag reader's, the player's);
// displayFileName() is the text to show, with U+FFFD for each such byte.
QString decodeFileName(const char *bytes, qsizetype size);
inline QString decodeFileName(const QByteArray &bytes) { return decodeFileName(bytes.constData(), bytes.size()); }
QByteArray encodeFileName(const QString &name);
QString displayFileName(const QString &name);
