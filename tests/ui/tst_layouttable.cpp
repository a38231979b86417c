/*
 * Checks the two layout tables as plain data, in twips and in converted pixels, without creating a
 * widget. Slots ending in _data fill rows, and the slot of the same name runs once per row,
 * fetching the columns by name. The containment tests share addRows, which picks each row's
 * container, and verifyInside, which compares the two rectangles. The remaining tests look up or
 * walk the rows directly to check their order, designed edges, accessible names and painted lines,
 * and twipsToPixels is checked with fixed numbers.
 */
#include "ui/AboutBoxLayout.h"
#include "ui/MainWindowLayout.h"

#include <QHash>
#include <QSet>
#include <QTest>

// The layout tables as data: every rectangle where it can be seen, the designed edges, and
// the accessible names a screen reader (and an outside test) finds the controls by.
class TestLayoutTable : public QObject
{
    Q_OBJECT

    static const LayoutRow *find(std::span<const LayoutRow> rows, const char *name)
    {
        // Linear search that returns the first match, which is unambiguous as long as names stay
        // unique within a table; framesComeFirstAndNamesAreUnique checks that. The pointer refers
        // into the table itself, so nothing is copied.
        for (const LayoutRow &row : rows)
            if (qstrcmp(row.name, name) == 0)
                return &row;
        // A name not in the table gives null, which designedEdges turns into a test failure before
        // it reads the row.
        return nullptr;
    }

    // Turns a layout table into test rows, one per control and tagged with its name, so a failure
    // names the control. The width and height are those of the window, in twips like the rows.
    static void addRows(std::span<const LayoutRow> rows, int width, int height)
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("container");
        for (const LayoutRow &row : rows) {
            // A frame name that is not in the table also ends up as null here, so the row would be
            // measured against the whole window. The check that each frame comes before its
            // children catches such a name.
            const LayoutRow *frame = row.frame ? find(rows, row.frame) : nullptr;
            // A child's position counts from its frame's top-left corner, so the container starts
            // at 0,0 and only the frame's size matters, not where the frame stands in the window.
            const QRect container = frame ? QRect(0, 0, frame->width, frame->height)
                                          : QRect(0, 0, width, height);
            QTest::newRow(row.name) << twipsRect(row) << container;
        }
    }

    static void verifyInside()
    {
        QFETCH(QRect, rect);
        QFETCH(QRect, container);
        // QRect::contains accepts shared edges, so a control may fill its container right up to
        // the border. The message gives the rectangle as "x,y widthxheight", because the row's tag
        // alone does not show how far out it lies.
        QVERIFY2(container.contains(rect), qPrintable(QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y())
                                                          .arg(rect.width()).arg(rect.height())));
    }

