// The floor for start-up: an empty Qt Widgets window, shown, timed as Tandeck's is.
// With --stay it stays open once shown (until killed), for its memory to be read.
#include "BenchProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 400);
    const bool stay = argc > 1 && qstrcmp(argv[1], "--stay") == 0;
    new BenchProbe::FirstShowProbe(&window, !stay);
    window.show();
    return app.exec();
}
