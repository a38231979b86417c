#include "lines/PlayerLine.h"
#include "lines/ReadoutBar.h"

#include "DamagedSongs.h"
#include "PlayerHarness.h"
#include "TestSongs.h"
#include "convert/Rounding.h"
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

using DamagedSongs::Maker;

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

    void readoutsFollowTheSongHeard_data() { DamagedSongs::addRows(); }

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
