/*
 * Checks which link and which owner window reach the desktop hand-off, by installing a function
 * that records both instead of opening anything. init() empties m_calls and reinstalls that
 * function before each test row, so a test may install a hand-off of its own. The direct tests
 * call Links and then read the record. The label tests get a real window from shownWindow(), find
 * a LinkLabel in it by object name, work it by mouse, key or accessibility action, and read the
 * same record.
 */
#include "app/AboutBox.h"
#include "app/ContactControls.h"
#include "app/LinkLabel.h"
#include "app/Links.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

// The exact links handed to the desktop, which window hands them over, and the busy pointer
// around the hand-off.
class TestLinks : public QObject
{
    Q_OBJECT

    struct Call
    {
        // Kept for comparing addresses while the test's window is alive; the record does not own
        // it, and it dangles once the test function has returned.
        QWidget *owner;
        QString link;
    };
    // Filled by the function that record() installs. Tests compare the size first: QCOMPARE leaves
    // the test on a mismatch, so m_calls[0] is not read from an empty list, and a double hand-off
    // fails as well.
    QList<Call> m_calls;

    // Return and Enter are separate because Qt reports the main key as Key_Return and the keypad's
    // as Key_Enter.
    enum class Way { Return, Enter, Space, PressAction };

    // The four link labels: the main window's and the about box's.
    struct LabelRow { const char *row; bool inAboutBox; const char *label; const char *link; };
    // Label1 exists in both windows with the same link, so the link alone cannot tell them apart:
    // the search has to start in the right window, and the owner has to be compared too.
    static constexpr LabelRow kLabels[] = {
        {"main Homepage", false, "Label1", "http://tandeck.example.org"},
        {"main Email", false, "Label2", "mailto:info@tandeck.example.org?subject=Tandeck"},
        {"about Homepage", true, "Label1", "http://tandeck.example.org"},
        {"about Email", true, "Label13", "mailto:info@tandeck.example.org?subject=Tandeck"},
    };

    // The main window (a bare one with the contact controls), shown, and the about box over
    // it if asked for: returns the window the label is looked for in, once it is exposed.
    static QWidget *shownWindow(QWidget &form, ContactControls *&contact, bool inAboutBox)
    {
        // Built before form.show(), with the form as its parent, and handed back through the
        // reference because callers ask it for aboutBox() later.
        contact = new ContactControls(&form);
        form.show();
        // A window that does not appear in time gives null, which callers must check before they
        // look for the label.
        if (!QTest::qWaitForWindowExposed(&form))
            return nullptr;
        if (!inAboutBox)
            return &form;
        // This call has to return with the box still open, since the next line waits for that same
        // box to be exposed.
        contact->showAboutBox();
        return QTest::qWaitForWindowExposed(contact->aboutBox()) ? contact->aboutBox() : nullptr;
    }

    // Returning true reports a successful opening to Links. The lambda captures this, so it must
    // not be called once the test object is gone.
    void record()
    {
        Links::setHandOff([this](QWidget *owner, const QString &link) {
            m_calls.append({owner, link});
            return true;
        });
    }

private slots:
    void init()
    {
        m_calls.clear();
        // Needed before each row: busyPointerOnlyDuringTheHandOff() leaves behind a function that
        // refers to its own locals, and calling that one later would touch variables that no
        // longer exist.
        record();
    }

