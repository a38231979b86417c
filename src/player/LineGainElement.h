#pragma once

// A GStreamer element of our own, "tandecklinegain": multiplies the left and the right
// channel of interleaved stereo (F32LE or S16LE) by the gains in its double properties
// "left-gain" and "right-gain" (0..1). A change of either gain is reached by a linear ramp
// over kLineGainRampMs of the stream's own samples, starting with the next buffer that
// passes, so a jump of volume or balance never produces a step in the waveform. After a
// flush (seek) or a new start the gains apply at once, since the waveform jumps anyway.
//
// Why not volume + audiopanorama with the controller: audiopanorama syncs controlled
// values once per buffer (a 26 ms MP3 frame), so a balance ramp arrives as one step; and
// a controlled volume element only works while its bindings stay active on every buffer.
// One small element ramps both sample by sample and does nothing at unity gain.
//
// Deliberately free of GStreamer types: only the player's .cpp files use it.

inline constexpr const char *kLineGainFactory = "tandecklinegain";
inline constexpr int kLineGainRampMs = 10;

// Registers the element type with GStreamer (process-wide, once; gst_init must have run).
bool registerLineGainElement();
