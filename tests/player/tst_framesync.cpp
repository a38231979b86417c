// Where an MP3's frames begin, found in the bytes of generated files.

#include "player/FrameSync.h"

#include "TestSongs.h"

#include <QTemporaryDir>
#include <QTest>

class TestFrameSync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_song; // 1 s CBR, 128 kbps, starting with lame's info frame

private slots:
    // Qt Test runs this before any data function, so the rows below can cut and join m_song.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_song = TestSongs::readAll(TestSongs::mp3Cbr(m_dir.path(), "song.mp3", 1.0));
        QVERIFY(m_song.size() > 10000);
        QCOMPARE(FrameSync::frameBytes(m_song, 0), 417); // 144 * 128000 / 44100, no padding
    }

    void junkBeforeTheFirstFrame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<bool>("mpegAudio");
        QByteArray junk(5000, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919) >> 3);
        // This header also announces 417 bytes, so the next one would be due at byte 417, where
        // the pattern holds 0x69 and no frame can start.
        junk.replace(0, 4, QByteArray("\xff\xfb\x90\x64", 4)); // a header leading nowhere
        // The size field holds 7 bits per byte, so 00 00 01 00 means 1 * 128. With its 10-byte
        // header the tag takes 138 bytes.
        const QByteArray id3("ID3\x03\x00\x00\x00\x00\x01\x00", 10); // 128 bytes of tag follow
        const QByteArray tag = id3 + QByteArray(128, '\0');
        QTest::newRow("a clean file") << m_song << qint64(0) << qint64(0) << true;
        QTest::newRow("ID3v2, then the frames") << tag + m_song << qint64(0) << qint64(0) << true;
        QTest::newRow("junk, then the frames") << junk + m_song << qint64(0) << qint64(junk.size()) << true;
        // The junk range starts after the tag: from 138 to 138 + 5000 = 5138.
        QTest::newRow("ID3v2, junk, then the frames") << tag + junk + m_song << qint64(tag.size())
                                                      << qint64(tag.size() + junk.size()) << true;
        // Drops the first frame and 200 bytes of the second, which leaves 417 - 200 = 217 bytes
        // before the next header.
        QTest::newRow("the tail of a frame first") << m_song.mid(417 + 200) << qint64(0) << qint64(217) << true;
        // Each length is read from the frame's own header, since a padded frame is one byte longer
        // and 3 * 417 could cut in the wrong place.
        qsizetype threeFrames = 0;
        for (int frame = 0; frame < 3; ++frame)
            threeFrames += FrameSync::frameBytes(m_song, threeFrames);
        QTest::newRow("three frames and an ID3v1 tag") << m_song.left(threeFrames) + TestSongs::id3v1Block({})
                                                       << qint64(0) << qint64(0) << true;
        QTest::newRow("no frames at all") << junk << qint64(0) << qint64(0) << false;
        // Real frames follow the junk here too, yet the leading ASF signature must rule the file
        // out.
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
        // Equal bounds in a row mean that no junk is expected; only emptiness is checked then, not
        // where the empty range lies.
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
