#pragma once

// Small song files made on the spot, so that no test depends on shipped samples.
//
//   QTemporaryDir dir;
//   const QString cbr = TestSongs::mp3Cbr(dir.path(), "a.mp3", 3.0, 440.0);
//   const QString tagged = TestSongs::mp3WithId3v1(dir.path(), "t.mp3",
//                                                  {"Title", "Artist", "Album", "2001", "Comment"});
//   QVERIFY(!cbr.isEmpty());
//
// Every function returns the path it wrote, or an empty string when it failed (with the
// reason printed through qWarning), so a test can QVERIFY the result. The audio is 44.1 kHz
// stereo; encoding uses lame (MP3) and ffmpeg (WMA), the test packages of this project,
// and takes a few tens of milliseconds per second of audio.
//
// Header-only, Qt Core only: any test may include it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtDebug>

#include <cmath>
#include <cstdint>
#include <vector>

namespace TestSongs {

// Raw stereo audio, samples in -1..1.
struct Pcm
{
    int rate = 44100;
    std::vector<float> left;
    std::vector<float> right;

    double seconds() const { return double(left.size()) / rate; }

    Pcm &append(const Pcm &more)
    {
        left.insert(left.end(), more.left.begin(), more.left.end());
        right.insert(right.end(), more.right.begin(), more.right.end());
        return *this;
    }
};

// White noise, the same on every run: MP3 spends its highest bit rates on it, so a song
// that starts with noise and goes on quietly has a strongly varying bit rate.
inline Pcm noise(double seconds, double amplitude = 0.5)
{
    Pcm pcm;
    const auto frames = static_cast<size_t>(std::lround(seconds * pcm.rate));
    pcm.left.resize(frames);
    pcm.right.resize(frames);
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(double(state >> 8) / double(1u << 23) - 1.0);
    };
    for (size_t i = 0; i < frames; ++i) {
        pcm.left[i] = float(amplitude) * next();
        pcm.right[i] = float(amplitude) * next();
    }
    return pcm;
}

// A sine on both channels.
inline Pcm tone(double seconds, double frequency, double amplitude = 0.5)
{
    Pcm pcm;
    const auto frames = static_cast<size_t>(std::lround(seconds * pcm.rate));
    pcm.left.resize(frames);
    for (size_t i = 0; i < frames; ++i)
        pcm.left[i] = float(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / pcm.rate));
    pcm.right = pcm.left;
    return pcm;
}

// Silence with a short sine burst starting at each of `onsets` (seconds), on both channels.
// The sharp onsets let a test find where in the song an output begins.
inline Pcm bursts(double seconds, const std::vector<double> &onsets, double burstSeconds = 0.05,
                  double frequency = 1000.0, double amplitude = 0.5)
{
    Pcm pcm;
    pcm.left.assign(static_cast<size_t>(std::lround(seconds * pcm.rate)), 0.0f);
    for (double onset : onsets) {
        const auto first = static_cast<size_t>(std::lround(onset * pcm.rate));
        const auto count = static_cast<size_t>(std::lround(burstSeconds * pcm.rate));
        for (size_t i = 0; i < count && first + i < pcm.left.size(); ++i)
            pcm.left[first + i] = float(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / pcm.rate));
    }
    pcm.right = pcm.left;
    return pcm;
}

inline QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning() << "TestSongs: cannot write" << path;
        return QString();
    }
    return path;
}

// A plain 16-bit PCM WAV file.
inline QString writeWav(const QString &path, const Pcm &pcm)
{
    const auto frames = static_cast<uint32_t>(pcm.left.size());
    const uint32_t dataBytes = frames * 4;
    QByteArray out;
    auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&out](uint16_t v) { out.append(char(v & 0xff)); out.append(char(v >> 8)); };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(uint32_t(pcm.rate));
    u32(uint32_t(pcm.rate) * 4);
    u16(4);
    u16(16);
    out.append("data");
    u32(dataBytes);
    auto sample = [](float v) {
        return uint16_t(int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f)));
    };
    for (uint32_t i = 0; i < frames; ++i) {
        u16(sample(pcm.left[i]));
        u16(sample(pcm.right[i]));
    }
    return writeBytes(path, out);
}

enum class Format {
    Mp3Cbr,       // 128 kbps constant bit rate, with a Xing/LAME info header
    Mp3Vbr,       // lame -V 4, with a Xing header (seek table)
    Mp3VbrNoXing, // lame -V 4 -t: variable bit rate and nothing telling the length
    Wma,          // WMA version 2, 64 kbps, in ASF
};

