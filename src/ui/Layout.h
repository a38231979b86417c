#pragma once

#include "ui/LayoutRow.h"

#include <QFont>
#include <QStringList>

#include <span>

class QWidget;

// Puts a layout table on the children of `window`: for each row it finds the control by
// objectName (or makes it, for captions and frames), moves it into its frame, and sets its
// rectangle, text, font, colours, alignment, pointer, tooltip and accessible name.
//
// Rows whose control (or frame) is not there are skipped, so a table can be applied while
// the window is still being assembled; their names are returned, and a finished window
// returns none.
QStringList applyLayout(QWidget *window, std::span<const LayoutRow> rows);

// The font of a row. Sizes are in points at 96 pixels per inch, as the rectangles are in
// pixels at 96 per inch: set as pixel sizes, so a screen reporting another logical DPI
// cannot make the texts outgrow their boxes.
QFont layoutFont(const Typeface &face, unsigned look = Look::Plain);

// Maps the families the tables name onto installed, metrically close ones. Idempotent;
// applyLayout() calls it.
void installFontSubstitutes();

// `font` in the family the layout's rows use, its size and style kept.
QFont layoutFamily(QFont font);
