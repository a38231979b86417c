// The file and directory lists follow their directory: what other programs copy in, remove
// or rename there shows up without a click, and the user's selection and view stay where
// they were.

#include "browser/DirectoryList.h"
#include "browser/FileList.h"
#include "browser/Id3v1Tag.h"
#include "browser/SongBrowser.h"
#include "convert/FileNames.h"

#include "TagFiles.h"

#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TagFiles;

namespace {

// Upper bound in milliseconds for each wait on a refresh. QTest::qWaitFor returns as soon as its
// condition holds, so only a failing case takes the full ten seconds.
constexpr int waitMs = 10000;

// By bytes, so that names which are not UTF-8 can be written.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    // O_TRUNC rewrites an existing file in place, under the same directory entry, which is what
    // the "rewrite" case relies on. O_CREAT adds an entry when the name is new.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, as does the -1 of an error.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The close stands first in the condition so that the descriptor is released even when the
    // write failed.
    return ::close(fd) == 0 && written;
}

// Each entry's name as it is carried (FileNames.h), back in its bytes.
QByteArrayList namesOf(const FileList *list)
{
    // Names come in row order, so comparing this list with an expected one checks the sorting as
    // well as the contents.
    QByteArrayList names;
    for (int row = 0; row < list->count(); ++row)
        names << encodeFileName(FileList::nameOf(list->item(row)));
    return names;
}

// Finds an entry by its bytes and not by its text, because two of the test songs look the same on
// screen. Gives null when no row has the name. Tests look an entry up again after a refresh
// instead of keeping the pointer.
QListWidgetItem *itemNamed(FileList *list, const QByteArray &name)
{
    for (int row = 0; row < list->count(); ++row) {
        if (encodeFileName(FileList::nameOf(list->item(row))) == name)
            return list->item(row);
    }
    return nullptr;
}

// The name of the entry shown at the top.
QByteArray topEntry(const FileList *list)
{
    // The point is in viewport coordinates, just inside the top left corner. Where no entry lies
    // there, itemAt gives null and the result is an empty name.
    const QListWidgetItem *top = list->itemAt(1, 1);
    return top ? encodeFileName(FileList::nameOf(top)) : QByteArray();
}

