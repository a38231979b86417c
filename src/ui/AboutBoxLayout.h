#pragma once

#include "ui/LayoutRow.h"

#include <QRgb>
#include <QStringList>

#include <span>

class QPainter;
class QWidget;

// The about box `Info1`: 5820 twips wide; below the red band's closing line at y = 3120 the
// side lines run on to 3240, where the box ends.
inline constexpr int AboutBoxWidthTwips = 5820;
inline constexpr int AboutBoxHeightTwips = 3240;

std::span<const LayoutRow> aboutBoxLayout();

// A straight line painted on the box's face: from (x1, y1) to (x2, y2) in twips, `pixels`
// wide, horizontal or vertical.
struct PaintedLine
{
    int x1, y1, x2, y2;
    int pixels;
    QRgb colour;
};

// The red band around the content and the two etched separators across it.
std::span<const PaintedLine> aboutBoxLines();

// Lays out the box: fixed size, default font, the rows. Returns the names not found.
QStringList applyAboutBoxLayout(QWidget *box);

// Paints aboutBoxLines() in pixels. A line `pixels` wide covers its coordinate and extends
// to both sides, the odd pixel going below (or right), so a grey line at 1770 and a 2-pixel
// white line at 1785 lie one under the other and read as an etched groove.
void paintAboutBoxLines(QPainter &painter);
