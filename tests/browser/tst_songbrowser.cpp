/*
 * Drives the song browser as a user would, with clicks and keys on real widgets, and checks which
 * folder, files and tag texts result. Before each test a fresh temporary folder is filled with
 * songs, decoys and subdirectories; most tests then place a browser on a form, set its directory
 * list to a folder and watch the file list follow. A click or arrow key on a song fills the tag
 * boxes, and a double click or Enter also emits a load request, which a signal spy counts.
 * Browsers on one form share a single tag record, so the two-line test checks that their boxes and
 * lists stay apart. Other tests use the two lists or the folder icons alone.
 */
#include "browser/DirectoryList.h"
#include "browser/DriveList.h"
#include "browser/FileList.h"
#include "browser/FolderIcons.h"
#include "browser/Id3v1Tag.h"
#include "browser/SongBrowser.h"
#include "convert/FileNames.h"

#include "TagFiles.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TagFiles;

namespace {

// 12 letters and 18 blanks. There is no NUL in it, so the boxes show the blanks too.
const QString noTag = QStringLiteral("No Tag Found") + QString(18, u' ');

// Texts in display order, so comparing the result checks sorting as well as content.
QStringList entries(const QListWidget *list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// Every entry top to bottom, indented by one blank per level.
QStringList entries(DirectoryList *list)
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        // Depth is the number of parents: the entry "/" has none, its children have one.
        int depth = 0;
        for (const QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        lines << QString(depth, u' ') + (*it)->text(0);
    }
    return lines;
}

// The directory list's expected entries for `path`, then `subdirectories`.
QStringList treeOf(const QString &path, const QStringList &subdirectories)
{
    // For "/tmp/x" with subdirectory "a" this gives "/", " tmp", "  x" and "   a". The siblings of
    // the folders on the way down are not expected in the list.
    QStringList lines{QStringLiteral("/")};
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (int depth = 0; depth < parts.size(); ++depth)
        lines << QString(depth + 1, u' ') + parts[depth];
    for (const QString &name : subdirectories)
        lines << QString(parts.size() + 1, u' ') + name;
    return lines;
}

// Null when the name is absent and also when it occurs twice, so a test never acts on an arbitrary
// one of several matches.
QListWidgetItem *itemNamed(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

// The search has to go through the levels below the top, because the subdirectories hang under the
// chain of folders that leads to them.
QTreeWidgetItem *itemNamed(QTreeWidget *tree, const QString &name)
{
    const QList<QTreeWidgetItem *> found =
            tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

// Mouse input on the entry's spot, fed to the window as the platform feeds it, so Qt itself
// turns two quick clicks into press, release, press, double click, release.
template<typename View, typename Item>
void mouseOn(View *view, Item *item, bool twice)
{
    // Scrolling comes first, since the item's rectangle is relative to the viewport and moves with
    // it. The window must already be shown: its native handle receives the events.
    view->scrollToItem(item);
    QWidget *window = view->window();
    const QPoint at = view->viewport()->mapTo(window, view->visualItemRect(item).center());
    if (twice)
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

// Artist stands before title, unlike the arguments of song(): song("A Title", "A Artist", ...) is
// compared with {"A Artist", "A Title", ...}.
struct TagBoxes {
    QString artist, title, album, year, comment;
    bool operator==(const TagBoxes &) const = default;
};

TagBoxes shown(const SongBrowser &browser)
{
    return {browser.artistBox()->text(), browser.titleBox()->text(), browser.albumBox()->text(),
            browser.yearBox()->text(), browser.commentBox()->text()};
}

// Found by QCOMPARE through argument-dependent lookup.
char *toString(const TagBoxes &boxes)
{
    // Gives failure messages such as "A Artist|A Title|A Album|1999|A". The text is allocated on
    // the heap, and the test library frees it after printing.
    return QTest::toString(QStringList{boxes.artist, boxes.title, boxes.album, boxes.year,
                                       boxes.comment}.join(u'|'));
}

} // namespace

class TestSongBrowser : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test and each of its data rows, so what one
    // row removes, renames or locks does not reach the next.
    void init();
    void cleanup();

    void widgetsAndNames();
    void startsOnCurrentDirectory();
    void fileListPattern_data();
    void fileListPattern();
    void directoryListShowsPathThenSubdirectories();
    void linksAreFollowed();
    void orderAndEndingsBeyondAscii_data();
    void orderAndEndingsBeyondAscii();
    void openDirectory_data();
    void openDirectory();
    void unopenableDirectoryKeepsLists_data();
    void unopenableDirectoryKeepsLists();
    void driveChange_data();
    void driveChange();
    void clickShowsTagDoubleClickLoads();
    void keyboardShowsTagAndLoads();
    void linesAreIndependent();
    void composedPathAtRoot();
    void nonUtf8FileName();
    void folderIconsPaint_data();
    void folderIconsPaint();

private:
    // A form with line `line`'s browser, its lists placed so they can be clicked.
    SongBrowser *addBrowser(int line);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_music;   // <root>/music: songs, other files, subdirectories
    // Parent of the browsers, and so their owner: resetting it deletes them.
    std::unique_ptr<QWidget> m_form;
    // Handed to each browser as the record to read into. It outlives the form, which cleanup()
    // deletes first.
    Id3v1Tag m_tag;
};

// Builds the folder that the expected lists in the tests are written against; a file added here
// shows up in several of them, above all in the "*" pattern row.
void TestSongBrowser::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QDir root(m_root->path());
    QVERIFY(root.mkpath(QStringLiteral("music")));
    QVERIFY(root.mkpath(QStringLiteral("empty")));
    m_music = root.filePath(QStringLiteral("music"));
    QDir music(m_music);
    QVERIFY(write(music.filePath("a.mp3"), song("A Title", "A Artist", "A Album", "1999", "A")));
    // The year is given two characters too many and must show as "2000", while the trailing blank
    // of the comment must survive.
    QVERIFY(write(music.filePath("b.MP3"), song("B Title", "B Artist", "B Album", "2000  ", "B ")));
    // A song by its ending but without a tag, so clicking it has to show the placeholder texts.
    QVERIFY(write(music.filePath("C.Wma"), audio()));
    QVERIFY(write(music.filePath("Zeta.mp3"), song("Z", "Z Artist")));
    QVERIFY(write(music.filePath("d.wav"), audio()));
    // Decoys for the song pattern: a different ending, ".mp3" in the middle of the name, the bare
    // word without a dot, a hidden song and a pipe. The last two must not even appear under "*".
    QVERIFY(write(music.filePath("notes.txt"), "notes"));
    QVERIFY(write(music.filePath("e.mp3.txt"), "not a song"));
    QVERIFY(write(music.filePath("mp3"), "no extension"));
    QVERIFY(write(music.filePath(".hidden.mp3"), song("H", "H")));
    QCOMPARE(::mkfifo(QFile::encodeName(music.filePath("pipe.mp3")).constData(), 0600), 0);
    // ".git" must stay out of the directory list, and "folder.mp3" must be treated as a folder in
    // spite of its name.
    for (const char *name : {"Beta", "alpha", "zulu", ".git", "folder.mp3"})
        QVERIFY(music.mkdir(QString::fromLatin1(name)));
    QVERIFY(write(music.filePath("Beta/beta.mp3"), song("Beta", "Beta Artist")));

    m_form = std::make_unique<QWidget>();
    m_form->resize(900, 700);
    m_tag = Id3v1Tag{};
}

void TestSongBrowser::cleanup()
{
    // The widgets go before the folder they are showing.
    m_form.reset();
    // By bytes: QTemporaryDir cannot name what the non-UTF-8 test leaves there.
    std::error_code ignored;
    // Errors are ignored because a leftover in the temporary folder should not turn a passed test
    // into a failure.
    std::filesystem::remove_all(QFile::encodeName(m_root->path()).toStdString(), ignored);
    m_root.reset();
}

// Returns a browser that is owned by the form and already visible, as mouse input needs.
SongBrowser *TestSongBrowser::addBrowser(int line)
{
    auto *browser = new SongBrowser(line, m_tag, m_form.get());
    const int left = (line - 1) * 450;
    browser->driveList()->setGeometry(left, 0, 440, 25);
    browser->directoryList()->setGeometry(left, 30, 210, 400);
    browser->fileList()->setGeometry(left + 220, 30, 220, 400);
    browser->tagFrame()->setGeometry(left, 440, 440, 200);
    int top = 20;
    for (QLineEdit *box : {browser->artistBox(), browser->titleBox(), browser->albumBox(),
                           browser->yearBox(), browser->commentBox()}) {
        // Positions are relative to the tag frame, with the five boxes at 20, 50, 80, 110 and 140.
        box->setGeometry(10, top, 200, 25);
        top += 30;
    }
    // Children made after the form was first shown stay hidden until shown themselves.
    for (QWidget *widget : {static_cast<QWidget *>(browser->driveList()),
                            static_cast<QWidget *>(browser->directoryList()),
                            static_cast<QWidget *>(browser->fileList()),
                            static_cast<QWidget *>(browser->tagFrame())})
        widget->show();
    // Clicks travel through the window, so wait until it is on screen. A timeout only warns, since
    // some tests do not click.
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        qWarning("form not exposed");
    return browser;
}

// Both lines stand on the same form, so a name without its line number would find the wrong line's
// widget in the second round.
void TestSongBrowser::widgetsAndNames()
{
    for (int line : {1, 2}) {
        SongBrowser *browser = addBrowser(line);
        const QString n = QString::number(line);
        QCOMPARE(m_form->findChild<DriveList *>("Drive" + n), browser->driveList());
        QCOMPARE(m_form->findChild<DirectoryList *>("Dir" + n), browser->directoryList());
        QCOMPARE(m_form->findChild<FileList *>("File" + n), browser->fileList());
        auto *frame = m_form->findChild<QGroupBox *>("Line" + n + "Info");
        QCOMPARE(frame, browser->tagFrame());
        QCOMPARE(frame->title(), "ID3-Info Player" + n);
        for (const char *name : {"Artist", "Title", "Album", "Year", "Comment"}) {
            // Searched from the frame, not the form, so the box must also be inside it.
            auto *box = frame->findChild<QLineEdit *>(QLatin1String(name) + n);
            QVERIFY2(box, name);
            QVERIFY(box->isReadOnly());
        }
        QCOMPARE(browser->fileList()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(browser->fileList()->pattern(), QStringLiteral("*.mp3;*.wma"));
    }
}

// The browser reads the current directory while it is built. The old one is put back before the
// first comparison, because a failing comparison leaves the function and later tests would inherit
// the changed directory.
void TestSongBrowser::startsOnCurrentDirectory()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_music));
    SongBrowser *browser = addBrowser(1);
    QDir::setCurrent(before);
    QCOMPARE(browser->directoryList()->path(), m_music);
    QCOMPARE(browser->fileList()->path(), m_music);
    QCOMPARE(entries(browser->fileList()),
             QStringList({"a.mp3", "b.MP3", "C.Wma", "Zeta.mp3"}));
    // Computed instead of written out, as the volume that holds the temporary folder differs
    // between machines.
    QCOMPARE(browser->driveList()->drive(), volumeRootOf(m_music));
}

