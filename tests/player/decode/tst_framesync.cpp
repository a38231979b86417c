// Where an MP3's frames begin, found in the bytes of generated files.

#include "player/decode/FrameSync.h"

#include "TestSongs.h"

#include <gst/gst.h>

#include <QTemporaryDir>
#include <QTest>

namespace {

// An ID3v2.4 header: flags, then the four size bytes as they are written.
QByteArray id3v2Header(char flags, QByteArray sizeBytes)
{
    // The length of 5 is given because the literal ends in a NUL, which a plain conversion would
    // drop. `sizeBytes` goes in unchanged, so a row can also pass bytes that `synchsafe` would
    // never produce.
    return QByteArray("ID3\x04\x00", 5) + flags + sizeBytes;
}

// The four size bytes of `size`, seven bits in each.
QByteArray synchsafe(quint32 size)
{
    QByteArray bytes;
    // Highest bits first: 300 becomes 0, 0, 2, 44, since 2 * 128 + 44 = 300. Bits from 28 up are
    // lost, so `size` must stay below 1 << 28.
    for (int shift = 21; shift >= 0; shift -= 7)
        bytes += char((size >> shift) & 0x7f);
    return bytes;
}

// A whole tag of `size` bytes after its header (and a footer when `flags` asks for one).
QByteArray id3v2Tag(quint32 size, char flags = 0)
{
    // The size counts neither the header nor the footer, 10 bytes each: 128 gives a tag of 138
    // bytes, or 148 with a footer.
    QByteArray tag = id3v2Header(flags, synchsafe(size)) + QByteArray(int(size), '\0');
    if (flags & 0x10)
        tag += QByteArray("3DI\x04\x00", 5) + flags + synchsafe(size);
    return tag;
}

const char kFooter = 0x10;

} // namespace

