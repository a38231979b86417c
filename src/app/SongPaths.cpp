#include "app/SongPaths.h"

#include "browser/FilePattern.h"
#include "convert/FileNames.h"

#include <QDir>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

QString absoluteSongPath(const QString &path)
{
    // String work only: QFileInfo would encode the name in its own way (FileNames.h).
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

std::optional<QString> localPathOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    if (const QString host = url.host(); !host.isEmpty() && host != QLatin1String("localhost"))
        return std::nullopt;
    // The path's own bytes: toLocalFile() would turn a name that is not UTF-8 into U+FFFD.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty())
        return std::nullopt;
    return absoluteSongPath(decodeFileName(bytes));
}

QString songProblem(const QString &absolutePath, const FilePattern &pattern)
{
    const QByteArray native = encodeFileName(absolutePath);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    // A named pipe or a device would block the reader that opens it; the file list leaves
    // them out for that reason.
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    if (::access(native.constData(), R_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // What the file list would not show, it cannot load.
    const QString name = absolutePath.section(u'/', -1);
    if (!pattern.matches(name))
        return QStringLiteral("not an MP3 or WMA file");
    if (name.startsWith(u'.'))
        return QStringLiteral("a hidden file, which the file list does not show");
    return QString();
}

bool isListableDirectory(const QString &absolutePath)
{
    const QByteArray native = encodeFileName(absolutePath);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(native.constData(), R_OK | X_OK) == 0;
}
