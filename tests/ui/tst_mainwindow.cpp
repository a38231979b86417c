#include "app/Form1.h"
#include "FakePlayer.h"
#include "ui/Accessibility.h"
#include "ui/MainWindowLayout.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

// The finished main window: every row of the table found its control, once; the layout
// holds on the real controls; and the sliders are usable through assistive technology,
// which runs the same handlers the keys do.
class TestMainWindow : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        FakePlayer *p1 = new FakePlayer("WMPOCX1");
        FakePlayer *p2 = new FakePlayer("WMPOCX2");
        Form1 form{std::unique_ptr<MediaPlayer>(p1), std::unique_ptr<MediaPlayer>(p2)};
        template <typename W = QWidget>
        W *get(const char *name) const { return form.findChild<W *>(QString::fromLatin1(name)); }
    };

private slots:
    void initTestCase()
    {
        // As main() does, before the first slider exists.
        installAccessibility();
    }

    void everyRowFoundItsControlOnce()
    {
        Fixture f;
        // Laying out the finished window again finds everything and makes nothing new.
        QCOMPARE(applyMainWindowLayout(&f.form), QStringList());
        for (const LayoutRow &row : mainWindowLayout())
            QCOMPARE(f.form.findChildren<QWidget *>(QString::fromLatin1(row.name)).size(), 1);
    }

    void controlsWhereTheTableSays()
    {
        Fixture f;
        for (const LayoutRow &row : mainWindowLayout()) {
            QWidget *w = f.get(row.name);
            const QString parent = row.frame ? QString::fromLatin1(row.frame) : QStringLiteral("Form1");
            QCOMPARE(w->parentWidget()->objectName(), parent);
            QCOMPARE(w->geometry(), twipsToPixels(row.left, row.top, row.width, row.height));
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), row.name);
            if (row.text) {
                const QFontMetrics metrics(w->font());
                QVERIFY2(metrics.horizontalAdvance(QString::fromUtf8(row.text)) <= w->width(), row.name);
            }
        }
        QCOMPARE(f.form.size(), QSize(761, 504));
        QVERIFY(!(f.form.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void accessibleNamesOnTheRealControls_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("drive") << QByteArray("Drive2") << "Line 2 drive";
        QTest::newRow("directories") << QByteArray("Dir1") << "Line 1 directories";
        QTest::newRow("comment") << QByteArray("Comment2") << "Line 2 comment";
        QTest::newRow("volume readout") << QByteArray("Positioner1") << "Line 1 volume readout";
        QTest::newRow("Info") << QByteArray("Command1") << "Info";
        QTest::newRow("Email") << QByteArray("Label2") << "Email";
    }
    void accessibleNamesOnTheRealControls()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, accessible);
        Fixture f;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.get(name.constData()));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), accessible);
    }

    // The window starts with the keys on the first stop; Tab from there visits every
    // control once in screen order and comes round again. A playing line has all three
    // transport buttons enabled.
    void tabGoesInScreenOrder()
    {
        Fixture f;
        for (auto *button : f.form.findChildren<QPushButton *>())
            button->setEnabled(true);
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        f.form.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &f.form);
        QTRY_VERIFY(QApplication::focusWidget());
        const QStringList expected{
            "File1", "Drive1", "Dir1", "VolumeLine1",
            "Artist1", "Title1", "Album1", "Year1", "Comment1",
            "Total1", "Pos1", "Left1", "PosLine1", "Line1Stop", "Line1Pause", "Line1Play",
            "Positioner1", "Slider2",
            "Slider1",
            "Drive2", "Dir2", "File2", "VolumeLine2",
            "Artist2", "Title2", "Album2", "Year2", "Comment2",
            "Total2", "Pos2", "Left2", "PosLine2", "Line2Play", "Line2Pause", "Line2Stop",
            "Positioner2", "Slider3",
            "Label2", "Command1", "Label1",
            "File1"};
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, expected);
        // Shift+Tab goes back the same way.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Label1"));
    }

    void crossfaderMovedByAssistiveTechnology()
    {
        Fixture f;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.get("Slider1"));
        QVERIFY(iface && iface->valueInterface());
        iface->valueInterface()->setCurrentValue(250);
        // The crossfader's scroll handler ran: line 2 faded to 25, line 1 stays at 50.
        QCOMPARE(f.get<QSlider>("VolumeLine2")->value(), -500);
        QCOMPARE(f.p2->volume, 25);
        QCOMPARE(f.p1->volume, 50);
    }

    void positionSliderMovedByAssistiveTechnology()
    {
        Fixture f;
        auto *slider = f.get<QSlider>("PosLine2");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(slider);
        iface->valueInterface()->setCurrentValue(7);
        QCOMPARE(f.get<QLineEdit>("Positioner2")->text(), QString("7"));
        QCOMPARE(f.p2->position, 7.0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
