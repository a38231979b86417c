#pragma once

class QWidget;

// Centres the window on its screen's available area the first time it is shown, before it
// appears, so it never shows up elsewhere first.
void centreWhenShown(QWidget *window);
