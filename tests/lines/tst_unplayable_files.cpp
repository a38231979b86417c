#include "LineFixture.h"
#include "lines/PlayerLine.h"
#include "lines/ReadoutBar.h"

#include "PlayerHarness.h"
#include "TestSongs.h"
#include "ui/ScrollSlider.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace PlayerHarness;

// Real players on real files through real lines: a file that is not a song, loaded and
// started on line 1 while line 2 plays.
class TestUnplayableFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_song;
    QString m_text;

    // form is declared first and so destroyed last, after the lines and the players. The two
    // sliders belong to form, their parent, which deletes them when the lines that were given them
    // are already gone.
    struct Deck
    {
        QWidget form;
        GstPlayer player1{"WMPOCX1", kRealTimeSink};
        GstPlayer player2{"WMPOCX2", kRealTimeSink};
        ScrollSlider *volume1 = new ScrollSlider(Qt::Vertical, &form);
        ScrollSlider *volume2 = new ScrollSlider(Qt::Vertical, &form);
        PlayerLine line1{1, player1, volume1, &form};
        PlayerLine line2{2, player2, volume2, &form};
        Deck()
        {
            // With auto start off a loaded file stays stopped until the play button is clicked.
            // That is why a load without a click ends in the state "+---" in the last test.
            player1.setAutoStart(false);
            player2.setAutoStart(false);
            form.resize(761, 504);
            form.show();
        }
    };

    // Call this before the load that fails, or the warning may come first. QTest fails a test
    // whose expected message does not appear, so this also checks that the warning names the path.
    // The path is escaped because its dots would otherwise match any character.
    void expectReport(const QString &path)
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
            QStringLiteral("^WMPOCX1: cannot play \"%1\": ").arg(QRegularExpression::escape(path))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_song = TestSongs::mp3Cbr(m_dir.path(), "song.mp3", 20.0, 440.0);
        QVERIFY(!m_song.isEmpty());
        // The name ends in .mp3 but the bytes are plain text, so the extension does not give the
        // failure away.
        m_text = TestSongs::writeBytes(QDir(m_dir.path()).filePath("notes.mp3"),
                                       "This is not a song.\nJust a few lines of text.\n");
        QVERIFY(!m_text.isEmpty());
    }

    void shownOnItsLineWhileTheOtherPlaysOn()
    {
        Deck d;
        QSignalSpy prepared2(&d.player2, &GstPlayer::prepared);
        d.line2.load(m_song);
        QVERIFY(prepared2.wait(5000));
        d.line2.playButton->click();

        expectReport(m_text);
        QSignalSpy errors(&d.player1, &GstPlayer::errorOccurred);
        d.line1.load(m_text);
        d.line1.playButton->click();
        QVERIFY(errors.wait(5000));

        QVERIFY(d.line1.message->isVisible());
        const QString text = d.line1.message->text();
        // The fixed part, up to and including the space after the colon, is 25 characters long. A
        // size above 26 therefore means that at least two characters of reason follow it.
        QVERIFY2(text.startsWith("Cannot play \"notes.mp3\": ") && text.size() > 26, qPrintable(text));
        QVERIFY2(text.contains(errors.first().first().toString()), qPrintable(text));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(d.line1.message);
        QVERIFY(iface && !iface->state().invisible);
        QCOMPARE(iface->text(QAccessible::Name), text);

        QCOMPARE(transportState(d.line1), QString("----"));
        QCOMPARE(d.line1.total->text(), QString());
        QCOMPARE(d.line1.position->text(), QString());
        QCOMPARE(d.line1.rest->text(), QString());
        QCOMPARE(d.line1.positionSlider->value(), 0);
        QCOMPARE(d.line1.bar->valueSeconds(), 0.0f);

        // Line 2's song goes on and its readouts with it.
        const double before = d.player2.currentPosition();
        // In 400 ms the position must advance by more than 0.2 s, half of real time, which leaves
        // room for a slow machine.
        QTest::qWait(400);
        QVERIFY2(d.player2.currentPosition() > before + 0.2, "line 2 plays on");
        QCOMPARE(transportState(d.line2), QString("-+++"));
        QVERIFY(!d.line2.message->isVisible());
        QVERIFY(!d.line2.total->text().isEmpty());

        // A song loaded next takes the message away and plays.
        QSignalSpy prepared1(&d.player1, &GstPlayer::prepared);
        d.line1.load(m_song);
        // Checked before prepared arrives: the old message has to go with the load itself, not
        // when the new song turns out to be playable.
        QVERIFY(!d.line1.message->isVisible());
        QVERIFY(prepared1.wait(5000));
        d.line1.playButton->click();
        QTest::qWait(300);
        QCOMPARE(transportState(d.line1), QString("-+++"));
        QVERIFY(!d.line1.message->isVisible());
        QVERIFY(d.player1.currentPosition() > 0.0);
    }

    // The WMA family as Debian 12's GStreamer plays it: WMA 1 and 2 play; a stream whose
    // decoder refuses it, or that decodes to nothing, is told on the line, never played as
    // silence with the readouts running.
    void wmaKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("plays");
        const QString dir = m_dir.path();
        auto wma2 = [&dir](const QString &name) { return TestSongs::wmaWith(dir, name, "wmav2"); };
        QTest::newRow("WMA 1") << TestSongs::wmaWith(dir, "v1.wma", "wmav1") << true;
        QTest::newRow("WMA 2") << wma2("v2.wma") << true;
        // This row and the next two start as wmav2 files and get another format tag, so the tag no
        // longer fits the codec data in the file.
        QTest::newRow("WMA Voice, codec data refused")
            << TestSongs::withAsfFormatTag(wma2("voice.wma"), 0x000a) << false;
        QTest::newRow("WMA Pro, codec data refused")
            << TestSongs::withAsfFormatTag(wma2("pro.wma"), 0x0162) << false;
        QTest::newRow("WMA Lossless, codec data refused")
            << TestSongs::withAsfFormatTag(wma2("lossless.wma"), 0x0163) << false;
        QTest::newRow("WMA 2, no packet decodes")
            << TestSongs::breakAsfPackets(TestSongs::wmaWith(dir, "broken.wma", "wmav2", 10.0), 0) << false;
        QTest::newRow("WMA 2 that stops decoding after its first packets")
            << TestSongs::breakAsfPackets(TestSongs::wmaWith(dir, "stops.wma", "wmav2", 10.0), 2) << false;
    }
    void wmaKinds()
    {
        QFETCH(QString, path);
        QFETCH(bool, plays);
        QVERIFY(!path.isEmpty());
        Deck d;
        QSignalSpy errors(&d.player1, &GstPlayer::errorOccurred);
        // Only for the rows that fail: an expected warning that stays away would fail the rows
        // that play.
        if (!plays)
            expectReport(path);
        d.line1.load(path);
        // The click follows load() without a wait for prepared, so play is asked for while the
        // file may still be opening.
        d.line1.playButton->click();
        if (plays) {
            QTRY_VERIFY(d.player1.currentPosition() > 0.3);
            QCOMPARE(errors.count(), 0);
            QVERIFY(!d.line1.message->isVisible());
            QCOMPARE(transportState(d.line1), QString("-+++"));
        } else {
            // The two broken files are made 10 seconds long, so an error within 5 seconds comes
            // before their playing time is over.
            QVERIFY(errors.wait(5000));
            QVERIFY(d.line1.message->isVisible());
            QVERIFY2(d.line1.message->text().startsWith("Cannot play \""), qPrintable(d.line1.message->text()));
            QCOMPARE(transportState(d.line1), QString("----"));
            QCOMPARE(d.line1.position->text(), QString());
        }
    }

    // The user double-clicks the next file before the first one's failure has come back:
    // that failure must not take the new song away.
    void failureOfAReplacedFileLeavesTheNewSong()
    {
        Deck d;
        QSignalSpy errors(&d.player1, &GstPlayer::errorOccurred);
        QSignalSpy prepared(&d.player1, &GstPlayer::prepared);
        d.line1.load(m_text);
        // No wait between the two loads, so the first file's error can still be on its way when
        // the song replaces it. The 300 ms after prepared give a late error time to show up.
        d.line1.load(m_song);
        QVERIFY(prepared.wait(5000));
        QTest::qWait(300);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!d.line1.message->isVisible());
        QCOMPARE(transportState(d.line1), QString("+---"));
        // The song is 20 seconds long, so a duration above 19 shows that the player holds the song
        // and not the text file.
        QVERIFY(d.player1.duration() > 19.0);
    }
};

QTEST_MAIN(TestUnplayableFiles)
#include "tst_unplayable_files.moc"
