// Songs as they come from the world: lengths that GStreamer can only estimate or does not
// know, tags after the audio, damage in front of the first frame. Each plays, in real time,
// as far as its data goes, and the length the player gives is what is heard: never less
// than the position while it plays, and what was played once it has ended.

#include "PlayerHarness.h"
#include "TestSongs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace PlayerHarness;

namespace {
using Maker = std::function<QString(const QString &dir)>;

QString encoded(const QString &dir, const QString &name, const TestSongs::Pcm &pcm,
                TestSongs::Format format)
{
    return TestSongs::encode(QDir(dir).filePath(name), pcm, format);
}

// Quiet first, loud last: an estimate from the first frames' bit rate is far too long.
TestSongs::Pcm quietThenLoud()
{
    return TestSongs::tone(2.5, 440.0, 0.02).append(TestSongs::noise(1.5, 0.3));
}
} // namespace

Q_DECLARE_METATYPE(Maker)

class TestGstPlayerDamaged : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void playsWhatItHasAndTellsItsLength_data();
    void playsWhatItHasAndTellsItsLength();
};

void TestGstPlayerDamaged::playsWhatItHasAndTellsItsLength_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<double>("least"); // what other players play of it, seconds
    QTest::addColumn<double>("most");

    using TestSongs::Format;
    QTest::newRow("VBR without a seek table, estimated too long") << Maker([](const QString &dir) {
        return encoded(dir, "vbr.mp3", quietThenLoud(), Format::Mp3VbrNoXing);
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
            encoded(dir, "tagged.mp3", TestSongs::tone(2.0, 440.0), Format::Mp3VbrNoXing), 20000);
    }) << 1.95 << 2.1;
    QTest::newRow("32 KB of junk with a false frame header before the song") << Maker([](const QString &dir) {
        return TestSongs::prependJunk(TestSongs::mp3Cbr(dir, "junk.mp3", 2.0), 32 * 1024);
    }) << 1.95 << 2.1;
    QTest::newRow("starts with the tail of a cut frame") << Maker([](const QString &dir) {
        return TestSongs::startInsideAFrame(TestSongs::encodeWithLame(
            QDir(dir).filePath("cut.mp3"), TestSongs::tone(0.6, 440.0), {"-b", "16", "-m", "m", "--resample", "8"}));
    }) << 0.55 << 0.7;
}

// Real time, as a sound card takes it, so that the length is seen while the song plays.
void TestGstPlayerDamaged::playsWhatItHasAndTellsItsLength()
{
    QFETCH(Maker, make);
    QFETCH(double, least);
    QFETCH(double, most);
    const QString path = make(m_dir.path());
    QVERIFY(!path.isEmpty());
    const QString raw = m_dir.filePath("out.raw");
    QFile::remove(raw);

    GstPlayer player("WMPOCX1", rawFileSink(raw, true));
    QSignalSpy errors(&player, &GstPlayer::errorOccurred);
    QSignalSpy ended(&player, &GstPlayer::endOfStream);
    QVERIFY(openPrepared(player, path));
    player.play();
    QElapsedTimer clock;
    clock.start();
    while (ended.isEmpty() && errors.isEmpty() && clock.elapsed() < 10000) {
        QTest::qWait(100);
        const double position = player.currentPosition();
        const double length = player.duration();
        if (position > 0.2)
            QVERIFY2(length >= position, qPrintable(QString("length %1 at %2 s").arg(length).arg(position)));
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(ended.count(), 1);

    const Stereo heard = readRaw(raw);
    const double seconds = double(heard.frames()) / 44100.0;
    QVERIFY2(seconds >= least && seconds <= most, qPrintable(QString("heard %1 s").arg(seconds)));
    QVERIFY2(rms(heard.left, 0, heard.frames()) > 0.01, "it is heard, not silence");
    QVERIFY2(std::fabs(player.duration() - seconds) < 0.05,
             qPrintable(QString("length %1 s after %2 s heard").arg(player.duration()).arg(seconds)));
    QVERIFY2(std::fabs(player.currentPosition() - seconds) < 0.05,
             qPrintable(QString("position %1 s after %2 s heard").arg(player.currentPosition()).arg(seconds)));

    // Played again, from the start: the length stays what was heard.
    QVERIFY(playToEnd(player));
    QVERIFY(std::fabs(player.duration() - seconds) < 0.05);
}

QTEST_GUILESS_MAIN(TestGstPlayerDamaged)
#include "tst_gstplayer_damaged.moc"
