/*
 * Checks command line handling both in process and from outside. The parser is called directly
 * with lists of arguments and its action, songs and error are compared, while the built program is
 * started as a child process and judged by its exit status and output streams. The two
 * table-driven tests take their rows from the matching _data method, which Qt Test calls first.
 * The last test needs a running window, so it polls the child's standard error and then ends the
 * child itself.
 */
#include "app/CommandLine.h"

#include "convert/FileNames.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using Action = CommandLine::Action;
// Lets QVariant hold the enum, which addColumn and QFETCH need for the "action" column.
Q_DECLARE_METATYPE(CommandLine::Action)

// tandeck [OPTION]... [SONG1 [SONG2]]: what the parser makes of a command line, and what the
// built program prints and returns for the options that end it, without a display.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row must stream its values in the order and with the exact types of the columns, since
    // QFETCH looks them up by name and type.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");   // after the program's name
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<QString>("error");
        const QStringList none;
        QTest::newRow("nothing") << none << Action::Run << none << QString();
        QTest::newRow("one song") << QStringList{"a.mp3"} << Action::Run << QStringList{"a.mp3"} << QString();
        QTest::newRow("two songs") << QStringList{"a.mp3", "/m/b.wma"} << Action::Run
                                   << QStringList{"a.mp3", "/m/b.wma"} << QString();
        // The "--" ends the options and is itself dropped, so "-v.mp3" comes back as a song rather
        // than as -v with more letters behind it.
        QTest::newRow("a song called like an option, after --")
                << QStringList{"--", "-v.mp3"} << Action::Run << QStringList{"-v.mp3"} << QString();
        QTest::newRow("--help") << QStringList{"--help"} << Action::Help << none << QString();
        QTest::newRow("-h") << QStringList{"-h"} << Action::Help << none << QString();
        // Three songs alone would be a usage error; help takes precedence over that and leaves the
        // song list empty.
        QTest::newRow("--help among songs") << QStringList{"a.mp3", "--help", "b.mp3", "c.mp3"}
                                            << Action::Help << none << QString();
        QTest::newRow("--version") << QStringList{"--version"} << Action::Version << none << QString();
        QTest::newRow("-v") << QStringList{"-v"} << Action::Version << none << QString();
        // Help is given last here, so stopping at the first option that ends the program would
        // yield Version and fail.
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"}
                                                << Action::Help << none << QString();
        QTest::newRow("-vh, compacted") << QStringList{"-vh"} << Action::Help << none << QString();
        // On an error the songs are empty even though "a.mp3" was valid. The message has no
        // "tandeck: " in front; that shows up only in the program's output below.
        QTest::newRow("unknown long option") << QStringList{"--bogus", "a.mp3"} << Action::UsageError
                                             << none << "unrecognized option '--bogus'";
        QTest::newRow("unknown short option") << QStringList{"-x"} << Action::UsageError << none
                                              << "invalid option -- 'x'";
        QTest::newRow("three songs") << QStringList{"a.mp3", "b.mp3", "c.mp3"} << Action::UsageError
                                     << none << "extra operand 'c.mp3'";
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QStringList, songs);
        QFETCH(QString, error);
        // The parser expects the program's name first and does not count it as a song.
        const CommandLine command = parseCommandLine(QStringList{"tandeck"} + arguments);
        QCOMPARE(command.action, action);
        QCOMPARE(command.songs, songs);
        QCOMPARE(command.error, error);
    }

    // A song called by bytes that are not UTF-8 keeps them, so it can be opened.
    void argumentsKeepTheirBytes()
    {
        // A lone \xe9 is not valid UTF-8, so ordinary decoding would replace it and lose the byte.
        // The second name mixes a valid two-byte sequence with such a byte, so both kinds must
        // survive in one string.
        const char *const argv[] = {"tandeck", "caf\xe9.mp3", "/m/\xc3\xa9t\xe9.wma"};
        const QStringList arguments = commandLineArguments(3, argv);
        QCOMPARE(arguments.size(), 3);
        QCOMPARE(encodeFileName(arguments[1]), QByteArray("caf\xe9.mp3"));
        QCOMPARE(encodeFileName(arguments[2]), QByteArray("/m/\xc3\xa9t\xe9.wma"));
        QCOMPARE(parseCommandLine(arguments).songs, arguments.mid(1));
    }

    // The built program, with no display in its environment: these must not need one.
    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");   // the start of standard output
        QTest::addColumn<QString>("err");   // all of standard error
        const QString usage = "Usage: tandeck [OPTION]... [SONG1 [SONG2]]\n";
        const QString version = "Tandeck 1.0\n"
                                "Copyright (C) 2026 The Tandeck developers\n"
                                "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";
        const QString tryHelp = "Try 'tandeck --help' for more information.\n";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString();
        // Usage errors return 2 and print nothing on standard output; the message, usage line and
        // hint all go to standard error, in this order.
        QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString()
                                 << "tandeck: unrecognized option '--bogus'\n" + usage + tryHelp;
        QTest::newRow("three songs") << QStringList{"a.mp3", "b.mp3", "c.mp3"} << 2 << QString()
                                     << "tandeck: extra operand 'c.mp3'\n" + usage + tryHelp;
        // A valid command line gets as far as needing a window, so it fails with 1, not 2. The
        // song need not exist.
        QTest::newRow("a song, no display") << QStringList{"a.mp3"} << 1 << QString()
                                            << "tandeck: no display found (DISPLAY is not set); "
                                               "without a desktop, run it as: xvfb-run -a tandeck\n";
    }
    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited QT_QPA_PLATFORM such as "offscreen" would let the program start without a
        // display, and the "no display" row would fail.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        QProcess tandeck;
        tandeck.setProcessEnvironment(environment);
        tandeck.start(TANDECK_EXECUTABLE, arguments);
        QVERIFY(tandeck.waitForFinished(30000));
        const QString stdOut = QString::fromUtf8(tandeck.readAllStandardOutput());
        // Compared before the exit code, because QCOMPARE leaves the function on failure and the
        // program's own message tells more than a number.
        QCOMPARE(QString::fromUtf8(tandeck.readAllStandardError()), err);
        QCOMPARE(tandeck.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tandeck.exitCode(), status);
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
        // Every string starts with an empty one, so the check above proves nothing for these rows
        // and the whole output is compared.
        if (out.isEmpty())
            QCOMPARE(stdOut, QString());
        else if (arguments.first().startsWith("-h") || arguments.first() == "--help") {
            // GNU's shape: the usage line, a description, and each option with what it does.
            QVERIFY2(stdOut.contains("\n  -h, --help "), qPrintable(stdOut));
            QVERIFY2(stdOut.contains("\n  -v, --version "), qPrintable(stdOut));
        } else {
            QCOMPARE(stdOut, out);
        }
    }

    // A song that cannot be played is told on standard error by the line it was loaded on,
    // as the window tells it, not by the player's own name.
    void unplayableSongToldByItsLine()
    {
        // Declared before the process, so it is destroyed after it and the folder outlives the
        // child.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList songs{dir.filePath("a.mp3"), dir.filePath("b.mp3")};
        for (const QString &song : songs) {
            QFile file(song);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Leaving the loop body closes the file, so the bytes are written out before the
            // program starts.
            file.write(QByteArray(4096, '\x5a')); // no audio in it
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", dir.path()); // no settings of the user's
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        QProcess tandeck;
        tandeck.setProcessEnvironment(environment);
        tandeck.start(TANDECK_EXECUTABLE, songs);
        QVERIFY(tandeck.waitForStarted());
        QString err;
        // Captures err by reference, so each call searches what has been collected so far. Lines
        // count from 1 and the list from 0: told(2) looks for songs[1], "b.mp3". The path is
        // filled in last, so a percent sign in it is not taken for a placeholder.
        const auto told = [&](int line) {
            return err.contains(QStringLiteral("Line %1: cannot play \"%2\"").arg(line).arg(songs[line - 1]));
        };
        QDeadlineTimer deadline(30000);
        // Stops when both lines are told, when 30 seconds have passed or when the program has
        // ended. The wait watches standard output, the default read channel, so its 200 ms limit
        // is what bounds the delay before standard error is read again.
        while (!(told(1) && told(2)) && !deadline.hasExpired() && tandeck.state() == QProcess::Running) {
            tandeck.waitForReadyRead(200);
            err += QString::fromUtf8(tandeck.readAllStandardError());
        }
        tandeck.terminate();
        QVERIFY(tandeck.waitForFinished(10000));
        // Picks up what was written between the last read and the exit, so the checks below see
        // everything.
        err += QString::fromUtf8(tandeck.readAllStandardError());
        QVERIFY2(told(1) && told(2), qPrintable(err));
        QVERIFY2(!err.contains("WMPOCX"), qPrintable(err));
    }
};

// Needs no display itself: a QCoreApplication is enough to run child processes.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
