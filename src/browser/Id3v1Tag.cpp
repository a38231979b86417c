#include "browser/Id3v1Tag.h"

#include "browser/Windows1252.h"
#include "convert/FileNames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int blockSize = 128;
// The block and one byte more, which tells whether the block ends the file.
using Block = std::array<char, blockSize + 1>;

// Assigning to a fixed-width field: shorter texts are padded with blanks, longer ones cut.
void assignField(QString &field, const QString &text, int width)
{
    field = text.leftJustified(width, QLatin1Char(' '), true);
}

// The last 128 bytes of a regular file; false for anything else, without waiting.
bool readLastBlock(const QString &path, Block &block)
{
    const QByteArray name = encodeFileName(path);
    // A file saved while it is read (a tag editor renames its new copy over the old one) may
    // end elsewhere than the stat said; it is looked at again, a few times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat info {};
        // Only regular files are opened. Opening is itself an act on anything else: a named
        // pipe with a writer waiting in open() lets that writer go, and our close() then
        // breaks its pipe; a serial port raises its modem lines (an Arduino resets), a
        // watchdog device starts counting down, a rewinding tape rewinds on close. O_NONBLOCK
        // and O_NOCTTY prevent none of that, so the name is looked at before it is opened.
        if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_size < blockSize)
            return false;
        // A name replaced by a pipe between the stat and the open is still never waited on:
        // O_NONBLOCK keeps open() from waiting for a writer, and pread() refuses a pipe
        // (ESPIPE), as it refuses a directory (EISDIR). An fstat() after the open would add
        // nothing: it could not undo the open.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // One byte more than the block is asked for: exactly the block coming back proves
        // that it ends the file.
        ssize_t got;
        do
            got = ::pread(fd, block.data(), block.size(), info.st_size - blockSize);
        while (got < 0 && errno == EINTR);
        ::close(fd);
        if (got == blockSize)
            return true;
        if (got < 0)
            return false;
    }
    return false;
}

void fillNoTag(Id3v1Tag &tag, const QString &identifier)
{
    // Padded once; assigning them shares their text.
    static const QString noTag = QStringLiteral("No Tag Found").leftJustified(Id3v1TextWidth);
    assignField(tag.identifier, identifier, Id3v1IdentifierWidth);
    tag.title = noTag;
    tag.artist = noTag;
    tag.album = noTag;
    tag.year = QStringLiteral("None");
    tag.comment = noTag;
    tag.genre = QStringLiteral("0");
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