    void mailLinkExactly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("link");
        QTest::newRow("subject Tandeck") << ContactAddress << "Tandeck"
                                         << "mailto:info@tandeck.example.org?subject=Tandeck";
        // An empty subject drops the whole "?subject=" part rather than leaving it with nothing
        // after it.
        QTest::newRow("no subject") << ContactAddress << "" << "mailto:info@tandeck.example.org";
        // Nothing is percent-encoded: the subject goes out exactly as passed.
        QTest::newRow("spaces and signs") << ContactAddress << "Hi there & 100% #1?"
                                          << "mailto:info@tandeck.example.org?subject=Hi there & 100% #1?";
        // The different address shows that the link is built from the argument and not from
        // ContactAddress.
        QTest::newRow("non-ASCII") << "a@b.example" << "Grüße" << "mailto:a@b.example?subject=Grüße";
    }
    void mailLinkExactly()
    {
        QFETCH(QString, address);
        QFETCH(QString, subject);
        QFETCH(QString, link);
        QWidget owner;
        Links::OpenMailLink(&owner, address, subject);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].link, link);
        QCOMPARE(m_calls[0].owner, &owner);
    }

    void homepageWithScheme()
    {
        QWidget owner;
        Links::OpenHomepage(&owner);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].link, QString("http://tandeck.example.org"));
        QCOMPARE(HomepageAddress, QString("tandeck.example.org"));
    }

    void busyPointerOnlyDuringTheHandOff_data()
    {
        QTest::addColumn<int>("outcome"); // 0 opened, 1 failed, 2 threw
        QTest::addColumn<bool>("mail");
        QTest::newRow("homepage opened") << 0 << false;
        QTest::newRow("homepage failed") << 1 << false;
        QTest::newRow("homepage threw") << 2 << false;
        QTest::newRow("mail opened") << 0 << true;
        QTest::newRow("mail failed") << 1 << true;
        QTest::newRow("mail threw") << 2 << true;
    }
    // Installs a hand-off that samples the override cursor while it runs and then succeeds, fails
    // or throws, so the pointer can be compared before, during and after the call for each way
    // out.
    void busyPointerOnlyDuringTheHandOff()
    {
        QFETCH(int, outcome);
        QFETCH(bool, mail);
        // A cursor left over from earlier would make the last check fail for the wrong reason.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // Starts as something other than the wait cursor, so a missing override shows up as a
        // mismatch below.
        Qt::CursorShape during = Qt::ArrowCursor;
        bool handedOver = false;
        Links::setHandOff([&](QWidget *, const QString &) {
            // Set before the throw, so that the three outcomes can share the check that the
            // hand-off really ran.
            handedOver = true;
            if (const QCursor *cursor = QGuiApplication::overrideCursor())
                during = cursor->shape();
            if (outcome == 2)
                throw std::runtime_error("no handler");
            return outcome == 0;
        });
        QWidget owner;
        try {
            if (mail)
                Links::OpenMailLink(&owner, ContactAddress, "Tandeck");
            else
                Links::OpenHomepage(&owner);
        } catch (const std::runtime_error &) {
            // An exception belongs to the "threw" rows; in the others it fails here.
            QCOMPARE(outcome, 2);
        }
        QVERIFY(handedOver);
        QCOMPARE(during, Qt::WaitCursor);
        // After a throw this holds only if the cursor is restored while the exception unwinds, not
        // just on a normal return.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void labelsHandOverForTheirOwnWindow_data()
    {
        QTest::addColumn<bool>("inAboutBox");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("link");
        for (const LabelRow &l : kLabels)
            QTest::newRow(l.row) << l.inAboutBox << QString(l.label) << QString(l.link);
    }
    void labelsHandOverForTheirOwnWindow()
    {
        QFETCH(bool, inAboutBox);
        QFETCH(QString, label);
        QFETCH(QString, link);
        QWidget form;
        ContactControls *contact = nullptr;
        QWidget *window = shownWindow(form, contact, inAboutBox);
        QVERIFY(window);
        auto *linkLabel = window->findChild<LinkLabel *>(label);
        QVERIFY(linkLabel);
        if (!inAboutBox)
            linkLabel->resize(80, 17);
        // Without a position the click lands in the middle of the label, which is why the label
        // needs a real size first.
        QTest::mouseClick(linkLabel, Qt::LeftButton);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].link, link);
        // The owner is the window the label sits in: for the about box's labels that is the box,
        // not the form beneath it.
        QCOMPARE(m_calls[0].owner, window);
    }

    // Without the mouse: the focused label opens with Enter or Space, and assistive
    // technology opens it with its press action; each exactly as a click.
    void labelsOpenWithoutTheMouse_data()
    {
        QTest::addColumn<bool>("inAboutBox");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("link");
        QTest::addColumn<Way>("way");
        const struct { const char *row; Way way; } ways[] = {
            {"Return", Way::Return}, {"Enter", Way::Enter}, {"Space", Way::Space},
            {"press action", Way::PressAction},
        };
        // Four labels by four ways make sixteen rows, named like "main Homepage, Return".
        for (const LabelRow &l : kLabels)
            for (const auto &w : ways)
                QTest::addRow("%s, %s", l.row, w.row) << l.inAboutBox << QString(l.label) << QString(l.link) << w.way;
    }
    void labelsOpenWithoutTheMouse()
    {
        QFETCH(bool, inAboutBox);
        QFETCH(QString, label);
        QFETCH(QString, link);
        QFETCH(Way, way);
        QWidget form;
        ContactControls *contact = nullptr;
        QWidget *window = shownWindow(form, contact, inAboutBox);
        QVERIFY(window);
        window->activateWindow();
        // Activation is asynchronous, and Qt names a focus widget only in the active window, so
        // the focus checks below depend on this wait.
        QTRY_COMPARE(QApplication::activeWindow(), window);
        auto *linkLabel = window->findChild<LinkLabel *>(label);
        QVERIFY(linkLabel);
        QVERIFY(linkLabel->focusPolicy() & Qt::TabFocus);
        linkLabel->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), linkLabel);

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(linkLabel);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Link);
        QVERIFY(iface->state().focusable);
        switch (way) {
        case Way::Return:
            // Sent to the window rather than to the label, so the key takes the usual route
            // through the focus widget and could also reach a default button.
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
            break;
        case Way::Enter:
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Enter);
            break;
        case Way::Space:
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
            break;
        case Way::PressAction:
            QVERIFY(iface->actionInterface());
            QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].link, link);
        QCOMPARE(m_calls[0].owner, window);
        // Enter on a link in the about box opens the link; it does not also press OK.
        QCOMPARE(contact->aboutBox() != nullptr, inAboutBox);
    }

    // The main window's links take no input while the about box is open, from assistive
    // technology neither.
    void pressActionIgnoredWhileTheWindowIsDisabled()
    {
        QWidget form;
        auto *contact = new ContactControls(&form);
        form.show();
        contact->showAboutBox();
        // Taken from the member instead of by name, because the open about box has a Label1 too.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(contact->Label1);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_calls.size(), 0);
    }

    void linkLabelClicksLikeALink()
    {
        LinkLabel label("Email");
        // The size makes (5, 5) fall on the label and (100, 5) beside it in the press and release
        // below.
        label.resize(40, 17);
        QSignalSpy clicked(&label, &LinkLabel::clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // Pressed on it, let go elsewhere: no click, as with a button.
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(100, 5));
        // The right button does not count as a click either; the total stays at the one from the
        // first left click.
        QTest::mouseClick(&label, Qt::RightButton);
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(TestLinks)
#include "links.moc"
