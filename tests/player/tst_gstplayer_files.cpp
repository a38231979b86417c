// Files the real player is handed: hostile ones must fail quietly (one line on standard
// error, one signal, never a block) and leave the player usable; odd names must open.

#include "convert/FileNames.h"

#include "PlayerHarness.h"
#include "TestSongs.h"

#include <gst/gst.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace PlayerHarness;

namespace {
const QString kFastSink = QStringLiteral("fakesink sync=false");

using Maker = std::function<QString(const QString &dir)>;

QString bytesFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    return TestSongs::writeBytes(QDir(dir).filePath(name), bytes);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    quint32 state = 7;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

// A file on a drive that has stopped answering: while this holds a write lease on it, every
// open() of it waits, in any process and on any thread, until answer() (or until the
// kernel's lease-break-time, 45 s by default, has passed and the lease is broken).
class StalledFile
{
public:
    explicit StalledFile(const QString &path) : m_path(QFile::encodeName(path))
    {
        // The kernel tells the holder of a lease that an open waits with SIGIO, which would
        // end the test.
        m_oldSigio = std::signal(SIGIO, SIG_IGN);
        m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~StalledFile()
    {
        answer();
        std::signal(SIGIO, m_oldSigio);
    }
    StalledFile(const StalledFile &) = delete;
    StalledFile &operator=(const StalledFile &) = delete;

    bool isStalled() const { return m_fd >= 0; }

    // Whether an open() of the file is waiting now: the lease is being broken. Once the
    // kernel has broken it (the opener waited it out), nothing waits any more.
    bool openWaits() const
    {
        struct stat info;
        if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
            return false;
        const QByteArray file = QStringLiteral(" %1:%2:%3 ")
                                    .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                                    .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                                    .arg(info.st_ino).toLatin1();
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : locks.readAll().split('\n')) {
            if (line.contains(file) && line.contains(" LEASE ") && line.contains(" BREAKING "))
                return true;
        }
        return false;
    }

    // The drive answers again: the waiting open() goes on.
    void answer()
    {
        if (m_fd < 0)
            return;
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    void (*m_oldSigio)(int) = SIG_DFL;
};
} // namespace

Q_DECLARE_METATYPE(Maker)

class TestGstPlayerFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void hostileFileFailsOnceAndPlayerRecovers_data();
    void hostileFileFailsOnceAndPlayerRecovers();
    void truncatedMp3PlaysWhatItHas();
    void runOfBadFilesNeverJams();
    void goodFileAfterAnUnhandledFailure_data();
    void goodFileAfterAnUnhandledFailure();
    void stalledDriveHoldsNothingUp_data();
    void stalledDriveHoldsNothingUp();
    void oddPathNamesOpen_data();
    void oddPathNamesOpen();
    void mp3DecodesWithMpg123();
    void lengthToldAsItPlays_data();
    void lengthToldAsItPlays();

private:
    QTemporaryDir m_dir;
    QString m_good;
};

void TestGstPlayerFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_good = TestSongs::mp3Cbr(m_dir.path(), "good.mp3", 1.0);
    QVERIFY(!m_good.isEmpty());
    // The first open of a process initialises GStreamer, and on a new machine builds its
    // plugin registry first: about 0.5 s alone, over a second beside other tests doing the
    // same. A user's first Load pays that once; what the rows below time is the open itself.
    GstPlayer first("WMPOCX1", kFastSink);
    QVERIFY(openPrepared(first, m_good));
}

