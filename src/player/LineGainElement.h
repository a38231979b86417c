#pragma once

// A GStreamer element of our own, "tandecklinegain": multiplies the left and the right
// channel of interleaved stereo (F32LE or S16LE) by the gains in its double properties
// "left-gain" and "right-gain" (0..1). A change of either gain is reached by a linear ramp
// over kLineGainRampMs of the stream's own samples, starting with the next slice that
// leaves, so a jump of volume or balance never produces a step in the waveform. After a
// flush (seek) or a new start the gains apply at once, since the waveform jumps anyway.
// Input buffers leave in slices of kLineGainSliceMs, so a change waits for no more than
// one slice besides the sink's own buffer.
//
// Why not volume + audiopanorama driven by GStreamer's controller: audiopanorama takes a
// controlled value once per buffer (a 26 ms MP3 frame), so a 10 ms balance ramp came out
// as one step of 0.35 on a 0.5 sine; and the volume element decides on passthrough only
// when its value changes, so a ramp starting at exactly 1.0 would pass unprocessed, while
// keeping its binding always active makes every buffer pay for the controller. Control
// points would also have to be placed ahead of the buffer the element is about to
// process, which the GUI thread cannot know. This element ramps both channels sample by
// sample from the slice it sends, and passes samples untouched at unity gain.
//
// Deliberately free of GStreamer types: only the player's .cpp files use it.

inline constexpr const char *kLineGainFactory = "tandecklinegain";
inline constexpr int kLineGainRampMs = 10;
// Output goes in slices of this length, each with the gains current when it leaves.
inline constexpr int kLineGainSliceMs = 5;

// Registers the element type with GStreamer (process-wide, once; gst_init must have run).
bool registerLineGainElement();
