#pragma once

#include "ui/LayoutRow.h"

#include <QStringList>

#include <span>

class QWidget;

// The main window `Form1`: client area 11415 x 7560 twips (761 x 504 pixels).
inline constexpr int MainWindowWidthTwips = 11415;
inline constexpr int MainWindowHeightTwips = 7560;
inline constexpr char MainWindowTitle[] = "Tandeck Version 1.0";

// Every visible control of the main window, line 1 and line 2 side by side.
std::span<const LayoutRow> mainWindowLayout();

// Lays out the main window and gives it its window properties: title, icon, default font,
// fixed size with a minimize and no maximize button, centred on its screen when first shown;
// and the Tab order: screen order. Line 1's lists (left to right), then its controls from the
// top down; the mixer; line 2 the same way; then the bottom row, left to right.
// Returns the names of rows whose control is not (yet) there.
QStringList applyMainWindowLayout(QWidget *form);
