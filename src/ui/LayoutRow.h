#pragma once

#include <QRect>

// One row of a window's layout table: where a control sits, what it says and how it looks.
// The tables are data only; applyLayout() (Layout.h) puts them on the widgets.

// Who makes the widget. Controls with behaviour are made by the room that drives them and are
// only found here by objectName; captions and frames have no behaviour, so the layout makes
// them itself.
enum class Made { Elsewhere, Caption, Frame };

struct Typeface
{
    const char *family;
    double points;
};

inline constexpr Typeface MsSansSerif{"MS Sans Serif", 8.25};
inline constexpr Typeface Arial{"Arial", 8.25};
inline constexpr Typeface MsSansSerif12{"MS Sans Serif", 12};

// Look flags, combined with |.
namespace Look {
enum : unsigned {
    Plain = 0,
    Bold = 1u << 0,
    Centred = 1u << 1,        // text centred horizontally
    RightAligned = 1u << 2,
    GreenOnBlack = 1u << 3,   // the device-display look of lists and readouts
    Blue = 1u << 4,
    Black = 1u << 5,
    Underlined = 1u << 6,
    LinkPointer = 1u << 7,    // our own pointing hand over the link labels
};
}

struct LayoutRow
{
    const char *name;            // objectName
    const char *frame;           // objectName of the frame it sits in; nullptr: the window
    int left, top, width, height; // twips, relative to the window's client area or the frame
    Made made;
    const char *text;            // nullptr: the control keeps its own text
    Typeface font;
    unsigned look;               // Look flags
    const char *accessibleName;  // nullptr: decoration, nothing to name
    const char *toolTip;         // nullptr: none
};

// 15 twips to a device-independent pixel (1440 twips per inch at 96 pixels per inch); Qt's
// high-DPI scaling takes it from there.
inline constexpr int TwipsPerPixel = 15;

// Edges are rounded one by one, so controls that meet in twips still meet in pixels.
inline QRect twipsToPixels(int left, int top, int width, int height)
{
    const auto px = [](int twips) { return (twips + TwipsPerPixel / 2) / TwipsPerPixel; };
    const QPoint topLeft(px(left), px(top));
    return QRect(topLeft, QPoint(px(left + width), px(top + height)) - QPoint(1, 1));
}

inline QRect twipsRect(const LayoutRow &row)
{
    return QRect(row.left, row.top, row.width, row.height);
}