// The row functions cut their inputs from `m_song`, which works because Qt Test runs initTestCase
// before any of them.
class TestFrameSync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_song; // 1 s CBR, 128 kbps, starting with lame's info frame

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr); // the tags' lengths are GStreamer's reading
        QVERIFY(m_dir.isValid());
        m_song = TestSongs::readAll(TestSongs::mp3Cbr(m_dir.path(), "song.mp3", 1.0));
        // One second at 128 kbps is about 16000 bytes, so this catches an empty or badly truncated
        // song before the rows are cut from it.
        QVERIFY(m_song.size() > 10000);
        // Rows below use 417 as a literal offset, so a song with another first frame length has to
        // fail here.
        QCOMPARE(FrameSync::frameBytes(m_song, 0), 417); // 144 * 128000 / 44100, no padding
    }

    // Where the audio begins after the tags, as id3demux strips them; any other reading
    // would blank the wrong bytes, or scan a picture for frames.
    void whereTheId3v2TagsEnd_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("end");
        const QByteArray audio = m_song.left(2000);
        QTest::newRow("no tag") << audio << qint64(0);
        QTest::newRow("nothing read") << QByteArray() << qint64(0);
        QTest::newRow("a tag of 128 bytes") << id3v2Tag(128) + audio << qint64(138);
        QTest::newRow("a tag of size 0") << id3v2Tag(0) + audio << qint64(10);
        // 2097152 + 32768 + 384 + 4, plus the header, is 2130318: far past the bytes given, so the
        // end has to come from the header alone and not be clamped to the buffer.
        QTest::newRow("seven bits in each size byte") << id3v2Header(0, "\x01\x02\x03\x04") + audio
                                                     << qint64(10 + (1 << 21) + (2 << 14) + (3 << 7) + 4);
        QTest::newRow("the largest size") << id3v2Header(0, "\x7f\x7f\x7f\x7f") << qint64(10 + (1 << 28) - 1);
        QTest::newRow("a footer") << id3v2Tag(128, kFooter) + audio << qint64(148);
        // Built from the bare header, because `id3v2Tag` would append a footer. The expected end
        // is 10, not 20: with size 0 the flag adds nothing.
        QTest::newRow("a footer flag on a tag of size 0") << id3v2Header(kFooter, synchsafe(0)) + audio
                                                         << qint64(10);
        // 0xe0 leaves the footer bit 0x10 clear, so the end stays at 10 + 128.
        QTest::newRow("other flags") << id3v2Tag(128, char(0xe0)) + audio << qint64(138);
        QTest::newRow("two tags in a row") << id3v2Tag(128) + id3v2Tag(64) + audio << qint64(138 + 74);
        QTest::newRow("three in a row, the first with a footer")
            << id3v2Tag(128, kFooter) + id3v2Tag(0) + id3v2Tag(300) + audio << qint64(148 + 10 + 310);
        QTest::newRow("a tag after the audio has begun is the audio's") << audio.left(417) + id3v2Tag(128) + audio
                                                                        << qint64(0);
        QTest::newRow("a tag longer than what was read") << id3v2Header(0, synchsafe(300 * 1024)) + audio
                                                         << qint64(10 + 300 * 1024);
        // Nine bytes, one short of a whole header, count as no tag.
        QTest::newRow("a header cut off") << QByteArray("ID3\x04\x00\x00\x00\x00\x01", 9) << qint64(0);
        QTest::newRow("a second header cut off") << id3v2Tag(128) + QByteArray("ID3\x04\x00", 5) << qint64(138);
        // Read as plain bytes, 0x8100 is 33024 and the end 33034; keeping seven bits of each would
        // give 138. The explicit 4 is needed because the literal starts with a NUL.
        QTest::newRow("a size byte with its top bit set: a plain number")
            << id3v2Header(0, QByteArray("\x00\x00\x81\x00", 4)) + audio << qint64(10 + 0x8100);
        QTest::newRow("not ID3") << QByteArray("ID4\x04\x00\x00\x00\x00\x01\x00", 10) + audio << qint64(0);
        QTest::newRow("lower case") << QByteArray("id3\x04\x00\x00\x00\x00\x01\x00", 10) + audio << qint64(0);
        QTest::newRow("a footer's marker at the start") << QByteArray("3DI\x04\x00\x00\x00\x00\x01\x00", 10) + audio
                                                        << qint64(0);
    }
    void whereTheId3v2TagsEnd()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, end);
        QCOMPARE(FrameSync::afterId3v2(head), end);
    }

    // `from` and `to` bound the junk, `to` being the first frame's offset; equal values mean that
    // none is expected.
    void junkBeforeTheFirstFrame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<bool>("mpegAudio");
        QByteArray junk(5000, '\0');
        // A fixed formula rather than random bytes, so that each run searches the same junk.
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919) >> 3);
        // A search that settled for the first header it met would stop at offset 0 and report no
        // junk.
        junk.replace(0, 4, QByteArray("\xff\xfb\x90\x64", 4)); // a header leading nowhere
        const QByteArray id3("ID3\x03\x00\x00\x00\x00\x01\x00", 10); // 128 bytes of tag follow
        const QByteArray tag = id3 + QByteArray(128, '\0');
        QTest::newRow("a clean file") << m_song << qint64(0) << qint64(0) << true;
        QTest::newRow("ID3v2, then the frames") << tag + m_song << qint64(0) << qint64(0) << true;
        QTest::newRow("junk, then the frames") << junk + m_song << qint64(0) << qint64(junk.size()) << true;
        QTest::newRow("ID3v2, junk, then the frames") << tag + junk + m_song << qint64(tag.size())
                                                      << qint64(tag.size() + junk.size()) << true;
        // The cut falls 200 bytes into the second frame, leaving 417 - 200 = 217 bytes of it
        // before the third.
        QTest::newRow("the tail of a frame first") << m_song.mid(417 + 200) << qint64(0) << qint64(217) << true;
        qsizetype threeFrames = 0;
        // Each length is read at its own offset, since a padded frame is one byte longer than 417.
        for (int frame = 0; frame < 3; ++frame)
            threeFrames += FrameSync::frameBytes(m_song, threeFrames);
        // No fourth header follows, so a short run of frames that ends at the tag must be enough.
        QTest::newRow("three frames and an ID3v1 tag") << m_song.left(threeFrames) + TestSongs::id3v1Block({})
                                                       << qint64(0) << qint64(0) << true;
        QTest::newRow("no frames at all") << junk << qint64(0) << qint64(0) << false;
        // Real frames follow the junk here, yet the leading signature must keep the file from
        // being taken for MPEG audio.
        QTest::newRow("an ASF file") << QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8) + junk + m_song
                                     << qint64(0) << qint64(0) << false;
    }
    void junkBeforeTheFirstFrame()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(bool, mpegAudio);
        const FrameSync::Start start = FrameSync::findFirstFrame(bytes, bytes.size());
        QCOMPARE(start.isMpegAudio, mpegAudio);
        const FrameSync::ByteRange junk = start.junk;
        // Only emptiness is checked when no junk is expected; where an empty range lies is left
        // open.
        if (from == to) {
            QVERIFY2(junk.isEmpty(), qPrintable(QString("%1..%2").arg(junk.from).arg(junk.to)));
        } else {
            QCOMPARE(junk.from, from);
            QCOMPARE(junk.to, to);
        }
    }
};

QTEST_GUILESS_MAIN(TestFrameSync)
#include "tst_framesync.moc"
