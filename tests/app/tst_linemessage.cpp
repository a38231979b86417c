#include "app/Form1.h"
#include "FakePlayer.h"
#include "lines/PlayerLine.h"

#include <QLabel>
#include <QTest>

// A line's "Cannot play …" message on the real window, seen on its pixels: it covers its
// line's three readout rows (each row's caption and box) exactly, and nothing else.
class TestLineMessage : public QObject
{
    Q_OBJECT

    static QImage face(QWidget &widget)
    {
        return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The pixels that differ between two pictures of one size, inside `area` or outside it.
    static int differing(const QImage &a, const QImage &b, const QRect &area, bool inside)
    {
        int count = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (area.contains(x, y) == inside && a.pixel(x, y) != b.pixel(x, y))
                    ++count;
            }
        }
        return count;
    }

private slots:
    void coversExactlyItsRows_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("line 1") << 1 << QStringList{"Label22", "Total1", "Label23", "Pos1", "Label24", "Left1"};
        QTest::newRow("line 2") << 2 << QStringList{"Label25", "Total2", "Label26", "Pos2", "Label27", "Left2"};
    }
    void coversExactlyItsRows()
    {
        QFETCH(int, number);
        QFETCH(QStringList, rows);
        auto *one = new FailingPlayer("WMPOCX1");
        auto *two = new FailingPlayer("WMPOCX2");
        Form1 form{std::unique_ptr<MediaPlayer>(one), std::unique_ptr<MediaPlayer>(two)};
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PlayerLine &line = form.line(number);

        QRect area; // where the rows are on the window, from the window's own controls
        for (const QString &name : rows) {
            auto *control = form.findChild<QWidget *>(name);
            QVERIFY2(control, qPrintable(name));
            area |= control->geometry();
        }
        area &= form.rect();

        line.load(QStringLiteral("/music/a.mp3"));
        (number == 1 ? one : two)->fail(QStringLiteral("Could not determine type of stream."));
        QVERIFY(line.message->isVisible());
        const QImage shown = face(form);
        const QImage message = face(*line.message);
        line.message->hide();
        const QImage hidden = face(form);

        // Without the message the rows show their captions: there is something to cover.
        QVERIFY(differing(shown, hidden, area, true) > 0);
        // Nothing beside the rows changes, and on the rows the message shows whole, with no
        // fragment of a caption or a box left around it.
        QCOMPARE(differing(shown, hidden, area, false), 0);
        QCOMPARE(shown.copy(area).size(), message.size());
        QVERIFY(shown.copy(area) == message);
    }
};

QTEST_MAIN(TestLineMessage)
#include "tst_linemessage.moc"