// A click as the platform delivers it, so the list raises what a user's click raises.
void click(FileList *list, QListWidgetItem *item)
{
    // The mouse goes to a point and not to an item, so an entry outside the visible part has to be
    // scrolled in first. This can move the view.
    list->scrollToItem(item);
    QWidget *window = list->window();
    // visualItemRect answers in viewport coordinates while the event is sent to the top-level
    // window, hence the mapping. windowHandle() is there only once the window has been created, so
    // showBrowser() has to come before any click.
    const QPoint at = list->viewport()->mapTo(window, list->visualItemRect(item).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

// The artist comes first; fileListFollows() relies on that when it checks the first box against
// the selected song.
QStringList tagBoxes(const SongBrowser &browser)
{
    return {browser.artistBox()->text(), browser.titleBox()->text(),
            browser.albumBox()->text(), browser.yearBox()->text(),
            browser.commentBox()->text()};
}

// Gives new000.mp3 to new499.mp3. The zero padding (7 becomes "007") makes alphabetical order the
// same as numerical order, so the result can stand as it is in an expected listing, between the
// "caf" songs and Zeta.mp3.
QByteArrayList manyNames()
{
    QByteArrayList names;
    for (int i = 0; i < 500; ++i)
        names << QByteArray("new") + QByteArray::number(i).rightJustified(3, '0') + ".mp3";
    return names;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of its data, so
// every case starts from the same six songs and one text file and may change them freely.
class TestBrowserFollows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fileListFollows_data();
    void fileListFollows();
    void fileListKeepsTheView_data();
    void fileListKeepsTheView();
    void fileListFollowsItsNewPath();
    void vanishedDirectoryKeepsTheLists();
    void fileListReadsALongCopyAFewTimes();
    void directoryListFollows_data();
    void directoryListFollows();

private:
    // The watched directory as bytes, ready for the system calls. It is worked out from m_root, so
    // it may be called only between init() and cleanup().
    QByteArray music() const { return QFile::encodeName(m_root->path()) + "/music"; }
    SongBrowser *showBrowser();

    std::unique_ptr<QTemporaryDir> m_root;
    // Parent, and so owner, of the browser that showBrowser() makes.
    std::unique_ptr<QWidget> m_form;
    // Handed to the browser. As a member it outlives the browser, which goes with m_form in
    // cleanup().
    Id3v1Tag m_tag;
};

void TestBrowserFollows::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QCOMPARE(::mkdir(music().constData(), 0755), 0);
    // Two names that are not UTF-8 and look the same on screen ("caf\uFFFD.mp3").
    for (const QByteArray name : {"a.mp3", "b.MP3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3",
                                  "Zeta.mp3"})
        QVERIFY(writeRaw(music() + '/' + name, song(name, name + " Artist")));
    // Not a song, so the list must leave it out until a case renames it to notes.mp3.
    QVERIFY(writeRaw(music() + "/notes.txt", "notes"));
    m_form = std::make_unique<QWidget>();
    m_form->resize(500, 500);
    // The test object lives through all cases; without this a tag left by one case would still be
    // there in the next.
    m_tag = Id3v1Tag{};
}

void TestBrowserFollows::cleanup()
{
    // The window goes first, and the lists with it, so that nothing is following the directory
    // while it is being deleted.
    m_form.reset();
    std::error_code ignored;
    // Deletes the tree by bytes, so that songs whose names are not UTF-8 go too. With the
    // error_code overload a failure is passed over instead of thrown; the directory may already be
    // partly gone, as after the vanished directory test.
    std::filesystem::remove_all(QFile::encodeName(m_root->path()).toStdString(), ignored);
    m_root.reset();
}

// Builds the browser inside m_form and shows it. The pointer returned is not the caller's to
// delete: the form owns the browser.
SongBrowser *TestBrowserFollows::showBrowser()
{
    auto *browser = new SongBrowser(1, m_tag, m_form.get());
    // A fixed height of 400 pixels keeps a list of 60 songs longer than its view, which
    // fileListKeepsTheView() needs in order to scroll.
    browser->fileList()->setGeometry(0, 0, 220, 400);
    browser->tagFrame()->setGeometry(230, 0, 260, 200);
    m_form->show();
    // Only a warning, because QVERIFY leaves the function with a plain return and so cannot be
    // used in one that returns a value.
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        qWarning("form not exposed");
    return browser;
}

void TestBrowserFollows::fileListFollows_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("newName");
    QTest::addColumn<QByteArray>("selectedBefore");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QByteArray>("selectedAfter");   // empty: none

    // The listing when nothing visible changes. The order ignores case, so b.MP3 stands before
    // C.Wma and Zeta.mp3 last. C.Wma precedes the "caf" songs because '.' sorts before 'a';
    // likewise Alpha.mp3 below comes after a.mp3.
    const QByteArrayList before{"a.mp3", "b.MP3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3",
                                "Zeta.mp3"};
    QTest::newRow("song copied in")
            << "copy" << QByteArray("Alpha.mp3") << QByteArray() << QByteArray("b.MP3")
            << QByteArrayList{"a.mp3", "Alpha.mp3", "b.MP3", "C.Wma", "caf\xE8.mp3",
                              "caf\xE9.mp3", "Zeta.mp3"}
            << QByteArray("b.MP3");
    QTest::newRow("song removed")
            << "remove" << QByteArray("a.mp3") << QByteArray() << QByteArray("b.MP3")
            << QByteArrayList{"b.MP3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3", "Zeta.mp3"}
            << QByteArray("b.MP3");
    QTest::newRow("song renamed")
            << "rename" << QByteArray("Zeta.mp3") << QByteArray("Abc.mp3") << QByteArray("b.MP3")
            << QByteArrayList{"a.mp3", "Abc.mp3", "b.MP3", "C.Wma", "caf\xE8.mp3",
                              "caf\xE9.mp3"}
            << QByteArray("b.MP3");
    // The selection belongs to the name: a song renamed from b.MP3 to x.mp3 counts as gone, and
    // the list ends with nothing selected.
    QTest::newRow("selected song renamed")
            << "rename" << QByteArray("b.MP3") << QByteArray("x.mp3") << QByteArray("b.MP3")
            << QByteArrayList{"a.mp3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3", "x.mp3",
                              "Zeta.mp3"}
            << QByteArray();
    QTest::newRow("selected song removed")
            << "remove" << QByteArray("b.MP3") << QByteArray() << QByteArray("b.MP3")
            << QByteArrayList{"a.mp3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3", "Zeta.mp3"}
            << QByteArray();
    // Catches a selection kept by row number: once a.mp3 is gone, row 0 is b.MP3, which must not
    // become selected in its place.
    QTest::newRow("first song selected, removed")
            << "remove" << QByteArray("a.mp3") << QByteArray() << QByteArray("a.mp3")
            << QByteArrayList{"b.MP3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3", "Zeta.mp3"}
            << QByteArray();
    QTest::newRow("500 songs at once")
            << "copyMany" << QByteArray() << QByteArray() << QByteArray("b.MP3")
            << QByteArrayList{"a.mp3", "b.MP3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3"}
                            + manyNames() + QByteArrayList{"Zeta.mp3"}
            << QByteArray("b.MP3");
    QTest::newRow("other file copied in")
            << "copy" << QByteArray("b.txt") << QByteArray() << QByteArray("b.MP3") << before
            << QByteArray("b.MP3");
    QTest::newRow("hidden song copied in")
            << "copy" << QByteArray(".b.mp3") << QByteArray() << QByteArray("b.MP3") << before
            << QByteArray("b.MP3");
    QTest::newRow("other file renamed to a song")
            << "rename" << QByteArray("notes.txt") << QByteArray("notes.mp3")
            << QByteArray("b.MP3")
            << QByteArrayList{"a.mp3", "b.MP3", "C.Wma", "caf\xE8.mp3", "caf\xE9.mp3",
                              "notes.mp3", "Zeta.mp3"}
            << QByteArray("b.MP3");
    // The boxes must go on showing what the click read, not "Retagged Artist": a refresh reads the
    // directory's names and must not read the tag again.
    QTest::newRow("selected song's tag rewritten in place")
            << "rewrite" << QByteArray("b.MP3") << QByteArray() << QByteArray("b.MP3") << before
            << QByteArray("b.MP3");
    QTest::newRow("selected song's tag rewritten through a temporary file")
            << "replace" << QByteArray("b.MP3") << QByteArray() << QByteArray("b.MP3") << before
            << QByteArray("b.MP3");
    // The byte C4 puts this name after Zeta.mp3, at the end of the list.
    QTest::newRow("song with a name that is not UTF-8 copied in")
            << "copy" << QByteArray("\xC4pfel.mp3") << QByteArray() << QByteArray("b.MP3")
            << before + QByteArrayList{"\xC4pfel.mp3"} << QByteArray("b.MP3");
    // Both songs read the same on screen, so a selection restored by shown text could land on
    // either. This row and the next pass only if it is restored by the name's bytes.
    QTest::newRow("not UTF-8: selected song stays, the one shown alike removed")
            << "remove" << QByteArray("caf\xE8.mp3") << QByteArray()
            << QByteArray("caf\xE9.mp3")
            << QByteArrayList{"a.mp3", "b.MP3", "C.Wma", "caf\xE9.mp3", "Zeta.mp3"}
            << QByteArray("caf\xE9.mp3");
    QTest::newRow("not UTF-8: selected song removed, the one shown alike stays")
            << "remove" << QByteArray("caf\xE9.mp3") << QByteArray()
            << QByteArray("caf\xE9.mp3")
            << QByteArrayList{"a.mp3", "b.MP3", "C.Wma", "caf\xE8.mp3", "Zeta.mp3"}
            << QByteArray();
}