// The patterns run over the files made in init(). The expected lists are in order, so "C.Wma"
// between "b.MP3" and "Zeta.mp3" shows that case is ignored when sorting.
void TestSongBrowser::fileListPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("songs, any letter case, sorted ignoring case, no hidden, pipe or folder")
            << "*.mp3;*.wma" << QStringList{"a.mp3", "b.MP3", "C.Wma", "Zeta.mp3"};
    QTest::newRow("one extension") << "*.mp3" << QStringList{"a.mp3", "b.MP3", "Zeta.mp3"};
    QTest::newRow("upper-case pattern") << "*.WAV" << QStringList{"d.wav"};
    // Parts that are empty or blank are dropped; taken as patterns they must neither match
    // everything nor spoil the real one.
    QTest::newRow("blank and empty parts") << " ;*.wma; ;" << QStringList{"C.Wma"};
    // Stands for exactly one character, so "Zeta.mp3" is out.
    QTest::newRow("question mark") << "?.mp3" << QStringList{"a.mp3", "b.MP3"};
    QTest::newRow("every file")
            << "*" << QStringList{"a.mp3", "b.MP3", "C.Wma", "d.wav", "e.mp3.txt", "mp3",
                                  "notes.txt", "Zeta.mp3"};
}

void TestSongBrowser::fileListPattern()
{
    QFETCH(QString, pattern);
    FileList list;
    list.setPattern(pattern);
    QVERIFY(list.setPath(m_music));
    QTEST(entries(&list), "expected");
    // Moving on to an empty folder has to clear the earlier entries, not add to them.
    QVERIFY(list.setPath(QDir(m_root->path()).filePath("empty")));
    QCOMPARE(list.count(), 0);
}

