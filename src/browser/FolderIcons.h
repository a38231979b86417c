#pragma once

#include <QIcon>

// The directory list's folder icons, drawn here at whatever size and scale they are
// painted: a closed folder for a subdirectory, an open one for the path above it.
//
// Not the desktop theme's: the first theme lookup parses the theme's whole index (about
// 650 folders for hicolor, 7-12 ms) before the window can show, and these two icons are
// all the program asks of it.
QIcon folderIcon(bool open);
