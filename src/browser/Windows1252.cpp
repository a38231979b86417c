/*
 * Builds the whole byte-to-character table at compile time, so a lookup is one array read.
 */
#include "browser/Windows1252.h"

namespace {

// 0x80..0x9F; the rest of the code page coincides with Latin-1.
constexpr std::array<char16_t, 32> highControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> allBytes()
{
    std::array<char16_t, 256> characters {};
    // The counter is an int because an unsigned char would wrap before 256 and never end the loop.
    for (int byte = 0; byte < 256; ++byte)
        characters[byte] = byte >= 0x80 && byte <= 0x9F ? highControlRange[byte - 0x80]
                                                        : char16_t(byte);
    return characters;
}

} // namespace

// The header's extern declaration gives this constant external linkage; constexpr alone would keep
// it local.
constexpr std::array<char16_t, 256> windows1252Characters = allBytes();