inline QString run(const QString &program, const QStringList &arguments, const QString &result)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << "TestSongs:" << program << arguments.join(' ') << "failed:"
                             << process.errorString() << process.readAll();
        return QString();
    }
    return result;
}

// Encodes pcm into `path`. No tags are written (lame's default would add ID3 tags only
// when asked).
inline QString encode(const QString &path, const Pcm &pcm, Format format)
{
    const QString wav = path + ".source.wav";
    if (writeWav(wav, pcm).isEmpty())
        return QString();
    QString result;
    switch (format) {
    case Format::Mp3Cbr:
        result = run("lame", {"--quiet", "-b", "128", wav, path}, path);
        break;
    case Format::Mp3Vbr:
        result = run("lame", {"--quiet", "-V", "4", wav, path}, path);
        break;
    case Format::Mp3VbrNoXing:
        result = run("lame", {"--quiet", "-V", "4", "-t", wav, path}, path);
        break;
    case Format::Wma:
        result = run("ffmpeg", {"-loglevel", "error", "-y", "-i", wav, "-ac", "2", "-c:a", "wmav2",
                                "-b:a", "64k", "-f", "asf", path}, path);
        break;
    }
    QFile::remove(wav);
    return result;
}

// Encodes pcm into `path` with lame and the given options, for the odd files:
//   {"-b", "128", "-t"}                          constant bit rate, nothing telling the length
//   {"-b", "16", "-m", "m", "--resample", "8"}   16 kbps mono at 8 kHz: 144-byte frames
inline QString encodeWithLame(const QString &path, const Pcm &pcm, const QStringList &options)
{
    const QString wav = path + ".source.wav";
    if (writeWav(wav, pcm).isEmpty())
        return QString();
    const QString result = run("lame", QStringList{"--quiet"} + options + QStringList{wav, path}, path);
    QFile::remove(wav);
    return result;
}

// A tone of `seconds` at `frequency` (amplitude 0.5) as dir/name in each format.
inline QString mp3Cbr(const QString &dir, const QString &name, double seconds = 3.0, double frequency = 440.0)
{
    return encode(QDir(dir).filePath(name), tone(seconds, frequency), Format::Mp3Cbr);
}
inline QString mp3Vbr(const QString &dir, const QString &name, double seconds = 3.0, double frequency = 440.0)
{
    return encode(QDir(dir).filePath(name), tone(seconds, frequency), Format::Mp3Vbr);
}
inline QString mp3VbrNoXing(const QString &dir, const QString &name, double seconds = 3.0,
                            double frequency = 440.0)
{
    return encode(QDir(dir).filePath(name), tone(seconds, frequency), Format::Mp3VbrNoXing);
}
inline QString wma(const QString &dir, const QString &name, double seconds = 3.0, double frequency = 440.0)
{
    return encode(QDir(dir).filePath(name), tone(seconds, frequency), Format::Wma);
}

// An ID3v1 tag's fields, taken as raw bytes: each is cut or padded with `padding` to its
// width (title, artist, album and comment 30, year 4). A track number from 1 to 255 makes
// it ID3v1.1 (comment 28 bytes, a zero byte, the track).
struct Id3v1
{
    QByteArray title;
    QByteArray artist;
    QByteArray album;
    QByteArray year;
    QByteArray comment;
    int track = 0;
    unsigned char genre = 255;
    char padding = '\0';
};

// The 128-byte block, starting with "TAG".
inline QByteArray id3v1Block(const Id3v1 &tag)
{
    auto field = [&tag](const QByteArray &value, int width) {
        return value.left(width).leftJustified(width, tag.padding, true);
    };
    QByteArray block("TAG");
    block += field(tag.title, 30) + field(tag.artist, 30) + field(tag.album, 30) + field(tag.year, 4);
    if (tag.track > 0 && tag.track < 256) {
        block += field(tag.comment, 28);
        block += char(0);
        block += char(tag.track);
    } else {
        block += field(tag.comment, 30);
    }
    block += char(tag.genre);
    return block;
}

inline QString appendBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size()) {
        qWarning() << "TestSongs: cannot append to" << path;
        return QString();
    }
    return path;
}

// A CBR MP3 tone whose last 128 bytes are the given ID3v1 tag, and no other tag.
inline QString mp3WithId3v1(const QString &dir, const QString &name, const Id3v1 &tag,
                            double seconds = 2.0, double frequency = 440.0)
{
    const QString path = mp3Cbr(dir, name, seconds, frequency);
    return path.isEmpty() ? QString() : appendBytes(path, id3v1Block(tag));
}