void TestBrowserFollows::fileListFollows()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, newName);
    QFETCH(QByteArray, selectedBefore);
    QFETCH(QByteArray, selectedAfter);

    SongBrowser *browser = showBrowser();
    QVERIFY(browser->directoryList()->setPath(decodeFileName(music())));
    FileList *files = browser->fileList();
    click(files, itemNamed(files, selectedBefore));
    // Makes sure that the click landed before anything is changed; otherwise the later checks
    // would prove nothing.
    QCOMPARE(encodeFileName(files->fileName()), selectedBefore);
    const QStringList tagBefore = tagBoxes(*browser);
    // The artist was written as the song's name plus " Artist", so its first letter shows that the
    // tag came from the selected file. One letter is compared because the rest of the name may not
    // be UTF-8.
    QVERIFY(tagBefore.first().startsWith(QString::fromLatin1(selectedBefore.left(1))));

    // The spies are set up after the first click, so that its own signals are not counted and the
    // zero counts at the end speak of the refresh alone.
    QSignalSpy refreshes(files, &FileList::refreshed);
    QSignalSpy clicks(files, &FileList::fileClicked);
    QSignalSpy activations(files, &FileList::fileActivated);
    QSignalSpy loads(browser, &SongBrowser::loadRequested);

    const QByteArray path = music() + '/' + name;
    if (change == "copy") {
        QVERIFY(writeRaw(path, song("New", "New Artist")));
    } else if (change == "copyMany") {
        // No events are taken between these writes: the test returns to them only in the wait
        // below, when all 500 songs are in place.
        for (const QByteArray &many : manyNames())
            QVERIFY(writeRaw(music() + '/' + many, song("New", "New Artist")));
    } else if (change == "remove") {
        QCOMPARE(::unlink(path.constData()), 0);
    } else if (change == "rename") {
        QCOMPARE(std::rename(path.constData(), (music() + '/' + newName).constData()), 0);
    } else if (change == "rewrite") {
        QVERIFY(writeRaw(path, song("Retagged", "Retagged Artist")));
    } else if (change == "replace") {
        // The leading dot keeps the temporary file out of the list. The rename then puts a
        // different file under the name b.MP3 in one step, as tagging programs often do.
        const QByteArray temporary = music() + "/.tagging.tmp";
        QVERIFY(writeRaw(temporary, song("Retagged", "Retagged Artist")));
        QCOMPARE(std::rename(temporary.constData(), path.constData()), 0);
    } else {
        QFAIL("unknown change");
    }
    // A file the list does not show, so that the directory changes even where the change
    // itself is none to the directory (a file rewritten in place).
    QVERIFY(writeRaw(music() + "/~written after.txt", "x"));

    QVERIFY(QTest::qWaitFor([&] { return refreshes.count() > 0; }, waitMs));
    QTEST(namesOf(files), "expected");
    // The text is for display and may lose bytes; the carried name may not. Both "caf" songs show
    // the same text here while their carried names differ.
    for (int row = 0; row < files->count(); ++row) {
        const QString carried = FileList::nameOf(files->item(row));
        QCOMPARE(files->item(row)->text(), displayFileName(carried));
    }
    QCOMPARE(encodeFileName(files->fileName()), selectedAfter);
    if (selectedAfter.isEmpty()) {
        QVERIFY(files->selectedItems().isEmpty());
    } else {
        // The selected entry and the current one are separate states in a Qt view, and both have
        // to come back to the same song.
        QCOMPARE(files->selectedItems(), QList{itemNamed(files, selectedAfter)});
        QCOMPARE(files->currentItem(), itemNamed(files, selectedAfter));
    }
    // Nothing was clicked: no tag was read and nothing was loaded.
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(activations.count(), 0);
    QCOMPARE(loads.count(), 0);
    QCOMPARE(tagBoxes(*browser), tagBefore);
}

