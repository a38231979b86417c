// Songs as they come from the world: lengths that GStreamer can only estimate or does not
// know, tags after the audio, damage in front of the first frame. Each plays, in real time,
// as far as its data goes, and the length the player gives is what is heard: never less
// than the position while it plays, and what was played once it has ended.

#include "DamagedSongs.h"
#include "PlayerHarness.h"
#include "TestSongs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace PlayerHarness;

using DamagedSongs::Maker;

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
    DamagedSongs::addRows();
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

    // The song, up to its last sound.
    const Stereo heard = readRaw(raw);
    const double seconds = double(framesOfSound(heard)) / 44100.0;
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
