#include "browser/Id3v1Tag.h"

#include "browser/FileNames.h"
#include "browser/Windows1252.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int blockSize = 128;
using Block = std::array<char, blockSize>;

// Assigning to a fixed-width field: shorter texts are padded with blanks, longer ones cut.
void assignField(QString &field, const QString &text, int width)
{
    field = text.leftJustified(width, QLatin1Char(' '), true);
}

bool readFully(int fd, char *into, qsizetype count, off_t offset)
{
    while (count > 0) {
        const ssize_t got = ::pread(fd, into, size_t(count), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        count -= got;
        offset += got;
    }
    return true;
}

// The last 128 bytes of a regular file; false for anything else, without waiting.
bool readLastBlock(const QString &path, Block &block)
{
    const QByteArray name = encodeFileName(path);
    struct stat info {};
    // Only regular files are read: open() on a named pipe waits for a writer, and a device
    // may never end or may act on being opened.
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The name may have become a pipe since the stat: O_NONBLOCK keeps open() from waiting,
    // and the fstat below then turns it away.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
            && info.st_size >= blockSize
            && readFully(fd, block.data(), blockSize, info.st_size - blockSize);
    ::close(fd);
    return ok;
}

void fillNoTag(Id3v1Tag &tag, const QString &identifier)
{
    const QString noTag = QStringLiteral("No Tag Found");
    assignField(tag.identifier, identifier, Id3v1IdentifierWidth);
    assignField(tag.title, noTag, Id3v1TextWidth);
    assignField(tag.artist, noTag, Id3v1TextWidth);
    assignField(tag.album, noTag, Id3v1TextWidth);
    assignField(tag.year, QStringLiteral("None"), Id3v1YearWidth);
    assignField(tag.comment, noTag, Id3v1TextWidth);
    assignField(tag.genre, QStringLiteral("0"), Id3v1GenreWidth);
}

} // namespace

void ReadId3v1Tag(const QString &path, Id3v1Tag &tag)
{
    Block block;
    if (!readLastBlock(path, block)) {
        fillNoTag(tag, QString());
        return;
    }
    const char *at = block.data();
    // One character per byte, so the field gets its width; written in place, as the one
    // shared record is read over and over.
    const auto take = [&at](QString &field, int width) {
        field.resize(width);
        std::transform(at, at + width, field.begin(), [](char c) { return fromWindows1252(c); });
        at += width;
    };
    take(tag.identifier, Id3v1IdentifierWidth);
    if (std::memcmp(block.data(), "TAG", 3) != 0) {
        fillNoTag(tag, tag.identifier);
        return;
    }
    take(tag.title, Id3v1TextWidth);
    take(tag.artist, Id3v1TextWidth);
    take(tag.album, Id3v1TextWidth);
    take(tag.year, Id3v1YearWidth);
    take(tag.comment, Id3v1TextWidth);
    take(tag.genre, Id3v1GenreWidth);
}

QString id3v1ShownText(const QString &field)
{
    const qsizetype nul = field.indexOf(QChar(u'\0'));
    return nul < 0 ? field : field.left(nul);
}