void TestSongBrowser::directoryListShowsPathThenSubdirectories()
{
    DirectoryList list;
    list.resize(300, 500);
    // The path is given untidily on purpose; path() must return it without the trailing "/./".
    QVERIFY(list.setPath(m_music + "/./"));
    QCOMPARE(list.path(), m_music);
    // Songs are absent, ".git" is hidden, and "alpha" stands before "Beta" because case is
    // ignored.
    QCOMPARE(entries(&list), treeOf(m_music, {"alpha", "Beta", "folder.mp3", "zulu"}));
    QCOMPARE(list.currentItem()->text(0), QStringLiteral("music"));
    QCOMPARE(list.currentItem()->data(0, DirectoryList::PathRole).toString(), m_music);
    // Indented by depth, as the user sees it.
    const int music = list.visualItemRect(list.currentItem()).left();
    QVERIFY(list.visualItemRect(itemNamed(&list, "alpha")).left() > music);
    QVERIFY(list.visualItemRect(list.currentItem()->parent()).left() < music);

    // The root has no parent, so the tree shrinks to one top entry, which is also the current one.
    // Its subdirectories depend on the machine and are not compared.
    QVERIFY(list.setPath(QStringLiteral("/")));
    QCOMPARE(list.path(), QStringLiteral("/"));
    QCOMPARE(list.topLevelItemCount(), 1);
    QCOMPARE(list.currentItem(), list.topLevelItem(0));
}