void TestBrowserFollows::fileListKeepsTheView_data()
{
    QTest::addColumn<QByteArray>("topBefore");   // empty: the list is at its start
    QTest::addColumn<QByteArray>("expectedTop");
    QTest::newRow("scrolled down: the entry at the top stays there")
            << QByteArray("s30.mp3") << QByteArray("s30.mp3");
    QTest::newRow("at the start: a song copied in before all shows at the top")
            << QByteArray() << QByteArray("0.mp3");
}

void TestBrowserFollows::fileListKeepsTheView()
{
    QFETCH(QByteArray, topBefore);
    const QByteArray songs = QFile::encodeName(m_root->path()) + "/many";
    QCOMPARE(::mkdir(songs.constData(), 0755), 0);
    for (int i = 0; i < 60; ++i) {
        const QByteArray name = "s" + QByteArray::number(i).rightJustified(2, '0') + ".mp3";
        QVERIFY(writeRaw(songs + '/' + name, song(name, "Artist")));
    }
    SongBrowser *browser = showBrowser();
    FileList *files = browser->fileList();
    QVERIFY(browser->directoryList()->setPath(decodeFileName(songs)));
    QCOMPARE(files->count(), 60);
    // Laid out when the events are next taken.
    QVERIFY(QTest::qWaitFor([&] { return files->verticalScrollBar()->maximum() > 0; }, waitMs));
    // Scrolling has an effect only once the scroll bar has a range, hence the wait above.
    if (!topBefore.isEmpty())
        files->scrollToItem(itemNamed(files, topBefore), QAbstractItemView::PositionAtTop);
    const QByteArray topName = topBefore.isEmpty() ? QByteArray("s00.mp3") : topBefore;
    // Three entries below the top: s30.mp3 gives s33.mp3, and s00.mp3 gives s03.mp3. It is already
    // in view, so click() does not scroll, as the check of the top entry confirms.
    const QByteArray selected = "s" + QByteArray::number(topName.mid(1, 2).toInt() + 3)
                                                  .rightJustified(2, '0') + ".mp3";
    click(files, itemNamed(files, selected));
    QCOMPARE(encodeFileName(files->fileName()), selected);
    QCOMPARE(topEntry(files), topName);

    // Two songs in before the top entry, s01 out, one in just after the top entry.
    QSignalSpy refreshes(files, &FileList::refreshed);
    QVERIFY(writeRaw(songs + "/0.mp3", song("0", "Artist")));
    QVERIFY(writeRaw(songs + "/00.mp3", song("00", "Artist")));
    QCOMPARE(::unlink((songs + "/s01.mp3").constData()), 0);
    // With s30.mp3 at the top this adds s30a.mp3, right below it. Above it two songs came and one
    // went, so s30.mp3 moves from row 30 to row 31; a view that kept its row number would now show
    // s29.mp3 at the top.
    QVERIFY(writeRaw(songs + '/' + topName.left(3) + "a.mp3", song("a", "Artist")));
    QVERIFY(QTest::qWaitFor([&] { return refreshes.count() > 0; }, waitMs));
    // 60 songs, plus the two before, less s01.mp3, plus the one after the top entry.
    QCOMPARE(files->count(), 62);
    QCoreApplication::processEvents();   // lays the list out again
    QTEST(topEntry(files), "expectedTop");
    QCOMPARE(encodeFileName(files->fileName()), selected);
    QVERIFY(files->viewport()->rect().contains(
            files->visualItemRect(itemNamed(files, selected))));
}

