#pragma once

#include <QString>

// The ID3 version 1 block at the end of a song file, as text. Every field always holds exactly
// its width in characters, one per byte of the block, with the blanks or NULs that pad it;
// nothing is trimmed.
struct Id3v1Tag {
    QString identifier;      // 3, "TAG" when the block is a tag
    QString title;           // 30
    QString artist;          // 30
    QString album;           // 30
    QString year;            // 4
    QString comment;         // 30
    QString genre;           // 1, read but not shown
};

inline constexpr int Id3v1IdentifierWidth = 3;
inline constexpr int Id3v1TextWidth = 30;    // title, artist, album, comment
inline constexpr int Id3v1YearWidth = 4;
inline constexpr int Id3v1GenreWidth = 1;

// Reads the last 128 bytes of the file at `path` into `tag`, overwriting every field. When the
// block does not start with "TAG" (letter case counts), or the file is not a readable regular
// file of at least 128 bytes, the text fields read "No Tag Found", the year "None" and the
// genre "0". Opens regular files only (a pipe, device, directory or socket is looked at and
// left alone), never blocks, never throws, never writes; the file is closed again before the
// call returns.
void ReadId3v1Tag(const QString &path, Id3v1Tag &tag);

// What a text box shows of a tag field: the text before the first NUL, blanks kept.
QString id3v1ShownText(const QString &field);