// A link counts as what it leads to; one that leads nowhere is neither a song nor a folder.
void TestSongBrowser::linksAreFollowed()
{
    // The targets are relative names, which the system resolves from the folder the link is in.
    const QByteArray music = QFile::encodeName(m_music);
    QCOMPARE(::symlink("a.mp3", (music + "/linked.mp3").constData()), 0);
    QCOMPARE(::symlink("Beta", (music + "/linkedFolder").constData()), 0);
    QCOMPARE(::symlink("missing.mp3", (music + "/dangling.mp3").constData()), 0);
    QCOMPARE(::symlink("missing", (music + "/danglingFolder").constData()), 0);
    QCOMPARE(::symlink("notes.txt", (music + "/notes.mp3").constData()), 0);  // a song by name only
    QCOMPARE(::symlink("Beta", (music + "/Beta.mp3").constData()), 0);        // a folder by name .mp3

    FileList files;
    QVERIFY(files.setPath(m_music));
    // A link is matched by its own name and judged by its target's type: "notes.mp3" is listed
    // although it leads to a .txt file, and "Beta.mp3" is left out because it leads to a folder.
    QCOMPARE(entries(&files), (QStringList{"a.mp3", "b.MP3", "C.Wma", "linked.mp3", "notes.mp3", "Zeta.mp3"}));
    DirectoryList folders;
    QVERIFY(folders.setPath(m_music));
    QCOMPARE(entries(&folders), treeOf(m_music, {"alpha", "Beta", "Beta.mp3", "folder.mp3", "linkedFolder", "zulu"}));
}

// Letter case beyond ASCII is folded by Unicode's rules, in the order and in the endings.
void TestSongBrowser::orderAndEndingsBeyondAscii_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // Folded, both A-umlauts become U+00E4, which is greater than "z". The two names are then
    // equal, and the unfolded text decides: U+00C4 comes before U+00E4.
    QTest::newRow("umlauts after z; equal when folded, upper case first")
        << QStringList{"\u00E4rger.mp3", "zz.mp3", "\u00C4pfel.mp3", "Zebra.mp3", "\u00E4pfel.mp3", "apfel.mp3"}
        << "*.mp3"
        << QStringList{"apfel.mp3", "Zebra.mp3", "zz.mp3", "\u00C4pfel.mp3", "\u00E4pfel.mp3", "\u00E4rger.mp3"};
    // The file has the Cyrillic capitals U+041C, U+0420, U+0417 and the pattern the small letters
    // U+043C, U+0440, U+0437. Folding ASCII alone would not match them.
    QTest::newRow("an ending in another script's capitals")
        << QStringList{"\u0441\u043F\u0438\u0441\u043E\u043A.\u041C\u0420\u0417", "other.mp3"}
        << "*.\u043C\u0440\u0437" << QStringList{"\u0441\u043F\u0438\u0441\u043E\u043A.\u041C\u0420\u0417"};
    // U+212A and "K" both fold to "k", so the pattern finds both files and leaves out "z.c".
    QTest::newRow("the Kelvin sign folds to k") << QStringList{"x.\u212A", "y.k", "z.c"} << "*.K"
                                                << QStringList{"x.\u212A", "y.k"};
}

