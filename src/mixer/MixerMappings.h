#pragma once

// Slider values to player settings. Pure functions: no state, no widgets.

// Volume slider: -1000 (top, loudest) .. 0 (bottom, silent) -> player volume 50 .. 0.
int volumeFromSlider(int sliderValue);

// Balance slider: -2500 .. 2500 -> player balance -125 .. 125 (the player clamps it).
int balanceFromSlider(int sliderValue);

// Where the crossfader at `position` (0 .. 1000) puts the two volume sliders: the line on the
// thumb's side stays at full slider volume, the other fades linearly to silence at the far end.
struct CrossfadedVolumes
{
    int volumeLine1;
    int volumeLine2;
};
CrossfadedVolumes crossfade(int position);
