#include "player/decode/FrameSync.h"

#include <gst/tag/tag.h>

namespace FrameSync {

namespace {

uchar at(const QByteArray &bytes, qsizetype i)
{
    return uchar(bytes[i]);
}

// Headers of one stream share sync, version, layer and sample rate.
bool sameStream(const QByteArray &bytes, qsizetype a, qsizetype b)
{
    return at(bytes, a + 1) == at(bytes, b + 1)
        && (at(bytes, a + 2) & 0x0c) == (at(bytes, b + 2) & 0x0c);
}

// Whether a run of frames starts at `start`: kRunFrames of them, or up to the file's end.
bool runStartsAt(const QByteArray &head, qsizetype start, qint64 fileSize)
{
    qsizetype offset = start;
    for (int frames = 0; frames < kRunFrames; ++frames) {
        // A small file's frames may end before kRunFrames: at its end, or where its tags begin.
        const bool atEnd = offset == fileSize && head.size() == fileSize;
        const QByteArray next = head.mid(offset, 11);
        if (frames >= 2 && (atEnd || next.startsWith("TAG") || next.startsWith("APETAGEX")
                            || next.startsWith("LYRICSBEGIN")))
            return true;
        const int length = frameBytes(head, offset);
        if (length == 0 || (frames > 0 && !sameStream(head, start, offset)))
            return false;
        offset += length;
    }
    return true;
}

} // namespace

qint64 afterId3v2(const QByteArray &head)
{
    qint64 end = 0;
    while (end + GST_TAG_ID3V2_HEADER_SIZE <= head.size()) {
        // The header alone, borrowed: nothing is copied.
        GstBuffer *header = gst_buffer_new_wrapped_full(
            GST_MEMORY_FLAG_READONLY, const_cast<char *>(head.constData() + end), GST_TAG_ID3V2_HEADER_SIZE, 0,
            GST_TAG_ID3V2_HEADER_SIZE, nullptr, nullptr);
        const guint length = gst_tag_get_id3v2_tag_size(header); // 0: no tag there
        gst_buffer_unref(header);
        if (length == 0)
            break;
        end += length;
    }
    return end;
}

int frameBytes(const QByteArray &bytes, qsizetype i)
{
    if (i < 0 || i + 4 > bytes.size() || at(bytes, i) != 0xff || (at(bytes, i + 1) & 0xe0) != 0xe0)
        return 0;
    const int version = (at(bytes, i + 1) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((at(bytes, i + 1) >> 1) & 3); // 1, 2 or 3; 4 is reserved
    const int bitrateIndex = at(bytes, i + 2) >> 4;
    const int rateIndex = (at(bytes, i + 2) >> 2) & 3;
    const int padding = (at(bytes, i + 2) >> 1) & 1;
    const int emphasis = at(bytes, i + 3) & 3;
    // Free format (index 0) has no length in its header; such files play as they are.
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3
        || emphasis == 2)
        return 0;
    static const int kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 II, III
    };
    static const int rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = 1000 * kbps[mpeg1 ? layer - 1 : layer == 1 ? 3 : 4][bitrateIndex];
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 3 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

Start findFirstFrame(const QByteArray &head, qint64 fileSize)
{
    static const QByteArray kAsfHeader("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8);
    if (head.startsWith(kAsfHeader))
        return {};
    const qint64 audio = afterId3v2(head);
    for (qsizetype offset = audio; offset + 4 <= head.size(); ++offset) {
        if (at(head, offset) == 0xff && runStartsAt(head, offset, fileSize))
            return {true, {audio, offset}};
    }
    return {};
}

} // namespace FrameSync
