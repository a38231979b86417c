#include "FakePlayer.h"
#include "LineFixture.h"
#include "lines/PlayerLine.h"
#include "lines/ReadoutBar.h"
#include "ui/ScrollSlider.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {
const QString kReason = QStringLiteral("Could not determine type of stream.");
}

// A line whose player cannot play the file it holds: the line says so on its own rows, goes
// back to Empty, and the other line goes on as if nothing happened.
class TestUnplayable : public QObject
{
    Q_OBJECT

    // Both lines on one window, their players writing into one log.
    struct Deck
    {
        QWidget form;
        QStringList log;
        FailingPlayer player1{"WMPOCX1", &log};
        FailingPlayer player2{"WMPOCX2", &log};
        ScrollSlider *volume1 = new ScrollSlider(Qt::Vertical, &form);
        ScrollSlider *volume2 = new ScrollSlider(Qt::Vertical, &form);
        PlayerLine line1{1, player1, volume1, &form};
        PlayerLine line2{2, player2, volume2, &form};

        Deck()
        {
            for (ScrollSlider *volume : {volume1, volume2})
                volume->setRange(-1000, 0);
            form.resize(761, 504);
            form.show(); // what is hidden is not told to assistive technology
            // What line 1 looked like at each call: Start Pause Stop timer, and its message.
            player1.context = [this] {
                return transportState(line1) + (line1.message->isVisibleTo(&form) ? " message" : "");
            };
        }
    };

    static void apply(PlayerLine &line, const QString &event)
    {
        if (event == "load")
            line.load("/music/a.mp3");
        else if (event == "load b")
            line.load("/music/b.mp3");
        else if (event == "start")
            line.playButton->click();
        else if (event == "pause")
            line.pauseButton->click();
        else if (event == "stop")
            line.stopButton->click();
        else if (event == "tick")
            line.tick();
        else
            QFAIL(qPrintable("unknown event " + event));
    }

    static QString accessibleName(QWidget *widget)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        return iface && !iface->state().invisible ? iface->text(QAccessible::Name) : QString();
    }

