#include "app/Form1.h"

#include "../browser/TagFiles.h"
#include "FakePlayer.h"
#include "browser/DirectoryList.h"
#include "browser/FileList.h"
#include "browser/SongBrowser.h"
#include "convert/FileNames.h"
#include "lines/PlayerLine.h"

#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

// Songs handed to the real main window from outside: by path (the command line's way in)
// and by a file manager's drop, with real drag and drop events carrying file URLs. The
// players are fakes that write down what the lines ask of them.
//
// The songs' folder: songs/a.mp3, songs/b.wma, songs/notes.txt, songs/.hidden.mp3,
// songs/sub/ (a folder with c.mp3 in it), and songs/pipe.mp3, a named pipe.
class TestSongsIn : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString songs() const { return m_root.path() + "/songs"; }

    struct Fixture
    {
        QStringList log;
        FakePlayer *p1 = new FakePlayer("WMPOCX1", &log);
        FakePlayer *p2 = new FakePlayer("WMPOCX2", &log);
        Form1 form{std::unique_ptr<MediaPlayer>(p1), std::unique_ptr<MediaPlayer>(p2)};
        Fixture() { log.clear(); }
    };

    // What a line shows of its browser and transport, compared as a whole.
    struct Shown
    {
        QString directory, selected, title, artist;
        bool start, pause, stop;
        bool operator==(const Shown &) const = default;
    };
    static Shown shown(Form1 &form, int number)
    {
        SongBrowser &browser = form.browser(number);
        PlayerLine &line = form.line(number);
        return {browser.directoryList()->path(), browser.fileList()->fileName(),
                browser.titleBox()->text(), browser.artistBox()->text(),
                line.playButton->isEnabled(), line.pauseButton->isEnabled(),
                line.stopButton->isEnabled()};
    }

    // A point in the middle of a control, in the window's coordinates.
    static QPoint centreOf(Form1 &form, const char *name)
    {
        auto *control = form.findChild<QWidget *>(name);
        return control ? control->geometry().center() : QPoint(-1, -1);
    }

    // As a file manager offers files: their URLs, and as text the same, one a line (which an
    // editable box would take).
    static std::unique_ptr<QMimeData> urls(const QStringList &paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> list;
        for (const QString &path : paths)
            list.append(path.contains("://") ? QUrl(path) : QUrl::fromLocalFile(path));
        data->setUrls(list);
        data->setText(paths.join(u'\n'));
        return data;
    }

    // The text of every box on the window, editable or not, by name; with or without the
    // tag boxes, which show a loaded song's tag.
    static QMap<QString, QString> boxTexts(Form1 &form, bool withTags = true)
    {
        static const QRegularExpression tagBox("^(Artist|Title|Album|Year|Comment)[12]$");
        QMap<QString, QString> texts;
        for (const QLineEdit *box : form.findChildren<QLineEdit *>()) {
            if (withTags || !tagBox.match(box->objectName()).hasMatch())
                texts.insert(box->objectName(), box->text());
        }
        return texts;
    }

    // Where Qt hands a drag at `at` (window coordinates): to the control under the pointer,
    // in its own coordinates; from there Qt passes it on to the window, as these controls take
    // no drops themselves (or, like the line edits, only text).
    static std::pair<QWidget *, QPoint> receiverAt(Form1 &form, QPoint at)
    {
        QWidget *under = form.childAt(at) ? form.childAt(at) : &form;
        return {under, under->mapFrom(&form, at)};
    }

    // A file manager's drag entering the window at `at`; true when the window takes it.
    static bool dragEnters(Form1 &form, const QMimeData *data, QPoint at)
    {
        const auto [under, local] = receiverAt(form, at);
        QDragEnterEvent enter(local, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                              Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(under, &enter);
        return enter.isAccepted();
    }

    // The whole drag: enter, move to the spot, drop there. Returns whether the drop was taken.
    static bool drop(Form1 &form, const QMimeData *data, QPoint at)
    {
        if (!dragEnters(form, data, at))
            return false;
        const auto [under, local] = receiverAt(form, at);
        QDragMoveEvent move(local, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(under, &move);
        QDropEvent dropped(local, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                           Qt::LeftButton, Qt::NoModifier);
        dropped.setAccepted(false);
        QCoreApplication::sendEvent(under, &dropped);
        // Never a move: the file manager would delete the song.
        return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath("songs/sub"));
        QVERIFY(TagFiles::write(songs() + "/a.mp3", TagFiles::song("Title A", "Artist A")));
        QVERIFY(TagFiles::write(songs() + "/b.wma", TagFiles::song("Title B", "Artist B")));
        QVERIFY(TagFiles::write(songs() + "/sub/c.mp3", TagFiles::song("Title C", "Artist C")));
        QVERIFY(TagFiles::write(songs() + "/.hidden.mp3", TagFiles::song("Hidden", "Nobody")));
        QVERIFY(TagFiles::write(songs() + "/notes.txt", "not a song\n"));
        QVERIFY(::mkfifo(QFile::encodeName(songs() + "/pipe.mp3").constData(), 0600) == 0);
    }

    // A song by path: the line's lists go to it as if browsed, its entry is selected, its
    // tag is shown, and it is loaded, waiting for Start.
    void songByPathIsLoadedAsBrowsed_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("path");       // relative ones are relative to the root
        QTest::addColumn<QString>("directory");  // relative to the root
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tag");        // title and artist end in this letter
        QTest::newRow("absolute, line 1") << 1 << "@/songs/a.mp3" << "songs" << "a.mp3" << "A";
        QTest::newRow("absolute, line 2") << 2 << "@/songs/b.wma" << "songs" << "b.wma" << "B";
        QTest::newRow("relative") << 1 << "songs/sub/c.mp3" << "songs/sub" << "c.mp3" << "C";
        QTest::newRow("relative with ..") << 2 << "songs/sub/../a.mp3" << "songs" << "a.mp3" << "A";
        QTest::newRow("doubled slash") << 1 << "@//songs//b.wma" << "songs" << "b.wma" << "B";
    }
    void songByPathIsLoadedAsBrowsed()
    {
        QFETCH(int, line);
        QFETCH(QString, path);
        QFETCH(QString, directory);
        QFETCH(QString, name);
        QFETCH(QString, tag);
        path.replace("@", m_root.path());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_root.path()));
        Fixture f;
        const QString problem = f.form.openSong(line, path);
        QDir::setCurrent(before);

        QCOMPARE(problem, QString());
        const QString folder = m_root.path() + '/' + directory;
        QCOMPARE(f.log, QStringList{QString("WMPOCX%1: url %2/%3").arg(line).arg(folder, name)});
        QCOMPARE(shown(f.form, line), (Shown{folder, name, "Title " + tag, "Artist " + tag,
                                             true, false, false}));
        QCOMPARE(f.form.browser(line).fileList()->currentItem()->isSelected(), true);
        // The other line is left alone.
        QCOMPARE(f.form.line(3 - line).playButton->isEnabled(), false);
        QCOMPARE(f.form.browser(3 - line).fileList()->fileName(), QString());
    }

    // What cannot be loaded is told, and the line and its lists stay as they were.
    void notASongIsToldAndLeftOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The system's own words, in the test's locale as in the program's.
        const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("missing") << "gone.mp3" << missing;
        QTest::newRow("missing folder") << "nowhere/a.mp3" << missing;
        QTest::newRow("directory") << "sub" << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("not a song") << "notes.txt" << "not an MP3 or WMA file";
        QTest::newRow("hidden") << ".hidden.mp3" << "a hidden file, which the file list does not show";
        QTest::newRow("named pipe") << "pipe.mp3" << "not a regular file";
        if (::geteuid() != 0)   // root reads everything
            QTest::newRow("unreadable") << "locked.mp3" << QString::fromLocal8Bit(std::strerror(EACCES));
    }
    void notASongIsToldAndLeftOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = songs() + '/' + name;
        if (name == "locked.mp3") {
            QVERIFY(TagFiles::write(path, TagFiles::song("Locked", "Nobody")));
            QVERIFY(QFile::setPermissions(path, {}));
        }
        Fixture f;
        const Shown before = shown(f.form, 1);
        QCOMPARE(f.form.openSong(1, path), reason);
        QCOMPARE(f.log, QStringList());
        QCOMPARE(shown(f.form, 1), before);
        QFile::remove(songs() + "/locked.mp3");
    }

    // One song dropped loads on the line whose half of the window it was dropped on; the
    // middle columns belong to the line whose controls stand below them.
    void droppedSongLoadsOnItsHalf_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("line");
        QTest::newRow("line 1's file list") << "File1" << 1;
        QTest::newRow("line 1's directories") << "Dir1" << 1;
        QTest::newRow("line 1's tag frame") << "Line1Info" << 1;
        QTest::newRow("line 1's Start") << "Line1Play" << 1;
        QTest::newRow("line 2's directories") << "Dir2" << 2;
        QTest::newRow("line 2's tag frame") << "Line2Info" << 2;
        QTest::newRow("line 2's file list") << "File2" << 2;
        QTest::newRow("line 2's Stop") << "Line2Stop" << 2;
        QTest::newRow("line 1's title box") << "Title1" << 1;
        QTest::newRow("line 2's volume readout") << "Positioner2" << 2;
        QTest::newRow("line 1's volume readout") << "Positioner1" << 1;
    }
    void droppedSongLoadsOnItsHalf()
    {
        QFETCH(QString, target);
        QFETCH(int, line);
        Fixture f;
        const QMap<QString, QString> boxes = boxTexts(f.form, false);
        const auto data = urls({songs() + "/sub/c.mp3"});
        QVERIFY(drop(f.form, data.get(), centreOf(f.form, target.toLatin1())));
        QCOMPARE(boxTexts(f.form, false), boxes); // no box took the drop's text
        QCOMPARE(f.log, QStringList{QString("WMPOCX%1: url %2/sub/c.mp3").arg(line).arg(songs())});
        QCOMPARE(shown(f.form, line), (Shown{songs() + "/sub", "c.mp3", "Title C", "Artist C",
                                             true, false, false}));
        QCOMPARE(f.form.line(3 - line).playButton->isEnabled(), false);
    }

    // A file manager percent-encodes the bytes of a name that is not UTF-8; the song is
    // found by those bytes, as the file list names it.
    void droppedNameThatIsNotUtf8()
    {
        const QByteArray bytes = QFile::encodeName(songs()) + "/caf\xe9.mp3";
        {
            QFile file;
            QVERIFY(file.open(::fopen(bytes.constData(), "wb"), QIODevice::WriteOnly,
                              QFileDevice::AutoCloseHandle));
            QVERIFY(file.write(TagFiles::song("Title E", "Artist E")) > 0);
        }
        Fixture f;
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl("file://" + QString::fromLatin1(bytes.toPercentEncoding("/")))});
        const bool taken = drop(f.form, data.get(), centreOf(f.form, "File1"));
        ::unlink(bytes.constData());
        QVERIFY(taken);
        const QString name = decodeFileName(QByteArray("caf\xe9.mp3"));
        QCOMPARE(f.log, QStringList{"WMPOCX1: url " + songs() + '/' + name});
        QCOMPARE(shown(f.form, 1), (Shown{songs(), name, "Title E", "Artist E", true, false, false}));
    }

    // Two songs at once: the first to line 1, the second to line 2, wherever they land.
    void twoDroppedSongsLoadBothLines()
    {
        Fixture f;
        const auto data = urls({songs() + "/b.wma", songs() + "/sub/c.mp3"});
        QVERIFY(drop(f.form, data.get(), centreOf(f.form, "File2")));
        QCOMPARE(f.log, (QStringList{"WMPOCX1: url " + songs() + "/b.wma",
                                     "WMPOCX2: url " + songs() + "/sub/c.mp3"}));
        QCOMPARE(shown(f.form, 1), (Shown{songs(), "b.wma", "Title B", "Artist B", true, false, false}));
        QCOMPARE(shown(f.form, 2), (Shown{songs() + "/sub", "c.mp3", "Title C", "Artist C",
                                          true, false, false}));
    }

    // A folder browses its line there; nothing is loaded or selected.
    void droppedFolderBrowsesItsLine()
    {
        Fixture f;
        const auto data = urls({songs() + "/sub"});
        QVERIFY(drop(f.form, data.get(), centreOf(f.form, "Dir2")));
        QCOMPARE(f.log, QStringList());
        QCOMPARE(f.form.browser(2).directoryList()->path(), songs() + "/sub");
        FileList *files = f.form.browser(2).fileList();
        QCOMPARE(files->count(), 1);
        QCOMPARE(files->item(0)->text(), QString("c.mp3"));
        QCOMPARE(files->fileName(), QString());
        QCOMPARE(f.form.browser(1).directoryList()->path(), QDir::currentPath());
    }

    // Anything else is refused at the drag's entry (the pointer shows "no"), and a drop of it
    // changes nothing.
    void otherDropsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("text") << "text" << QStringList{"some words"};
        QTest::newRow("web address") << "urls" << QStringList{"http://example.org/a.mp3"};
        QTest::newRow("file on another host") << "urls" << QStringList{"file://elsewhere/music/a.mp3"};
        QTest::newRow("missing file") << "urls" << QStringList{"@/gone.mp3"};
        QTest::newRow("not a song") << "urls" << QStringList{"@/notes.txt"};
        QTest::newRow("named pipe") << "urls" << QStringList{"@/pipe.mp3"};
        QTest::newRow("song and not a song") << "urls" << QStringList{"@/a.mp3", "@/notes.txt"};
        QTest::newRow("song and folder") << "urls" << QStringList{"@/a.mp3", "@/sub"};
        QTest::newRow("three songs") << "urls" << QStringList{"@/a.mp3", "@/b.wma", "@/sub/c.mp3"};
    }
    void otherDropsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, items);
        items.replaceInStrings("@", songs());
        std::unique_ptr<QMimeData> data;
        if (kind == "text") {
            data = std::make_unique<QMimeData>();
            data->setText(items.first());
        } else {
            data = urls(items);
        }
        Fixture f;
        const Shown before1 = shown(f.form, 1);
        const Shown before2 = shown(f.form, 2);
        const QMap<QString, QString> boxes = boxTexts(f.form);
        for (const char *target : {"File1", "Dir2", "Positioner1", "Positioner2", "Title1"}) {
            const QPoint at = centreOf(f.form, target);
            QVERIFY2(!dragEnters(f.form, data.get(), at), target);
            // Sent anyway, as a drop that a window manager delivered late would be.
            const auto [under, local] = receiverAt(f.form, at);
            QDropEvent dropped(local, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            dropped.setAccepted(false);
            QCoreApplication::sendEvent(under, &dropped);
            QVERIFY2(!dropped.isAccepted(), target);
        }
        QCOMPARE(f.log, QStringList());
        QCOMPARE(shown(f.form, 1), before1);
        QCOMPARE(shown(f.form, 2), before2);
        QCOMPARE(boxTexts(f.form), boxes);
    }

    // A drop that only offers to move the file is refused: taking it would delete the song.
    void moveOnlyDragRefused()
    {
        Fixture f;
        const auto data = urls({songs() + "/a.mp3"});
        QDragEnterEvent enter(centreOf(f.form, "File1"), Qt::MoveAction, data.get(),
                              Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(&f.form, &enter);
        QVERIFY(!enter.isAccepted());
    }

    // A song dropped on a line that is playing does what a double click on its entry does
    // there: the new song is loaded and waits for Start. Both are done on a fresh window
    // each, and what the players were asked and what the line shows must be the same.
    void dropOnPlayingLineIsADoubleClick()
    {
        const auto playThenLoadB = [this](bool byDrop) {
            auto f = std::make_unique<Fixture>();
            f->form.show();
            if (!QTest::qWaitForWindowExposed(&f->form))
                return std::pair(QStringList{"window not exposed"}, Shown{});
            f->form.openSong(1, songs() + "/a.mp3");
            f->form.line(1).playButton->click();
            f->log.clear();
            if (byDrop) {
                const auto data = urls({songs() + "/b.wma"});
                if (!drop(f->form, data.get(), centreOf(f->form, "Line1Info")))
                    return std::pair(QStringList{"drop refused"}, Shown{});
            } else {
                FileList *files = f->form.browser(1).fileList();
                QListWidgetItem *entry = files->findItems("b.wma", Qt::MatchExactly).value(0);
                if (!entry)
                    return std::pair(QStringList{"b.wma not listed"}, Shown{});
                files->scrollToItem(entry);
                const QPoint at = files->viewport()->mapTo(&f->form,
                                                           files->visualItemRect(entry).center());
                QTest::mouseDClick(f->form.windowHandle(), Qt::LeftButton, {}, at);
            }
            return std::pair(f->log, shown(f->form, 1));
        };
        const auto [clickedLog, clicked] = playThenLoadB(false);
        const auto [droppedLog, dropped] = playThenLoadB(true);
        QCOMPARE(clickedLog, QStringList{"WMPOCX1: url " + songs() + "/b.wma"});
        QCOMPARE(droppedLog, clickedLog);
        QCOMPARE(dropped, clicked);
        QCOMPARE(dropped.selected, QString("b.wma"));
        QCOMPARE(dropped.start, true);   // waits for Start
    }
};

QTEST_MAIN(TestSongsIn)
#include "tst_songsin.moc"
