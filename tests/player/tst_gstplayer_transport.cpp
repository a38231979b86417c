// Opening, play, pause, stop and seeking of the real player, on generated songs.

#include "PlayerHarness.h"
#include "TestSongs.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace PlayerHarness;

class TestGstPlayerTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openingPreparesWithoutPlaying();
    void autoStartPlays();
    void pauseKeepsPositionAndPlayResumes();
    void stopReturnsToStart();
    void seekWhileStoppedMovesTheStart();
    void seekLandsOnTarget_data();
    void seekLandsOnTarget();
    void seekBeforePreparedIsKept();
    void seekPastEndIsClamped();
    void finishedSongStartsOverOnPlay();
    void finishedSongRestsAtItsEnd_data();
    void finishedSongRestsAtItsEnd();
    void seekAfterTheEndPlaysOn();
    void startInterruptedAtOnce_data();
    void startInterruptedAtOnce();
    void twoInstancesAreIndependent();

private:
    QString song(const QString &format) const { return m_songs.value(format); }

    QTemporaryDir m_dir;
    QHash<QString, QString> m_songs;
    QHash<QString, std::vector<size_t>> m_onsets; // burst onsets of a full decode, in frames
};

namespace {
// Loud noise (a high bit rate) for a long while, then quiet bursts every half second, a
// quarter second off the whole seconds: a seek to a whole second in the quiet part must
// come out with its first burst 0.25 s in. A seek that guesses the byte offset from the
// average bit rate, as VBR without a seek table invites, misses by far on such a song;
// on short songs the parser has seen the whole file and every seek happens to be exact.
constexpr double kNoiseSeconds = 20.0;
constexpr double kSongSeconds = 30.0;
constexpr double kBurstThreshold = 0.2;

std::vector<double> burstTimes()
{
    std::vector<double> times;
    for (double t = kNoiseSeconds + 0.25; t < kSongSeconds; t += 0.5)
        times.push_back(t);
    return times;
}
const std::vector<double> kBurstTimes = burstTimes();
} // namespace

void TestGstPlayerTransport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    auto pcm = TestSongs::noise(kNoiseSeconds);
    const auto quiet = TestSongs::bursts(kSongSeconds, kBurstTimes);
    pcm.append({quiet.rate, {quiet.left.begin() + pcm.left.size(), quiet.left.end()},
                {quiet.right.begin() + pcm.right.size(), quiet.right.end()}});
    const QList<QPair<QString, TestSongs::Format>> formats{
        {"cbr", TestSongs::Format::Mp3Cbr},
        {"vbr", TestSongs::Format::Mp3Vbr},
        {"vbr-no-xing", TestSongs::Format::Mp3VbrNoXing},
        {"wma", TestSongs::Format::Wma},
    };
    for (const auto &[key, format] : formats) {
        const QString path = TestSongs::encode(m_dir.filePath(key + ".song"), pcm, format);
        QVERIFY2(!path.isEmpty(), qPrintable(key));
        m_songs[key] = path;

        // Where the bursts land in a decode from the start: encoders shift the audio by
        // their own delay, and a seek must agree with the file's own timeline.
        const QString raw = m_dir.filePath(key + ".full.raw");
        {
            GstPlayer player("WMPOCX1", rawFileSink(raw));
            QVERIFY(openPrepared(player, path));
            QVERIFY(playToEnd(player));
        }
        const Stereo out = readRaw(raw);
        std::vector<size_t> onsets;
        size_t from = size_t((kNoiseSeconds + 0.1) * 44100);
        for (size_t i = 0; i < kBurstTimes.size(); ++i) {
            from = firstOnset(out.left, kBurstThreshold, from);
            QVERIFY2(from < out.frames(), qPrintable(key));
            onsets.push_back(from);
            from += 44100 / 4;
        }
        m_onsets[key] = onsets;
    }
    m_songs["tone"] = TestSongs::mp3Cbr(m_dir.path(), "tone.mp3", 3.0);
    QVERIFY(!song("tone").isEmpty());
}

void TestGstPlayerTransport::openingPreparesWithoutPlaying()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QCOMPARE(player.duration(), 0.0);
    QVERIFY(openPrepared(player, song("tone")));
    QVERIFY2(std::fabs(player.duration() - 3.0) < 0.05, qPrintable(QString::number(player.duration())));
    QTest::qWait(300);
    QCOMPARE(player.currentPosition(), 0.0);
}

void TestGstPlayerTransport::autoStartPlays()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    player.setAutoStart(true);
    player.setUrl(song("tone"));
    QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 0.2, 3000);
}

