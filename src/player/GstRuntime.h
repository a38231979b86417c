#pragma once

// Process-wide GStreamer set-up, done once however many players exist: gst_init, our
// own gain element, and decoder ranks. Called by every GstPlayer constructor.
void ensureGstreamerReady();