void TestBrowserFollows::fileListFollowsItsNewPath()
{
    const QByteArray other = QFile::encodeName(m_root->path()) + "/other";
    QCOMPARE(::mkdir(other.constData(), 0755), 0);
    FileList files;
    QVERIFY(files.setPath(decodeFileName(music())));
    // The second path replaces the first: from here on only songs in "other" may appear, whatever
    // happens in the music directory.
    QVERIFY(files.setPath(decodeFileName(other)));
    QCOMPARE(files.count(), 0);

    QSignalSpy refreshes(&files, &FileList::refreshed);
    QVERIFY(writeRaw(music() + "/left behind.mp3", song("L", "L")));
    QVERIFY(writeRaw(other + "/here.mp3", song("H", "H")));
    QVERIFY(QTest::qWaitFor([&] { return refreshes.count() > 0; }, waitMs));
    QCOMPARE(namesOf(&files), QByteArrayList{"here.mp3"});
    QCOMPARE(files.path(), decodeFileName(other));

    // A path the list refuses leaves it following the one it shows.
    QVERIFY(!files.setPath(decodeFileName(other + "/missing")));
    QVERIFY(writeRaw(other + "/more.mp3", song("M", "M")));
    // Waits for the count and not for a refresh, since the spy has already counted one and would
    // let the wait through at once.
    QVERIFY(QTest::qWaitFor([&] { return files.count() == 2; }, waitMs));
    QCOMPARE(namesOf(&files), QByteArrayList({"here.mp3", "more.mp3"}));
}

