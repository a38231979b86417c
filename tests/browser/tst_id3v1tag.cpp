/*
 * Runs the tag reader over a table of prepared entries and compares the seven text fields it fills
 * with the expected ones. A data row names a kind of entry and its bytes; the test builds that
 * entry in a temporary folder, or points at a system device, then reads it on a second thread.
 * Around the call it counts open descriptors and watches for opens, so a leak, a hang or an open
 * of a special file fails too. Two smaller tests cover the cut of a field at its first NUL and the
 * byte-to-character table, which is held against Qt's own converter.
 */
#include "browser/Id3v1Tag.h"
#include "browser/Windows1252.h"

#include "TagFiles.h"

#include <QDir>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace TagFiles;

namespace {

enum class Kind {
    Regular,            // a file holding `bytes`
    DoubledSeparator,   // the same, read as "/" + its absolute path ("//tmp/...")
    Link,               // a symbolic link to such a file
    DanglingLink,
    Directory,          // a directory named x.mp3
    Pipe,               // a named pipe named x.mp3, no writer
    LinkToPipe,         // a symbolic link to such a pipe
    Socket,             // a Unix socket bound to x.mp3
    Device,             // /dev/null
    EndlessDevice,      // /dev/zero
    DeviceNode,         // a character device node named x.mp3, the same device as /dev/zero
    Missing,
    Unreadable,         // a tagged file without read permission
};

// A field keeps its full width with padding, so expected texts are built to length: "Hello" +
// nuls(25) is the 30 characters of a title.
QString nuls(int count) { return QString(count, QChar(u'\0')); }
QString blanks(int count) { return QString(count, QLatin1Char(' ')); }
// 12 letters and 18 blanks, 30 characters like a real text field.
const QString noTag = QStringLiteral("No Tag Found") + blanks(18);

// Only the difference between two calls means anything, because the listing counts extras such as
// the dot entries.
int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).count()); }

// Tells whether a file (a link's target) has been opened since the watch was set.
class OpenWatch
{
public:
    // The watch follows links, so for a link the events are those of its target. It needs an
    // existing entry: on a missing path or a dangling link adding the watch fails, the descriptor
    // is closed and isValid() turns false.
    explicit OpenWatch(const QString &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0
            && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns its descriptor; a copy would close the same number a second time.
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Reading takes the events out of the queue, so a second call reports only opens made since
    // the first. With nothing queued the non-blocking read fails at once with -1, which counts as
    // not opened.
    bool opened() const
    {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
};

// Leaves the socket in fd even when bind() fails, so the caller has to close it in either case. A
// name that is too long returns before fd is touched.
bool bindSocket(const QString &path, int &fd)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Equal length is refused as well, so at least one zero byte of the cleared address stays
    // behind the name as its end.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), name.size());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

} // namespace

// Makes the enum usable as the type of a test data column. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestId3v1Tag : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void shownText_data();
    void shownText();
    void codePageMatchesSystemConverter();
};

