/*
 * Holds the about box's geometry as two constant tables in twips, one of widgets and one of
 * painted lines, and turns both into pixels. applyAboutBoxLayout() sets up the box and its
 * widgets, while paintAboutBoxLines() draws the lines with a painter the caller supplies. The two
 * share only the coordinate system, so a row that moves has to be checked against the lines by
 * hand.
 */
#include "ui/AboutBoxLayout.h"

#include "ui/Layout.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

using namespace Look;
constexpr unsigned Link = Blue | Underlined | Centred | LinkPointer;

// The rows have to stay clear of the lines below: cmdOK ends at 2400 + 375 = 2775, above the
// separator at 2910.
constexpr LayoutRow rows[] = {
    // name            frame    left   top  width height made              text           font           look                    accessible name   tooltip
    {"picIcon",        nullptr,  150,  150,  480,  480, Made::Elsewhere, nullptr,       MsSansSerif,   Plain,                  nullptr,          nullptr},
    {"lblTitle",       nullptr,  960,  360, 3915,  345, Made::Caption,   "Tandeck",     MsSansSerif12, Bold | Centred | Black, nullptr,          nullptr},
    {"lblVersion",     nullptr, 1560,  720, 2595,  225, Made::Caption,   "Version 1.0", MsSansSerif,   Centred,                nullptr,          nullptr},
    {"Label1",         nullptr,  480, 1080, 1215,  255, Made::Elsewhere, "Homepage",    MsSansSerif,   Link,                   "About Homepage", nullptr},
    {"Label13",        nullptr, 4200, 1080,  735,  255, Made::Elsewhere, "Email",       MsSansSerif,   Link,                   "About Email",    nullptr},
    {"lblDisclaimer",  nullptr,  203, 1920, 3945,  885, Made::Elsewhere, nullptr,       MsSansSerif,   Plain,                  "Notice",         nullptr},
    {"cmdOK",          nullptr, 4283, 2400, 1245,  375, Made::Elsewhere, "OK",          MsSansSerif,   Plain,                  "OK",             nullptr},
};

constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Grey = qRgb(128, 128, 128);
constexpr QRgb White = qRgb(255, 255, 255);

constexpr PaintedLine lines[] = {
    // etched separators, drawn first so the band frames them
    {  75, 1770, 5639, 1770, 1, Grey},
    {  90, 1785, 5639, 1785, 2, White},
    {  75, 2910, 5639, 2910, 1, Grey},
    {  90, 2925, 5639, 2925, 2, White},
    // the red band: top, left, right, and the line that closes it
    {   0,   29, 5760,   29, 4, Red},
    {  32,    0,   32, 3240, 4, Red},
    {5783,    0, 5783, 3240, 4, Red},
    {   0, 3120, 5760, 3120, 4, Red},
};

// The first pixel row (or column) of a line `pixels` wide at `twips`.
int firstPixel(int twips, int pixels)
{
    // The spare pixels are halved with integer division: a width of 4 starts (4 - 1) / 2 = 1 pixel
    // before the coordinate's own and ends 2 after it, while widths 1 and 2 start right on it.
    return int(std::floor(double(twips) / TwipsPerPixel)) - (pixels - 1) / 2;
}

int pixelAt(int twips)
{
    return qRound(double(twips) / TwipsPerPixel);
}

} // namespace

std::span<const LayoutRow> aboutBoxLayout()
{
    // The span points into the static table, so it stays valid for the whole run and copies
    // nothing.
    return rows;
}

std::span<const PaintedLine> aboutBoxLines()
{
    return lines;
}

QStringList applyAboutBoxLayout(QWidget *box)
{
    installFontSubstitutes();
    // Set before the rows are applied, as child widgets without a font of their own inherit the
    // box's.
    box->setFont(layoutFont(MsSansSerif));
    box->setFixedSize(twipsToPixels(0, 0, AboutBoxWidthTwips, AboutBoxHeightTwips).size());
    return applyLayout(box, rows);
}

void paintAboutBoxLines(QPainter &painter)
{
    for (const PaintedLine &line : lines) {
        QRect rect;
        // Equal y values mean horizontal; anything else is drawn as vertical at x1, with x2
        // ignored. The length is end minus start, so the smaller coordinate has to come first, and
        // the pixel at the end is not covered.
        if (line.y1 == line.y2) {
            rect = QRect(pixelAt(line.x1), firstPixel(line.y1, line.pixels),
                         pixelAt(line.x2) - pixelAt(line.x1), line.pixels);
        } else {
            rect = QRect(firstPixel(line.x1, line.pixels), pixelAt(line.y1),
                         line.pixels, pixelAt(line.y2) - pixelAt(line.y1));
        }
        painter.fillRect(rect, QColor::fromRgb(line.colour));
    }
}
