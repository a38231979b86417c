#pragma once

#include <QString>

#include <optional>

class FilePattern;
class QUrl;

// Paths handed to the window from outside (the command line, a drop), as FileNames.h
// decodes them.

// `path` made absolute against the current directory, with "." and ".." resolved.
QString absoluteSongPath(const QString &path);

// The local file a URL names ("file:///music/a.mp3", percent-encoded bytes and all); nothing
// for other schemes and for files on another host.
std::optional<QString> localPathOf(const QUrl &url);

// Why the file at `absolutePath` cannot be loaded from a line's file list that lists
// `pattern`: "No such file or directory", "Is a directory", "Permission denied", "not an MP3
// or WMA file", ... Empty when it can be.
QString songProblem(const QString &absolutePath, const FilePattern &pattern);

// True when `absolutePath` is a directory (or a link to one) that can be listed.
bool isListableDirectory(const QString &absolutePath);
