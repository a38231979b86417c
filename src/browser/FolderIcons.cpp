#include "browser/FolderIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>

namespace {

class FolderIconEngine final : public QIconEngine
{
public:
    explicit FolderIconEngine(bool open) : m_open(open) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // On a 16-unit grid, centred in the largest square of rect.
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 16.0, side / 16.0);

        const bool disabled = mode == QIcon::Disabled;
        const QColor back = disabled ? QColor(190, 190, 190) : QColor(224, 178, 52);
        const QColor front = disabled ? QColor(214, 214, 214) : QColor(247, 208, 96);
        const QColor edge = disabled ? QColor(150, 150, 150) : QColor(156, 112, 20);
        painter->setPen(QPen(edge, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

        // The back with its tab, then the front: flat for a closed folder, tipped forward
        // for an open one.
        static const QPolygonF back16({{1.5, 3.5}, {6.0, 3.5}, {7.5, 5.0}, {14.5, 5.0}, {14.5, 13.5}, {1.5, 13.5}});
        static const QPolygonF closedFront16({{1.5, 6.5}, {14.5, 6.5}, {14.5, 13.5}, {1.5, 13.5}});
        static const QPolygonF openFront16({{4.0, 7.5}, {15.5, 7.5}, {13.0, 13.5}, {1.5, 13.5}});
        painter->setBrush(back);
        painter->drawPolygon(back16);
        painter->setBrush(front);
        painter->drawPolygon(m_open ? openFront16 : closedFront16);
        painter->restore();
    }

    // QIcon asks for the size in device pixels and marks the scale on the pixmap itself.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new FolderIconEngine(m_open); }
    QString key() const override { return QStringLiteral("TandeckFolderIcon"); }

private:
    bool m_open;
};

} // namespace

QIcon folderIcon(bool open)
{
    return QIcon(new FolderIconEngine(open));
}
