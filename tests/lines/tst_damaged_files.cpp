#include "lines/PlayerLine.h"
#include "lines/ReadoutBar.h"

#include "PlayerHarness.h"
#include "TestSongs.h"
#include "ui/Rounding.h"
#include "ui/ScrollSlider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

using namespace PlayerHarness;

namespace {
using Maker = std::function<QString(const QString &dir)>;
} // namespace

Q_DECLARE_METATYPE(Maker)

// Real songs of the odd kinds through a real line and player, in real time: while each
// plays its own position is shown, and at its end the line shows the length heard.
class TestDamagedFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_before; // played first, so that its readouts are on the line

    struct Deck
    {
        QWidget form;
        GstPlayer player{"WMPOCX1", kRealTimeSink};
        ScrollSlider *volume = new ScrollSlider(Qt::Vertical, &form);
        PlayerLine line{1, player, volume, &form};
        Deck()
        {
            player.setAutoStart(false);
            form.resize(761, 504);
            form.show();
        }
    };

    static double shown(const QLineEdit *box) { return box->text().toDouble(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_before = TestSongs::mp3Cbr(m_dir.path(), "before.mp3", 30.0);
        QVERIFY(!m_before.isEmpty());
    }

    void readoutsFollowTheSongHeard_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<double>("least"); // what other players play of it, seconds
        QTest::addColumn<double>("most");
        QTest::newRow("VBR without a seek table") << Maker([](const QString &dir) {
            return TestSongs::encode(QDir(dir).filePath("vbr.mp3"),
                                     TestSongs::tone(2.5, 440.0, 0.02).append(TestSongs::noise(1.5, 0.3)),
                                     TestSongs::Format::Mp3VbrNoXing);
        }) << 3.95 << 4.1;
        QTest::newRow("no length known at first") << Maker([](const QString &dir) {
            return TestSongs::encodeWithLame(QDir(dir).filePath("short.mp3"), TestSongs::tone(1.5, 440.0),
                                             {"-b", "128", "-t"});
        }) << 1.5 << 1.6;
        QTest::newRow("APEv2 and Lyrics3v2 tags after the audio") << Maker([](const QString &dir) {
            return TestSongs::appendApeAndLyrics3(
                TestSongs::encode(QDir(dir).filePath("tagged.mp3"), TestSongs::tone(2.0, 440.0),
                                  TestSongs::Format::Mp3VbrNoXing), 20000);
        }) << 1.95 << 2.1;
        QTest::newRow("32 KB of junk with a false frame header before the song") << Maker([](const QString &dir) {
            return TestSongs::prependJunk(TestSongs::mp3Cbr(dir, "junk.mp3", 2.0), 32 * 1024);
        }) << 1.95 << 2.1;
        QTest::newRow("starts with the tail of a cut frame") << Maker([](const QString &dir) {
            return TestSongs::startInsideAFrame(TestSongs::encodeWithLame(
                QDir(dir).filePath("cut.mp3"), TestSongs::tone(0.6, 440.0), {"-b", "16", "-m", "m", "--resample", "8"}));
        }) << 0.55 << 0.7;
    }

    void readoutsFollowTheSongHeard()
    {
        QFETCH(Maker, make);
        QFETCH(double, least);
        QFETCH(double, most);
        const QString path = make(m_dir.path());
        QVERIFY(!path.isEmpty());

        Deck d;
        QSignalSpy prepared(&d.player, &GstPlayer::prepared);
        QSignalSpy ended(&d.player, &GstPlayer::endOfStream);
        QSignalSpy errors(&d.player, &GstPlayer::errorOccurred);
        d.line.load(m_before);
        QVERIFY(prepared.wait(5000));
        d.line.playButton->click();
        d.player.setCurrentPosition(25.0);
        QTRY_VERIFY(shown(d.line.position) >= 25.0); // the old song's readouts are up

        d.line.load(path); // while it plays: the line goes on with the timer running
        QVERIFY(prepared.wait(5000));
        d.line.playButton->click();
        QElapsedTimer clock;
        clock.start();
        while (ended.isEmpty() && clock.elapsed() < 10000) {
            QTest::qWait(50);
            if (d.player.currentPosition() < 0.15)
                continue;
            // Ticks have come since the song was loaded: its own position is shown.
            QVERIFY2(shown(d.line.position) < 5.0,
                     qPrintable("position shown: " + d.line.position->text()));
            QVERIFY2(shown(d.line.total) >= shown(d.line.position) + 0.8,
                     qPrintable(d.line.total->text() + " at " + d.line.position->text()));
            QVERIFY(d.line.bar->valueSeconds() <= d.line.bar->maximumSeconds());
        }
        QCOMPARE(ended.count(), 1);
        QTest::qWait(250); // two ticks at the end
        QCOMPARE(errors.count(), 0);

        const double length = d.player.duration();
        QVERIFY2(length >= least && length <= most, qPrintable(QString::number(length)));
        QCOMPARE(d.line.total->text(), formatOneDecimal(length + 1.0));
        QCOMPARE(d.line.position->text(), formatOneDecimal(length));
        QCOMPARE(d.line.rest->text(), QString("1.0"));
        QCOMPARE(d.line.positionSlider->maximum(), roundHalfAway(length + 1.0));
        QCOMPARE(d.line.positionSlider->value(), roundHalfEven(length));
        QCOMPARE(d.line.bar->valueSeconds(), float(d.player.currentPosition()));
    }
};

QTEST_MAIN(TestDamagedFiles)
#include "tst_damaged_files.moc"