void TestGstPlayerFiles::hostileFileFailsOnceAndPlayerRecovers_data()
{
    QTest::addColumn<Maker>("make");

    QTest::newRow("missing file") << Maker([](const QString &dir) { return QDir(dir).filePath("gone.mp3"); });
    QTest::newRow("empty file") << Maker([](const QString &dir) { return bytesFile(dir, "empty.mp3", {}); });
    QTest::newRow("text named .mp3") << Maker([](const QString &dir) {
        return bytesFile(dir, "text.mp3", "This is not a song.\nJust a few lines of text.\n");
    });
    QTest::newRow("random bytes") << Maker([](const QString &dir) {
        return bytesFile(dir, "noise.mp3", randomBytes(20000));
    });
    QTest::newRow("ID3 header, then garbage") << Maker([](const QString &dir) {
        return TestSongs::prependId3v2(bytesFile(dir, "id3junk.mp3", randomBytes(20000)), "Title");
    });
    QTest::newRow("codec missing (MIDI named .mp3)") << Maker([](const QString &dir) {
        return bytesFile(dir, "midi.mp3", QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 22));
    });
    QTest::newRow("a picture named .mp3 (no sound in it)") << Maker([](const QString &dir) {
        return bytesFile(dir, "picture.mp3", QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="));
    });
    QTest::newRow("directory named .mp3") << Maker([](const QString &dir) {
        QDir(dir).mkdir("folder.mp3");
        return QDir(dir).filePath("folder.mp3");
    });
    QTest::newRow("named pipe named .mp3") << Maker([](const QString &dir) {
        const QString path = QDir(dir).filePath("pipe.mp3");
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    });
}

void TestGstPlayerFiles::hostileFileFailsOnceAndPlayerRecovers()
{
    QFETCH(Maker, make);
    const QString path = make(m_dir.path());
    QVERIFY(!path.isEmpty());

    GstPlayer player("WMPOCX1", kFastSink);
    QSignalSpy errors(&player, &GstPlayer::errorOccurred);
    QSignalSpy prepared(&player, &GstPlayer::prepared);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^WMPOCX1: cannot play \"%1\": .+").arg(QRegularExpression::escape(path))));
    QTest::failOnWarning(QRegularExpression("WMPOCX")); // a second report would be one too many

    QElapsedTimer timer;
    timer.start();
    player.setAutoStart(false);
    player.setUrl(path);
    QVERIFY2(timer.elapsed() < 1000, "opening blocked");
    QVERIFY(errors.wait(3000));
    QTest::qWait(100);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(prepared.count(), 0);
    QCOMPARE(player.duration(), 0.0);
    QCOMPARE(player.currentPosition(), 0.0);

    // Every call stays harmless on the failed file.
    player.play();
    player.setCurrentPosition(3.0);
    player.pause();
    player.stop();
    player.setVolume(30);
    QCOMPARE(player.currentPosition(), 0.0);
    QVERIFY(timer.elapsed() < 2000);

    // The same instance plays the next good file.
    QVERIFY(openPrepared(player, m_good));
    QVERIFY(player.duration() > 0.9);
    QVERIFY(playToEnd(player));
    QCOMPARE(errors.count(), 1);
}

void TestGstPlayerFiles::truncatedMp3PlaysWhatItHas()
{
    const QString whole = TestSongs::mp3Cbr(m_dir.path(), "whole.mp3", 2.0);
    const QString cut = TestSongs::truncatedCopy(whole, m_dir.filePath("cut.mp3"), 0.5);
    QVERIFY(!cut.isEmpty());
    GstPlayer player("WMPOCX1", kFastSink);
    QSignalSpy errors(&player, &GstPlayer::errorOccurred);
    QVERIFY(openPrepared(player, cut));
    QVERIFY(player.duration() > 0.5 && player.duration() < 2.1);
    QVERIFY(playToEnd(player));
    QCOMPARE(errors.count(), 0);
    QVERIFY(std::fabs(player.currentPosition() - 1.0) < 0.1);
    QVERIFY(openPrepared(player, m_good));
}

