#pragma once

// What the program sets for its whole process. main() calls both, in this order.

// First thing, before QApplication and before any thread: glibc gives every thread that
// allocates an arena of its own, up to eight per core, each keeping pages resident. The
// decoding, output and painting threads share one instead; the window's thread keeps the
// main one. About 0.3 MiB less resident while both lines play.
void setUpProcess();

// Once QApplication exists.
// - Texts that take the application's font (menus, tool tips, and a box before its layout
//   row is applied) are set in the layout's family at the desktop's size, so the window
//   loads one typeface rather than two.
// - Qt's painter spreads a large fill over the global thread pool, one thread a core up to
//   five here. This window's fills are small; one pool thread serves them.
void setUpApplication();