void TestSongBrowser::orderAndEndingsBeyondAscii()
{
    QFETCH(QStringList, names);
    QFETCH(QString, pattern);
    // A folder of its own keeps the songs from init() out of the expected lists.
    const QString folder = QDir(m_root->path()).filePath(QStringLiteral("unicode"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : names)
        QVERIFY(write(folder + u'/' + name, "x"));
    FileList list;
    list.setPattern(pattern);
    QVERIFY(list.setPath(folder));
    QTEST(entries(&list), "expected");
}

void TestSongBrowser::openDirectory_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QStringList>("expectedFiles");
    // The temporary root's own entry is named "<root>" here; the test knows its name.
    QTest::newRow("subdirectory, double click") << false << "Beta" << "music/Beta"
                                                << QStringList{"beta.mp3"};
    QTest::newRow("subdirectory, Enter") << true << "Beta" << "music/Beta"
                                         << QStringList{"beta.mp3"};
    // The root holds only the folders "music" and "empty", so its file list is empty.
    QTest::newRow("ancestor, double click") << false << "<root>" << "" << QStringList{};
    QTest::newRow("directory named like a song") << false << "folder.mp3" << "music/folder.mp3"
                                                 << QStringList{};
}

// Opens an entry of the directory list by mouse or key and checks that the file list follows to
// the same folder.
void TestSongBrowser::openDirectory()
{
    QFETCH(bool, byKey);
    QFETCH(QString, entry);
    QFETCH(QString, expectedPath);
    SongBrowser *browser = addBrowser(1);
    QSignalSpy loads(browser, &SongBrowser::loadRequested);
    DirectoryList *dir = browser->directoryList();
    QVERIFY(dir->setPath(m_music));
    QCOMPARE(browser->fileList()->path(), m_music);

    // The temporary folder gets a random name, so the data row can only carry a marker for it.
    if (entry == "<root>")
        entry = QDir(m_root->path()).dirName();
    QTreeWidgetItem *item = itemNamed(dir, entry);
    QVERIFY(item);
    if (byKey) {
        dir->setFocus();
        dir->setCurrentItem(item);
        QTest::keyClick(dir, Qt::Key_Return);
    } else {
        mouseOn(dir, item, true);
    }
    // For the ancestor row expectedPath is empty, and cleanPath() removes the slash that is then
    // left at the end.
    const QString path = QDir::cleanPath(m_root->path() + u'/' + expectedPath);
    QCOMPARE(dir->path(), path);
    QCOMPARE(browser->fileList()->path(), path);
    QTEST(entries(browser->fileList()), "expectedFiles");
    // Opening a folder must not ask for a song to be loaded, not even for "folder.mp3".
    QCOMPARE(loads.count(), 0);
}

void TestSongBrowser::unopenableDirectoryKeepsLists_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("removed meanwhile") << "removed";
    QTest::newRow("replaced by a file") << "file";
    QTest::newRow("no permission") << "permission";
}

void TestSongBrowser::unopenableDirectoryKeepsLists()
{
    QFETCH(QString, how);
    // Root may enter a folder whatever its permissions are, so this row would see it open.
    if (how == "permission" && ::geteuid() == 0)
        QSKIP("permissions do not hold for root");
    SongBrowser *browser = addBrowser(1);
    DirectoryList *dir = browser->directoryList();
    // The list is filled while "zulu" is still a normal folder. It is spoiled afterwards, so the
    // entry remains there to be clicked although it can no longer be opened.
    QVERIFY(dir->setPath(m_music));
    const QString zulu = QDir(m_music).filePath("zulu");
    if (how == "removed") {
        QVERIFY(QDir(zulu).removeRecursively());
    } else if (how == "file") {
        QVERIFY(QDir(zulu).removeRecursively());
        QVERIFY(write(zulu, "now a file"));
    } else {
        // An empty permission set takes away reading and entering, even for the owner.
        QVERIFY(QFile::setPermissions(zulu, QFileDevice::Permissions()));
    }
    // Taken after the folder was spoiled and before the double click, so any difference later
    // comes from the failed attempt.
    const QStringList dirBefore = entries(dir);
    const QStringList filesBefore = entries(browser->fileList());

    QSignalSpy changes(dir, &DirectoryList::pathChanged);
    mouseOn(dir, itemNamed(dir, "zulu"), true);
    // A refused folder must not be announced either, or listeners would follow to a path the list
    // never took.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(dir->path(), m_music);
    QCOMPARE(entries(dir), dirBefore);
    QCOMPARE(browser->fileList()->path(), m_music);
    QCOMPARE(entries(browser->fileList()), filesBefore);
    // The file list on its own refuses it the same way.
    QVERIFY(!browser->fileList()->setPath(zulu));
    QCOMPARE(browser->fileList()->path(), m_music);
    QCOMPARE(entries(browser->fileList()), filesBefore);
    // Gives the owner access again, so the temporary folder can be removed. In the "removed" row
    // there is nothing to change, and the result is not checked.
    QFile::setPermissions(zulu, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ExeOwner);
}

