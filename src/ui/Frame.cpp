#include "ui/Frame.h"

#include "ui/Artwork.h"

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

namespace {

// Fusion's own face: a faint rounded line over a fainter tint, stretched by its edges.
constexpr QMargins FaceEdges(6, 6, 6, 6);
// Fusion leaves this much between the title's line and the top of the frame.
constexpr int TitleGap = 3;

// The picture Fusion paints a group box's frame with, from Qt's own resources.
const QPixmap &frameFace()
{
    static const QPixmap face = readPicture(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
    return face;
}

} // namespace

Frame::Frame(QWidget *parent)
    : QGroupBox(parent)
{
}

Frame::Frame(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
}

void Frame::paintEvent(QPaintEvent *event)
{
    const QPixmap &face = frameFace();
    // Another style paints its own frames; so does a Qt without Fusion's picture.
    if (style()->name() != QLatin1String("fusion") || face.isNull()) {
        QGroupBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform); // Fusion stretches its face smoothly
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    if (option.subControls & QStyle::SC_GroupBoxFrame) {
        const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
        // The frame starts below the title's line, as Fusion draws it.
        int top = TitleGap;
        if (isCheckable() || !title().isEmpty())
            top += qMax(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this),
                        option.fontMetrics.height());
        qDrawBorderPixmap(&painter, frame.adjusted(0, top, 0, 0), FaceEdges, face);
        option.subControls &= ~QStyle::SC_GroupBoxFrame;
    }
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
}
