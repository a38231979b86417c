#include "app/Form1.h"
#include "app/OutputMenu.h"
#include "FakePlayer.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Each line's output menu: opened by a right click or the keyboard anywhere on that line's
// half of the window, listing the desktop's outputs with the one the line plays on checked,
// moving the line when an entry is chosen, and remembering the choice for the next run.
// The players are fakes that report a headset and speakers.
class TestOutputMenu : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Owned by the form once it is built; these plain pointers stay for looking into the fakes
        // and are valid as long as the form lives.
        FakePlayer *one = new FakePlayer("WMPOCX1");
        FakePlayer *two = new FakePlayer("WMPOCX2");
        std::unique_ptr<Form1> form;
        // setUp runs once for each player, so a change made in it applies to both lines.
        explicit Fixture(const std::function<void(FakePlayer &)> &setUp = {})
        {
            for (FakePlayer *player : {one, two}) {
                // Set before the form is built, so the form finds the outputs from the start. The
                // headset comes last, and checkedIsWhereTheLinePlays() relies on that to unplug
                // it.
                player->outputs = {{QStringLiteral("speakers"), QStringLiteral("Built-in Speakers"), true},
                                   {QStringLiteral("usb-headset"), QStringLiteral("USB Headset"), false}};
                if (setUp)
                    setUp(*player);
            }
            form = std::make_unique<Form1>(std::unique_ptr<MediaPlayer>(one), std::unique_ptr<MediaPlayer>(two));
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
        FakePlayer &player(int line) { return line == 1 ? *one : *two; }
    };

    // What a popup menu showed: its title and its entries ("[x] text" when checked, "(off)
    // text" when disabled, "---" for a separator, "> text" for a submenu, whose own entries
    // are kept apart), what assistive technology reads as its first entry, then `act` is
    // done to it (by default it is closed).
    struct Seen
    {
        QString title;
        QStringList entries;
        QString firstRead; // "name (off)" when it is read as disabled
        QString submenuTitle;
        QStringList submenu;
    };
    static QStringList entriesOf(const QMenu *menu)
    {
        QStringList entries;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                entries << QStringLiteral("---");
            else if (action->menu())
                entries << QStringLiteral("> ") + action->text();
            else
                entries << (action->isChecked() ? QStringLiteral("[x] ") : QString())
                               + (action->isEnabled() ? QString() : QStringLiteral("(off) ")) + action->text();
        }
        return entries;
    }
    static QString readFirst(QMenu *menu)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
        QAccessibleInterface *first = iface && iface->childCount() > 0 ? iface->child(0) : nullptr;
        if (!first)
            return QString();
        return first->text(QAccessible::Name) + (first->state().disabled ? QStringLiteral(" (off)") : QString());
    }
    static Seen whenTheMenuOpens(const std::function<void()> &open,
                                 const std::function<void(QMenu *)> &act = {})
    {
        Seen seen;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activePopupWidget());
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            seen.title = menu->title();
            seen.entries = entriesOf(menu);
            seen.firstRead = readFirst(menu);
            for (QAction *action : menu->actions()) {
                if (QMenu *sub = action->menu()) {
                    seen.submenuTitle = sub->title();
                    seen.submenu = entriesOf(sub);
                }
            }
            if (act)
                act(menu); // a failed check in it returns from it: the menu is closed below
            if (menu->isVisible())
                menu->close();
        });
        open();
        return seen;
    }

    // Through the window, as the windowing system delivers it: Qt makes the context menu
    // event of the press itself. At the control's centre, or at `inside` of it.
    static void rightClick(Fixture &f, QWidget *widget, QPoint inside = QPoint(-1, -1))
    {
        const QPoint at = widget->mapTo(f.form.get(), inside.x() < 0 ? widget->rect().center() : inside);
        QTest::mouseClick(f.form->windowHandle(), Qt::RightButton, {}, at);
    }

    // The line's menu as it opens: its title on top, which cannot be chosen, then the outputs.
    static QStringList lineMenu(int line, const QStringList &outputs)
    {
        return QStringList{"(off) " + OutputMenu::menuTitle(line), "---"} + outputs;
    }

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // On Unix, QSettings keeps its user files under this folder, so the tests neither read nor
        // change the settings of whoever runs them.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    // Otherwise a headset chosen in one row would still be checked in the next.
    void init() { QSettings(QStringLiteral("tandeck"), QStringLiteral("tandeck")).clear(); }

    void rightClickOpensTheMenuOfThatLine_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("line");
        // Its song list, the middle column above it, the progress bar, buttons, sliders,
        // frames (the tag frame beside its boxes): every control with no menu of its own.
        for (const char *name : {"File1", "Dir1", "Drive1", "Line1Info", "Bar1", "Line1Play",
                                 "PosLine1", "VolumeLine1", "Slider2", "Frame2"})
            QTest::newRow(name) << QString::fromLatin1(name) << 1;
        for (const char *name : {"File2", "Dir2", "Drive2", "Line2Info", "Line2Stop",
                                 "PosLine2", "VolumeLine2", "Slider3", "Frame3"})
            QTest::newRow(name) << QString::fromLatin1(name) << 2;
    }
    void rightClickOpensTheMenuOfThatLine()
    {
        QFETCH(QString, control);
        QFETCH(int, line);
        Fixture f;
        auto *widget = f.form->findChild<QWidget *>(control);
        QVERIFY(widget);
        // A frame's centre lies on one of its boxes: its left edge, halfway down, does not.
        const QPoint inside = control.endsWith("Info") ? QPoint(3, widget->height() / 2) : QPoint(-1, -1);
        const Seen seen = whenTheMenuOpens([&] {
            rightClick(f, widget, inside);
        });
        QCOMPARE(seen.title, OutputMenu::menuTitle(line));
        QCOMPARE(seen.entries, lineMenu(line, {"[x] Default output", "Built-in Speakers", "USB Headset"}));
        QCOMPARE(seen.firstRead, OutputMenu::menuTitle(line) + " (off)");
    }

    // A text box keeps its own menu (copy and select all; cut and paste too where it can be
    // written in) and gains the line's outputs as a submenu at its end, by mouse and keys.
    void textBoxesKeepTheirOwnMenu_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("byKey");
        for (bool byKey : {false, true}) {
            const char *way = byKey ? "Shift+F10" : "right click";
            QTest::addRow("%s on Artist1", way) << "Artist1" << 1 << false << byKey;
            QTest::addRow("%s on Pos1", way) << "Pos1" << 1 << false << byKey;
            QTest::addRow("%s on Positioner1", way) << "Positioner1" << 1 << true << byKey;
            QTest::addRow("%s on Comment2", way) << "Comment2" << 2 << false << byKey;
            QTest::addRow("%s on Left2", way) << "Left2" << 2 << false << byKey;
            QTest::addRow("%s on Positioner2", way) << "Positioner2" << 2 << true << byKey;
        }
    }
    void textBoxesKeepTheirOwnMenu()
    {
        QFETCH(QString, control);
        QFETCH(int, line);
        QFETCH(bool, editable);
        QFETCH(bool, byKey);
        Fixture f;
        auto *box = f.form->findChild<QLineEdit *>(control);
        QVERIFY(box);
        box->setText(QStringLiteral("12.5"));
        box->selectAll();
        const Seen seen = whenTheMenuOpens(
            [&] {
                if (byKey) {
                    box->setFocus();
                    QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
                } else {
                    rightClick(f, box);
                }
            },
            [&](QMenu *menu) {
                // The box's own Copy still copies.
                for (QAction *action : menu->actions()) {
                    if (action->text().remove('&').startsWith("Copy"))
                        action->trigger();
                }
            });
        QStringList names; // without their shortcuts and mnemonics; "(off)" kept
        for (const QString &entry : seen.entries)
            names << entry.section('\t', 0, 0).remove('&');
        QVERIFY2(names.contains("Copy"), qPrintable(names.join('|'))); // enabled: text is selected
        QVERIFY2(names.contains("Select All") || names.contains("(off) Select All"), qPrintable(names.join('|')));
        QCOMPARE(names.contains("Paste"), editable);
        QCOMPARE(names.contains("Cut"), editable);
        QCOMPARE(seen.entries.last(), "> " + OutputMenu::menuTitle(line));
        QCOMPARE(seen.submenuTitle, OutputMenu::menuTitle(line));
        QCOMPARE(seen.submenu, lineMenu(line, {"[x] Default output", "Built-in Speakers", "USB Headset"}));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12.5"));
    }

    // The outputs inside a box's menu move the line as the line's own menu does.
    void choosingFromATextBoxMovesItsLine()
    {
        Fixture f;
        auto *box = f.form->findChild<QLineEdit *>(QStringLiteral("Positioner2"));
        whenTheMenuOpens([&] { rightClick(f, box); },
                         [](QMenu *menu) {
                             QMenu *outputs = menu->actions().constLast()->menu();
                             QVERIFY(outputs);
                             for (QAction *action : outputs->actions()) {
                                 if (action->text() == QStringLiteral("USB Headset"))
                                     action->trigger();
                             }
                         });
        QCOMPARE(f.two->output, QStringLiteral("usb-headset"));
        QVERIFY(!f.one->log().join(' ').contains(QStringLiteral("output")));
    }

    void keyboardOpensTheMenuOfTheFocusedLine_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("key");
        // Key and modifiers travel as int and are cast back to Qt's types for the key click.
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+F10 on line 1's files") << "File1" << 1 << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Menu key on line 1's directories") << "Dir1" << 1 << int(Qt::Key_Menu) << 0;
        QTest::newRow("Shift+F10 on line 2's position slider") << "PosLine2" << 2 << int(Qt::Key_F10)
                                                               << int(Qt::ShiftModifier);
        QTest::newRow("Menu key on line 2's balance") << "Slider3" << 2 << int(Qt::Key_Menu) << 0;
    }
    void keyboardOpensTheMenuOfTheFocusedLine()
    {
        QFETCH(QString, control);
        QFETCH(int, line);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        auto *widget = f.form->findChild<QWidget *>(control);
        QVERIFY(widget);
        widget->setFocus();
        // The focus arrives only once the window is active, so it is waited for before the key is
        // sent.
        QTRY_COMPARE(QApplication::focusWidget(), widget);
        const Seen seen = whenTheMenuOpens([&] {
            QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        });
        QCOMPARE(seen.title, OutputMenu::menuTitle(line));
    }

    // Chosen by the keyboard, as a person would: down to the headset and Enter. The
    // other line is left alone, and the next run's line starts on the headset.
    void choosingMovesTheLineAndIsRemembered()
    {
        {
            Fixture f;
            auto *files = f.form->findChild<QWidget *>(QStringLiteral("File2"));
            whenTheMenuOpens([&] { rightClick(f, files); },
                             [](QMenu *menu) {
                                 for (int i = 0; i < 3; ++i)
                                     QTest::keyClick(menu, Qt::Key_Down);
                                 QCOMPARE(menu->activeAction()->text(), QStringLiteral("USB Headset"));
                                 QTest::keyClick(menu, Qt::Key_Return);
                             });
            QCOMPARE(f.two->output, QStringLiteral("usb-headset"));
            QVERIFY(!f.one->log().join(' ').contains(QStringLiteral("output")));
            f.two->playing = QStringLiteral("usb-headset");
            QCOMPARE(f.form->outputMenu(2).whereItPlays(), QStringLiteral("Line 2 plays on USB Headset"));
            QCOMPARE(f.form->outputMenu(1).whereItPlays(), QStringLiteral("Line 1 plays on the default output"));
        }
        Fixture next;
        QCOMPARE(next.two->output, QStringLiteral("usb-headset"));
        QVERIFY(next.one->output.isEmpty());
        // Back to the default: forgotten again.
        auto *files = next.form->findChild<QWidget *>(QStringLiteral("File2"));
        whenTheMenuOpens([&] { rightClick(next, files); },
                         [](QMenu *menu) {
                             for (QAction *action : menu->actions()) {
                                 if (action->text() == QStringLiteral("Default output"))
                                     action->trigger();
                             }
                         });
        QCOMPARE(next.two->output, QString());
        Fixture third;
        QVERIFY(!third.two->log().join(' ').contains(QStringLiteral("output")));
    }

    // What the menu checks is where the line really plays.
    void checkedIsWhereTheLinePlays_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<bool>("headsetThere");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("where");
        QTest::newRow("default, resting") << "" << "" << true
                                          << QStringList{"[x] Default output", "Built-in Speakers", "USB Headset"}
                                          << "Line 1 plays on the default output";
        QTest::newRow("headset, playing there") << "usb-headset" << "usb-headset" << true
                                                << QStringList{"Default output", "Built-in Speakers", "[x] USB Headset"}
                                                << "Line 1 plays on USB Headset";
        QTest::newRow("headset, resting") << "usb-headset" << "" << true
                                          << QStringList{"Default output", "Built-in Speakers", "[x] USB Headset"}
                                          << "Line 1 plays on USB Headset";
        QTest::newRow("headset unplugged while playing")
            << "usb-headset" << "speakers" << false
            << QStringList{"[x] Default output", "Built-in Speakers", "(off) USB Headset (not connected)"}
            << "Line 1 plays on the default output: USB Headset is not connected";
        QTest::newRow("headset missing at start")
            << "usb-headset" << "" << false
            << QStringList{"[x] Default output", "Built-in Speakers", "(off) USB Headset (not connected)"}
            << "Line 1 plays on the default output: USB Headset is not connected";
    }
    void checkedIsWhereTheLinePlays()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, playing);
        QFETCH(bool, headsetThere);
        QFETCH(QStringList, entries);
        QFETCH(QString, where);
        if (!chosen.isEmpty()) {
            QSettings stored(QStringLiteral("tandeck"), QStringLiteral("tandeck"));
            stored.setValue(QStringLiteral("Line1/Output"), chosen);
            stored.setValue(QStringLiteral("Line1/OutputDescription"), QStringLiteral("USB Headset"));
        }
        Fixture f([&](FakePlayer &player) {
            player.playing = playing;
            if (!headsetThere)
                player.outputs.removeLast();
        });
        QCOMPARE(f.one->output, chosen);
        auto *files = f.form->findChild<QWidget *>(QStringLiteral("File1"));
        const Seen seen = whenTheMenuOpens([&] { rightClick(f, files); });
        QCOMPARE(seen.entries, lineMenu(1, entries));
        QCOMPARE(f.form->outputMenu(1).whereItPlays(), where);
    }
};

QTEST_MAIN(TestOutputMenu)
#include "tst_outputmenu.moc"
