#pragma once

#include "player/decode/FrameSync.h"

#include <QByteArray>

#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstBin GstBin;

// What lies between a line's file and its output: the elements that read and decode one
// file, in the line's pipeline, ending in the output. Made for each file while the
// pipeline is down (READY or NULL), and taken out again, down, before the next.
//
// An MPEG audio file (FrameSync found its frames) plays through the chain GStreamer's
// autoplugger would build for it, built here directly:
//   filesrc ! id3demux ! mpegaudioparse ! mpg123audiodec ! audioconvert ! audioresample
// playbin, and decodebin's typefinding and queues, cost 3.3 MiB of the program's memory
// with both lines playing, and a thread per line. Anything else (WMA, a file whose frames
// were not found, or an MP3 where one of those elements is not installed) goes through
// decodebin, which finds what the file is and plays whatever GStreamer can decode, or
// says why not:
//   filesrc ! decodebin ! audioconvert ! audioresample
//
// The bytes of `start.junk` (FrameSync) are read as zeros. Every audio decoder in the chain
// gives up after `maxDecodeErrors` errors in a row.
class DecodeChain
{
public:
    DecodeChain(GstBin *pipeline, GstElement *output, const QByteArray &path, const FrameSync::Start &start,
                int maxDecodeErrors);
    ~DecodeChain();
    DecodeChain(const DecodeChain &) = delete;
    DecodeChain &operator=(const DecodeChain &) = delete;

    // Whether its elements could be made and linked at all (else the file fails).
    bool isComplete() const { return m_complete; }

private:
    bool buildDirect(GstElement *source, GstElement *convert);
    bool buildDecodebin(GstElement *source, GstElement *convert);
    GstElement *add(const char *factory);
    void limitErrors(GstElement *element) const;
    static void onPadAdded(GstElement *decodebin, struct _GstPad *pad, void *data);
    static void onElementAdded(GstBin *bin, GstBin *subBin, GstElement *element, void *data);

    GstBin *m_pipeline;
    int m_maxDecodeErrors;
    std::vector<GstElement *> m_elements; // in the pipeline, in the order of the chain
    GstElement *m_decodebin = nullptr; // its pads appear once it knows what the file holds
    GstElement *m_convert = nullptr;   // where decodebin's sound goes
    bool m_complete = false;
};
