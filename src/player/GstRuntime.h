#pragma once

// Process-wide GStreamer set-up, done once however many players exist: gst_init, our
// own gain element, and decoder ranks. Called by every GstPlayer constructor.
void ensureGstreamerReady();

typedef struct _GstObject GstObject;

// Whether `object` is an element made by the factory called `factoryName` ("pulsesink").
bool isFromFactory(GstObject *object, const char *factoryName);
