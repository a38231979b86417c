#include "browser/DirectoryScan.h"

#include "convert/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The name with letter case folded: ASCII by its lower case, anything else by Qt's Unicode
// case folding (about twenty times dearer).
QString foldedCase(const QString &name)
{
    QString folded(name.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(name.constData());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0x80)
            return name.toCaseFolded();
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return folded;
}

} // namespace

void sortIgnoringCase(QStringList &names)
{
    // Folded once per name rather than on every comparison.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (QString &name : names)
        keyed.emplace_back(foldedCase(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[size_t(i)].second);
}

std::optional<QStringList> scanDirectory(const QString &directory, EntryKind kind,
                                         const FilePattern &pattern)
{
    // readdir rather than std::filesystem: no path object per entry, and the entry's type
    // comes with its name.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(encodeFileName(directory).constData()), &::closedir);
    if (!dir)
        return std::nullopt;
    const mode_t wantedType = kind == EntryKind::Files ? S_IFREG : S_IFDIR;
    const unsigned char wantedEntry = kind == EntryKind::Files ? DT_REG : DT_DIR;

    QStringList names;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return std::nullopt;
            break;
        }
        const char *name = entry->d_name;
        if (name[0] == '.')
            continue;
        if (entry->d_type != wantedEntry) {
            // A link is followed (a dangling one is neither kind and is left out); a file
            // system that gives no type is asked.
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            struct stat status;
            if (::fstatat(::dirfd(dir.get()), name, &status, 0) != 0 || (status.st_mode & S_IFMT) != wantedType)
                continue;
        }
        const QString decoded = decodeFileName(name, qsizetype(std::strlen(name)));
        if (pattern.matches(decoded))
            names.append(decoded);
    }
    sortIgnoringCase(names);
    return names;
}
