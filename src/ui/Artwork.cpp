#include "ui/Artwork.h"

#include <QImageReader>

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
        icon.addPixmap(readPicture(QStringLiteral(":/tandeck/icon-%1.png").arg(size)));
    return icon;
}

QPixmap programPicture()
{
    initArtwork();
    return readPicture(QStringLiteral(":/tandeck/icon-32.png"));
}

QCursor linkPointer()
{
    initArtwork();
    static const QPixmap hand = readPicture(QStringLiteral(":/tandeck/link-pointer.png"));
    return QCursor(hand, 7, 0);
}

QPixmap readPicture(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}