// Files replaced before their failure is even known: the news about an old file must
// neither fail the new one nor pile up, and the pipeline must never jam.
void TestGstPlayerFiles::runOfBadFilesNeverJams()
{
    QStringList bad;
    for (int row = 0; row < 3; ++row) {
        bad << bytesFile(m_dir.path(), QString("junk%1.mp3").arg(row), randomBytes(5000 + row))
            << bytesFile(m_dir.path(), QString("zero%1.mp3").arg(row), {})
            << QDir(m_dir.path()).filePath("absent.mp3");
    }
    GstPlayer player("WMPOCX1", kFastSink);
    QSignalSpy errors(&player, &GstPlayer::errorOccurred);
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 5; ++round) {
        for (const QString &path : bad) {
            player.setUrl(path);
            player.play();
            QCoreApplication::processEvents();
        }
    }
    QVERIFY(timer.elapsed() < 5000);
    errors.clear();
    QVERIFY(openPrepared(player, m_good));
    QVERIFY(playToEnd(player));
    QCOMPARE(errors.count(), 0);
}

void TestGstPlayerFiles::goodFileAfterAnUnhandledFailure_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("busyMs");
    const QByteArray junk = randomBytes(5000);
    const QByteArray id3Junk = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + randomBytes(4000);
    for (int busy : {70, 300, 1000}) {
        QTest::addRow("random bytes, window busy %d ms", busy) << junk << busy;
        QTest::addRow("empty, window busy %d ms", busy) << QByteArray() << busy;
        QTest::addRow("ID3 header then garbage, window busy %d ms", busy) << id3Junk << busy;
    }
}

// The bad file's error is posted while the window is busy (a long repaint, a slow
// folder), so it is still unhandled when the next file is opened: that file must not be
// refused with the old error, nor be played by a pipeline the error left broken.
void TestGstPlayerFiles::goodFileAfterAnUnhandledFailure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, busyMs);
    const QString bad = bytesFile(m_dir.path(), "bad.mp3", bytes);
    GstPlayer player("WMPOCX1", kFastSink);
    QSignalSpy errors(&player, &GstPlayer::errorOccurred);
    player.setAutoStart(false);
    player.setUrl(bad);
    std::this_thread::sleep_for(std::chrono::milliseconds(busyMs)); // no events handled meanwhile
    QVERIFY(openPrepared(player, m_good));
    QVERIFY2(player.duration() > 0.9, qPrintable(QString::number(player.duration())));
    QVERIFY(playToEnd(player));
    QTest::qWait(50);
    QCOMPARE(errors.count(), 0);
}

void TestGstPlayerFiles::stalledDriveHoldsNothingUp_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<bool>("playable");
    // While the drive does not answer, the song is started and moved to 0.5 s; then
    QTest::addColumn<bool>("paused");   // paused again,
    QTest::addColumn<bool>("replaced"); // or another song is loaded instead.

    const Maker song = [](const QString &dir) { return TestSongs::mp3Cbr(dir, "stalled.mp3", 1.0); };
    QTest::newRow("a song: plays once the drive answers") << song << true << false << false;
    QTest::newRow("a song paused again: rests once the drive answers") << song << true << true << false;
    QTest::newRow("junk: fails once the drive answers") << Maker([](const QString &dir) {
        return bytesFile(dir, "stalled.mp3", randomBytes(20000));
    }) << false << false << false;
    QTest::newRow("a song replaced: the next plays, the first is forgotten") << song << true << false << true;
}

