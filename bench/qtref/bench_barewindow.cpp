// The floor for start-up: an empty Qt Widgets window, shown, timed as Tandeck's is.
// With --stay it stays open once shown (until killed), for its memory to be read; with
// --text it shows one line of text, so it pays for the fonts as any real window does.
#include "BenchProbe.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QWidget window;
    window.resize(640, 400);
    if (args.contains(QLatin1String("--text")))
        new QLabel(QStringLiteral("Songliste Player1"), &window);
    new BenchProbe::FirstShowProbe(&window, !args.contains(QLatin1String("--stay")));
    window.show();
    return app.exec();
}
