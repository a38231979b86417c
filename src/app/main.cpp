#include "app/Form1.h"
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
    if (!displayAvailable()) {
        std::fprintf(stderr, "tandeck: no display found (DISPLAY is not set); "
                             "without a desktop, run it as: xvfb-run -a tandeck\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandeck"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tandeck"));
    installAccessibility(); // before the first slider exists: Qt keeps the first interface

    Form1 form(std::make_unique<GstPlayer>(QStringLiteral("WMPOCX1")),
               std::make_unique<GstPlayer>(QStringLiteral("WMPOCX2")));
    form.show();
    return app.exec();
}
