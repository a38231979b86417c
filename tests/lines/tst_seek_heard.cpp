#include "lines/PlayerLine.h"

#include "PlayerHarness.h"
#include "SliderInput.h"
#include "TestSongs.h"
#include "ui/ScrollSlider.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace PlayerHarness;

// Seeking with the position slider on a real player playing a real file in real time: the
// player ends up where the user put the thumb, by keyboard and by drag.
class TestSeekHeard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_song;

    struct Fixture
    {
        QWidget form;
        GstPlayer player{"WMPOCX1", kRealTimeSink};
        ScrollSlider *volume = new ScrollSlider(Qt::Vertical, &form);
        PlayerLine line{1, player, volume, &form};
        Fixture()
        {
            volume->setRange(-1000, 0);
            form.resize(400, 100);
            line.positionSlider->setGeometry(0, 0, 400, 30);
            form.show();
        }
    };

    static bool loadPrepared(Fixture &f, const QString &song)
    {
        QSignalSpy prepared(&f.player, &GstPlayer::prepared);
        f.player.setAutoStart(false);
        f.line.load(song);
        return prepared.wait(5000);
    }

    // Waits until the player reports a position at or past `seconds`, ticking as the timer would.
    static double positionAfterSettling(Fixture &f, double seconds)
    {
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(50);
            f.line.tick();
            if (f.player.currentPosition() >= seconds)
                break;
        }
        return f.player.currentPosition();
    }

private slots:
    void initTestCase()
    {
        m_song = TestSongs::mp3Vbr(m_dir.path(), "song.mp3", 40.0, 440.0);
        QVERIFY(!m_song.isEmpty());
    }

    void keyboardSeek_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("target");
        QTest::newRow("page up: 5 s on") << int(Qt::Key_PageUp) << 5;
        QTest::newRow("end: the last second") << int(Qt::Key_End) << 41;
    }
    void keyboardSeek()
    {
        QFETCH(int, key);
        QFETCH(int, target);
        Fixture f;
        QVERIFY(loadPrepared(f, m_song));
        f.line.start();
        f.line.tick();
        QCOMPARE(f.line.positionSlider->maximum(), 41);

        QTest::keyClick(f.line.positionSlider, Qt::Key(key));
        QCOMPARE(f.line.positioner->text(), QString::number(target));
        // Until the seek completes the player reports the target (clamped to the end).
        const double expected = std::min<double>(target, f.player.duration());
        QVERIFY(std::fabs(f.player.currentPosition() - expected) < 0.05);
        const double settled = positionAfterSettling(f, expected);
        QVERIFY2(settled >= expected - 0.05 && settled < expected + 1.0,
                 qPrintable(QString("position %1 after a seek to %2").arg(settled).arg(target)));
    }

    void dragSeeksWhileTheSongPlaysOn()
    {
        Fixture f;
        QVERIFY(loadPrepared(f, m_song));
        f.line.start();
        f.line.tick();

        const QPoint at = SliderInput::pressAndMove(f.line.positionSlider, 150);
        const int held = f.line.positionSlider->value();
        QVERIFY(held >= 10);
        const double settled = positionAfterSettling(f, held);
        QVERIFY2(settled >= held - 0.05 && settled < held + 2.0, qPrintable(QString::number(settled)));
        QCOMPARE(f.line.positionSlider->value(), held); // the thumb stays under the mouse
        QTest::mouseRelease(f.line.positionSlider, Qt::LeftButton, Qt::NoModifier, at);
        f.line.tick();
        QVERIFY(std::abs(f.line.positionSlider->value() - held) <= 2);
    }
};

QTEST_MAIN(TestSeekHeard)
#include "tst_seek_heard.moc"
