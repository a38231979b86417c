/*
 * Drives a slider by keys, mouse, wheel and code, and compares the order of its two notifications
 * with an expected string. Each test builds its own Fixture, whose connections append every
 * notification to one text, so order and number are checked together. User movements must give a
 * scroll followed by a change, with the change held back until release during a drag, and setValue
 * must give a change alone. Input that leaves the value alone must add nothing.
 */
#include "ui/ScrollSlider.h"

#include "SliderInput.h"

#include <QSignalSpy>
#include <QTest>

// Which notifications each kind of movement raises, in which order. Recorded as a string of
// "s<value>" (scrolled) and "c<value>" (changed).
class TestScrollSlider : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Starts at 50 in a range of 0 to 100 with steps of 1 and 10, so one arrow key gives 51 or
        // 49 and a page gives 60, well away from both ends.
        ScrollSlider slider{Qt::Horizontal};
        QString events;
        Fixture()
        {
            slider.setRange(0, 100);
            slider.setSingleStep(1);
            slider.setPageStep(10);
            slider.setValue(50);
            slider.resize(300, 30);
            slider.show();
            // Connected after the setup, so the initial setValue(50) leaves no entry and events
            // starts empty. The lambdas hold this, so a Fixture must stay where it was built and
            // not be copied.
            QObject::connect(&slider, &ScrollSlider::scrolled, [this](int v) { events += QString("s%1 ").arg(v); });
            QObject::connect(&slider, &ScrollSlider::changed, [this](int v) { events += QString("c%1 ").arg(v); });
        }
    };

