/*
 * Caps glibc at two malloc arenas, then sets the application font and a one-thread global pool.
 */
#include "app/ProcessSetup.h"

#include "ui/Layout.h"

#include <QApplication>
#include <QThreadPool>

#include <malloc.h>

void setUpProcess()
{
    mallopt(M_ARENA_MAX, 2);
}

void setUpApplication()
{
    QApplication::setFont(layoutFamily(QApplication::font()));
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
