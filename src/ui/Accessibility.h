#pragma once

// Installs the program's own accessible interfaces: AccessibleScrollSlider for every
// ScrollSlider, AccessibleComboBox for our drop-down lists (subclasses of QComboBox). The
// link labels install their own (app/AccessibleLinkLabel.h) when the first one is made.
//
// Call once at start-up, before the first window is made (main() does): Qt keeps the
// interface it made first for each widget. Later calls do nothing.
void installAccessibility();
