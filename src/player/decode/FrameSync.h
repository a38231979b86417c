#pragma once

#include <QByteArray>
#include <QtGlobal>

// Where an MPEG audio file's frames really begin. Some files carry bytes before their first
// frame that GStreamer's parser takes for frames: junk from a download that happens to start
// with a frame header, or the tail of a frame cut off at the start of a recording. The
// parser locks on to those (a small file is parsed at its end without the check of the
// following headers) and decodes nothing, or a few milliseconds.
//
// The first frame is the first header from which kRunFrames headers follow one another,
// each where the previous frame ends, all of the same version, layer and sample rate, or
// from which the headers follow one another up to the end of a small file. Plain data; only
// the ID3v2 tags' lengths are GStreamer's reading, so it must have been initialised.
namespace FrameSync {

// How much of a file's start is looked at, after its ID3v2 tags.
constexpr qsizetype kScanBytes = 256 * 1024;
constexpr int kRunFrames = 6;

struct ByteRange
{
    qint64 from = 0;
    qint64 to = 0;
    bool isEmpty() const { return to <= from; }
};

// Where the ID3v2 tags at the start of a file end (0 when it starts with none), from its
// first bytes `head`. Each tag's length is read from its header by GStreamer, as id3demux
// reads it before it hands on what follows: the four size bytes carry seven bits each, or,
// when one has its top bit set against the format, are read as a plain number; a footer
// flag adds the footer's ten bytes, except to a tag of size 0. A tag may follow another
// where that one ends, as some taggers leave them. The end may lie past `head` when the last
// tag reaches beyond it; a header cut off by the end of `head` ends the tags where it begins.
qint64 afterId3v2(const QByteArray &head);

// The length in bytes of the MPEG-1, 2 or 2.5 audio frame (layer I, II or III) whose header
// starts at `at`, or 0 when no valid header starts there.
int frameBytes(const QByteArray &bytes, qsizetype at);

// Where a file's MPEG audio frames begin. `head` is the start of the file, `fileSize` the
// whole file's.
struct Start
{
    // A run of frames was found in the first bytes (never in an ASF, that is WMA, file).
    bool isMpegAudio = false;
    // The bytes between the end of the file's ID3v2 tags (its start if it has none) and its
    // first frame; empty when the frames start right there, or when none were found.
    ByteRange junk;
};
Start findFirstFrame(const QByteArray &head, qint64 fileSize);

} // namespace FrameSync
