#pragma once

#include "browser/FilePattern.h"

#include <QString>
#include <QStringList>

#include <optional>

enum class EntryKind {
    Files,         // regular files, and links to them
    Directories,   // directories, and links to them
};

// The names (without the directory; decoded as FileNames.h says) of `directory`'s entries of
// one kind whose names match `pattern`, sorted with letter case ignored. Hidden entries (names
// starting with a dot) are left out. std::nullopt when the directory cannot be read (missing, not a directory, no
// permission). The entry type comes from the directory itself where the file system gives it,
// so a large directory costs one read, not one stat per entry.
std::optional<QStringList> scanDirectory(const QString &directory, EntryKind kind,
                                         const FilePattern &pattern = FilePattern());

// The order of both lists: letter case ignored; names differing only in case in a fixed order.
void sortIgnoringCase(QStringList &names);
