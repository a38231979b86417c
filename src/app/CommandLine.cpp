/*
 * Turns the program's arguments into one CommandLine value and builds the texts for help, version
 * and usage errors. Nothing here prints or exits: the result's action says which of these is
 * wanted. commandLineArguments decodes argv first, and parseCommandLine takes that list with the
 * program's name still at its head.
 */
#include "app/CommandLine.h"

#include "convert/FileNames.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstring>

namespace {

const QString usageLine = QStringLiteral("Usage: tandeck [OPTION]... [SONG1 [SONG2]]\n");

// How GNU getopt names an option it does not know: a short one alone, a long one quoted.
QString unknownOptionError(const QString &name)
{
    // The parser gives names without their dashes, so length alone tells the kind: "x" becomes
    // invalid option -- 'x', "loud" becomes unrecognized option '--loud'.
    return name.size() == 1 ? QStringLiteral("invalid option -- '%1'").arg(name)
                            : QStringLiteral("unrecognized option '--%1'").arg(name);
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // -hv is -h -v, as getopt reads it; "--" ends the options, for a song called "-x.mp3".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    // parse() only reports failure, where process() would print its own message and exit.
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::UsageError;
        const QStringList unknown = parser.unknownOptionNames();
        // The list is empty when the mistake is of another kind, such as a value given to a plain
        // switch (--help=yes); Qt's own wording serves then.
        result.error = unknown.isEmpty() ? parser.errorText() : unknownOptionError(unknown.first());
        return result;
    }
    // As in GNU programs, --help wins over everything else on the line, then --version.
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    result.songs = parser.positionalArguments();
    if (result.songs.size() > 2) {
        result.action = CommandLine::Action::UsageError;
        // Index 2 is the first song too many: for "a b c" the error names c.
        result.error = QStringLiteral("extra operand '%1'").arg(displayFileName(result.songs.at(2)));
        // A usage error carries no songs, as on the early return above.
        result.songs.clear();
    }
    return result;
}

QStringList commandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    // Starts at 0 because the parser skips the first entry as the program's name; without it the
    // first real argument would be lost.
    for (int i = 0; i < argc; ++i)
        arguments.append(decodeFileName(argv[i], qsizetype(std::strlen(argv[i]))));
    return arguments;
}

QString helpText()
{
    // The options are described by hand here, not taken from the parser, so a new one has to be
    // added in both places.
    return usageLine
         + QStringLiteral("Play two songs at once and mix them with a crossfader.\n"
                          "\n"
                          "SONG1 is loaded on line 1 and SONG2 on line 2, as if picked in the line's\n"
                          "song browser; nothing starts playing until Start is pressed. Songs can\n"
                          "also be dropped on a line's half of the window, two at once on both.\n"
                          "\n"
                          "  -h, --help     display this help and exit\n"
                          "  -v, --version  output version information and exit\n"
                          "\n"
                          "Exit status is 0 if OK, 1 if no display was found, 2 on a usage error.\n");
}

QString versionText()
{
    return QStringLiteral("Tandeck 1.0\n"
                          "Copyright (C) 2026 The Tandeck developers\n"
                          "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n");
}

QString usageErrorText(const QString &error)
{
    // The error comes without a line end, which is added here; usageLine brings its own.
    return QStringLiteral("tandeck: ") + error + u'\n' + usageLine
         + QStringLiteral("Try 'tandeck --help' for more information.\n");
}
