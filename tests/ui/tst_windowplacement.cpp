#include "ui/WindowPlacement.h"

#include <QTest>

// Where a fixed-size window lands when centred: its whole frame, title bar included, inside
// the screen's available area wherever it fits, and the title bar on the screen where not.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void centredFramePosition_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("framePosition");
        const QSize form(761, 504);
        const QMargins title(1, 24, 1, 1); // a title bar and thin borders, as openbox draws them
        // Full HD at 100 %, a panel at the bottom: centred, the frame counted.
        QTest::newRow("1920x1080, 100 %") << form << title << QRect(0, 0, 1920, 1040) << QPoint(578, 255);
        QTest::newRow("frameless") << form << QMargins() << QRect(0, 0, 1920, 1080) << QPoint(579, 288);
        // 1600x1200 at 200 %: 800x600 pixels, the window fits with its frame, centred.
        QTest::newRow("1600x1200, 200 %") << form << title << QRect(0, 0, 800, 600) << QPoint(18, 35);
        // 1600x1080 at 200 %, a 16-pixel panel at the top: exactly as high as the framed window.
        QTest::newRow("exactly fits") << form << title << QRect(0, 16, 800, 529) << QPoint(18, 16);
        // 1536x1080 at 200 %, 27-pixel panel on top: too low for the framed window by 16
        // pixels; the title bar stays below the panel.
        QTest::newRow("too low, panel on top") << form << title << QRect(0, 27, 768, 513) << QPoint(2, 27);
        // 1366x768 at 200 %: smaller than the window both ways; its top-left corner shows.
        QTest::newRow("smaller both ways") << form << title << QRect(0, 0, 683, 384) << QPoint(0, 0);
        // The second of two screens, a panel on its left.
        QTest::newRow("second screen") << form << title << QRect(1968, 0, 1872, 1080) << QPoint(2522, 275);
        QTest::newRow("second screen, too small") << form << title << QRect(1920, 100, 700, 400) << QPoint(1920, 100);
        // Thick borders all round (a theme with wide frames).
        QTest::newRow("wide frame") << form << QMargins(8, 30, 8, 8) << QRect(0, 0, 800, 560) << QPoint(11, 9);
    }
    void centredFramePosition()
    {
        QFETCH(QSize, client);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, framePosition);
        const QPoint placed = ::centredFramePosition(client, frame, available);
        QCOMPARE(placed, framePosition);

        const QRect framed(placed, client.grownBy(frame));
        // The title bar is always on the screen.
        QVERIFY(available.contains(framed.topLeft()));
        if (framed.width() <= available.width() && framed.height() <= available.height()) {
            QVERIFY(available.contains(framed));
            // Centred to the pixel.
            QVERIFY(qAbs((framed.left() - available.left()) - (available.right() - framed.right())) <= 1);
            QVERIFY(qAbs((framed.top() - available.top()) - (available.bottom() - framed.bottom())) <= 1);
        }
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