void TestBrowserFollows::vanishedDirectoryKeepsTheLists()
{
    SongBrowser *browser = showBrowser();
    FileList *files = browser->fileList();
    DirectoryList *dir = browser->directoryList();
    QCOMPARE(::mkdir((music() + "/sub").constData(), 0755), 0);
    QVERIFY(dir->setPath(decodeFileName(music())));
    click(files, itemNamed(files, "C.Wma"));
    const QByteArrayList before = namesOf(files);
    // Kept as a pointer on purpose: the check below is that the very same entry survives, not one
    // rebuilt in its place.
    QTreeWidgetItem *here = dir->currentItem();

    QSignalSpy refreshes(files, &FileList::refreshed);
    QSignalSpy dirRefreshes(dir, &DirectoryList::refreshed);
    QSignalSpy clicks(files, &FileList::fileClicked);
    QSignalSpy opened(dir, &DirectoryList::pathChanged);
    std::filesystem::remove_all(music().toStdString());
    // Each list signals its own refresh. Waiting for both means that the checks look at each list
    // after it has met the missing directory, and not before.
    QVERIFY(QTest::qWaitFor([&] { return refreshes.count() > 0 && dirRefreshes.count() > 0; },
                            waitMs));
    QCOMPARE(dir->path(), decodeFileName(music()));
    QCOMPARE(dir->currentItem(), here);
    // The entry for "sub", kept although the directory is gone.
    QCOMPARE(here->childCount(), 1);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(namesOf(files), before);
    QCOMPARE(files->path(), decodeFileName(music()));
    QCOMPARE(files->fileName(), QStringLiteral("C.Wma"));
    QCOMPARE(clicks.count(), 0);

    // The list still goes elsewhere, and follows it there.
    const QByteArray other = QFile::encodeName(m_root->path()) + "/other";
    QCOMPARE(::mkdir(other.constData(), 0755), 0);
    QVERIFY(dir->setPath(decodeFileName(other)));
    QCOMPARE(files->count(), 0);
    QVERIFY(writeRaw(other + "/here.mp3", song("H", "H")));
    QCOMPARE(::mkdir((other + "/there").constData(), 0755), 0);
    // These two waits look at the contents because both refresh spies are already above zero.
    QVERIFY(QTest::qWaitFor([&] { return files->count() == 1; }, waitMs));
    QVERIFY(QTest::qWaitFor([&] { return dir->currentItem()->childCount() == 1; }, waitMs));
}

