#include "ui/Artwork.h"

// The resources live in a static library: nothing would pull them into the program unless
// they are initialised by name.
static void initArtwork()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(tandeck_ui);
        return true;
    }();
    Q_UNUSED(done);
}

QIcon programIcon()
{
    initArtwork();
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/tandeck/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap programPicture()
{
    initArtwork();
    return QPixmap(QStringLiteral(":/tandeck/icon-32.png"));
}

QCursor linkPointer()
{
    initArtwork();
    return QCursor(QPixmap(QStringLiteral(":/tandeck/link-pointer.png")), 7, 0);
}
