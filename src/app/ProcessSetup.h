#pragma once

// What the program sets for its whole process. main() calls both, in this order.

// First thing, before QApplication and before any thread: glibc gives every thread that
// allocates an arena of its own, up to eight per core, each keeping pages resident. Here
// the window's, decoding, output and painting threads share two. About 0.3 MiB less
// resident while both lines play; small allocations still come from each thread's cache.
void setUpProcess();

// Once QApplication exists.
// - Texts that take the application's font (menus, tool tips, and a box before its layout
//   row is applied) are set in the layout's family at the desktop's size, so the window
//   loads one typeface rather than two.
// - Qt's painter spreads a large fill over the global thread pool: five threads were
//   started for this window's first paint. Its fills are small; one pool thread serves them.
void setUpApplication();
