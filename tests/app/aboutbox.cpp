/*
 * Drives the main window's Info button with simulated clicks and keys and checks the about box
 * that comes up: its way of opening, closing, keeping the keyboard, looks and accessible names.
 * Each test builds its own Fixture, a small stand-alone main window, and gets the box through
 * open(), so the path under test starts at the same click a user makes. Data functions supply the
 * rows for the tests of the same name. Links go through a replaceable hand-off that init() resets
 * before each row. Activation, focus and deletion arrive through the event loop, so those checks
 * poll with QTRY, while plain QVERIFY marks what must hold at once.
 */
#include "app/AboutBox.h"
#include "app/ContactControls.h"
#include "app/LinkLabel.h"
#include "app/Links.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

// "Info" disables the main window and shows the about box, not modal; the box enables the
// main window again however it goes away. Its look is checked on its painted pixels.
class TestAboutBox : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // The form is held by value and owns the two pointers below as its children, so leaving a
        // test's scope destroys the whole window. It must stay the first member, since the others
        // are built with its address.
        QWidget form;
        QPushButton *other = new QPushButton("other", &form);
        ContactControls *contact = new ContactControls(&form);
        Fixture()
        {
            // The button's rectangle has to lie inside the form to be clickable: its bottom is at
            // 480 + 17 = 497, within the 504 pixels of height.
            form.resize(761, 504);
            contact->Command1->setGeometry(360, 480, 41, 17);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
        }
        // Returns null both when the click produced no box and when the box did not reach the
        // screen in time, so one check of the result covers either.
        AboutBox *open()
        {
            QTest::mouseClick(contact->Command1, Qt::LeftButton);
            AboutBox *box = contact->aboutBox();
            return box && QTest::qWaitForWindowExposed(box) ? box : nullptr;
        }
    };

    // The last thing clicked or tabbed to in the box, and what a key then does.
    enum class Last { Opened, ClickHomepage, ClickEmail, ClickNotice, ClickOk,
                      // The Tab entries follow the tab order counted from OK: one press reaches
                      // the homepage link, two the email link, three the notice, and four come
                      // back to OK.
                      TabHomepage, TabEmail, TabNotice, TabOk, TabThenClickHomepage };
    // Nothing is a result of its own: the box stays open and no link is handed off.
    enum class Then { Closes, OpensLink, Nothing };
    // CloseRequest and Close differ in where they enter: the first is an event sent to the native
    // window's QWindow, the second a direct call on the widget.
    enum class Way { OkClick, EnterOnOk, EnterInNotice, Escape, EscapeInNotice, CloseRequest, Close };

