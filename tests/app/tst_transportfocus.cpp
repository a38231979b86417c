#include "app/Form1.h"
#include "FakePlayer.h"
#include "lines/PlayerLine.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QPushButton>
#include <QTest>

// A keyboard user on a line's transport keeps the keys there: when the button that has them
// is disabled by what it did, they go on to the line's next enabled transport button (Pause
// after Start, Start after Stop), in the real window's own focus order, on both lines.
class TestTransportFocus : public QObject
{
    Q_OBJECT

    enum class Press { Space, Click, Assistive };

private slots:
    void focusStaysOnTheTransport_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<Press>("press");
        QTest::addColumn<QString>("then");
        const struct { const char *name; bool playing; const char *focused, *pressed; Press press; const char *then; } rows[] = {
            {"Space on Start",             false, "Play",  "Play",  Press::Space,     "Pause"},
            {"click on Start",             false, "Play",  "Play",  Press::Click,     "Pause"},
            {"Space on Stop",              true,  "Stop",  "Stop",  Press::Space,     "Play"},
            {"click on Stop",              true,  "Stop",  "Stop",  Press::Click,     "Play"},
            // Pause stays enabled: the keys stay on it.
            {"Space on Pause",             true,  "Pause", "Pause", Press::Space,     "Pause"},
            // Stop pressed by assistive technology disables Pause, which had the keys.
            {"Stop pressed, Pause focused", true, "Pause", "Stop",  Press::Assistive, "Play"},
        };
        for (int number : {1, 2}) {
            for (const auto &row : rows) {
                QTest::addRow("line %d, %s", number, row.name)
                    << number << row.playing << QString(row.focused) << QString(row.pressed)
                    << row.press << QString(row.then);
            }
        }
    }
    void focusStaysOnTheTransport()
    {
        QFETCH(int, number);
        QFETCH(bool, playing);
        QFETCH(QString, focused);
        QFETCH(QString, pressed);
        QFETCH(Press, press);
        QFETCH(QString, then);
        Form1 form{std::make_unique<FakePlayer>("WMPOCX1"), std::make_unique<FakePlayer>("WMPOCX2")};
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        PlayerLine &line = form.line(number);
        line.load(QStringLiteral("/music/a.mp3"));
        if (playing)
            line.playButton->click();
        auto button = [&](const QString &what) {
            return form.findChild<QPushButton *>(QStringLiteral("Line%1%2").arg(number).arg(what));
        };
        QPushButton *target = button(pressed);
        button(focused)->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), button(focused));

        switch (press) {
        case Press::Space: // as the platform delivers it: to the window with the keyboard
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
            break;
        case Press::Click:
            QTest::mouseClick(target, Qt::LeftButton);
            break;
        case Press::Assistive: {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
            QVERIFY(iface && iface->actionInterface());
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY(!line.pauseButton->isEnabled());
            break;
        }
        }
        // (Assistive technology's press is an animated click, over in 100 ms.)
        QTRY_VERIFY2(!target->isEnabled() || pressed == "Pause", "the button did not act");
        QCOMPARE(QApplication::focusWidget(), button(then));
    }
};

QTEST_MAIN(TestTransportFocus)
#include "tst_transportfocus.moc"