void TestGstPlayerTransport::pauseKeepsPositionAndPlayResumes()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QVERIFY(openPrepared(player, song("tone")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 0.4, 3000);
    player.pause();
    const double paused = player.currentPosition();
    QTest::qWait(300);
    QVERIFY(std::fabs(player.currentPosition() - paused) < 0.01);
    player.play();
    QTest::qWait(300);
    const double resumed = player.currentPosition();
    QVERIFY2(resumed > paused + 0.15 && resumed < paused + 0.5,
             qPrintable(QString("paused %1, then %2").arg(paused).arg(resumed)));
}

void TestGstPlayerTransport::stopReturnsToStart()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QVERIFY(openPrepared(player, song("tone")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 0.4, 3000);
    player.stop();
    QCOMPARE(player.currentPosition(), 0.0);
    QTest::qWait(200);
    QCOMPARE(player.currentPosition(), 0.0);
    QVERIFY(player.duration() > 2.9); // the file stays open
    player.play();
    QTest::qWait(200);
    const double position = player.currentPosition();
    QVERIFY2(position > 0.05 && position < 0.4, qPrintable(QString::number(position)));
}

void TestGstPlayerTransport::seekWhileStoppedMovesTheStart()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QVERIFY(openPrepared(player, song("tone")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 0.2, 3000);
    player.stop();
    player.setCurrentPosition(2.0);
    QCOMPARE(player.currentPosition(), 2.0);
    QTest::qWait(100);
    QCOMPARE(player.currentPosition(), 2.0);
    player.play();
    QTest::qWait(200);
    QVERIFY(player.currentPosition() > 2.05);
}

void TestGstPlayerTransport::seekLandsOnTarget_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("target");
    for (const char *format : {"cbr", "vbr", "vbr-no-xing", "wma"}) {
        QTest::addRow("%s to 22 s", format) << QString(format) << 22.0;
        QTest::addRow("%s to 27 s", format) << QString(format) << 27.0;
    }
}

// The position reads back the target, and what plays after the seek is the song from
// exactly there: its first burst comes as far after the output's start as the burst lies
// after the target in a decode from the beginning.
void TestGstPlayerTransport::seekLandsOnTarget()
{
    QFETCH(QString, format);
    QFETCH(double, target);
    const QString raw = m_dir.filePath("seek.raw");
    {
        GstPlayer player("WMPOCX1", rawFileSink(raw));
        QVERIFY(openPrepared(player, song(format)));
        player.setCurrentPosition(target);
        QCOMPARE(player.currentPosition(), target);
        QTest::qWait(150); // the pipeline has answered by now; the target is no longer masked
        QVERIFY2(std::fabs(player.currentPosition() - target) < 0.001,
                 qPrintable(QString::number(player.currentPosition(), 'f', 4)));
        QVERIFY(playToEnd(player));
    }
    const Stereo out = readRaw(raw);
    const auto burst = size_t(std::find(kBurstTimes.begin(), kBurstTimes.end(), target + 0.25)
                              - kBurstTimes.begin());
    QVERIFY(burst < kBurstTimes.size());
    const double expected = double(m_onsets[format][burst]) - target * 44100;
    const double found = double(firstOnset(out.left, kBurstThreshold));
    QVERIFY2(std::fabs(found - expected) <= 44.1 * 3, // 3 ms
             qPrintable(QString("first burst at %1 ms, expected %2 ms")
                            .arg(found / 44.1, 0, 'f', 1).arg(expected / 44.1, 0, 'f', 1)));
}

void TestGstPlayerTransport::seekBeforePreparedIsKept()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QSignalSpy prepared(&player, &GstPlayer::prepared);
    player.setAutoStart(false);
    player.setUrl(song("tone"));
    player.setCurrentPosition(1.5);
    QCOMPARE(player.currentPosition(), 1.5);
    QVERIFY(prepared.wait(5000));
    QTest::qWait(150);
    QVERIFY(std::fabs(player.currentPosition() - 1.5) < 0.001);
}

void TestGstPlayerTransport::seekPastEndIsClamped()
{
    GstPlayer player("WMPOCX1", "fakesink sync=false");
    QVERIFY(openPrepared(player, song("tone")));
    const double duration = player.duration();
    player.setCurrentPosition(duration + 100.0);
    QCOMPARE(player.currentPosition(), duration);
    player.setCurrentPosition(-5.0);
    QCOMPARE(player.currentPosition(), 0.0);
    player.setCurrentPosition(duration + 1.0);
    QVERIFY(playToEnd(player, 3000));
    QVERIFY(std::fabs(player.currentPosition() - duration) < 0.05);
}