private slots:
    void keysAndClicksScrollThenChange_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("right arrow") << int(Qt::Key_Right) << "s51 c51 ";
        QTest::newRow("left arrow") << int(Qt::Key_Left) << "s49 c49 ";
        QTest::newRow("page up") << int(Qt::Key_PageUp) << "s60 c60 ";
        QTest::newRow("home") << int(Qt::Key_Home) << "s0 c0 ";
        QTest::newRow("end") << int(Qt::Key_End) << "s100 c100 ";
    }
    void keysAndClicksScrollThenChange()
    {
        QFETCH(int, key);
        QFETCH(QString, expected);
        Fixture f;
        QTest::keyClick(&f.slider, Qt::Key(key));
        QCOMPARE(f.events, expected);
    }

    // A click in the groove moves by one page step, from 50 to 60, and counts as a user movement
    // just as PageUp does.
    void clickBesideHandleIsAScroll()
    {
        Fixture f;
        SliderInput::clickBeside(&f.slider, true);
        QCOMPARE(f.events, QString("s60 c60 "));
    }

    void wheelIsAScroll()
    {
        Fixture f;
        SliderInput::wheel(&f.slider, 1);
        QVERIFY2(f.events.startsWith("s") && f.events.contains(" c"), qPrintable(f.events));
        // The distance of a wheel notch depends on the application's scroll-lines setting, so the
        // text is built from the value reached instead of a fixed number.
        QCOMPARE(f.events, QString("s%1 c%1 ").arg(f.slider.value()));
        // Without this, a slider that stayed at 50 but still reported "s50 c50 " would pass.
        QVERIFY(f.slider.value() != 50);
    }

    // A user action that leaves the value where it was is no movement: neither notification.
    void actionsThatDoNotMoveRaiseNothing_data()
    {
        using SliderInput::Input;
        QTest::addColumn<int>("start");
        QTest::addColumn<Input>("input");
        QTest::newRow("Home at the minimum") << 0 << Input::Home;
        QTest::newRow("Left at the minimum") << 0 << Input::Left;
        QTest::newRow("PageDown at the minimum") << 0 << Input::PageDown;
        QTest::newRow("wheel down at the minimum") << 0 << Input::WheelDown;
        QTest::newRow("End at the maximum") << 100 << Input::End;
        QTest::newRow("Right at the maximum") << 100 << Input::Right;
        QTest::newRow("PageUp at the maximum") << 100 << Input::PageUp;
        QTest::newRow("wheel up at the maximum") << 100 << Input::WheelUp;
        QTest::newRow("middle click on the thumb") << 50 << Input::MiddleClickOnThumb;
        QTest::newRow("press and release on the thumb") << 50 << Input::ClickOnThumb;
    }
    void actionsThatDoNotMoveRaiseNothing()
    {
        QFETCH(int, start);
        QFETCH(SliderInput::Input, input);
        Fixture f;
        f.slider.setValue(start);
        // Moving to a start of 0 or 100 has already recorded a change such as "c0 ". It is cleared
        // so that only the action under test can leave an entry.
        f.events.clear();
        SliderInput::perform(&f.slider, input);
        QCOMPARE(f.slider.value(), start);
        QCOMPARE(f.events, QString());
    }

    // The "jump here" button moves the thumb once: one scroll, one change.
    void middleClickAwayScrollsOnce()
    {
        Fixture f;
        SliderInput::perform(&f.slider, SliderInput::Input::MiddleClickAway);
        // A page step would stop at exactly 60, so a value beyond that shows the thumb jumped
        // towards the click.
        QVERIFY(f.slider.value() > 60);
        QCOMPARE(f.events, QString("s%1 c%1 ").arg(f.slider.value()));
    }

    // Every step of a drag moved the thumb, so each is a scroll, the last one back onto the
    // start value too; the release then reports the change, although the value is where it
    // was at the press.
    void dragThereAndBackScrollsEachStepAndChanges()
    {
        Fixture f;
        const QPoint start = SliderInput::handleRect(&f.slider).center();
        QTest::mousePress(&f.slider, Qt::LeftButton, Qt::NoModifier, start);
        // Offsets count from the press point, not from the previous step, so the thumb goes out to
        // 24 pixels and returns. The slider is 300 pixels wide for 100 values, at most 3 pixels
        // per value, so every 12-pixel step changes the value.
        for (const int dx : {12, 24, 12, 0}) {
            const QPoint at = start + QPoint(dx, 0);
            // A move event reports no button as newly pressed, but lists the left one as still
            // held, as during a real drag.
            QMouseEvent move(QEvent::MouseMove, at, f.slider.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&f.slider, &move);
        }
        QTest::mouseRelease(&f.slider, Qt::LeftButton, Qt::NoModifier, start);
        QCOMPARE(f.slider.value(), 50);
        const QStringList parts = f.events.split(' ', Qt::SkipEmptyParts);
        // Four moves give four scrolls and the release gives one change, five entries in all. The
        // trailing space of the recorded text is dropped by SkipEmptyParts.
        QVERIFY2(parts.size() == 5, qPrintable(f.events));
        QCOMPARE(parts.mid(3), (QStringList{"s50", "c50"}));
    }

    void dragScrollsOnEveryMoveAndChangesOnceOnRelease()
    {
        Fixture f;
        SliderInput::drag(&f.slider, 3, 12);
        const QStringList parts = f.events.split(' ', Qt::SkipEmptyParts);
        QVERIFY2(parts.size() == 4, qPrintable(f.events));
        QVERIFY(parts[0].startsWith('s') && parts[1].startsWith('s') && parts[2].startsWith('s'));
        QCOMPARE(parts[3], QString("c%1").arg(f.slider.value()));
        // The last scroll already carries the final value, so the release adds the change without
        // moving the thumb further.
        QCOMPARE(parts[2], QString("s%1").arg(f.slider.value()));
        QVERIFY(f.slider.value() > 50);
    }

    void heldThumbHoldsTheChangeBack()
    {
        Fixture f;
        // Leaves the button down and returns the point to release at, so the events can be
        // inspected in the middle of the drag.
        const QPoint at = SliderInput::pressAndMove(&f.slider, 30);
        QVERIFY2(f.events.startsWith('s') && !f.events.contains('c'), qPrintable(f.events));
        QTest::mouseRelease(&f.slider, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY2(f.events.endsWith(QString("c%1 ").arg(f.slider.value())), qPrintable(f.events));
    }

    // Here "c" stands without "s", which lets a listener tell the program's own updates from the
    // user's. A value out of range is limited first, so 500 reports 100, and setting the current
    // value again reports nothing.
    void valueFromCodeIsAChangeOnly_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inside") << 70 << "c70 ";
        QTest::newRow("clamped") << 500 << "c100 ";
        QTest::newRow("same value") << 50 << "";
    }
    void valueFromCodeIsAChangeOnly()
    {
        QFETCH(int, value);
        QFETCH(QString, expected);
        Fixture f;
        f.slider.setValue(value);
        QCOMPARE(f.events, expected);
        // and a later key press is not mistaken for anything else
        f.events.clear();
        QTest::keyClick(&f.slider, Qt::Key_Left);
        // From 70 the key must give "s69 c69 ". A setValue that left the slider treating later
        // movements as coming from code would lose the scroll entry.
        QCOMPARE(f.events, QString("s%1 c%1 ").arg(f.slider.value()));
    }

    // scrollTo is called from code yet must report like a key press: scroll first, then change.
    // The target is limited to the range, so -5 gives "s0 c0 ", and going to the current 50 gives
    // nothing.
    void scrollToActsLikeTheUser_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("moves") << 20 << "s20 c20 ";
        QTest::newRow("clamped") << -5 << "s0 c0 ";
        QTest::newRow("unchanged") << 50 << "";
    }
    void scrollToActsLikeTheUser()
    {
        QFETCH(int, target);
        QFETCH(QString, expected);
        Fixture f;
        f.slider.scrollTo(target);
        QCOMPARE(f.events, expected);
    }
};

// A full QApplication is needed here, because the slider is a real widget that is shown and
// receives events.
QTEST_MAIN(TestScrollSlider)
#include "tst_scrollslider.moc"
