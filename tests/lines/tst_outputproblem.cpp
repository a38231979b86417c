#include "FakePlayer.h"
#include "LineFixture.h"
#include "lines/PlayerLine.h"
#include "ui/ScrollSlider.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// A line whose output cannot be heard (no sound server, the server gone): the line says so
// in its message area while it lasts, and goes on as it was: a song playing stays started,
// to be heard again where it stopped. A file the line cannot play is told of first.

namespace {
const QString kGone = QStringLiteral("The sound output is gone.");
const QString kCannot = QStringLiteral("Cannot play");
} // namespace

class TestOutputProblem : public QObject
{
    Q_OBJECT

    struct Deck
    {
        QWidget form;
        QStringList log;
        FailingPlayer player{"WMPOCX1", &log};
        ScrollSlider *volume = new ScrollSlider(Qt::Vertical, &form);
        PlayerLine line{1, player, volume, &form};

        Deck()
        {
            volume->setRange(-1000, 0);
            form.resize(761, 504);
            form.show();
            player.length = 100.0;
        }

        void apply(const QString &event)
        {
            if (event == "load")
                line.load("/music/a.mp3");
            else if (event == "load b")
                line.load("/music/b.mp3");
            else if (event == "start")
                line.playButton->click();
            else if (event == "pause")
                line.pauseButton->click();
            else if (event == "gone")
                player.tellOutput(kGone);
            else if (event == "back")
                player.tellOutput(QString());
            else if (event == "fail")
                player.fail("Could not determine type of stream.");
            else
                QFAIL(qPrintable("unknown event " + event));
        }

        // The message shown, by its beginning; empty while none is.
        QString shown() const
        {
            if (!line.message->isVisibleTo(&form))
                return {};
            for (const QString &text : {kGone, kCannot})
                if (line.message->text().startsWith(text))
                    return text;
            return line.message->text();
        }
    };

private slots:
    void messageFollowsTheOutput_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("transport"); // Start Pause Stop timer, afterwards

        QTest::newRow("gone while playing") << QStringList{"load", "start", "gone"} << kGone << "-+++";
        QTest::newRow("back while playing") << QStringList{"load", "start", "gone", "back"} << QString() << "-+++";
        QTest::newRow("gone before any song") << QStringList{"gone"} << kGone << "----";
        QTest::newRow("a new song while it is gone") << QStringList{"load", "gone", "load b"} << kGone << "+---";
        QTest::newRow("paused and started while it is gone")
            << QStringList{"load", "start", "gone", "pause", "start"} << kGone << "-+++";
        QTest::newRow("a file that cannot play is told of first")
            << QStringList{"load", "start", "fail", "gone"} << kCannot << "----";
        QTest::newRow("and stays told once the output is back")
            << QStringList{"load", "start", "fail", "gone", "back"} << kCannot << "----";
        QTest::newRow("a failure while it is gone replaces it")
            << QStringList{"load", "start", "gone", "fail", "back"} << kCannot << "----";
    }

    void messageFollowsTheOutput()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, shown);
        QFETCH(QString, transport);
        Deck d;
        for (const QString &event : events)
            d.apply(event);
        QCOMPARE(d.shown(), shown);
        QCOMPARE(transportState(d.line), transport);
        // The line does not stop its player for it: the song waits in the player.
        QVERIFY(d.log.filter(QRegularExpression(": stop\\b")).isEmpty() || events.contains("fail"));
    }
};

QTEST_MAIN(TestOutputProblem)
#include "tst_outputproblem.moc"
