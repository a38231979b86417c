#pragma once

// Long songs of tones, minutes of them, encoded without a WAV file in between: the samples
// are made a second at a time and streamed into the encoders, several encoders at once.
//
//   ToneSongs::Song song{dir.filePath("a.mp3"), TestSongs::Format::Mp3Cbr, 300.0, {1997.7}};
//   QVERIFY(ToneSongs::encodeAll({song}));
//
// Second s of a song plays frequencies[s % frequencies.size()] on both channels at
// `amplitude`, its phase running on across the steps (no click where the frequency
// changes). `shiftFrames` moves every step that much earlier in the source, for an encoder
// whose own delay would otherwise put the steps that late in what a decoder gives back.
//
// Uses lame and ffmpeg (test packages), as TestSongs.h does. A 5-minute tone takes about
// 2 s to encode as MP3 and under 1 s as WMA.

#include "TestSongs.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace ToneSongs {

struct Song
{
    QString path;
    TestSongs::Format format = TestSongs::Format::Mp3Cbr;
    double seconds = 300.0;
    std::vector<double> frequencies;
    double amplitude = 0.08;
    int shiftFrames = 0;
};

inline QStringList encoderCommand(const Song &song, QString *program)
{
    using TestSongs::Format;
    switch (song.format) {
    case Format::Mp3Cbr:
        *program = QStringLiteral("lame");
        // -q 7: the fast psychoacoustics are plenty for a sine.
        return {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian",
                "-b", "128", "-q", "7", "-", song.path};
    case Format::Mp3Vbr:
    case Format::Mp3VbrNoXing:
        *program = QStringLiteral("lame");
        return {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian",
                "-V", "4", "-q", "7", "-", song.path};
    case Format::Wma:
        *program = QStringLiteral("ffmpeg");
        return {"-loglevel", "error", "-y", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "-",
                "-c:a", "wmav2", "-b:a", "64k", "-f", "asf", song.path};
    }
    return {};
}

// Second `second` of the song as 16-bit interleaved stereo; `phase` carries on between calls.
inline QByteArray renderSecond(const Song &song, int second, double &phase)
{
    constexpr int kRate = 44100;
    const auto frames = size_t(std::lround(std::min(1.0, song.seconds - second) * kRate));
    QByteArray out(qsizetype(frames * 4), Qt::Uninitialized);
    auto *samples = reinterpret_cast<int16_t *>(out.data());
    for (size_t i = 0; i < frames; ++i) {
        // The step into the next second comes shiftFrames early.
        const int64_t at = int64_t(second) * kRate + int64_t(i) + song.shiftFrames;
        const double frequency = song.frequencies[size_t(at / kRate) % song.frequencies.size()];
        phase = std::fmod(phase + 2.0 * M_PI * frequency / kRate, 2.0 * M_PI);
        const auto value = int16_t(std::lround(song.amplitude * std::sin(phase) * 32767.0));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return out;
}

// Encodes every song, all encoders running side by side. False (with the reason through
// qWarning) when any of them failed.
inline bool encodeAll(const std::vector<Song> &songs)
{
    struct Job
    {
        const Song *song;
        std::unique_ptr<QProcess> process;
        double phase = 0.0;
    };
    std::vector<Job> jobs;
    for (const Song &song : songs) {
        QString program;
        const QStringList arguments = encoderCommand(song, &program);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        if (!process->waitForStarted(10000)) {
            qWarning().noquote() << "ToneSongs: cannot start" << program << process->errorString();
            return false;
        }
        jobs.push_back({&song, std::move(process)});
    }
    const int longest = int(std::ceil(std::max_element(songs.begin(), songs.end(), [](auto &a, auto &b) {
                                          return a.seconds < b.seconds;
                                      })->seconds));
    for (int second = 0; second < longest; ++second) {
        for (Job &job : jobs) {
            if (second >= job.song->seconds)
                continue;
            job.process->write(renderSecond(*job.song, second, job.phase));
        }
        // Let every encoder drain what it was given before making more.
        for (Job &job : jobs)
            while (job.process->bytesToWrite() > 0 && job.process->waitForBytesWritten(30000)) {
            }
    }
    bool ok = true;
    for (Job &job : jobs) {
        job.process->closeWriteChannel();
        if (!job.process->waitForFinished(60000) || job.process->exitStatus() != QProcess::NormalExit
            || job.process->exitCode() != 0) {
            qWarning().noquote() << "ToneSongs: encoding" << job.song->path << "failed:"
                                 << job.process->readAll();
            ok = false;
        }
    }
    return ok;
}

} // namespace ToneSongs