// Paths are relative to the temporary root. The last two rows are volumes that can be chosen but
// whose folder cannot be opened.
void TestSongBrowser::driveChange_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("opens");
    QTest::newRow("readable volume") << "music" << true;
    QTest::newRow("volume gone") << "gone" << false;
    QTest::newRow("volume root is a file") << "music/notes.txt" << false;
}

void TestSongBrowser::driveChange()
{
    QFETCH(QString, drive);
    QFETCH(bool, opens);
    SongBrowser *browser = addBrowser(1);
    const QString empty = QDir(m_root->path()).filePath("empty");
    // Starts from "empty" so that both outcomes can be told apart: four songs after a change, none
    // if the lists stayed.
    QVERIFY(browser->directoryList()->setPath(empty));
    const QString root = QDir(m_root->path()).filePath(drive);
    // The third value is the volume's label, which the list shows in brackets after the path.
    browser->driveList()->setVolumes({{"/", "ext4", ""}, {root, "ext4", "SONGS"}});

    // Succeeds in the failing rows too: the drive stays selected while the directory and file
    // lists keep the folder they had.
    QVERIFY(browser->driveList()->setDrive(root));
    QCOMPARE(browser->driveList()->drive(), root);
    QCOMPARE(browser->driveList()->currentText(), root + " [SONGS]");
    const QString expected = opens ? root : empty;
    QCOMPARE(browser->directoryList()->path(), expected);
    QCOMPARE(browser->fileList()->path(), expected);
    QCOMPARE(entries(browser->fileList()).size(), opens ? 4 : 0);
}

void TestSongBrowser::clickShowsTagDoubleClickLoads()
{
    SongBrowser *browser = addBrowser(1);
    QSignalSpy loads(browser, &SongBrowser::loadRequested);
    QVERIFY(browser->directoryList()->setPath(m_music));
    FileList *files = browser->fileList();

    // A single click reads the tag into the boxes but must not ask for a load.
    mouseOn(files, itemNamed(files, "a.mp3"), false);
    QCOMPARE(shown(*browser), TagBoxes({"A Artist", "A Title", "A Album", "1999", "A"}));
    QCOMPARE(files->fileName(), QStringLiteral("a.mp3"));
    QCOMPARE(loads.count(), 0);
    // The record holds the whole field, the box only what comes before the NUL.
    QCOMPARE(m_tag.artist.size(), 30);
    // A field wider than its box shows its start.
    QCOMPARE(browser->artistBox()->cursorPosition(), 0);

    mouseOn(files, itemNamed(files, "b.MP3"), true);
    QCOMPARE(shown(*browser), TagBoxes({"B Artist", "B Title", "B Album", "2000", "B "}));
    // A double click also contains an ordinary click, yet the song must be asked for once, not
    // twice.
    QCOMPARE(loads.count(), 1);
    QCOMPARE(loads.first().first().toString(), m_music + "/b.MP3");

    // Without a tag the boxes have to be overwritten with placeholders; otherwise the texts of
    // "b.MP3" would remain beside another song's name.
    mouseOn(files, itemNamed(files, "C.Wma"), false);
    QCOMPARE(shown(*browser), TagBoxes({noTag, noTag, noTag, "None", noTag}));
    QCOMPARE(loads.count(), 1);
}

