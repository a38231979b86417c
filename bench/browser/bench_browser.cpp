// Times the browser against plain standard-library code doing the same work:
//  - listing a directory of 20,000 entries (10,000 songs) through FileList, and through
//    scanDirectory alone, against a std::filesystem loop with the same filter and order;
//  - reading the tags of 1,000 files through ReadId3v1Tag against a plain open, read of the
//    last 128 bytes, close (system calls, and std::ifstream), each filling a record of
//    std::string fields as ours fills its QStrings. Both make four system calls per file;
//    the reader's stat before opening (so that a pipe or device is never opened) stands in
//    for the plain loop's lseek and costs a path look-up more: on a machine where a system
//    call costs 0.4 us and a stat 1.8 us, about 28% more than the plain loop before any
//    work of our own.
// Prints the median of several runs of each and the ratios. Not run by the tests.

#include "browser/DirectoryList.h"
#include "browser/DirectoryScan.h"
#include "browser/FileList.h"
#include "browser/Id3v1Tag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int runs = 9;

double medianMs(const std::function<void()> &work)
{
    work();   // warm the caches
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The same for several pieces of work compared with one another, taken in turn within each
// run (and in a rotating order), so that a burst of load elsewhere on the machine falls on
// all of them alike instead of on whichever happened to be timed then.
std::vector<double> mediansMs(const std::vector<std::function<void()>> &works)
{
    const size_t count = works.size();
    std::vector<std::vector<double>> times(count);
    for (const auto &work : works)
        work();   // warm the caches
    for (int run = 0; run < runs; ++run) {
        for (size_t turn = 0; turn < count; ++turn) {
            const size_t which = (run + turn) % count;
            QElapsedTimer timer;
            timer.start();
            works[which]();
            times[which].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> medians;
    for (std::vector<double> &each : times) {
        std::sort(each.begin(), each.end());
        medians.push_back(each[each.size() / 2]);
    }
    return medians;
}

void touch(const std::string &path, const std::string &bytes = {})
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

bool endsWithIgnoringCase(const std::string &name, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return name.size() >= n && ::strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// The same filter and order as FileList, written plainly.
std::vector<std::string> plainListing(const std::string &directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (name[0] == '.' || !entry.is_regular_file())
            continue;
        if (endsWithIgnoringCase(name, ".mp3") || endsWithIgnoringCase(name, ".wma"))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        const int folded = ::strcasecmp(a.c_str(), b.c_str());
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

// A record as plain code would keep it: the fields' bytes, as they are.
struct PlainTag {
    std::string title, artist, album, year, comment;
    char genre = 0;
};

void takeFields(const char (&block)[128], bool read, PlainTag &tag)
{
    if (!read || std::memcmp(block, "TAG", 3) != 0) {
        tag = PlainTag{};
        return;
    }
    tag.title.assign(block + 3, 30);
    tag.artist.assign(block + 33, 30);
    tag.album.assign(block + 63, 30);
    tag.year.assign(block + 93, 4);
    tag.comment.assign(block + 97, 30);
    tag.genre = block[127];
}

void plainTagRead(const std::string &path, PlainTag &tag)
{
    char block[128];
    bool read = false;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        read = size >= 128 && ::pread(fd, block, 128, size - 128) == 128;
        ::close(fd);
    }
    takeFields(block, read, tag);
}

void streamTagRead(const std::string &path, PlainTag &tag)
{
    char block[128];
    std::ifstream file(path, std::ios::binary);
    const bool read = file.seekg(-128, std::ios::end) && file.read(block, 128);
    takeFields(block, read, tag);
}

void report(const char *what, double ours, double plain)
{
    std::printf("%-44s %9.2f ms   plain %9.2f ms   ratio %.2f\n", what, ours, plain,
                ours / plain);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::string big = QFile::encodeName(dir.filePath("big")).toStdString();
    fs::create_directory(big);
    // 10,000 songs in mixed letter case, 9,500 other files, 500 directories.
    const char *songs[] = {".mp3", ".MP3", ".wma", ".Wma"};
    const char *others[] = {".txt", ".jpg", ".wav", ".mp3.bak"};
    for (int i = 0; i < 10000; ++i)
        touch(big + "/Song " + std::to_string((i * 7919) % 10007) + songs[i % 4]);
    for (int i = 0; i < 9500; ++i)
        touch(big + "/other " + std::to_string(i) + others[i % 4]);
    for (int i = 0; i < 500; ++i)
        fs::create_directory(big + "/Folder " + std::to_string(i));

    const std::string tags = QFile::encodeName(dir.filePath("tags")).toStdString();
    fs::create_directory(tags);
    std::string song(4096, 'U');
    song += std::string("TAG") + std::string(30, 'T') + std::string(30, 'A')
            + std::string(30, 'L') + "2001" + std::string(30, 'C') + '\x11';
    std::vector<std::string> tagPaths;
    QStringList tagQPaths;
    for (int i = 0; i < 1000; ++i) {
        tagPaths.push_back(tags + "/song" + std::to_string(i) + ".mp3");
        touch(tagPaths.back(), song);
        tagQPaths << QFile::decodeName(QByteArray::fromStdString(tagPaths.back()));
    }

    const QString bigPath = QFile::decodeName(QByteArray::fromStdString(big));
    FileList list;
    size_t plainCount = 0;
    const double plain = medianMs([&] { plainCount = plainListing(big).size(); });
    const double scan = medianMs([&] {
        scanDirectory(bigPath, EntryKind::Files, FilePattern(QStringLiteral("*.mp3;*.wma")));
    });
    const double fileList = medianMs([&] { list.setPath(bigPath); });
    if (size_t(list.count()) != plainCount || plainCount != 10000) {
        std::fprintf(stderr, "listed %d, plain %zu: not the same\n", list.count(), plainCount);
        return 1;
    }
    DirectoryList directories;
    const double directoryList = medianMs([&] { directories.setPath(bigPath); });

    Id3v1Tag tag;
    PlainTag plainTag;
    const std::vector<double> tagTimes = mediansMs({
        [&] {
            for (const std::string &path : tagPaths)
                plainTagRead(path, plainTag);
        },
        [&] {
            for (const std::string &path : tagPaths)
                streamTagRead(path, plainTag);
        },
        [&] {
            for (const QString &path : tagQPaths)
                ReadId3v1Tag(path, tag);
        },
    });
    const double plainTags = tagTimes[0];
    const double streamTags = tagTimes[1];
    const double ourTags = tagTimes[2];
    if (!tag.artist.startsWith(u'A') || plainTag.artist[0] != 'A')
        return 1;

    std::printf("median of %d runs, warm cache\n", runs);
    report("FileList::setPath, 20,000 entries", fileList, plain);
    report("scanDirectory (no widget), 20,000 entries", scan, plain);
    std::printf("%-44s %9.2f ms\n", "DirectoryList::setPath, 500 of 20,000", directoryList);
    report("ReadId3v1Tag, 1,000 files (open/pread/close)", ourTags, plainTags);
    report("ReadId3v1Tag, 1,000 files (std::ifstream)", ourTags, streamTags);
    return 0;
}