void TestId3v1Tag::read_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("genre");

    const QByteArray tagged = song("Hello", "Artist", "Album", "1999", "Comment");
    // Completes a row that already holds kind and bytes with the seven fields of the tag in
    // `tagged`. Values go in by column order, so a new column must be added here, in the other
    // helper and in the rows written out in full.
    const auto fields = [](QTestData &row) -> QTestData & {
        return row << QStringLiteral("TAG") << "Hello" + nuls(25) << "Artist" + nuls(24)
                   << "Album" + nuls(25) << "1999" << "Comment" + nuls(23) << "\x11";
    };
    // The expected result when no tag is accepted: fixed texts in six fields, while the identifier
    // still reports the three bytes found where "TAG" should be, or three blanks when no such
    // bytes could be read.
    const auto placeholders = [](QTestData &row, const QString &identifier) -> QTestData & {
        return row << identifier << noTag << noTag << noTag << "None" << noTag << "0";
    };

    fields(QTest::newRow("tag, NUL padded") << Kind::Regular << tagged);
    // Blanks are padding here but are not trimmed: "Note " filled to 30 comes back as "Note" and
    // 26 blanks, and the empty album as 30 blanks.
    QTest::newRow("tag, blank padded, blanks kept")
            << Kind::Regular
            << audio() + block("Title", "Artist", "", "  99", "Note ", ' ', "TAG", ' ')
            << "TAG" << "Title" + blanks(25) << "Artist" + blanks(24) << blanks(30) << "  99"
            << "Note" + blanks(26) << " ";
    // With no NUL anywhere, a reader that runs past the end of a field would pull in the first
    // letters of the next one.
    QTest::newRow("full-width fields, no padding")
            << Kind::Regular
            << audio() + block(QByteArray(30, 'T'), QByteArray(30, 'A'), QByteArray(30, 'L'),
                               "2023", QByteArray(30, 'C'), '\xFF')
            << "TAG" << QString(30, u'T') << QString(30, u'A') << QString(30, u'L') << "2023"
            << QString(30, u'C') << QStringLiteral("\u00FF");
    // The album holds the five bytes the code page leaves unassigned; they come back as the
    // control characters of the same number. "tab\x09" and "bell" are separate literals because
    // the b would otherwise be read as a further hex digit of the escape.
    QTest::newRow("Windows-1252 text")
            << Kind::Regular
            << audio() + block("Beyonc\xE9", "\x80\x8A\x92\x9F\xFF", "\x81\x8D\x8F\x90\x9D",
                               "19\xB2\xBD", "tab\x09" "bell\x07")
            << "TAG" << QStringLiteral("Beyonc\u00E9") + nuls(23)
            << QStringLiteral("\u20AC\u0160\u2019\u0178\u00FF") + nuls(25)
            << QStringLiteral("\u0081\u008D\u008F\u0090\u009D") + nuls(25)
            << QStringLiteral("19\u00B2\u00BD") << QStringLiteral("tab\tbell\a") + nuls(21)
            << "\x11";
    // The smallest file that can hold a tag: it starts at offset 0.
    fields(QTest::newRow("exactly 128 bytes")
           << Kind::Regular << block("Hello", "Artist", "Album", "1999", "Comment"));
    // The length is passed explicitly because the header contains NUL bytes, at which a plain
    // literal would end. Its size byte 0x0A announces the ten zero bytes that follow.
    fields(QTest::newRow("ID3v2 header, then audio, then the tag")
           << Kind::Regular << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0A", 10)
                    + QByteArray(10, '\0') + tagged);
    placeholders(QTest::newRow("lower-case tag")
                 << Kind::Regular
                 << audio() + block("Hello", "Artist", "Album", "1999", "C", 0, "tag"),
                 "tag");
    placeholders(QTest::newRow("Tag, mixed case")
                 << Kind::Regular
                 << audio() + block("Hello", "Artist", "Album", "1999", "C", 0, "Tag"),
                 "Tag");
    // The three letters are filler from audio(), found 128 bytes before the end.
    placeholders(QTest::newRow("no tag, audio only") << Kind::Regular << audio(), "UUU");
    // Four extra bytes make the file 132 long, so the last 128 start at offset 4. "TAG" fills
    // offsets 0 to 2 and "H" offset 3, which leaves "ell" as the identifier.
    placeholders(QTest::newRow("tag not in the last 128 bytes")
                 << Kind::Regular << block("Hello", "Artist", "Album", "1999", "C") + "xxxx",
                 "ell");
    placeholders(QTest::newRow("ID3v2 only") << Kind::Regular
                         << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + audio(),
                 "UUU");
    // One byte short of a tag: the "TAG" at the start must not be reported, so the identifier is
    // blank.
    placeholders(QTest::newRow("127 bytes, starting with TAG")
                 << Kind::Regular << block("Hello", "Artist", "Album", "1999", "C").left(127),
                 "   ");
    placeholders(QTest::newRow("empty file") << Kind::Regular << QByteArray(), "   ");
    fields(QTest::newRow("doubled separator, as composed in /")
           << Kind::DoubledSeparator << tagged);
    fields(QTest::newRow("link to a tagged file") << Kind::Link << tagged);
    placeholders(QTest::newRow("dangling link") << Kind::DanglingLink << QByteArray(), "   ");
    placeholders(QTest::newRow("directory named x.mp3") << Kind::Directory << QByteArray(),
                 "   ");
    placeholders(QTest::newRow("named pipe named x.mp3, no writer")
                 << Kind::Pipe << QByteArray(), "   ");
    placeholders(QTest::newRow("link to a named pipe") << Kind::LinkToPipe << QByteArray(),
                 "   ");
    placeholders(QTest::newRow("socket named x.mp3") << Kind::Socket << QByteArray(), "   ");
    placeholders(QTest::newRow("character device") << Kind::Device << QByteArray(), "   ");
    placeholders(QTest::newRow("character device, endless")
                 << Kind::EndlessDevice << QByteArray(), "   ");
    placeholders(QTest::newRow("character device node named x.mp3")
                 << Kind::DeviceNode << QByteArray(), "   ");
    placeholders(QTest::newRow("missing file") << Kind::Missing << QByteArray(), "   ");
    placeholders(QTest::newRow("no read permission") << Kind::Unreadable << tagged, "   ");
}

