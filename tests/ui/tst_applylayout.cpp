#include "PlaceholderForm.h"

#include "ui/Accessibility.h"
#include "ui/Layout.h"

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

// The main window's table put on a window of stand-in controls: every control found, moved
// into its frame, placed, styled and named; the window fixed and centred.
class TestApplyLayout : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Owns every control below it, wherever the layout has moved it, so they all go when the
        // fixture does.
        QWidget form;
        // Names of the table's controls that the layout did not find; empty when populate() made
        // them all.
        QStringList missing;
        Fixture()
        {
            // Controls that stay directly on the window are recognised by this name in
            // placedInPixels(), which compares the parent's object name.
            form.setObjectName("Form1");
            // The controls must exist before the layout is applied, since it looks them up by
            // object name; the other way round they would all be reported missing.
            PlaceholderForm::populate(&form);
            missing = applyMainWindowLayout(&form);
        }
        // findChild() searches the whole tree, so a control is found whether it is still on the
        // form or already in a frame. The result is null when the name is unknown or the widget is
        // not a W.
        template <typename W = QWidget>
        W *get(const char *name) const { return form.findChild<W *>(QString::fromLatin1(name)); }
    };

private slots:
    void initTestCase()
    {
        installAccessibility();
    }

    void everyRowFindsItsControl()
    {
        Fixture f;
        QCOMPARE(f.missing, QStringList());
        for (const LayoutRow &row : mainWindowLayout())
            QVERIFY2(f.get(row.name), row.name);
    }

    void missingControlsAreSkippedAndReported()
    {
        QWidget bare;
        const QStringList missing = applyMainWindowLayout(&bare);
        QVERIFY(missing.contains("File2"));
        QVERIFY(missing.contains("Slider1"));
        // The decoration is the layout's own, so it is there all the same.
        QVERIFY(!missing.contains("Label14"));
        QVERIFY(!missing.contains("Frame1"));
        QCOMPARE(bare.findChild<QLabel *>("Label24")->text(), QString("Rest:"));
        // Frames are filled even on a bare window: Label4 ends up inside Frame2, not loose on the
        // form.
        QCOMPARE(bare.findChild<QLabel *>("Label4")->parentWidget()->objectName(), QString("Frame2"));
    }

    // Positions are relative to the parent named in the row, so the same numbers can mean
    // different places: Artist1 at (8, 16) is measured from the corner of Line1Info. File2 starts
    // at 528 and is 233 wide, which ends exactly at the window width of 761. The two lines are not
    // mirror images (Line1Play is 25 high, Line2Play 17), so one row cannot be worked out from the
    // other.
    void placedInPixels_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("File2 to the right edge") << QByteArray("File2") << QByteArray("Form1") << QRect(528, 16, 233, 227);
        QTest::newRow("Artist1 in its frame") << QByteArray("Artist1") << QByteArray("Line1Info") << QRect(8, 16, 137, 19);
        QTest::newRow("Comment2 in its frame") << QByteArray("Comment2") << QByteArray("Line2Info") << QRect(8, 112, 137, 19);
        QTest::newRow("crossfader in Mixer") << QByteArray("Slider1") << QByteArray("Frame1") << QRect(8, 16, 289, 37);
        QTest::newRow("balance 2 in its frame") << QByteArray("Slider3") << QByteArray("Frame3") << QRect(24, 16, 121, 17);
        QTest::newRow("L of line 2") << QByteArray("Label6") << QByteArray("Frame3") << QRect(8, 16, 9, 17);
        QTest::newRow("Line1Play") << QByteArray("Line1Play") << QByteArray("Form1") << QRect(120, 408, 65, 25);
        QTest::newRow("Line2Play") << QByteArray("Line2Play") << QByteArray("Form1") << QRect(568, 408, 65, 17);
        QTest::newRow("Homepage") << QByteArray("Label1") << QByteArray("Form1") << QRect(416, 480, 81, 17);
    }
    void placedInPixels()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, parent);
        QFETCH(QRect, geometry);
        Fixture f;
        QWidget *w = f.get(name.constData());
        QCOMPARE(w->parentWidget()->objectName().toLatin1(), parent);
        QCOMPARE(w->geometry(), geometry);
    }

    // As a person would check the screen: nothing reaches past the window or its frame, and
    // every text fits its box in the font it is drawn in.
    void nothingOutsideAndNothingClipped()
    {
        Fixture f;
        for (const LayoutRow &row : mainWindowLayout()) {
            QWidget *w = f.get(row.name);
            // geometry() is in the parent's coordinates, so it is held against the parent's
            // rect(), which starts at (0, 0), and not against the parent's own geometry().
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), row.name);
            if (!row.text)
                continue;
            // The table's text is UTF-8. Read as Latin-1, each character outside ASCII would turn
            // into two or more and the measured width would be too large.
            const int advance = QFontMetrics(w->font()).horizontalAdvance(QString::fromUtf8(row.text));
            QVERIFY2(advance <= w->width(), row.name);
            QVERIFY2(QFontMetrics(w->font()).height() <= w->height(), row.name);
        }
    }

    // The family column is the one asked for, which QFont::family() gives back whether or not it
    // is installed; the family really used comes from QFontInfo. The size must have been set in
    // pixels, because QFont::pixelSize() returns -1 for a font sized in points.
    void fontsResolveToInstalledFamilies_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");
        QTest::newRow("MS Sans Serif caption, bold") << QByteArray("Label14") << "MS Sans Serif" << 11 << true << false;
        QTest::newRow("MS Sans Serif caption") << QByteArray("Label22") << "MS Sans Serif" << 11 << false << false;
        QTest::newRow("Arial frame, bold") << QByteArray("Frame2") << "Arial" << 11 << true << false;
        QTest::newRow("Arial L") << QByteArray("Label4") << "Arial" << 11 << true << false;
        QTest::newRow("link") << QByteArray("Label2") << "MS Sans Serif" << 11 << false << true;
        QTest::newRow("readout") << QByteArray("Total1") << "MS Sans Serif" << 11 << false << false;
        QTest::newRow("Mixer, bold") << QByteArray("Frame1") << "MS Sans Serif" << 11 << true << false;
    }
    void fontsResolveToInstalledFamilies()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, underline);
        Fixture f;
        const QFont font = f.get(name.constData())->font();
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.underline(), underline);
        // Drawn in a metric twin of Arial, not in the wider fallback.
        QCOMPARE(QFontInfo(font).family(), QString("Liberation Sans"));
    }

    // The role to look at depends on the kind of control: lists and edit boxes draw with Text on
    // Base, the drive lists are checked by ButtonText on Button, and labels draw with WindowText.
    void looks_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::addColumn<QColor>("colour");
        const QColor green(0, 255, 0), black(0, 0, 0), blue(0, 0, 255);
        QTest::newRow("file list text") << QByteArray("File1") << QPalette::Text << green;
        QTest::newRow("file list face") << QByteArray("File1") << QPalette::Base << black;
        QTest::newRow("drive list text") << QByteArray("Drive2") << QPalette::ButtonText << green;
        QTest::newRow("drive list face") << QByteArray("Drive2") << QPalette::Button << black;
        QTest::newRow("directory list") << QByteArray("Dir2") << QPalette::Base << black;
        QTest::newRow("tag box") << QByteArray("Year2") << QPalette::Text << green;
        QTest::newRow("volume readout") << QByteArray("Positioner1") << QPalette::Base << black;
        QTest::newRow("volume pointer") << QByteArray("Label12") << QPalette::WindowText << blue;
        QTest::newRow("link") << QByteArray("Label1") << QPalette::WindowText << blue;
        QTest::newRow("song list caption") << QByteArray("Label15") << QPalette::WindowText << black;
    }
    void looks()
    {
        QFETCH(QByteArray, name);
        QFETCH(QPalette::ColorRole, role);
        QFETCH(QColor, colour);
        Fixture f;
        QCOMPARE(f.get(name.constData())->palette().color(role), colour);
    }

    void alignmentsPointersAndTips()
    {
        Fixture f;
        // alignment() also carries the vertical flags, so they are masked off before comparing.
        QCOMPARE(f.get<QLineEdit>("Positioner2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(f.get<QLabel>("Label20")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(f.get<QLabel>("Label25")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(f.get<QLabel>("Label2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        for (const char *link : {"Label1", "Label2"})
            QCOMPARE(f.get(link)->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(f.get("Label1")->toolTip(), QString("weitere Programme"));
        QVERIFY(f.get("Label2")->toolTip().isEmpty());
        QCOMPARE(f.get<QGroupBox>("Line2Info")->title(), QString("ID3-Info Player2"));
        QCOMPARE(f.get<QLabel>("Label11")->text(), QString("Line 1 ___|"));
        QCOMPARE(f.get<QLabel>("Label12")->text(), QString("|____ Line 2"));
    }

    // The readout boxes lie on top of the wider captions beside them.
    void boxesCoverTheirCaptions()
    {
        Fixture f;
        // childAt() returns the topmost child at a point, so a caption stacked above its box would
        // be returned instead. It takes form coordinates while geometry() is in the parent's, so
        // the check relies on these boxes lying directly on the form.
        for (const char *box : {"Total1", "Pos1", "Left1", "Total2", "Pos2", "Left2"}) {
            QWidget *w = f.get(box);
            QCOMPARE(f.form.childAt(w->geometry().center()), w);
        }
    }

    void windowFixedCentredAndTitled()
    {
        Fixture f;
        QCOMPARE(f.form.windowTitle(), QString("Tandeck Version 1.0"));
        QCOMPARE(f.form.size(), QSize(761, 504));
        // Equal minimum and maximum sizes are what fix the window; the resize to 900 x 600 further
        // down is cut back to them.
        QCOMPARE(f.form.minimumSize(), QSize(761, 504));
        QCOMPARE(f.form.maximumSize(), QSize(761, 504));
        const Qt::WindowFlags flags = f.form.windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(!f.form.windowIcon().isNull());
        QCOMPARE(f.form.font().family(), QString("Arial"));
        QCOMPARE(f.form.font().pixelSize(), 11);

        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        // Compares the frame, title bar included, with the part of the screen left free by panels.
        // The frame's size is only known once the window system has shown the window, hence the
        // wait before it.
        QCOMPARE(f.form.frameGeometry().center(), f.form.screen()->availableGeometry().center());
        // Still fixed once shown: a resize request is refused.
        f.form.resize(900, 600);
        QCOMPARE(f.form.size(), QSize(761, 504));
    }

    // The name comes from the layout but the role from the widget's class, so this also depends on
    // what standIn() makes: Left1 matches none of its prefixes and becomes a QLineEdit, which
    // reports EditableText, while Line2Play starts with "Line" and becomes a button.
    void accessibleNamesReadBack_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::newRow("crossfader") << QByteArray("Slider1") << "Crossfader" << QAccessible::Slider;
        QTest::newRow("balance") << QByteArray("Slider3") << "Line 2 balance" << QAccessible::Slider;
        QTest::newRow("volume") << QByteArray("VolumeLine1") << "Line 1 volume" << QAccessible::Slider;
        QTest::newRow("Start") << QByteArray("Line2Play") << "Line 2 Start" << QAccessible::Button;
        QTest::newRow("rest") << QByteArray("Left1") << "Line 1 rest" << QAccessible::EditableText;
        QTest::newRow("files") << QByteArray("File2") << "Line 2 files" << QAccessible::List;
        QTest::newRow("progress") << QByteArray("Bar1") << "Line 1 progress" << QAccessible::ProgressBar;
    }
    void accessibleNamesReadBack()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, accessible);
        QFETCH(QAccessible::Role, role);
        Fixture f;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.get(name.constData()));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), accessible);
        QCOMPARE(iface->role(), role);
    }

    void readoutsExposeTheirText()
    {
        Fixture f;
        f.get<QLineEdit>("Total2")->setText("214.6");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.get("Total2"));
        QCOMPARE(iface->text(QAccessible::Value), QString("214.6"));
        // The range has to come first: a QSlider starts with 0 to 99, and 250 would be cut to 99.
        f.get<QSlider>("Slider1")->setRange(0, 1000);
        f.get<QSlider>("Slider1")->setValue(250);
        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(f.get("Slider1"));
        QCOMPARE(slider->valueInterface()->currentValue().toInt(), 250);
    }

    // Hiding has to happen between populate() and the layout, so Fixture cannot be used. A layout
    // that showed every control after moving it would bring Year1 back. Album1 is the
    // counter-check: isVisible() is false for all children of a window that is not shown, so Year1
    // alone would prove nothing.
    void hiddenControlStaysHiddenInItsFrame()
    {
        QWidget form;
        PlaceholderForm::populate(&form);
        form.findChild<QWidget *>("Year1")->hide();
        applyMainWindowLayout(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.findChild<QWidget *>("Year1")->isVisible());
        QVERIFY(form.findChild<QWidget *>("Album1")->isVisible());
    }
};

// Supplies a main() with a QApplication, which has to exist before any Fixture creates a widget.
QTEST_MAIN(TestApplyLayout)
#include "tst_applylayout.moc"