private slots:
    // Qt Test calls this before every test row. The hand-off here starts no browser or mail
    // program, and it also replaces the counting one left by keysAfterTheLastClickOrTab(), which
    // refers to a local variable of that function.
    void init()
    {
        Links::setHandOff([](QWidget *, const QString &) { return true; });
    }

    void infoDisablesAndShowsWithoutBlocking()
    {
        Fixture f;
        int ticks = 0;
        QTimer timer(&f.form);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);

        AboutBox *box = f.open();
        // Reaching here with the box on screen: showing it did not wait for it to close.
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!f.form.isEnabled());
        // Disabling a Qt widget reaches down to its children, so the box and its button are
        // checked separately from the form.
        QVERIFY(box->isEnabled());
        QVERIFY(box->findChild<QPushButton *>("cmdOK")->isEnabled());
        // Keys go to the box straight away.
        QTRY_COMPARE(QApplication::activeWindow(), box);

        // The main window takes no input, and its timers run on.
        QSignalSpy otherClicked(f.other, &QPushButton::clicked);
        QTest::mouseClick(f.other, Qt::LeftButton);
        // A second click on Info must not make another box either; the pointer compared below
        // would then differ.
        QTest::mouseClick(f.contact->Command1, Qt::LeftButton);
        QCOMPARE(otherClicked.count(), 0);
        QCOMPARE(f.contact->aboutBox(), box);
        // Polling runs the event loop, so the 5 ms timer gets its chance to fire; a main window
        // that was blocked would leave the count short of 3.
        QTRY_VERIFY(ticks >= 3);
        QVERIFY(box->isVisible());
    }

    void everyWayOfClosingEnablesTheWindow_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("OK clicked") << Way::OkClick;
        QTest::newRow("Enter on OK") << Way::EnterOnOk;
        QTest::newRow("Enter in the notice") << Way::EnterInNotice;
        QTest::newRow("Escape") << Way::Escape;
        QTest::newRow("Escape in the notice") << Way::EscapeInNotice;
        // What the window manager sends for Alt+F4 or its own close command.
        QTest::newRow("close request") << Way::CloseRequest;
        QTest::newRow("close()") << Way::Close;
    }
    void everyWayOfClosingEnablesTheWindow()
    {
        QFETCH(Way, way);
        Fixture f;
        AboutBox *box = f.open();
        QVERIFY(box);
        QVERIFY(!f.form.isEnabled());
        // Becomes null when the box is destroyed, which tells a deleted box from one merely
        // hidden. After the switch the plain pointers into the box may dangle, so only this one is
        // used.
        QPointer<AboutBox> watch(box);
        auto *ok = box->findChild<QPushButton *>("cmdOK");
        auto *notice = box->findChild<QPlainTextEdit *>("lblDisclaimer");

        switch (way) {
        case Way::OkClick:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case Way::EnterOnOk:
            QTest::keyClick(ok, Qt::Key_Return);
            break;
        case Way::EnterInNotice:
            // A text field handles keys itself, so the notice gets the focus first to show that
            // Enter there still reaches the box.
            notice->setFocus();
            QTest::keyClick(notice, Qt::Key_Enter);
            break;
        case Way::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Way::EscapeInNotice:
            notice->setFocus();
            QTest::keyClick(notice, Qt::Key_Escape);
            break;
        case Way::CloseRequest: {
            QCloseEvent request;
            // Sent to the QWindow, not the widget, so that it takes the same route through Qt as a
            // close coming from the platform.
            QCoreApplication::sendEvent(box->windowHandle(), &request);
            break;
        }
        case Way::Close:
            box->close();
            break;
        }

        // The main window has to be enabled by the time the closing call returns, hence no polling
        // here; deletion and activation may follow later from the event loop.
        QVERIFY(f.form.isEnabled());
        QTRY_VERIFY(watch.isNull()); // closed and unloaded
        QTRY_COMPARE(QApplication::activeWindow(), &f.form);
        // ContactControls must have let go of the old box, or the next click on Info could not
        // start afresh.
        QCOMPARE(f.contact->aboutBox(), nullptr);

        // And it opens again as the first time.
        QVERIFY(f.open());
        QVERIFY(!f.form.isEnabled());
    }

    // A window manager activates the main window when it is clicked, disabled or not; the
    // keys then went to the disabled window and were lost. The box takes them back.
    void keysStayWithTheBoxWhenTheWindowIsActivated_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void keysStayWithTheBoxWhenTheWindowIsActivated()
    {
        QFETCH(int, key);
        Fixture f;
        AboutBox *box = f.open();
        QVERIFY(box);
        QTRY_COMPARE(QApplication::activeWindow(), box);
        QPointer<AboutBox> watch(box);

        // Remembers that the main window had the focus even for a moment. The box takes it back,
        // perhaps between two polls, so looking at the active window alone could miss it.
        bool formActivated = false;
        connect(qApp, &QGuiApplication::focusWindowChanged, &f.form,
                [&](QWindow *now) { formActivated = formActivated || now == f.form.windowHandle(); });
        f.form.activateWindow(); // what the window manager does on a click on it
        // Without this wait the next check could pass before the activation had happened at all,
        // with the box simply still active.
        QTRY_VERIFY(formActivated);
        QTRY_COMPARE(QApplication::activeWindow(), box);
        // The key as the platform delivers it: to the window that has the keyboard.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key));
        QTRY_VERIFY(watch.isNull());
        QVERIFY(f.form.isEnabled());
    }

    void mainWindowRefusesToCloseWhileOpen_data()
    {
        QTest::addColumn<bool>("request");
        QTest::newRow("close request") << true; // the window manager's close box
        QTest::newRow("close()") << false;
    }
    void mainWindowRefusesToCloseWhileOpen()
    {
        QFETCH(bool, request);
        Fixture f;
        AboutBox *box = f.open();
        QVERIFY(box);
        // Asks in the row's way and returns whether the window agreed. A QCloseEvent starts out
        // accepted, so a refusal shows only if the handler ignored it.
        auto askToClose = [&] {
            if (!request)
                return f.form.close();
            QCloseEvent event;
            QCoreApplication::sendEvent(f.form.windowHandle(), &event);
            return event.isAccepted();
        };

        QVERIFY(!askToClose());
        QVERIFY(f.form.isVisible());
        QCOMPARE(f.contact->aboutBox(), box);
        QVERIFY(box->isVisible());

        QTest::mouseClick(box->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
        QTRY_COMPARE(f.contact->aboutBox(), nullptr);
        // The same request now succeeds, which shows that the open box was the reason for the
        // refusal.
        QVERIFY(askToClose());
        QVERIFY(!f.form.isVisible());
    }

    // Tab in screen order: the two links, the notice, OK, and round again.
    void tabGoesRoundTheBox()
    {
        Fixture f;
        AboutBox *box = f.open();
        QVERIFY(box);
        QTRY_COMPARE(QApplication::activeWindow(), box);
        // The reason matters: a link keeps the keys only when Tab brought the focus there.
        box->findChild<QWidget *>("Label1")->setFocus(Qt::TabFocusReason);
        QStringList visited;
        // Each turn notes the focus before pressing Tab, so four turns record the four stops, and
        // the name added after the loop shows the step from OK back to the first link.
        for (int i = 0; i < 4; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        }
        visited << QApplication::focusWidget()->objectName();
        QCOMPARE(visited, (QStringList{"Label1", "Label13", "lblDisclaimer", "cmdOK", "Label1"}));
    }

    // The keys after the last thing clicked or tabbed to in the box. A link keeps them only
    // when Tab brought them there; after a click, on a link or anywhere, Enter and Escape close
    // the box (a link Enter reopened after its click was the fault this guards).
    void keysAfterTheLastClickOrTab_data()
    {
        QTest::addColumn<Last>("last");
        QTest::addColumn<int>("key");
        QTest::addColumn<Then>("then");
        // Each row becomes three tests, one per key, so ten rows give thirty. Space shows where
        // the focus is, as it presses a focused button: after a plain click on a link it still
        // closes the box through OK, but after Tab and then a click it does nothing, because the
        // focus has left OK and the link no longer answers keys.
        const struct { const char *name; Last last; Then enter, escape, space; } rows[] = {
            {"as opened",                Last::Opened,               Then::Closes,    Then::Closes, Then::Closes},
            {"Homepage clicked",         Last::ClickHomepage,        Then::Closes,    Then::Closes, Then::Closes},
            {"Email clicked",            Last::ClickEmail,           Then::Closes,    Then::Closes, Then::Closes},
            {"notice clicked",           Last::ClickNotice,          Then::Closes,    Then::Closes, Then::Nothing},
            {"OK pressed, not released", Last::ClickOk,              Then::Closes,    Then::Closes, Then::Closes},
            {"Tab to Homepage",          Last::TabHomepage,          Then::OpensLink, Then::Closes, Then::OpensLink},
            {"Tab to Email",             Last::TabEmail,             Then::OpensLink, Then::Closes, Then::OpensLink},
            {"Tab to the notice",        Last::TabNotice,            Then::Closes,    Then::Closes, Then::Nothing},
            {"Tab round to OK",          Last::TabOk,                Then::Closes,    Then::Closes, Then::Closes},
            {"Tab to Homepage, clicked", Last::TabThenClickHomepage, Then::Closes,    Then::Closes, Then::Nothing},
        };
        for (const auto &row : rows) {
            QTest::addRow("%s, Enter", row.name) << row.last << int(Qt::Key_Return) << row.enter;
            QTest::addRow("%s, Escape", row.name) << row.last << int(Qt::Key_Escape) << row.escape;
            QTest::addRow("%s, Space", row.name) << row.last << int(Qt::Key_Space) << row.space;
        }
    }
    void keysAfterTheLastClickOrTab()
    {
        QFETCH(Last, last);
        QFETCH(int, key);
        QFETCH(Then, then);
        int opened = 0;
        // Counts instead of opening anything. It must be set before the box is used, and it holds
        // until the next init().
        Links::setHandOff([&opened](QWidget *, const QString &) { ++opened; return true; });
        Fixture f;
        AboutBox *box = f.open();
        QVERIFY(box);
        QTRY_COMPARE(QApplication::activeWindow(), box);
        QPointer<AboutBox> watch(box);
        auto *homepage = box->findChild<QWidget *>("Label1");
        auto *email = box->findChild<QWidget *>("Label13");
        auto *notice = box->findChild<QPlainTextEdit *>("lblDisclaimer");
        auto *ok = box->findChild<QPushButton *>("cmdOK");
        // Tab as the user presses it, from OK where the keys start.
        auto tabs = [](int count) {
            for (int i = 0; i < count; ++i)
                QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        };
        switch (last) {
        case Last::Opened: break;
        case Last::ClickHomepage: QTest::mouseClick(homepage, Qt::LeftButton); break;
        case Last::ClickEmail: QTest::mouseClick(email, Qt::LeftButton); break;
        // Mouse events of a scrolling text field go to its viewport, the child that covers the
        // text area.
        case Last::ClickNotice: QTest::mouseClick(notice->viewport(), Qt::LeftButton); break;
        case Last::ClickOk: // pressed, then let go beside it: no click, but the keys are there
            QTest::mousePress(ok, Qt::LeftButton);
            // Letting go outside the button gives no clicked signal, so the box stays open while
            // the press has already moved the keys to OK.
            QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(-20, -20));
            break;
        // Checking the focus here makes a changed tab order fail at this step and not as a
        // puzzling result of the key.
        case Last::TabHomepage: tabs(1); QCOMPARE(QApplication::focusWidget(), homepage); break;
        case Last::TabEmail: tabs(2); QCOMPARE(QApplication::focusWidget(), email); break;
        case Last::TabNotice: tabs(3); QCOMPARE(QApplication::focusWidget(), notice); break;
        case Last::TabOk: tabs(4); QCOMPARE(QApplication::focusWidget(), ok); break;
        case Last::TabThenClickHomepage:
            tabs(1);
            QCOMPARE(QApplication::focusWidget(), homepage);
            QTest::mouseClick(homepage, Qt::LeftButton);
            break;
        }
        // None of the preparations may close the box, or the key below would prove nothing. The
        // null test comes first because the box may be gone.
        QVERIFY(watch && watch->isVisible());
        // A click on a link can raise the count by itself, so the key is judged by the difference:
        // if the click made it 1, an Enter that closes must leave it at 1.
        const int openedBefore = opened;

        // The key as the platform delivers it: to the window that has the keyboard.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key));
        // Hidden counts as closed even when the deletion is still waiting for the event loop.
        const bool closed = !watch || !watch->isVisible();
        switch (then) {
        case Then::Closes:
            QVERIFY2(closed, "the box stayed open");
            QCOMPARE(opened, openedBefore);
            QVERIFY(f.form.isEnabled());
            break;
        case Then::OpensLink:
            QVERIFY2(!closed, "the box closed");
            QCOMPARE(opened, openedBefore + 1);
            break;
        case Then::Nothing:
            QVERIFY2(!closed, "the box closed");
            QCOMPARE(opened, openedBefore);
            break;
        }
    }

    void goesWithTheMainWindow()
    {
        // Declared outside the inner block so that it outlives the Fixture and can be asked
        // afterwards.
        QPointer<AboutBox> watch;
        {
            Fixture f;
            watch = f.open();
            QVERIFY(watch);
        }
        // No event loop runs between the Fixture's end and this check, so the box has to be
        // destroyed together with the main window, not by a deferred deletion.
        QVERIFY(watch.isNull());
    }

    void borderlessToolWindowCentred()
    {
        Fixture f;
        AboutBox *box = f.open();
        QCOMPARE(box->objectName(), QString("Info1"));
        QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(box->windowType(), Qt::Tool);
        // The transient parent ties the two native windows together, which lets the window manager
        // keep the box above the main window.
        QCOMPARE(box->windowHandle()->transientParent(), f.form.windowHandle());
        QCOMPARE(box->size(), QSize(388, 216));
        // Both centres are rounded to whole pixels alike: on an available width of 1920 starting
        // at 0, the box spans 766 to 1153, and either centre is 959.
        QCOMPARE(box->frameGeometry().center(), box->screen()->availableGeometry().center());
        // The box must not count among the windows whose closing ends the program.
        QVERIFY(!box->testAttribute(Qt::WA_QuitOnClose));
    }

    void controls()
    {
        Fixture f;
        AboutBox *box = f.open();
        auto *title = box->findChild<QLabel *>("lblTitle");
        QCOMPARE(title->text(), QString("Tandeck"));
        // family() gives the name asked for, not the font found, so this holds on machines without
        // that font.
        QCOMPARE(title->font().family(), QString("MS Sans Serif"));
        // pixelSize() is -1 for a font sized in points, so the title has to be set in pixels.
        QCOMPARE(title->font().pixelSize(), 16);
        QVERIFY(title->font().bold());
        QCOMPARE(box->findChild<QLabel *>("lblVersion")->text(), QString("Version 1.0"));
        const QPixmap icon = box->findChild<QLabel *>("picIcon")->pixmap();
        QCOMPARE(icon.size(), QSize(32, 32));
        // A label exactly as large as the icon neither cuts it nor leaves a margin.
        QCOMPARE(box->findChild<QLabel *>("picIcon")->size(), icon.size());
        auto *notice = box->findChild<QPlainTextEdit *>("lblDisclaimer");
        QVERIFY(notice->isReadOnly());
        QCOMPARE(notice->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        auto *ok = box->findChild<QPushButton *>("cmdOK");
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->geometry(), QRect(286, 160, 83, 25));
        for (const char *link : {"Label1", "Label13"}) {
            auto *label = box->findChild<LinkLabel *>(link);
            QVERIFY(label->font().underline());
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            // The shape is BitmapCursor only for a cursor made from a picture, so a stock pointing
            // hand would fail here.
            QCOMPARE(label->cursor().shape(), Qt::BitmapCursor);
        }
    }

    // The licence, in plain words, read whole in the notice's fixed field: no line runs out
    // of it sideways and nothing is left below for the scroll bar.
    void noticeStatesTheLicenceWhole()
    {
        Fixture f;
        AboutBox *box = f.open();
        QVERIFY(box);
        auto *notice = box->findChild<QPlainTextEdit *>("lblDisclaimer");
        QVERIFY(notice->isVisible());
        // The field sits between the two grooves that paintedLines() probes, at rows 118 to 120
        // and 194 to 196: it covers rows 128 to 186.
        QCOMPARE(notice->geometry(), QRect(14, 128, 263, 59));
        const QString text = notice->toPlainText();
        for (const char *words : {"free software", "use, share and change",
                                  "GNU General Public License, version 3 or later", "no warranty"})
            QVERIFY2(text.contains(QLatin1String(words), Qt::CaseInsensitive), words);
        QCOMPARE(notice->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(notice->horizontalScrollBar()->maximum(), 0);
        QVERIFY(notice->verticalScrollBar()->isVisible());
        // The bar is always shown, but a maximum of 0 means it has nowhere to go, so the whole
        // text fits. A longer text or a larger font breaks this first.
        QCOMPARE(notice->verticalScrollBar()->maximum(), 0);
    }

    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("homepage") << "Label1" << "About Homepage";
        QTest::newRow("email") << "Label13" << "About Email";
        QTest::newRow("notice") << "lblDisclaimer" << "Notice";
        QTest::newRow("OK") << "cmdOK" << "OK";
    }
    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        Fixture f;
        AboutBox *box = f.open();
        // Asks for what a screen reader would be told, which need not be the text on the control.
        // Qt keeps ownership of the interface, so it is not deleted here.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box->findChild<QWidget *>(name));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), accessible);
    }

    // The red band and the etched separators, where the pixels are.
    void paintedLines_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        const QColor red(255, 0, 0), grey(128, 128, 128), white(255, 255, 255);
        QTest::newRow("band top, first row") << QPoint(100, 0) << red;
        QTest::newRow("band top, fourth row") << QPoint(100, 3) << red;
        QTest::newRow("band left") << QPoint(3, 100) << red;
        // Columns run from 0 to 387 in a box 388 wide, so this is the last one and the next row's
        // 384 is the fourth from the edge.
        QTest::newRow("band right, outer column") << QPoint(387, 100) << red;
        QTest::newRow("band right, inner column") << QPoint(384, 100) << red;
        QTest::newRow("band bottom") << QPoint(100, 208) << red;
        // The bottom band is probed at row 208, but the sides go on beneath it, so red is expected
        // here too.
        QTest::newRow("side below the band") << QPoint(386, 214) << red;
        QTest::newRow("upper groove, grey") << QPoint(200, 118) << grey;
        QTest::newRow("upper groove, white 1") << QPoint(200, 119) << white;
        QTest::newRow("upper groove, white 2") << QPoint(200, 120) << white;
        QTest::newRow("lower groove, grey") << QPoint(100, 194) << grey;
        QTest::newRow("lower groove, white") << QPoint(100, 196) << white;
    }
    void paintedLines()
    {
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        Fixture f;
        AboutBox *box = f.open();
        // grab() renders the widget itself, so windows lying over it do not matter. The points
        // match the image's pixels one to one at a device pixel ratio of 1.
        const QImage face = box->grab().toImage();
        QCOMPARE(face.pixelColor(at), colour);
    }
};

// Supplies main() with the QApplication that widgets need and runs the private slots. The
// generated file is included after the class because a Q_OBJECT class defined in a .cpp needs its
// meta-object code compiled where the definition is visible.
QTEST_MAIN(TestAboutBox)
#include "aboutbox.moc"