// A song on a drive that has stopped answering (a network share, a disk spinning up): the
// window goes on while the player waits for the drive, and the song then opens, or fails, as
// it would have at once.
void TestGstPlayerFiles::stalledDriveHoldsNothingUp()
{
    QFETCH(Maker, make);
    QFETCH(bool, playable);
    QFETCH(bool, paused);
    QFETCH(bool, replaced);
    const QString path = make(m_dir.path());
    QVERIFY(!path.isEmpty());
    StalledFile stalled(path);
    if (!stalled.isStalled())
        QSKIP("this file system takes no lease, so no open can be made to wait");
    if (!playable) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
            QStringLiteral("^WMPOCX1: cannot play \"%1\": .+").arg(QRegularExpression::escape(path))));
    }
    QTest::failOnWarning(QRegularExpression("WMPOCX"));

    GstPlayer player("WMPOCX1", kFastSink);
    QSignalSpy errors(&player, &GstPlayer::errorOccurred);
    QSignalSpy prepared(&player, &GstPlayer::prepared);
    QSignalSpy ended(&player, &GstPlayer::endOfStream);
    player.setAutoStart(false);
    player.setUrl(path);
    // Back from setUrl while the open of the song still waits: had setUrl waited for it,
    // the kernel would have broken the lease by now, and nothing would wait any more.
    QTRY_VERIFY2(stalled.openWaits(), "setUrl came back only once the drive had answered");

    // Meanwhile the player answers at once, and takes what it is asked for.
    player.setVolume(30);
    player.play();
    player.setCurrentPosition(0.5);
    QCOMPARE(player.currentPosition(), 0.5);
    QCOMPARE(player.duration(), 0.0);
    if (paused)
        player.pause();
    QTest::qWait(100);
    QVERIFY(stalled.openWaits());
    QCOMPARE(prepared.count(), 0);
    QCOMPARE(errors.count(), 0);

    if (replaced) {
        QVERIFY(openPrepared(player, m_good));
        QVERIFY(playToEnd(player));
        stalled.answer();
        QTest::qWait(200); // the first song's start is read by now, and its answer unused
        QCOMPARE(prepared.count(), 1);
        QCOMPARE(errors.count(), 0);
        QVERIFY(std::fabs(player.duration() - 1.0) < 0.05);
        QVERIFY(playToEnd(player));
        return;
    }
    stalled.answer();
    if (playable) {
        QVERIFY(prepared.wait(5000));
        QVERIFY(std::fabs(player.duration() - 1.0) < 0.05);
        if (paused) {
            QTest::qWait(300);
            QCOMPARE(ended.count(), 0);
            QCOMPARE(player.currentPosition(), 0.5);
        } else {
            QVERIFY(ended.wait(5000)); // from 0.5 s on
        }
        QCOMPARE(errors.count(), 0);
    } else {
        QVERIFY(errors.wait(5000));
        QTest::qWait(100);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(prepared.count(), 0);
        QVERIFY(openPrepared(player, m_good)); // and the player is as usable as ever
    }
}

void TestGstPlayerFiles::oddPathNamesOpen_data()
{
    QTest::addColumn<QString>("directory"); // below the temporary directory; may be empty
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("doubledRoot");

    QTest::newRow("space") << "" << "a song.mp3" << false;
    QTest::newRow("hash") << "" << "#1 hit.mp3" << false;
    QTest::newRow("percent") << "" << "100%.mp3" << false;
    QTest::newRow("looks percent-encoded") << "" << "a%20b.mp3" << false;
    QTest::newRow("question mark") << "" << "why?.mp3" << false;
    QTest::newRow("non-ASCII") << "" << "Müller – Café.mp3" << false;
    QTest::newRow("CJK") << "" << "日本の歌.mp3" << false;
    QTest::newRow("all at once in a directory") << "dir #?%ä" << "x #?% ü.wma" << false;
    // Names that are not UTF-8, carried as the file list carries them.
    QTest::newRow("Latin-1 name") << "" << decodeFileName(QByteArray("caf\xE9.mp3")) << false;
    QTest::newRow("Latin-1 directory and name") << decodeFileName(QByteArray("Mus\xE9" "e"))
                                                << decodeFileName(QByteArray("\xC0 \xFF.wma")) << false;
    QTest::newRow("doubled separator at the root") << "" << "plain.mp3" << true;
}

