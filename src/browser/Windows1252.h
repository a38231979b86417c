#pragma once

#include <QChar>

#include <array>

// Text of song tags written on Windows: the Western code page, one character per byte.
// 0x80..0x9F hold the code page's own letters and signs (0x80 is the euro sign); the five
// bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control
// characters of the same number, as Windows' own conversion does. Every other byte, NUL and
// the C0 controls included, is the Latin-1 character of the same number, so the text keeps
// exactly one character per byte.

// The character of each byte, by the byte's value.
extern const std::array<char16_t, 256> windows1252Characters;

// The character of one byte; inline, as a tag read converts 128 of them.
inline QChar fromWindows1252(char byte)
{
    return QChar(windows1252Characters[static_cast<unsigned char>(byte)]);
}
