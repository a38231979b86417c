#pragma once

// The songs of the sound test: for each file type, seven 5-minute songs of one tone each and
// one whose tone steps every second (six tones in turn, so that seconds 0 to 10, all a
// loaded line's position slider reaches, tell second 5 apart). Each tone sits on a bin of its
// own (ToneMeter), so that every deck can be heard apart from the others.

#include "SoundDeck.h"

#include "player/GstRuntime.h"

#include "SinkMonitor.h"
#include "TestSongs.h"
#include "ToneMeter.h"
#include "ToneSongs.h"

#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace SoundSongs {

// Amplitude of each tone in the files; at the line's full slider volume (player volume 50)
// the sink gets half of it. Sixteen tones at once then stay below full scale.
inline constexpr double kSongAmplitude = 0.08;
inline constexpr double kSinkLevel = kSongAmplitude * 0.5;
inline constexpr double kSongSeconds = 300.0;

struct FileType
{
    QString name;
    TestSongs::Format format;
    QString suffix;
    int firstToneBin; // seven single-tone songs from here on
    int firstStepBin; // the six bins of the song whose tone steps every second
};
// A free bin either side of each stepping song keeps its steps out of the other songs' bins.
inline const FileType kTypes[] = {{"MP3", TestSongs::Format::Mp3Cbr, "mp3", 5, 20},
                           {"WMA", TestSongs::Format::Wma, "wma", 12, 27}};
constexpr int kStepTones = 6; // seconds 0 to 10, all a loaded line's slider reaches, tell apart from 5

// The frames of silence the program's decoders give before a song's first tone, decoding
// from the start of the file or from a seek to 0 (a WMA decoder gives the encoder's delay
// only in the first case).
inline int leadInFrames(const QString &path, double amplitude, bool afterSeek)
{
    ensureGstreamerReady(); // the program's own decoder choice
    gchar *uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
    const QString description =
        QStringLiteral("uridecodebin uri=\"%1\" ! audioconvert ! audioresample ! "
                       "audio/x-raw,format=F32LE,rate=44100,channels=2 ! fakesink name=tap sync=false signal-handoffs=true")
            .arg(QString::fromUtf8(uri));
    g_free(uri);
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
    if (!pipeline)
        return -1;
    struct Found { std::mutex mutex; std::vector<float> left; } found;
    GstElement *tap = gst_bin_get_by_name(GST_BIN(pipeline), "tap");
    g_signal_connect(tap, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *, gpointer data) {
        auto *f = static_cast<Found *>(data);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        const auto *samples = reinterpret_cast<const float *>(map.data);
        std::lock_guard lock(f->mutex);
        for (size_t i = 0; i + 1 < map.size / sizeof(float); i += 2)
            f->left.push_back(samples[i]);
        gst_buffer_unmap(buffer, &map);
    }), &found);
    gst_object_unref(tap);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    if (afterSeek) {
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int result = -1;
    for (int i = 0; i < 1000; ++i) {
        g_usleep(2000);
        std::lock_guard lock(found.mutex);
        if (found.left.size() < 22050)
            continue;
        const auto first = std::find_if(found.left.begin(), found.left.end(),
                                        [amplitude](float v) { return std::fabs(v) >= 0.5 * amplitude; });
        result = first == found.left.end() ? -1 : int(first - found.left.begin());
        break;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return result;
}

inline QString songName(const FileType &type, int bin)
{
    return QStringLiteral("%1-tone%2.%3").arg(type.name).arg(bin).arg(type.suffix);
}
inline QString stepSongName(const FileType &type) { return QStringLiteral("%1-steps.%2").arg(type.name, type.suffix); }

inline std::vector<int> stepBins(const FileType &type)
{
    std::vector<int> bins;
    for (int i = 0; i < kStepTones; ++i)
        bins.push_back(type.firstStepBin + i);
    return bins;
}

// The songs by file name, as makeSongs() makes them, without their lead-ins.
inline std::map<QString, DeckSong> songTable()
{
    std::map<QString, DeckSong> songs;
    for (const FileType &type : kTypes) {
        for (int i = 0; i < 7; ++i) {
            const int bin = type.firstToneBin + i;
            songs[songName(type, bin)] = {songName(type, bin), {bin}, kSinkLevel};
        }
        songs[stepSongName(type)] = {stepSongName(type), stepBins(type), kSinkLevel};
    }
    return songs;
}

// Makes the songs in `dir` once (another run may be making them right now: it waits for
// that) and returns them by file name, each with its lead-in as the decoders give it.
inline bool makeSongs(const QString &dir, std::map<QString, DeckSong> &songs, QString *error)
{
    QDir().mkpath(dir);
    const QDir folder(dir);
    // Another run (the other sound server's) may be making them right now.
    QLockFile lock(folder.filePath(QStringLiteral("songs.lock")));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        *error = QStringLiteral("cannot lock %1").arg(lock.fileName());
        return false;
    }
    const QString stamp = QStringLiteral("tones v1: %1 s, amplitude %2, window %3\n")
                              .arg(kSongSeconds).arg(kSongAmplitude).arg(ToneMeter::kWindow);
    QFile stampFile(folder.filePath(QStringLiteral("songs.txt")));
    const bool made = stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == stamp.toUtf8();
    stampFile.close();

    std::vector<ToneSongs::Song> toEncode;
    for (const FileType &type : kTypes) {
        // Where the decoder gives the encoder's delay back as silence, the steps are made
        // that much earlier, so that second 5 of what is heard is second 5's tone.
        int shift = 0;
        if (!made) {
            const QString trial = folder.filePath(QStringLiteral("lead-in.%1.part").arg(type.suffix));
            if (!ToneSongs::encodeAll({{trial, type.format, 1.0, {ToneMeter::binFrequency(10)}, kSongAmplitude}})) {
                *error = QStringLiteral("cannot encode a %1 file").arg(type.name);
                return false;
            }
            shift = std::max(0, leadInFrames(trial, kSongAmplitude, false));
            QFile::remove(trial);
        }
        for (int i = 0; i < 7; ++i) {
            const int bin = type.firstToneBin + i;
            toEncode.push_back({folder.filePath(songName(type, bin)), type.format, kSongSeconds,
                             {ToneMeter::binFrequency(bin)}, kSongAmplitude});
        }
        std::vector<double> steps;
        for (int bin : stepBins(type))
            steps.push_back(ToneMeter::binFrequency(bin));
        toEncode.push_back({folder.filePath(stepSongName(type)), type.format, kSongSeconds, steps, kSongAmplitude, shift});
    }
    songs = songTable();
    if (!made) {
        QFile::remove(stampFile.fileName());
        if (!ToneSongs::encodeAll(toEncode)) {
            *error = QStringLiteral("cannot encode the songs");
            return false;
        }
        if (!stampFile.open(QIODevice::WriteOnly) || stampFile.write(stamp.toUtf8()) != stamp.size()) {
            *error = QStringLiteral("cannot write %1").arg(stampFile.fileName());
            return false;
        }
    }
    for (auto &[name, song] : songs) {
        const int fromStart = leadInFrames(folder.filePath(name), kSongAmplitude, false);
        const int fromSeek = leadInFrames(folder.filePath(name), kSongAmplitude, true);
        if (fromStart < 0 || fromSeek < 0) {
            *error = QStringLiteral("%1 does not decode to its tone").arg(name);
            return false;
        }
        song.leadInMs = fromStart * 1000.0 / SinkMonitor::kRate;
        song.leadInAfterSeekMs = fromSeek * 1000.0 / SinkMonitor::kRate;
    }
    return true;
}

} // namespace SoundSongs
