#pragma once

#include <QString>
#include <QStringList>

// tandeck [OPTION]... [SONG1 [SONG2]], read the GNU way: --help and --version print and end
// the program, a mistake is told in two lines on standard error.
struct CommandLine
{
    enum class Action { Run, Help, Version, UsageError };

    Action action = Action::Run;
    QStringList songs;   // for line 1, then line 2; as given, relative ones too
    QString error;       // Action::UsageError: what was wrong, without the program's name
};

// The exit statuses, as the man page lists them.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitNoDisplay = 1;
inline constexpr int ExitUsage = 2;

// `arguments` starts with the program's name, as argv does.
CommandLine parseCommandLine(const QStringList &arguments);

// The program's arguments as strings that name the same files (FileNames.h): a song called
// by a name that is not UTF-8 still opens.
QStringList commandLineArguments(int argc, const char *const *argv);

// What --help prints on standard output.
QString helpText();
// What --version prints on standard output.
QString versionText();
// What a usage error prints on standard error: the mistake, the usage line, where help is.
QString usageErrorText(const QString &error);
