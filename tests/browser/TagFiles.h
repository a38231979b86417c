#pragma once

// Song files for the browser tests, written from raw bytes: a stretch of stand-in audio
// followed, or not, by a 128-byte ID3v1 block. No audio is needed to read a tag.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace TagFiles {

// One field of the block: `text` padded with `pad` (NUL by default) or cut to `width`.
inline QByteArray field(const QByteArray &text, int width, char pad = '\0')
{
    QByteArray bytes = text.left(width);
    bytes.append(width - bytes.size(), pad);
    return bytes;
}

inline QByteArray block(const QByteArray &title, const QByteArray &artist,
                        const QByteArray &album, const QByteArray &year,
                        const QByteArray &comment, char genre = '\x11',
                        const QByteArray &identifier = "TAG", char pad = '\0')
{
    const QByteArray bytes = field(identifier, 3) + field(title, 30, pad)
            + field(artist, 30, pad) + field(album, 30, pad) + field(year, 4, pad)
            + field(comment, 30, pad) + QByteArray(1, genre);
    Q_ASSERT(bytes.size() == 128);
    return bytes;
}

// Bytes that look like MPEG audio frames, to stand before the tag.
inline QByteArray audio(int size = 2000)
{
    QByteArray bytes(size, '\x55');
    for (int at = 0; at + 4 <= size; at += 417)
        bytes.replace(at, 4, "\xFF\xFB\x90\x64", 4);
    return bytes;
}

inline QByteArray song(const QByteArray &title, const QByteArray &artist,
                       const QByteArray &album = "Album", const QByteArray &year = "2001",
                       const QByteArray &comment = "Comment")
{
    return audio() + block(title, artist, album, year, comment);
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
}

} // namespace TagFiles