void TestGstPlayerTransport::finishedSongStartsOverOnPlay()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QVERIFY(openPrepared(player, song("tone")));
    player.setCurrentPosition(2.8);
    QVERIFY(playToEnd(player, 3000));
    player.pause();
    player.play();
    QTest::qWait(200);
    const double position = player.currentPosition();
    QVERIFY2(position > 0.05 && position < 0.5, qPrintable(QString::number(position)));
}

void TestGstPlayerTransport::finishedSongRestsAtItsEnd_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("Start alone") << false;
    QTest::newRow("Stop, then Start") << true;
}

// A song that played to its end stays there, however long it rests, and the next Start
// plays it from the beginning in real time.
void TestGstPlayerTransport::finishedSongRestsAtItsEnd()
{
    QFETCH(bool, stopFirst);
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QVERIFY(openPrepared(player, song("tone")));
    player.setCurrentPosition(2.7);
    QVERIFY(playToEnd(player, 3000));
    const double end = player.currentPosition();
    QVERIFY2(std::fabs(end - player.duration()) < 0.05, qPrintable(QString::number(end)));
    QTest::qWait(500);
    QCOMPARE(player.currentPosition(), end);
    if (stopFirst) {
        player.stop();
        QCOMPARE(player.currentPosition(), 0.0);
    }
    player.play();
    QTest::qWait(300);
    const double position = player.currentPosition();
    QVERIFY2(position > 0.15 && position < 0.5, qPrintable(QString::number(position)));
}

// The song ended while the line plays; the user moves the position back, and it plays on
// from there, as before the end.
void TestGstPlayerTransport::seekAfterTheEndPlaysOn()
{
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QVERIFY(openPrepared(player, song("tone")));
    player.setCurrentPosition(2.8);
    QVERIFY(playToEnd(player, 3000));
    QTest::qWait(300);
    player.setCurrentPosition(1.0);
    QTest::qWait(300);
    const double position = player.currentPosition();
    QVERIFY2(position > 1.15 && position < 1.5, qPrintable(QString::number(position)));
}

void TestGstPlayerTransport::startInterruptedAtOnce_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("stop");
    QTest::newRow("from the start, paused") << 0.0 << false;
    QTest::newRow("from the start, stopped") << 0.0 << true;
    QTest::newRow("after a seek while loaded, paused") << 1.5 << false;
    QTest::newRow("after a seek while loaded, stopped") << 1.5 << true;
}

// Pause or Stop pressed while the first Start is still on its way: the song stays where
// it was asked to start (the start after Stop), and the next Start plays from there.
void TestGstPlayerTransport::startInterruptedAtOnce()
{
    QFETCH(double, target);
    QFETCH(bool, stop);
    GstPlayer player("WMPOCX1", kRealTimeSink);
    QVERIFY(openPrepared(player, song("tone")));
    if (target > 0)
        player.setCurrentPosition(target);
    player.play();
    if (stop)
        player.stop();
    else
        player.pause();
    const double expected = stop ? 0.0 : target;
    QCOMPARE(player.currentPosition(), expected);
    QTest::qWait(300);
    QVERIFY2(std::fabs(player.currentPosition() - expected) < 0.03,
             qPrintable(QString::number(player.currentPosition())));
    player.play();
    QTest::qWait(300);
    const double position = player.currentPosition();
    QVERIFY2(position > expected + 0.15 && position < expected + 0.5,
             qPrintable(QString("%1 after starting from %2").arg(position).arg(expected)));
}

void TestGstPlayerTransport::twoInstancesAreIndependent()
{
    GstPlayer one("WMPOCX1", kRealTimeSink);
    GstPlayer two("WMPOCX2", kRealTimeSink);
    QVERIFY(openPrepared(one, song("tone")));
    QVERIFY(openPrepared(two, song("cbr")));
    one.play();
    two.play();
    QTest::qWait(300);
    two.pause();
    const double twoPaused = two.currentPosition();
    QVERIFY(twoPaused > 0.15);
    two.setCurrentPosition(1.0);
    QTest::qWait(300);
    QVERIFY2(one.currentPosition() > 0.45, qPrintable(QString::number(one.currentPosition())));
    QVERIFY(std::fabs(two.currentPosition() - 1.0) < 0.001);
    one.stop();
    two.play();
    QTest::qWait(200);
    QCOMPARE(one.currentPosition(), 0.0);
    QVERIFY(two.currentPosition() > 1.1);
    QVERIFY(one.duration() > 2.9 && two.duration() > 2.9);
}

QTEST_GUILESS_MAIN(TestGstPlayerTransport)
#include "tst_gstplayer_transport.moc"
