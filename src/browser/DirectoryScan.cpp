#include "browser/DirectoryScan.h"

#include "browser/FileNames.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

void sortIgnoringCase(QStringList &names)
{
    // Folded once per name rather than on every comparison.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (QString &name : names)
        keyed.emplace_back(name.toCaseFolded(), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[size_t(i)].second);
}

std::optional<QStringList> scanDirectory(const QString &directory, EntryKind kind,
                                         const FilePattern &pattern)
{
    std::error_code error;
    fs::directory_iterator it(fs::path(encodeFileName(directory).toStdString()), error);
    if (error)
        return std::nullopt;

    QStringList names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return std::nullopt;
        const std::string &native = it->path().native();
        const std::string::size_type slash = native.rfind('/');
        const char *name = native.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        if (name[0] == '.')
            continue;
        // Follows links; a dangling one is neither kind and is left out.
        std::error_code typeError;
        const bool wanted = kind == EntryKind::Files ? it->is_regular_file(typeError)
                                                     : it->is_directory(typeError);
        if (!wanted || typeError)
            continue;
        const QString decoded = decodeFileName(name, qsizetype(std::strlen(name)));
        if (pattern.matches(decoded))
            names.append(decoded);
    }
    if (error)   // a failed step may also end the iteration
        return std::nullopt;
    sortIgnoringCase(names);
    return names;
}