void TestBrowserFollows::fileListReadsALongCopyAFewTimes()
{
    FileList files;
    QVERIFY(files.setPath(decodeFileName(music())));
    QSignalSpy refreshes(&files, &FileList::refreshed);

    // Another program copies 500 songs one after the other, as from a slow stick, while
    // the list goes on taking events.
    const QByteArray directory = music();
    // The path is captured by value, so the thread never touches m_root. It makes no checks of its
    // own; a write that failed shows up as a count below 506.
    std::thread copier([directory] {
        for (const QByteArray &name : manyNames()) {
            writeRaw(directory + '/' + name, song("New", "New Artist"));
            ::usleep(1000);
        }
    });
    // A plain event loop, which takes each event as it comes, as the program's does.
    QEventLoop loop;
    // 506 is the six songs from init() and the 500 copied. With the loop as context, the
    // connection ends when the loop does.
    connect(&files, &FileList::refreshed, &loop, [&] {
        if (files.count() == 506)
            loop.quit();
    });
    // Ends the loop if the list never gets to 506, so that the test fails on the count instead of
    // hanging.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // Has to come before the checks: a failing QCOMPARE returns from the function, and destroying
    // a thread that is still joinable ends the whole program.
    copier.join();
    QCOMPARE(files.count(), 506);
    // At most one reading for every ten songs. A list that read the directory again for each song
    // would come to hundreds.
    QVERIFY2(refreshes.count() <= 50,
             qPrintable(QStringLiteral("read %1 times").arg(refreshes.count())));
}

void TestBrowserFollows::directoryListFollows_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("newName");
    QTest::addColumn<QByteArray>("currentBefore");   // the entry the keys stand on; empty:
                                                     // the directory's own
    QTest::addColumn<QByteArrayList>("expected");
    // Empty means the directory's own entry here, unlike the empty selectedAfter of the file list,
    // which means none.
    QTest::addColumn<QByteArray>("currentAfter");

    const QByteArrayList before{"alpha", "Beta", "zulu"};
    QTest::newRow("subdirectory made")
            << "mkdir" << QByteArray("Gamma") << QByteArray() << QByteArray()
            << QByteArrayList{"alpha", "Beta", "Gamma", "zulu"} << QByteArray();
    QTest::newRow("subdirectory removed")
            << "rmdir" << QByteArray("zulu") << QByteArray() << QByteArray()
            << QByteArrayList{"alpha", "Beta"} << QByteArray();
    QTest::newRow("subdirectory renamed")
            << "rename" << QByteArray("zulu") << QByteArray("Delta") << QByteArray()
            << QByteArrayList{"alpha", "Beta", "Delta"} << QByteArray();
    // Beta moves from the second place to the third, so the keys must stay with the path and not
    // with the row.
    QTest::newRow("subdirectory made, keys on another")
            << "mkdir" << QByteArray("Aaa") << QByteArray() << QByteArray("Beta")
            << QByteArrayList{"Aaa", "alpha", "Beta", "zulu"} << QByteArray("Beta");
    // With its entry gone the keys fall back to the directory's own entry, not to a neighbour; a
    // rename counts as gone in the same way.
    QTest::newRow("the subdirectory the keys are on removed")
            << "rmdir" << QByteArray("Beta") << QByteArray() << QByteArray("Beta")
            << QByteArrayList{"alpha", "zulu"} << QByteArray();
    QTest::newRow("the subdirectory the keys are on renamed")
            << "rename" << QByteArray("Beta") << QByteArray("Bet") << QByteArray("Beta")
            << QByteArrayList{"alpha", "Bet", "zulu"} << QByteArray();
    QTest::newRow("hidden directory made")
            << "mkdir" << QByteArray(".cache") << QByteArray() << QByteArray() << before
            << QByteArray();
    QTest::newRow("song copied in") << "write" << QByteArray("new.mp3") << QByteArray()
                                    << QByteArray() << before << QByteArray();
    // The literal is split because 'e' is a hexadecimal digit and would otherwise be read as part
    // of the escape.
    QTest::newRow("subdirectory with a name that is not UTF-8 made")
            << "mkdir" << QByteArray("Mus\xE9" "e") << QByteArray() << QByteArray()
            << QByteArrayList{"alpha", "Beta", "Mus\xE9" "e", "zulu"} << QByteArray();
}

