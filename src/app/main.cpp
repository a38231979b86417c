#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/ProcessSetup.h"
#include "convert/FileNames.h"
#include "player/GstPlayer.h"
#include "ui/Accessibility.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts with a stack trace when it finds no display; say it in one line instead.
bool displayAvailable()
{
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    setUpProcess();
    // Read before the display is looked for: --help and --version need none.
    const CommandLine command = parseCommandLine(commandLineArguments(argc, argv));
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return ExitSuccess;
    case CommandLine::Action::Version:
        std::fputs(versionText().toLocal8Bit().constData(), stdout);
        return ExitSuccess;
    case CommandLine::Action::UsageError:
        std::fputs(usageErrorText(command.error).toLocal8Bit().constData(), stderr);
        return ExitUsage;
    case CommandLine::Action::Run:
        break;
    }

    if (!displayAvailable()) {
        std::fprintf(stderr, "tandeck: no display found (DISPLAY is not set); "
                             "without a desktop, run it as: xvfb-run -a tandeck\n");
        return ExitNoDisplay;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandeck"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tandeck"));
    setUpApplication();
    installAccessibility(); // before the first slider exists: Qt keeps the first interface

    // Each player's messages on standard error start with its line's name, as the window
    // calls the line.
    auto wmpocx1 = std::make_unique<GstPlayer>(QStringLiteral("Line 1"));
    auto wmpocx2 = std::make_unique<GstPlayer>(QStringLiteral("Line 2"));
    GstPlayer *player1 = wmpocx1.get(), *player2 = wmpocx2.get(); // owned by the window
    Form1 form(std::move(wmpocx1), std::move(wmpocx2));
    // GStreamer and the pipelines (about 15 ms) are set up once the window is on screen
    // rather than before it, and still before the first Load could need them. A song from
    // the command line sets its player up at once.
    QObject::connect(&form, &Form1::shown, &form, [player1, player2] {
        player1->prepare();
        player2->prepare();
    });
    // Each song before the window is shown, so it comes up with them in its lists. One that
    // cannot be loaded leaves its line empty; the window starts all the same.
    for (qsizetype i = 0; i < command.songs.size(); ++i) {
        const QString &song = command.songs[i];
        if (const QString problem = form.openSong(int(i) + 1, song); !problem.isEmpty())
            std::fprintf(stderr, "tandeck: %s: %s\n", encodeFileName(song).constData(),
                         problem.toLocal8Bit().constData());
    }
    form.show();
    return app.exec();
}
