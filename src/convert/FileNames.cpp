#include "convert/FileNames.h"

#include <algorithm>

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, which is 0x80 or more

// An escaped byte is a low surrogate in the escape range that does not end a pair (the
// second half of U+10080, say, is U+DC80 too).
bool isEscapeAt(const QString &s, qsizetype i)
{
    const char16_t unit = s.at(i).unicode();
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && (i == 0 || !s.at(i - 1).isHighSurrogate());
}

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes), or 0.
int validSequence(const unsigned char *p, qsizetype left, char32_t &codePoint)
{
    const unsigned char lead = p[0];
    int length;
    char32_t min;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not valid UTF-8.
    if (codePoint < min || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString decodeFileName(const char *bytes, qsizetype size)
{
    // Written in place: at most one unit per byte (four bytes give a pair of two).
    QString out(size, Qt::Uninitialized);
    char16_t *units = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    for (qsizetype i = 0; i < size;) {
        char32_t codePoint = 0;
        const int length = validSequence(p + i, size - i, codePoint);
        if (length == 0) {
            units[n++] = char16_t(kEscapeBase + p[i]);
            ++i;
            continue;
        }
        if (codePoint < 0x10000) {
            units[n++] = char16_t(codePoint);
        } else {
            units[n++] = QChar::highSurrogate(codePoint);
            units[n++] = QChar::lowSurrogate(codePoint);
        }
        i += length;
    }
    out.truncate(n);
    return out;
}

QByteArray encodeFileName(const QString &name)
{
    // Nearly every name holds no unit of the escape range at all: Qt encodes it whole.
    const auto inEscapeRange = [](QChar c) { return char16_t(c.unicode() - kEscapeBase - 0x80) < 0x80; };
    if (std::none_of(name.cbegin(), name.cend(), inEscapeRange))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size());
    qsizetype runStart = 0;
    // Runs of ordinary text are encoded by Qt; escapes become their byte again.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isEscapeAt(name, i))
            continue;
        out.append(QStringView(name).mid(runStart, i - runStart).toUtf8());
        if (i < name.size())
            out.append(char(name.at(i).unicode() - kEscapeBase));
        runStart = i + 1;
    }
    return out;
}

QString displayFileName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isEscapeAt(name, i))
            shown[i] = QChar::ReplacementCharacter;
    return shown;
}
