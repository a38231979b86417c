#pragma once

// Songs as they come from the world, made for a test: lengths that GStreamer can only
// estimate or does not know at first, tags after the audio, damage in front of the first
// frame. One table for the player's tests and the line's: each row makes its file in a
// folder and says how many seconds other players play of it.

#include "TestSongs.h"

#include <QDir>
#include <QString>
#include <QTest>

#include <functional>

namespace DamagedSongs {

using Maker = std::function<QString(const QString &dir)>;

// Quiet first, loud last: an estimate from the first frames' bit rate is far too long.
inline TestSongs::Pcm quietThenLoud()
{
    return TestSongs::tone(2.5, 440.0, 0.02).append(TestSongs::noise(1.5, 0.3));
}

// The columns "make", "least" and "most" (seconds), and a row for each song.
inline void addRows()
{
    using TestSongs::Format;
    QTest::addColumn<Maker>("make");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    QTest::newRow("VBR without a seek table, estimated too long") << Maker([](const QString &dir) {
        return TestSongs::encode(QDir(dir).filePath("vbr.mp3"), quietThenLoud(), Format::Mp3VbrNoXing);
    }) << 3.95 << 4.1;
    QTest::newRow("no length known at first") << Maker([](const QString &dir) {
        return TestSongs::encodeWithLame(QDir(dir).filePath("short.mp3"), TestSongs::tone(1.5, 440.0),
                                         {"-b", "128", "-t"});
    }) << 1.5 << 1.6;
    QTest::newRow("a header claiming 5224 s for 2 s") << Maker([](const QString &dir) {
        return TestSongs::withXingFrames(TestSongs::mp3Vbr(dir, "claims.mp3", 2.0), 200000);
    }) << 1.95 << 2.1;
    QTest::newRow("APEv2 and Lyrics3v2 tags after the audio") << Maker([](const QString &dir) {
        return TestSongs::appendApeAndLyrics3(
            TestSongs::encode(QDir(dir).filePath("tagged.mp3"), TestSongs::tone(2.0, 440.0), Format::Mp3VbrNoXing),
            20000);
    }) << 1.95 << 2.1;
    QTest::newRow("32 KB of junk with a false frame header before the song") << Maker([](const QString &dir) {
        return TestSongs::prependJunk(TestSongs::mp3Cbr(dir, "junk.mp3", 2.0), 32 * 1024);
    }) << 1.95 << 2.1;
    // Two tags with a cover picture each, one after the other: the junk lies past the first
    // tag's end and the 256 KB scanned after it.
    QTest::newRow("two 300 KB ID3v2 tags, then 32 KB of junk before the song") << Maker([](const QString &dir) {
        const QString junk = TestSongs::prependJunk(TestSongs::mp3Cbr(dir, "covers.mp3", 2.0), 32 * 1024);
        return TestSongs::prependId3v2(TestSongs::prependId3v2(junk, "Second", 300 * 1024), "First", 300 * 1024);
    }) << 1.95 << 2.1;
    QTest::newRow("starts with the tail of a cut frame") << Maker([](const QString &dir) {
        return TestSongs::startInsideAFrame(TestSongs::encodeWithLame(
            QDir(dir).filePath("cut.mp3"), TestSongs::tone(0.6, 440.0), {"-b", "16", "-m", "m", "--resample", "8"}));
    }) << 0.55 << 0.7;
}

} // namespace DamagedSongs

Q_DECLARE_METATYPE(DamagedSongs::Maker)