// Puts a minimal ID3v2.3 tag (one title frame) in front of the file's bytes.
// An ID3v2 tag with a title, and `padding` bytes after it (where taggers leave room, and
// where a cover picture would be).
inline QString prependId3v2(const QString &path, const QByteArray &title, int padding = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray body = file.readAll();
    file.close();
    QByteArray frame("TIT2");
    const auto frameSize = uint32_t(title.size() + 1);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += char((frameSize >> shift) & 0xff);
    frame += QByteArray(2, '\0');
    frame += char(0); // ISO-8859-1
    frame += title;
    QByteArray header("ID3\x03\x00\x00", 6);
    const auto tagSize = uint32_t(frame.size() + padding); // syncsafe: 7 bits per byte
    for (int shift = 21; shift >= 0; shift -= 7)
        header += char((tagSize >> shift) & 0x7f);
    return writeBytes(path, header + frame + QByteArray(padding, '\0') + body);
}

// The first `fraction` of source's bytes as a new file: an MP3 that ends mid-frame and
// whose length can only be estimated.
inline QString truncatedCopy(const QString &source, const QString &path, double fraction)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "TestSongs: cannot read" << source;
        return QString();
    }
    const QByteArray bytes = file.readAll();
    return writeBytes(path, bytes.left(qsizetype(double(bytes.size()) * fraction)));
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "TestSongs: cannot read" << path;
        return QByteArray();
    }
    return file.readAll();
}

inline QByteArray le32(uint32_t v)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
    return out;
}