private slots:
    void mainWindowRowInsideItsContainer_data()
    {
        addRows(mainWindowLayout(), MainWindowWidthTwips, MainWindowHeightTwips);
    }
    void mainWindowRowInsideItsContainer() { verifyInside(); }

    void aboutBoxRowInsideTheBox_data()
    {
        addRows(aboutBoxLayout(), AboutBoxWidthTwips, AboutBoxHeightTwips);
    }
    void aboutBoxRowInsideTheBox() { verifyInside(); }

    void framesComeFirstAndNamesAreUnique_data()
    {
        QTest::addColumn<bool>("aboutBox");
        QTest::newRow("main window") << false;
        QTest::newRow("about box") << true;
    }
    void framesComeFirstAndNamesAreUnique()
    {
        QFETCH(bool, aboutBox);
        QSet<QByteArray> seen;
        for (const LayoutRow &row : aboutBox ? aboutBoxLayout() : mainWindowLayout()) {
            // A frame's row must come first: its children are moved into it.
            if (row.frame)
                QVERIFY2(seen.contains(row.frame), row.name);
            // Names serve as lookup keys, so a second row of the same name would be hidden from
            // find and would overwrite the first in the hashes of accessibleNames.
            QVERIFY2(!seen.contains(row.name), row.name);
            seen.insert(row.name);
        }
    }

    void designedEdges_data()
    {
        // In the three number columns -1 means "not checked for this control". File2, for example,
        // has 11415, -1, -1: its right edge is compared and its bottom and height are left alone.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("height");
        // File2 meets the window's right edge; the links along the bottom end inside it.
        QTest::newRow("File2") << QByteArray("File2") << 11415 << -1 << -1;
        QTest::newRow("Email link") << QByteArray("Label2") << -1 << 7455 << -1;
        QTest::newRow("Info") << QByteArray("Command1") << -1 << 7455 << -1;
        QTest::newRow("Homepage link") << QByteArray("Label1") << -1 << 7455 << -1;
        // Line 1's transport buttons are 375 twips high, line 2's 255.
        for (const char *button : {"Line1Play", "Line1Pause", "Line1Stop"})
            QTest::newRow(button) << QByteArray(button) << -1 << -1 << 375;
        for (const char *button : {"Line2Play", "Line2Pause", "Line2Stop"})
            QTest::newRow(button) << QByteArray(button) << -1 << -1 << 255;
    }
    void designedEdges()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, right);
        QFETCH(int, bottom);
        QFETCH(int, height);
        const LayoutRow *row = find(mainWindowLayout(), name.constData());
        QVERIFY(row);
        if (right >= 0)
            QCOMPARE(row->left + row->width, right);
        if (bottom >= 0) {
            QCOMPARE(row->top + row->height, bottom);
            // The comparison is strict: a control ending exactly on the window's lower edge would
            // fail, even though the containment test accepts it.
            QVERIFY(row->top + row->height < MainWindowHeightTwips);
        }
        if (height >= 0)
            QCOMPARE(row->height, height);
    }

    // Repeats the File2 edge check after conversion, since edges that agree in twips must also
    // agree once rounded to pixels.
    void fileTwoMeetsTheRightEdgeInPixels()
    {
        const LayoutRow *row = find(mainWindowLayout(), "File2");
        const QRect client = twipsToPixels(0, 0, MainWindowWidthTwips, MainWindowHeightTwips);
        // At 15 twips to the pixel, 761 pixels are the 11415 twips that designedEdges expects as
        // File2's right edge.
        QCOMPARE(client.size(), QSize(761, 504));
        // QRect::right() is left + width - 1, so for a 761-pixel client area it is 760. Both sides
        // use the same convention, so the one-pixel offset cancels out.
        QCOMPARE(twipsToPixels(row->left, row->top, row->width, row->height).right(), client.right());
    }

    // Every control a user works with or reads, with its accessible name; nothing else is
    // named. One table for both windows' controls.
    void accessibleNames()
    {
        // Keyed by control name. Comparing whole hashes at the end makes a missing name, a wrong
        // name and an unexpected extra name all fail.
        QHash<QByteArray, QString> expected;
        for (int n : {1, 2}) {
            const auto line = [n](const char *what) { return QString("Line %1 %2").arg(n).arg(what); };
            const QByteArray k = QByteArray::number(n);
            expected.insert("Drive" + k, line("drive"));
            expected.insert("Dir" + k, line("directories"));
            expected.insert("File" + k, line("files"));
            expected.insert("Artist" + k, line("artist"));
            expected.insert("Title" + k, line("title"));
            expected.insert("Album" + k, line("album"));
            expected.insert("Year" + k, line("year"));
            expected.insert("Comment" + k, line("comment"));
            expected.insert("Bar" + k, line("progress"));
            expected.insert("Total" + k, line("total"));
            expected.insert("Pos" + k, line("position"));
            expected.insert("Left" + k, line("rest"));
            expected.insert("PosLine" + k, line("position slider"));
            expected.insert("Line" + k + "Play", line("Start"));
            expected.insert("Line" + k + "Pause", line("Pause"));
            expected.insert("Line" + k + "Stop", line("Stop"));
            expected.insert("Positioner" + k, line("volume readout"));
            expected.insert("VolumeLine" + k, line("volume"));
        }
        expected.insert("Slider2", "Line 1 balance");
        expected.insert("Slider3", "Line 2 balance");
        expected.insert("Slider1", "Crossfader");
        expected.insert("Command1", "Info");
        expected.insert("Label1", "Homepage");
        expected.insert("Label2", "Email");

        // Rows with a null accessible name are left out, so giving a name to a purely decorative
        // control shows up as an extra entry.
        QHash<QByteArray, QString> named;
        for (const LayoutRow &row : mainWindowLayout())
            if (row.accessibleName)
                named.insert(row.name, QString::fromUtf8(row.accessibleName));
        QCOMPARE(named, expected);

        // Kept apart from the main window's hash because Label1 occurs in both tables with
        // different names: "Homepage" there, "About Homepage" here.
        const QHash<QByteArray, QString> aboutExpected{{"Label1", "About Homepage"},
                                                       {"Label13", "About Email"},
                                                       {"lblDisclaimer", "Notice"},
                                                       {"cmdOK", "OK"}};
        QHash<QByteArray, QString> aboutNamed;
        for (const LayoutRow &row : aboutBoxLayout())
            if (row.accessibleName)
                aboutNamed.insert(row.name, QString::fromUtf8(row.accessibleName));
        QCOMPARE(aboutNamed, aboutExpected);
    }

    void paintedLinesInsideTheBox()
    {
        const QRect box(0, 0, AboutBoxWidthTwips, AboutBoxHeightTwips);
        for (const PaintedLine &line : aboutBoxLines()) {
            // Each line must be vertical or horizontal; a slanted one fails.
            QVERIFY(line.x1 == line.x2 || line.y1 == line.y2);
            QVERIFY(box.contains(QPoint(line.x1, line.y1)));
            // QRect::contains counts the last row inside as height - 1. Taking one off y2 lets a
            // line end at y2 equal to the box height; x2 gets no such allowance.
            QVERIFY(box.contains(QPoint(line.x2, line.y2 - 1)));
        }
    }

    // Each edge is rounded separately and the size follows from the rounded edges, so neighbours
    // that share an edge in twips share it in pixels too.
    void edgesRoundOneByOne_data()
    {
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("whole pixels") << QRect(120, 6120, 855, 375) << QRect(8, 408, 57, 25);
        // Left 203 / 15 = 13.53 rounds to 14 and right (203 + 3945) / 15 = 276.53 rounds to 277,
        // which gives the width 263. Top 128 and bottom 187 are whole, which gives the height 59.
        QTest::newRow("between pixels") << QRect(203, 1920, 3945, 885) << QRect(14, 128, 263, 59);
        QTest::newRow("half a pixel") << QRect(4283, 2400, 1245, 375) << QRect(286, 160, 83, 25);
    }
    void edgesRoundOneByOne()
    {
        QFETCH(QRect, twips);
        QFETCH(QRect, pixels);
        QCOMPARE(twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height()), pixels);
    }
};

// A guiless main is enough because the tests handle rectangles and strings and create no window or
// widget.
QTEST_GUILESS_MAIN(TestLayoutTable)
#include "tst_layouttable.moc"