void TestId3v1Tag::read()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("x.mp3"));
    QString path = file;
    int socket = -1;
    // The QVERIFY and QCOMPARE checks leave the function when they fail, so closing is left to a
    // guard.
    const auto closeSocket = qScopeGuard([&socket] {
        if (socket >= 0)
            ::close(socket);
    });
    // `file` is the entry made in the temporary folder and `path` is what the reader gets. They
    // differ for the doubled separator and the two system devices.
    switch (kind) {
    case Kind::Regular:
        QVERIFY(write(file, bytes));
        break;
    case Kind::DoubledSeparator:
        QVERIFY(write(file, bytes));
        path = u'/' + file;
        break;
    case Kind::Link:
        QVERIFY(write(dir.filePath(QStringLiteral("target")), bytes));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), file));
        break;
    case Kind::DanglingLink:
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), file));
        break;
    case Kind::Directory:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.mp3")));
        break;
    case Kind::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        break;
    case Kind::LinkToPipe:
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("pipe")), file));
        break;
    case Kind::Socket:
        QVERIFY(bindSocket(file, socket));
        break;
    case Kind::Device:
        path = QStringLiteral("/dev/null");
        break;
    case Kind::EndlessDevice:
        path = QStringLiteral("/dev/zero");
        break;
    case Kind::DeviceNode:
        // Making a device node takes privileges that an ordinary account lacks, so a refusal skips
        // the row.
        if (::mknod(QFile::encodeName(file).constData(), S_IFCHR | 0600, ::makedev(1, 5)) != 0)
            QSKIP("device nodes cannot be made here");
        break;
    case Kind::Missing:
        break;
    case Kind::Unreadable:
        // Root reads a file whatever its mode bits say, so the row could not show a refusal.
        if (::geteuid() == 0)
            QSKIP("permissions do not hold for root");
        QVERIFY(write(file, bytes));
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        break;
    }

    // Anything but a regular file is only looked at, never opened: opening lets a pipe's
    // waiting writer go, raises a serial port's modem lines, starts a watchdog. The system's
    // own devices are opened by others too, so only entries of our own are watched.
    const bool ours = kind != Kind::Device && kind != Kind::EndlessDevice
            && kind != Kind::Missing && kind != Kind::DanglingLink;
    const bool regular = kind == Kind::Regular || kind == Kind::DoubledSeparator
            || kind == Kind::Link;
    const OpenWatch watch(file);
    // For the two system devices nothing was created at `file`, so no watch can be set there, just
    // as for the missing file and the dangling link.
    QCOMPARE(watch.isValid(), ours);

    // Every field starts wrong, so a field the reader leaves alone shows up.
    Id3v1Tag tag{"?", "stale", "stale", "stale", "?", "stale", "??"};
    // Taken after the watch and the socket exist, so their descriptors are in both counts and
    // cancel out.
    const int descriptorsBefore = openDescriptors();
    // On a thread, so a reader that blocks fails here instead of hanging the run.
    auto reading = std::async(std::launch::async, [&] { ReadId3v1Tag(path, tag); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader stuck in open() on a pipe goes on once a writer appears. Without a waiting
        // reader the non-blocking open fails instead of hanging here too.
        if (kind == Kind::Pipe || kind == Kind::LinkToPipe)   // release the blocked open()
            ::close(::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK));
        // The thread uses `path` and `tag` by reference, so it has to end before this function
        // returns.
        reading.wait();
        QFAIL("ReadId3v1Tag blocked");
    }
    QCOMPARE(openDescriptors(), descriptorsBefore);
    if (ours && !regular)
        QVERIFY2(!watch.opened(), "opened what is not a regular file");
    // A tag that was read had to be opened: proof that the watch sees opens at all.
    if (ours && regular && tag.identifier == QLatin1String("TAG"))
        QVERIFY(watch.opened());

    QTEST(tag.identifier, "identifier");
    QTEST(tag.title, "title");
    QTEST(tag.artist, "artist");
    QTEST(tag.album, "album");
    QTEST(tag.year, "year");
    QTEST(tag.comment, "comment");
    QTEST(tag.genre, "genre");

    // The reader must leave the file's bytes as they were. This comes after the watch was asked,
    // because the open here would itself count as one.
    if (kind == Kind::Regular || kind == Kind::DoubledSeparator) {
        QFile check(file);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), bytes);
    }
}

// Fields are 30 characters, as the reader delivers them. The first NUL ends the shown text even
// when letters follow, and blanks in front of it stay.
void TestId3v1Tag::shownText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("five letters, NUL padded") << "Hello" + nuls(25) << "Hello";
    QTest::newRow("trailing blanks kept") << "Hi" + blanks(28) << "Hi" + blanks(28);
    QTest::newRow("cut at the first NUL") << "A" + nuls(1) + "B" + blanks(27) << "A";
    QTest::newRow("blanks before the NUL kept") << "A  " + nuls(27) << "A  ";
    QTest::newRow("NUL first") << nuls(30) << "";
    QTest::newRow("placeholder") << noTag << noTag;
}

void TestId3v1Tag::shownText()
{
    QFETCH(QString, field);
    QTEST(id3v1ShownText(field), "shown");
}

void TestId3v1Tag::codePageMatchesSystemConverter()
{
    // Qt's ICU converter is an independent reading of the same code page.
    QStringDecoder system("windows-1252");
    if (!system.isValid())
        QSKIP("this Qt has no Windows-1252 converter");
    QByteArray all(256, '\0');
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    const QString theirs = system.decode(all);
    // One character per byte is what makes the index below valid; a converter that dropped or
    // joined bytes would shift the rest.
    QCOMPARE(theirs.size(), 256);
    // The counter is an int because a char could not reach 256 to end the loop. A mismatch prints
    // the byte in hexadecimal.
    for (int byte = 0; byte < 256; ++byte)
        QVERIFY2(fromWindows1252(char(byte)) == theirs[byte], qPrintable(QString::number(byte, 16)));
}

// Nothing here needs a screen, so the tests run on a core application.
QTEST_GUILESS_MAIN(TestId3v1Tag)
#include "tst_id3v1tag.moc"