// An APEv2 tag (header, items, footer) as players write it after the audio.
inline QByteArray apeV2Tag(const QList<QPair<QByteArray, QByteArray>> &items)
{
    QByteArray body;
    for (const auto &[key, value] : items)
        body += le32(uint32_t(value.size())) + le32(0) + key + char(0) + value;
    auto frame = [&](uint32_t flags) {
        return QByteArray("APETAGEX") + le32(2000) + le32(uint32_t(body.size() + 32))
            + le32(uint32_t(items.size())) + le32(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000u) + body + frame(0x80000000u); // header, then footer
}

// A Lyrics3 version 2 block: fields of a three-letter name and a five-digit size, then
// the block's six-digit size and "LYRICS200".
inline QByteArray lyrics3v2Tag(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QByteArray block("LYRICSBEGIN");
    for (const auto &[name, value] : fields)
        block += name + QByteArray::number(value.size()).rightJustified(5, '0') + value;
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200";
}

// Appends an APEv2 tag with `bytes` of cover art, a Lyrics3v2 block of about as many
// bytes and an ID3v1 tag, in that order, as tagging programs leave them after the audio.
inline QString appendApeAndLyrics3(const QString &path, int bytes)
{
    if (path.isEmpty())
        return QString();
    const QByteArray art(bytes, 'x');
    const QByteArray lyrics = QByteArray("la la la\r\n").repeated(bytes / 10);
    return appendBytes(path, apeV2Tag({{"Title", "Title"}, {"Cover Art (Front)", art}})
                                 + lyrics3v2Tag({{"IND", "10"}, {"LYR", lyrics}})
                                 + id3v1Block({"Title", "Artist", "Album", "2001", "Comment"}));
}

// Junk in front of the song, as some downloads have: `bytes` of noise that starts with
// a frame header (MPEG-1 layer III, 128 kbps, 44.1 kHz) leading nowhere.
inline QString prependJunk(const QString &path, int bytes)
{
    const QByteArray song = readAll(path);
    if (song.isEmpty())
        return QString();
    QByteArray junk(bytes, '\0');
    uint32_t state = 7;
    for (char &byte : junk) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    junk.replace(0, 4, QByteArray("\xff\xfb\x90\x64", 4));
    return writeBytes(path, junk + song);
}

// The length in bytes of the MPEG audio layer III frame whose header starts `at`, or 0.
inline int layer3FrameBytes(const QByteArray &bytes, qsizetype at)
{
    if (at + 4 > bytes.size() || uchar(bytes[at]) != 0xff || (uchar(bytes[at + 1]) & 0xe0) != 0xe0)
        return 0;
    const int version = (uchar(bytes[at + 1]) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int bitrateIndex = uchar(bytes[at + 2]) >> 4;
    const int rateIndex = (uchar(bytes[at + 2]) >> 2) & 3;
    const int padding = (uchar(bytes[at + 2]) >> 1) & 1;
    if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const int kbpsV1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kbpsV2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[] = {44100, 48000, 32000};
    const int rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int kbps = version == 3 ? kbpsV1[bitrateIndex] : kbpsV2[bitrateIndex];
    return (version == 3 ? 144 : 72) * kbps * 1000 / rate + padding;
}

// The song as a cut from a stream has it: it starts with the second half of its second
// frame (the first, lame's info frame, is gone).
inline QString startInsideAFrame(const QString &path)
{
    const QByteArray song = readAll(path);
    const int first = layer3FrameBytes(song, 0);
    const int second = first > 0 ? layer3FrameBytes(song, first) : 0;
    if (second == 0) {
        qWarning() << "TestSongs: no frames at the start of" << path;
        return QString();
    }
    return writeBytes(path, song.mid(first + second / 2));
}

// A lame file whose Xing header claims `frames` frames, as damaged files' headers claim
// far more than they hold.
inline QString withXingFrames(const QString &path, uint32_t frames)
{
    QByteArray bytes = readAll(path);
    const qsizetype xing = bytes.indexOf("Xing");
    if (xing < 0 || xing > 64 || !(uchar(bytes[xing + 7]) & 1)) { // flag 1: a frame count follows
        qWarning() << "TestSongs: no Xing frame count in" << path;
        return QString();
    }
    for (int i = 0; i < 4; ++i)
        bytes[xing + 8 + i] = char((frames >> (24 - 8 * i)) & 0xff);
    return writeBytes(path, bytes);
}

// A tone in an ASF file with ffmpeg's encoder `codec`: "wmav1" or "wmav2".
inline QString wmaWith(const QString &dir, const QString &name, const QString &codec, double seconds = 2.0)
{
    const QString path = QDir(dir).filePath(name);
    const QString wav = path + ".source.wav";
    if (writeWav(wav, tone(seconds, 440.0)).isEmpty())
        return QString();
    const QString result = run("ffmpeg", {"-loglevel", "error", "-y", "-i", wav, "-ac", "2", "-c:a", codec,
                                          "-b:a", "64k", "-f", "asf", path}, path);
    QFile::remove(wav);
    return result;
}

// An ASF (WMA) file's audio format tag, the first field of the WAVEFORMATEX in its stream
// properties: 0x160 WMA 1, 0x161 WMA 2, 0x162 WMA Pro, 0x163 WMA Lossless, 0x0a WMA Voice.
// Changed on a WMA 2 file, the header announces another codec over WMA 2's codec data, which
// that codec's decoder refuses (ffmpeg encodes WMA 1 and 2 only).
inline QString withAsfFormatTag(const QString &path, uint16_t tag)
{
    QByteArray bytes = readAll(path);
    // The audio media type's GUID, F8699E40-5B4D-11CF-A8FD-00805F5C442B, as ASF stores it.
    const QByteArray audioMedia("\x40\x9e\x69\xf8\x4d\x5b\xcf\x11\xa8\xfd\x00\x80\x5f\x5c\x44\x2b", 16);
    const qsizetype media = bytes.indexOf(audioMedia);
    if (media < 24) {
        qWarning() << "TestSongs: no audio stream properties in" << path;
        return QString();
    }
    // Object GUID and size, stream type, error correction type, time offset, two lengths,
    // flags and a reserved word come before the type-specific data.
    const qsizetype format = media - 24 + 16 + 8 + 16 + 16 + 8 + 4 + 4 + 2 + 4;
    bytes[format] = char(tag & 0xff);
    bytes[format + 1] = char(tag >> 8);
    return writeBytes(path, bytes);
}

// Overwrites the payload of every ASF data packet from `firstBroken` on with 0xff bytes,
// leaving the packets' headers alone: the demuxer reads them, the decoder decodes nothing.
inline QString breakAsfPackets(const QString &path, int firstBroken, int packetBytes = 3200)
{
    QByteArray bytes = readAll(path);
    const QByteArray dataObject("\x36\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16);
    const qsizetype data = bytes.indexOf(dataObject);
    if (data < 0) {
        qWarning() << "TestSongs: no data object in" << path;
        return QString();
    }
    for (qsizetype packet = data + 50 + qsizetype(firstBroken) * packetBytes;
         packet + packetBytes <= bytes.size(); packet += packetBytes)
        bytes.replace(packet + 40, packetBytes - 48, QByteArray(packetBytes - 48, '\xff'));
    return writeBytes(path, bytes);
}

} // namespace TestSongs