void TestBrowserFollows::directoryListFollows()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, newName);
    QFETCH(QByteArray, currentBefore);
    QFETCH(QByteArray, currentAfter);
    for (const char *subdirectory : {"alpha", "Beta", "zulu"})
        QCOMPARE(::mkdir((music() + '/' + subdirectory).constData(), 0755), 0);

    SongBrowser *browser = showBrowser();
    DirectoryList *dir = browser->directoryList();
    FileList *files = browser->fileList();
    QVERIFY(dir->setPath(decodeFileName(music())));
    // Selects a song as a marker: it has to be still selected after the directory list refreshes.
    click(files, itemNamed(files, "b.MP3"));
    // The entries below the directory's own: its subdirectories, by the paths they carry.
    QTreeWidgetItem *here = dir->currentItem();
    // After setPath the current entry is the directory's own; the lambdas below count on this.
    QCOMPARE(encodeFileName(here->data(0, DirectoryList::PathRole).toString()), music());
    const auto subdirectories = [&] {
        QByteArrayList names;
        for (int i = 0; i < here->childCount(); ++i) {
            const QString path = here->child(i)->data(0, DirectoryList::PathRole).toString();
            // Cuts off the parent's path and the slash after it, leaving the last part, for
            // example "alpha".
            names << encodeFileName(path).mid(music().size() + 1);
        }
        return names;
    };
    const auto childNamed = [&](const QByteArray &child) -> QTreeWidgetItem * {
        for (int i = 0; i < here->childCount(); ++i) {
            if (encodeFileName(here->child(i)->data(0, DirectoryList::PathRole).toString())
                == music() + '/' + child)
                return here->child(i);
        }
        return nullptr;
    };
    // Moves the keys only. The list stays in the music directory, as the check of its path below
    // confirms.
    if (!currentBefore.isEmpty())
        dir->setCurrentItem(childNamed(currentBefore));

    QSignalSpy refreshes(dir, &DirectoryList::refreshed);
    QSignalSpy opened(dir, &DirectoryList::pathChanged);
    const QByteArray path = music() + '/' + name;
    if (change == "mkdir")
        QCOMPARE(::mkdir(path.constData(), 0755), 0);
    else if (change == "rmdir")
        QCOMPARE(::rmdir(path.constData()), 0);
    else if (change == "rename")
        QCOMPARE(std::rename(path.constData(), (music() + '/' + newName).constData()), 0);
    else
        QVERIFY(writeRaw(path, song("New", "New")));

    QVERIFY(QTest::qWaitFor([&] { return refreshes.count() > 0; }, waitMs));
    // Still in the same directory, not opened again: the file list keeps its selection.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(encodeFileName(dir->path()), music());
    QCOMPARE(files->fileName(), QStringLiteral("b.MP3"));
    QTEST(subdirectories(), "expected");
    for (int i = 0; i < here->childCount(); ++i) {
        const QString path = here->child(i)->data(0, DirectoryList::PathRole).toString();
        // The entry shows only the last part of the path it carries, in display form.
        QCOMPARE(here->child(i)->text(0), displayFileName(path.section(u'/', -1)));
    }
    // The directory's own entry is expected to be the same object after the refresh, whereas a
    // subdirectory's is looked up again by path.
    QCOMPARE(dir->currentItem(), currentAfter.isEmpty() ? here : childNamed(currentAfter));
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the class, for the test slots to be found.
QTEST_MAIN(TestBrowserFollows)
#include "tst_browserfollows.moc"
