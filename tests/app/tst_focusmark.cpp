#include "app/AboutBox.h"
#include "app/ContactControls.h"
#include "app/Form1.h"
#include "FakePlayer.h"

#include <QAccessible>
#include <QDir>
#include <QTemporaryDir>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// Every control that takes the keyboard, except the sliders (which mark themselves), shows
// it clearly: rendered with and without the focus, enough of its pixels differ, and by
// enough, that a person sees it at a glance. "Enough" is the usual measure for a visible
// focus mark: the area of a ring two pixels wide round the control, each of those pixels at
// a contrast of at least 3:1 between the two renderings. Nine tenths of that area will do: a
// list's selected row may meet the ring in a colour close to the mark's. A style's own
// mark, a one-pixel tint, changes half of it at most.
class TestFocusMark : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        Form1 form{std::make_unique<FakePlayer>("WMPOCX1"), std::make_unique<FakePlayer>("WMPOCX2")};
        Fixture()
        {
            // Buttons of a playing line, which can take the focus.
            for (auto *button : form.findChildren<QPushButton *>())
                button->setEnabled(true);
            form.show();
        }
    };

    static double luminance(QColor c)
    {
        auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    }
    static double contrast(QColor a, QColor b)
    {
        const double la = luminance(a), lb = luminance(b);
        return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
    }

    // Renders `control` in its window with the focus on it, and with it elsewhere.
    static QImage rendered(QWidget *control, bool focused, QWidget *elsewhere)
    {
        (focused ? control : elsewhere)->setFocus(Qt::TabFocusReason);
        if (focused != control->hasFocus())
            return {};
        return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir m_folder;

private slots:
    // The lists show the current directory: one of our own, with a few folders as a song
    // folder has, so what lies under the ring does not depend on where the test is run.
    // (In a folder of a dozen subfolders the directory list fills up to the ring and only
    // 88% of it changes clearly.)
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        for (const char *name : {"Albums", "Live", "Singles"})
            QVERIFY(QDir(m_folder.path()).mkdir(QString::fromLatin1(name)));
        QVERIFY(QDir::setCurrent(m_folder.path()));
    }

    void focusShows_data()
    {
        QTest::addColumn<bool>("inAboutBox");
        QTest::addColumn<QString>("name");
        for (const char *name : {"File1", "Drive1", "Dir1", "Artist1", "Comment2", "Total1",
                                 "Pos2", "Left1", "Positioner1", "Positioner2", "File2", "Dir2",
                                 "Drive2", "Line1Play", "Line2Stop", "Command1", "Label1", "Label2"})
            QTest::addRow("%s", name) << false << name;
        for (const char *name : {"Label1", "Label13", "lblDisclaimer", "cmdOK"})
            QTest::addRow("about box %s", name) << true << name;
    }
    void focusShows()
    {
        QFETCH(bool, inAboutBox);
        QFETCH(QString, name);
        Fixture f;
        QWidget *window = &f.form;
        if (inAboutBox) {
            f.form.findChild<ContactControls *>()->showAboutBox();
            window = f.form.findChild<ContactControls *>()->aboutBox();
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QWidget *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QVERIFY(control->focusPolicy() & Qt::TabFocus);
        // Somewhere else to put the focus: another control of the same window.
        QWidget *elsewhere = window->findChild<QWidget *>(inAboutBox ? (name == "cmdOK" ? "Label1" : "cmdOK")
                                                                      : (name == "Command1" ? "Line1Stop" : "Command1"));

        const QImage without = rendered(control, false, elsewhere);
        const QImage with = rendered(control, true, elsewhere);
        QVERIFY(!without.isNull() && !with.isNull());
        QCOMPARE(with.size(), without.size());

        qsizetype marked = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= 3.0)
                    ++marked;
        const int w = with.width(), h = with.height();
        const qsizetype ring = qsizetype(w) * h - qsizetype(w - 4) * (h - 4);
        QVERIFY2(marked * 10 >= ring * 9, qPrintable(QStringLiteral("%1 of %2 pixels changed clearly")
                                                .arg(marked).arg(ring)));
    }

    // The mark goes with the focus: the control left behind looks as it did before.
    void markLeavesWithTheFocus()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        f.form.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &f.form);
        QWidget *file = f.form.findChild<QWidget *>("File1");
        QWidget *info = f.form.findChild<QWidget *>("Command1");
        info->setFocus(Qt::TabFocusReason);
        const QImage before = file->grab().toImage();
        file->setFocus(Qt::TabFocusReason);
        QVERIFY(file->grab().toImage() != before);
        info->setFocus(Qt::TabFocusReason);
        QCOMPARE(file->grab().toImage(), before);
    }

    // The mark is no control: assistive technology sees the same children of a control
    // with the focus as without it, and a click on the marked edge reaches the control.
    void markIsNeitherSeenNorInTheWay()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        f.form.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &f.form);
        auto *info = f.form.findChild<QPushButton *>("Command1");
        auto *artist = f.form.findChild<QWidget *>("Artist1");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(artist);
        info->setFocus(Qt::TabFocusReason);
        const int children = iface->childCount();
        artist->setFocus(Qt::TabFocusReason);
        QCOMPARE(iface->childCount(), children);

        info->setFocus(Qt::TabFocusReason);
        QSignalSpy clicked(info, &QPushButton::clicked);
        QTest::mouseClick(info, Qt::LeftButton, {}, QPoint(1, info->height() / 2));
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(TestFocusMark)
#include "tst_focusmark.moc"