// Moving the current row by key must act like a click, and Enter like a double click.
void TestSongBrowser::keyboardShowsTagAndLoads()
{
    SongBrowser *browser = addBrowser(1);
    QSignalSpy loads(browser, &SongBrowser::loadRequested);
    QVERIFY(browser->directoryList()->setPath(m_music));
    FileList *files = browser->fileList();
    files->setFocus();
    // Starting on "a.mp3" puts the Down key on "b.MP3", the second entry in sorted order.
    files->setCurrentRow(0);
    QTest::keyClick(files, Qt::Key_Down);
    QCOMPARE(files->fileName(), QStringLiteral("b.MP3"));
    QCOMPARE(browser->artistBox()->text(), QStringLiteral("B Artist"));
    QCOMPARE(loads.count(), 0);
    // End moves to "Zeta.mp3", the last entry, so Return must load that one and not the song read
    // before.
    QTest::keyClick(files, Qt::Key_End);
    QTest::keyClick(files, Qt::Key_Return);
    QCOMPARE(browser->artistBox()->text(), QStringLiteral("Z Artist"));
    QCOMPARE(loads.count(), 1);
    QCOMPARE(loads.first().first().toString(), m_music + "/Zeta.mp3");
}

void TestSongBrowser::linesAreIndependent()
{
    SongBrowser *one = addBrowser(1);
    SongBrowser *two = addBrowser(2);
    QSignalSpy loadsOne(one, &SongBrowser::loadRequested);
    QSignalSpy loadsTwo(two, &SongBrowser::loadRequested);
    QVERIFY(one->directoryList()->setPath(m_music));
    QVERIFY(two->directoryList()->setPath(m_music + "/Beta"));
    QCOMPARE(one->fileList()->path(), m_music);

    mouseOn(one->fileList(), itemNamed(one->fileList(), "a.mp3"), true);
    const TagBoxes lineOne = shown(*one);
    QCOMPARE(lineOne.artist, QStringLiteral("A Artist"));
    QCOMPARE(shown(*two), TagBoxes());
    QCOMPARE(loadsOne.count(), 1);
    QCOMPARE(loadsTwo.count(), 0);

    mouseOn(two->fileList(), itemNamed(two->fileList(), "beta.mp3"), false);
    QCOMPARE(shown(*two).artist, QStringLiteral("Beta Artist"));
    QCOMPARE(shown(*one), lineOne);
    QVERIFY(m_tag.artist.startsWith("Beta Artist"));   // the shared record: last read wins
    QCOMPARE(one->fileList()->fileName(), QStringLiteral("a.mp3"));

    // Browsing line 2 leaves line 1's lists alone.
    QVERIFY(two->directoryList()->setPath(m_root->path()));
    QCOMPARE(one->directoryList()->path(), m_music);
    QCOMPARE(one->fileList()->path(), m_music);
    QCOMPARE(loadsOne.count(), 1);
}

void TestSongBrowser::composedPathAtRoot()
{
    // The folder and the name are joined with a slash even when the folder already ends in one, so
    // "/" gives a doubled separator. Callers must not expect a cleaned path.
    QCOMPARE(SongBrowser::composePath("/", "x.mp3"), QStringLiteral("//x.mp3"));
    QCOMPARE(SongBrowser::composePath(m_music, "a.mp3"), m_music + "/a.mp3");
    // The doubled separator opens: read through "//" + the path.
    ReadId3v1Tag(SongBrowser::composePath("/", m_music.mid(1) + "/a.mp3"), m_tag);
    // The path read above had its first slash cut off by mid(1), so composePath() put exactly two
    // in front of it.
    QVERIFY(m_tag.artist.startsWith("A Artist"));


    // The lists themselves take "/" as it is, so the file list composes "//name".
    SongBrowser *browser = addBrowser(1);
    QVERIFY(browser->directoryList()->setPath("/"));
    QCOMPARE(browser->directoryList()->path(), QStringLiteral("/"));
    QCOMPARE(browser->fileList()->path(), QStringLiteral("/"));
}