private slots:
    // The first steps are Stop's: the timer is off before the player is stopped, and the
    // buttons and the message follow.
    void handlerStepOrder()
    {
        Deck d;
        d.player1.length = 100.0;
        d.line1.load("/music/a.mp3");
        d.line1.playButton->click();
        d.log.clear();
        d.player1.fail(kReason);
        QCOMPARE(d.log, QStringList({"WMPOCX1: error " + kReason + " [-+++]", "WMPOCX1: stop [-++-]"}));
        QCOMPARE(transportState(d.line1), QString("----"));
    }

    // Wherever the line stood, the failure of the file it holds leaves it as after start-up:
    // nothing to press but another file, nothing running, no song shown.
    void backToNoSong_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("file");
        QTest::newRow("loaded") << QStringList{"load"} << "a.mp3";
        QTest::newRow("playing") << QStringList{"load", "start", "tick"} << "a.mp3";
        QTest::newRow("paused") << QStringList{"load", "start", "tick", "pause"} << "a.mp3";
        QTest::newRow("stopped") << QStringList{"load", "start", "tick", "stop"} << "a.mp3";
        QTest::newRow("another file loaded while playing")
            << QStringList{"load", "start", "tick", "load b"} << "b.mp3";
        QTest::newRow("again after a failure and a new file")
            << QStringList{"load", "fail", "load b", "start", "tick"} << "b.mp3";
    }
    void backToNoSong()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, file);
        Deck d;
        d.player1.length = 213.6;
        d.player1.position = 42.3;
        for (const QString &e : events) {
            if (e == "fail")
                d.player1.fail(kReason);
            else
                apply(d.line1, e);
        }
        d.line1.setFollowPosition(false);

        d.player1.fail(kReason);

        QCOMPARE(transportState(d.line1), QString("----"));
        QCOMPARE(d.line1.total->text(), QString());
        QCOMPARE(d.line1.position->text(), QString());
        QCOMPARE(d.line1.rest->text(), QString());
        QCOMPARE(d.line1.bar->maximumSeconds(), 100.0f);
        QCOMPARE(d.line1.bar->valueSeconds(), 0.0f);
        QCOMPARE(d.line1.bar->value(), d.line1.bar->minimum());
        QCOMPARE(d.line1.positionSlider->maximum(), 10);
        QCOMPARE(d.line1.positionSlider->value(), 0);
        QVERIFY2(d.line1.followPosition(), "the next song's thumb follows it");

        const QString expected = QStringLiteral("Cannot play \"%1\": %2").arg(file, kReason);
        QVERIFY(d.line1.message->isVisibleTo(&d.form));
        QCOMPARE(d.line1.message->text(), expected);
        QCOMPARE(accessibleName(d.line1.message), expected);
    }

    // The message lies on the line's own rows, above the blank readouts, not in a window: the
    // rows' captions and boxes, within the window. (On the real window: tst_linemessage.)
    void messageCoversTheReadoutRows()
    {
        Deck d;
        d.line1.bar->setGeometry(8, 264, 177, 9);
        d.line1.total->setGeometry(64, 288, 113, 19);
        d.line1.position->setGeometry(64, 312, 113, 19);
        d.line1.rest->setGeometry(64, 336, 113, 19);
        for (auto [name, top] : {std::pair{"Label22", 288}, {"Label24", 336}}) {
            auto *caption = new QLabel(name, &d.form);
            caption->setObjectName(name);
            caption->setGeometry(16, top, 169, 25);
        }
        auto *beside = new QLabel("Label26", &d.form); // a caption of the other line
        beside->setObjectName("Label26");
        beside->setGeometry(0, 300, 30, 80);
        d.line1.total->setPalette(QPalette(Qt::green, Qt::black));
        d.form.show();
        d.line1.load("/music/a.mp3");
        d.player1.fail(kReason);
        QCOMPARE(d.line1.message->parentWidget(), &d.form);
        QCOMPARE(d.line1.message->geometry(), QRect(16, 288, 169, 73));
        QVERIFY(d.line1.message->isVisible());
        QCOMPARE(d.line1.message->palette().color(QPalette::WindowText), d.line1.total->palette().color(QPalette::WindowText));
        QCOMPARE(d.line1.message->palette().color(QPalette::Window), d.line1.total->palette().color(QPalette::Window));
        QCOMPARE(d.form.children().last(), d.line1.message); // raised: drawn over the rows
    }

    void fileNameAsShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "/music/Song one.mp3" << "Song one.mp3";
        QTest::newRow("a byte that is not UTF-8")
            << QString("/music/caf") + QChar(0xDCE9) + QString(".mp3") << QString("caf") + QChar(0xFFFD) + QString(".mp3");
    }
    void fileNameAsShown()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        Deck d;
        d.line1.load(path);
        d.player1.fail(kReason);
        QCOMPARE(d.line1.message->text(), QStringLiteral("Cannot play \"%1\": %2").arg(shown, kReason));
    }

    // The next file is another story: its load takes the message away, and it plays as usual.
    void nextLoadTakesTheMessageAway()
    {
        Deck d;
        d.line1.load("/music/a.mp3");
        d.player1.fail(kReason);
        d.log.clear();
        d.player1.length = 10.0;
        d.line1.load("/music/b.mp3");
        QCOMPARE(d.log, QStringList{"WMPOCX1: url /music/b.mp3 [+---]"});
        QVERIFY(!d.line1.message->isVisibleTo(&d.form));
        QCOMPARE(accessibleName(d.line1.message), QString());
        d.line1.playButton->click();
        d.line1.tick();
        QCOMPARE(transportState(d.line1), QString("-+++"));
        QCOMPARE(d.line1.total->text(), QString("11.0"));
    }

    // Line 2 plays on: its player is not called, its buttons, timer and readouts stay.
    void otherLineUntouched()
    {
        Deck d;
        d.player2.length = 200.0;
        d.player2.position = 10.0;
        d.line2.load("/music/b.mp3");
        d.line2.playButton->click();
        d.line2.tick();
        d.line1.load("/music/a.mp3");
        d.line1.playButton->click();
        d.log.clear();

        d.player1.fail(kReason);

        QCOMPARE(d.log.filter("WMPOCX2"), QStringList());
        QCOMPARE(transportState(d.line2), QString("-+++"));
        QCOMPARE(d.line2.total->text(), QString("201.0"));
        QCOMPARE(d.line2.position->text(), QString("10.0"));
        QCOMPARE(d.line2.rest->text(), QString("191.0"));
        QCOMPARE(d.line2.positionSlider->value(), 10);
        QVERIFY(!d.line2.message->isVisibleTo(&d.form));
    }
};

QTEST_MAIN(TestUnplayable)
#include "tst_unplayable.moc"
