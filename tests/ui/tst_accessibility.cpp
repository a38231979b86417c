/*
 * Asks QAccessible for the interface of a live widget, sets values or triggers actions through it,
 * then checks the widget, its signals and what the interface reports. installAccessibility() has
 * to run before the first query, so it sits in initTestCase(), which Qt Test runs ahead of the
 * other slots. The widgets are local to their test, so the installed factory is what the tests
 * share. Two tests turn the question round and check that plain Qt widgets keep Qt's own
 * interfaces.
 */
#include "ui/Accessibility.h"
#include "ui/AccessibleComboBox.h"
#include "ui/AccessibleScrollSlider.h"
#include "ui/ScrollSlider.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

// A drop-down list of our own, as the drive lists are.
class DropDown : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

// Our own accessible interfaces. A slider value set through assistive technology is a user
// movement: the scroll handlers run, as they do for the keys (Qt's own slider interface only
// changes the value). A drop-down list is named by its accessible name (Qt's own, on Linux,
// by its current text).
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installAccessibility();
        installAccessibility(); // a second call must not install a second factory
    }

    // What counts as a movement is the request after clamping, not the request itself: 2000 on a
    // slider already at its maximum of 1000 comes out as 1000, so neither signal may fire.
    void accessibleValueChangeScrolls_data()
    {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("start");
        QTest::addColumn<QVariant>("requested");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("changes");
        QTest::newRow("crossfader") << Qt::Horizontal << 0 << 1000 << 500 << QVariant(250) << 250 << 1;
        QTest::newRow("volume, negative range") << Qt::Vertical << -1000 << 0 << -1000 << QVariant(-400) << -400 << 1;
        // Rounded to the nearest step: 1249.6 gives 1250, where a plain conversion to int would
        // cut it to 1249.
        QTest::newRow("a double, as AT-SPI sends") << Qt::Horizontal << -2500 << 2500 << 0 << QVariant(1249.6) << 1250 << 1;
        // 1e12 does not fit in an int, so it has to be limited to the range while still a double;
        // C++ leaves that conversion undefined.
        QTest::newRow("beyond the maximum") << Qt::Horizontal << 0 << 1000 << 500 << QVariant(1e12) << 1000 << 1;
        QTest::newRow("below the minimum") << Qt::Horizontal << 0 << 1000 << 500 << QVariant(-7) << 0 << 1;
        // The thumb left where it is: no movement, as a key at the end of the track is none
        // (a scroll there would stop the position slider following its song).
        QTest::newRow("same value") << Qt::Horizontal << 0 << 10 << 4 << QVariant(4) << 4 << 0;
        QTest::newRow("beyond the maximum, at the maximum") << Qt::Horizontal << 0 << 1000 << 1000 << QVariant(2000) << 1000 << 0;
    }
    void accessibleValueChangeScrolls()
    {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, start);
        QFETCH(QVariant, requested);
        QFETCH(int, value);
        QFETCH(int, changes);

        ScrollSlider slider(orientation);
        slider.setRange(minimum, maximum);
        slider.setValue(start);
        // The spies come after setRange() and setValue(), so signals from the setup are not
        // counted.
        QSignalSpy scrolled(&slider, &ScrollSlider::scrolled);
        QSignalSpy changed(&slider, &ScrollSlider::changed);

        // Qt keeps the interface in its own cache and deletes it along with the widget; the test
        // must not.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&slider);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Slider);
        QAccessibleValueInterface *valueIface = iface->valueInterface();
        QVERIFY(valueIface);
        QCOMPARE(valueIface->minimumValue().toInt(), minimum);
        QCOMPARE(valueIface->maximumValue().toInt(), maximum);
        valueIface->setCurrentValue(requested);

        QCOMPARE(slider.value(), value);
        QCOMPARE(scrolled.count(), value == start ? 0 : 1);
        if (value != start)
            QCOMPARE(scrolled.first().first().toInt(), value);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(valueIface->currentValue().toInt(), value);
        QCOMPARE(iface->text(QAccessible::Value), QString::number(value));
    }

    void nonsenseIsIgnored()
    {
        ScrollSlider slider(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.setValue(30);
        QSignalSpy scrolled(&slider, &ScrollSlider::scrolled);
        QAccessibleValueInterface *value = QAccessible::queryAccessibleInterface(&slider)->valueInterface();
        value->setCurrentValue(QVariant(QStringLiteral("loud")));
        value->setCurrentValue(QVariant(qQNaN()));
        QCOMPARE(slider.value(), 30);
        QCOMPARE(scrolled.count(), 0);
    }

    void plainSlidersKeepQtsInterface()
    {
        QSlider slider(Qt::Horizontal);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&slider);
        QVERIFY(iface);
        QVERIFY(!dynamic_cast<AccessibleScrollSlider *>(iface));
    }

    // DropDown needs its Q_OBJECT here: Qt hands a factory the class name from the meta-object,
    // and without the macro that would be QComboBox, which plainDropDownsKeepQtsInterface()
    // expects to be left to Qt.
    void dropDownNamedByItsAccessibleName()
    {
        DropDown drive;
        drive.addItems({"/", "/media/usb"});
        drive.setAccessibleName("Line 1 drive");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&drive);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Name), QString("Line 1 drive"));
        QCOMPARE(iface->text(QAccessible::Value), QString("/"));
        drive.setCurrentIndex(1);
        QCOMPARE(iface->text(QAccessible::Value), QString("/media/usb"));
        QCOMPARE(iface->text(QAccessible::Name), QString("Line 1 drive"));
    }

    void dropDownWithoutANameShowsItsText()
    {
        DropDown drive;
        drive.addItem("/");
        QCOMPARE(QAccessible::queryAccessibleInterface(&drive)->text(QAccessible::Name), QString("/"));
    }

    void dropDownOpensThroughItsAction()
    {
        DropDown drive;
        drive.addItems({"/", "/media/usb"});
        drive.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drive));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&drive);
        QCOMPARE(iface->childCount(), 1);
        QCOMPARE(iface->child(0)->object(), drive.view());
        QCOMPARE(iface->indexOfChild(iface->child(0)), 0);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        // The same action toggles the list: the first call opens it, the second closes it.
        // QTRY_VERIFY keeps the event loop running until the popup has followed.
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(drive.view()->isVisible());
        QVERIFY(iface->state().expanded);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(!drive.view()->isVisible());
    }

    void plainDropDownsKeepQtsInterface()
    {
        QComboBox plain;
        QVERIFY(!dynamic_cast<AccessibleComboBox *>(QAccessible::queryAccessibleInterface(&plain)));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