void TestSongBrowser::nonUtf8FileName()
{
    // "café.mp3" written in Latin-1: not valid UTF-8.
    const QByteArray raw = QFile::encodeName(m_music) + "/caf\xE9.mp3";
    const QByteArray bytes = song("Latin", "Latin Artist");
    // Created with the system call because the name is a sequence of bytes that is not valid
    // UTF-8.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);

    SongBrowser *browser = addBrowser(1);
    QSignalSpy loads(browser, &SongBrowser::loadRequested);
    QVERIFY(browser->directoryList()->setPath(m_music));
    // Shown with the replacement character, as any program shows it...
    const QString shownName = QStringLiteral("caf\uFFFD.mp3");
    // Sorted by the shown text: in "C.Wma" the dot comes before the "a" of "caf", so the odd name
    // stands fourth.
    QCOMPARE(entries(browser->fileList()),
             QStringList({"a.mp3", "b.MP3", "C.Wma", shownName, "Zeta.mp3"}));

    // ...but the entry still leads to the file: its tag is read, and the line is asked for
    // a path whose bytes are the file's.
    mouseOn(browser->fileList(), itemNamed(browser->fileList(), shownName), true);
    // Album, year and comment are the defaults of song(), which got only a title and an artist.
    QCOMPARE(shown(*browser), TagBoxes({"Latin Artist", "Latin", "Album", "2001", "Comment"}));
    QCOMPARE(loads.count(), 1);
    // Compared as bytes because the shown name cannot prove anything: the replacement character no
    // longer tells which byte was there.
    QCOMPARE(encodeFileName(loads.first().first().toString()), raw);

    // A directory named so is listed and opens; its songs are listed and lead to their files.
    const QByteArray rawDir = QFile::encodeName(m_music) + "/Mus\xE9" "e";
    // The folder name is written as two literals because the final "e" is a hex digit and would be
    // taken into the \xE9 escape.
    QCOMPARE(::mkdir(rawDir.constData(), 0755), 0);
    // Moves the same file, so the folder and the song inside it both have names that are not
    // UTF-8.
    QCOMPARE(::rename(raw.constData(), QByteArray(rawDir + "/caf\xE9.mp3").constData()), 0);
    DirectoryList *dir = browser->directoryList();
    // The list is already on this folder; setting the path again must read it anew for the new
    // subdirectory to appear.
    QVERIFY(dir->setPath(m_music));
    QTreeWidgetItem *museum = itemNamed(dir, QStringLiteral("Mus\uFFFDe"));
    QVERIFY(museum);
    mouseOn(dir, museum, true);
    QCOMPARE(encodeFileName(dir->path()), rawDir);
    QCOMPARE(entries(browser->fileList()), QStringList({shownName}));
    mouseOn(browser->fileList(), itemNamed(browser->fileList(), shownName), true);
    QCOMPARE(shown(*browser), TagBoxes({"Latin Artist", "Latin", "Album", "2001", "Comment"}));
    // last() and not first(), since the spy still holds the load request from before the move.
    QCOMPARE(encodeFileName(loads.last().first().toString()), QByteArray(rawDir + "/caf\xE9.mp3"));
}

void TestSongBrowser::folderIconsPaint_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("16 px") << 16 << 1.0;
    QTest::newRow("16 px on a screen of scale 2") << 16 << 2.0;
    // A fractional scale: 22 times 1.5 gives an image of 33 by 33 pixels.
    QTest::newRow("22 px, scale 1.5") << 22 << 1.5;
}

// The folders are drawn, not loaded: each must come out whole at the size and scale it is
// asked for, and an open folder must not look like a closed one.
void TestSongBrowser::folderIconsPaint()
{
    QFETCH(int, size);
    QFETCH(qreal, scale);
    auto image = [&](bool open) {
        // The size is in logical pixels, and the scale multiplies it: 16 at scale 2 must give 32
        // by 32 real pixels.
        const QPixmap pixmap = folderIcon(open).pixmap(QSize(size, size), scale);
        // One fixed format lets the alpha values be read pixel by pixel and the two images be
        // compared.
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage open = image(true), closed = image(false);
    for (const QImage &folder : {open, closed}) {
        QCOMPARE(folder.size(), QSize(qRound(size * scale), qRound(size * scale)));
        // Counts pixels with an alpha above 200, so faint edges do not count. At 16 by 16 more
        // than 128 of the 256 must be solid, which a blank or clipped drawing would miss.
        int opaque = 0;
        for (int y = 0; y < folder.height(); ++y)
            for (int x = 0; x < folder.width(); ++x)
                opaque += qAlpha(folder.pixel(x, y)) > 200;
        // A folder fills most of its square, and none of it lies outside.
        QVERIFY2(opaque > folder.width() * folder.height() / 2, qPrintable(QString::number(opaque)));
        // The corner must be fully transparent: the shape has no background square of its own.
        QCOMPARE(qAlpha(folder.pixel(0, 0)), 0);
    }
    QVERIFY(open != closed);
}

// Widgets need the full application object, unlike the tag reader's tests.
QTEST_MAIN(TestSongBrowser)
#include "tst_songbrowser.moc"