void TestGstPlayerFiles::oddPathNamesOpen()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(bool, doubledRoot);
    QDir dir(m_dir.path());
    if (!directory.isEmpty()) {
        // By bytes, as every name below (QDir would make a name that is not UTF-8 another).
        const QByteArray made = encodeFileName(dir.filePath(directory));
        QVERIFY(::mkdir(made.constData(), 0755) == 0 || errno == EEXIST);
        dir.setPath(dir.filePath(directory));
    }
    const QString path = dir.filePath(name);
    if (::access(encodeFileName(path).constData(), F_OK) != 0) {
        // Made under a plain name, then renamed by bytes: the tools take UTF-8 names only.
        const bool wma = name.endsWith(".wma");
        const QString plain = QDir(m_dir.path()).filePath(wma ? "making.wma" : "making.mp3");
        const QString made = wma ? TestSongs::wma(m_dir.path(), "making.wma", 1.0)
                                 : TestSongs::mp3Cbr(m_dir.path(), "making.mp3", 1.0);
        QCOMPARE(made, plain);
        QCOMPARE(::rename(QFile::encodeName(plain).constData(), encodeFileName(path).constData()), 0);
    }
    const QString opened = doubledRoot ? "/" + path : path; // "//tmp/...": still that file
    GstPlayer player("WMPOCX1", kFastSink);
    QSignalSpy errors(&player, &GstPlayer::errorOccurred);
    QVERIFY(openPrepared(player, opened));
    QVERIFY(std::fabs(player.duration() - 1.0) < 0.05);
    QCOMPARE(errors.count(), 0);
    // QTemporaryDir cannot remove what it cannot name.
    std::error_code ignored;
    const QString made = directory.isEmpty() ? path : QDir(m_dir.path()).filePath(directory);
    std::filesystem::remove_all(encodeFileName(made).toStdString(), ignored);
}

// With gst-libav present, avdec_mp3 would otherwise tie with mpg123audiodec and may win,
// at almost three times the cost.
void TestGstPlayerFiles::mp3DecodesWithMpg123()
{
    GstPlayer player("WMPOCX1", kFastSink);
    player.prepare(); // GStreamer, and with it the ranks, are set up by the first player's pipeline
    auto rank = [](const char *name) {
        GstPluginFeature *feature = gst_registry_lookup_feature(gst_registry_get(), name);
        if (!feature)
            return -1;
        const int value = int(gst_plugin_feature_get_rank(feature));
        gst_object_unref(feature);
        return value;
    };
    QVERIFY(rank("mpg123audiodec") > 0);
    QVERIFY(rank("mpg123audiodec") > rank("avdec_mp3"));
}

// The total shown while a song plays its first half second. Without a seek table it is
// estimated from the file's bytes, which must be the audio's alone: a 300 KB tag (a cover
// picture) taken for audio at 128 kbps would add 19 s.
void TestGstPlayerFiles::lengthToldAsItPlays_data()
{
    QTest::addColumn<Maker>("make");
    const QStringList noSeekTable{"-b", "128", "-t"};
    QTest::newRow("MP3 with its seek table") << Maker([](const QString &dir) {
        return TestSongs::mp3Cbr(dir, "table.mp3", 3.0);
    });
    QTest::newRow("MP3 without a seek table") << Maker([noSeekTable](const QString &dir) {
        return TestSongs::encodeWithLame(QDir(dir).filePath("plain.mp3"), TestSongs::tone(3.0, 440.0), noSeekTable);
    });
    QTest::newRow("MP3 without a seek table, after a 300 KB ID3v2 tag") << Maker([noSeekTable](const QString &dir) {
        return TestSongs::prependId3v2(TestSongs::encodeWithLame(QDir(dir).filePath("covered.mp3"),
                                                                 TestSongs::tone(3.0, 440.0), noSeekTable),
                                       "Title", 300 * 1024);
    });
    QTest::newRow("WMA") << Maker([](const QString &dir) { return TestSongs::wma(dir, "song.wma", 3.0); });
}

void TestGstPlayerFiles::lengthToldAsItPlays()
{
    QFETCH(Maker, make);
    const QString path = make(m_dir.path());
    QVERIFY(!path.isEmpty());
    GstPlayer player("WMPOCX1", QStringLiteral("fakesink sync=true"));
    QVERIFY(openPrepared(player, path));
    player.play();
    QTest::qWait(2000);
    QVERIFY(player.currentPosition() > 1.5);
    QVERIFY2(std::fabs(player.duration() - 3.0) < 0.1, qPrintable(QString("length %1 s").arg(player.duration())));
}

QTEST_GUILESS_MAIN(TestGstPlayerFiles)
#include "tst_gstplayer_files.moc"
