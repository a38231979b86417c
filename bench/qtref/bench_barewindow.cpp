// The floor for start-up: an empty Qt Widgets window, shown, timed as Tandeck's is.
#include "BenchProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 400);
    new BenchProbe::FirstShowProbe(&window);
    window.show();
    return app.exec();
}
