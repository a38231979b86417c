#pragma once

// A deck's inputs lined up with the sound recorded at the sink's monitor: how long after
// each Start the line was heard (and what it played), how the position box followed, and
// how long after each slider move (or Pause) the change was heard.
//
// A level counts as "heard" at half its full level: for a start, half the line's level at
// full volume; for a change that silences, half the level just before the input. Every
// time is from the click to the recorded sound, so the monitor's own delay is in it.

#include "SoundDeck.h"
#include "ToneMeter.h"

#include <QLocale>

#include <algorithm>
#include <optional>

namespace SoundFigures {

// A measured time in milliseconds, or why there is none.
struct Figure
{
    double ms = 0.0;
    QString trouble;
    // When the server's own control tone dropped while this was measured: the server
    // dropped every stream then, so the figure says nothing about the line.
    std::optional<gint64> serverDropUs;
    bool ok() const { return trouble.isEmpty(); }
};

struct StartFigures
{
    Figure heard;    // click to the first sound of where the song goes on
    Figure readout;  // the position box moving, counted from that sound (negative: before it)
    int heardBin = -1; // the loudest of the song's tones over the first 50 ms heard
    gint64 clickUs = 0;
};

enum class Change { Volume, Balance, Crossfader, Pause };

struct ChangeFigure
{
    Change change;
    Figure heard;
};

inline double average(const ToneMeter::Level &l) { return (l.left + l.right) / 2; }

// The median of the levels over [fromUs, toUs), channel by channel.
inline ToneMeter::Level typicalLevel(const SinkMonitor &monitor, const std::vector<int> &bins,
                                     gint64 fromUs, gint64 toUs)
{
    std::vector<ToneMeter::Level> levels = ToneMeter::levels(monitor.frames(fromUs - 2000, toUs + 2000), bins);
    if (levels.empty())
        return {fromUs, 0.0, 0.0};
    auto median = [&levels](double ToneMeter::Level::*channel) {
        std::vector<double> v;
        for (const auto &l : levels)
            v.push_back(l.*channel);
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return {fromUs, median(&ToneMeter::Level::left), median(&ToneMeter::Level::right)};
}

// Other programs' steady tones, played into the same sink all through the run: where one
// drops too, the server or the machine dropped streams that are not ours, and no line's
// figure of that moment can be trusted.
// - One with the server's default buffer (200 ms): it drops only when the server drops
//   every stream. PipeWire does, for 3 to 9 ms now and then (seen with the machine loaded).
// - One with the lines' own buffer (30 ms, written every 10 ms): it drops when the machine
//   stalls every program for longer than such a buffer lasts (seen with four crowds of
//   decks and the other tests side by side: every stream of ours dropped 30 to 50 ms).
// A player of ours that stalled on its own would take neither down with it, and fails.
struct ServerControl
{
    int bin;
    int bufferUs; // 0: the server's default
};
constexpr ServerControl kServerControls[] = {{36, 0}, {38, 30000}};
constexpr double kServerControlLevel = 0.05;

inline std::optional<gint64> serverDropout(const SinkMonitor &monitor, gint64 fromUs, gint64 toUs)
{
    const SinkMonitor::Frames frames = monitor.frames(fromUs - 2000, toUs + 2000);
    std::optional<gint64> first;
    for (const ServerControl &control : kServerControls)
        for (const ToneMeter::Level &l : ToneMeter::levels(frames, {control.bin}))
            if (l.timeUs >= fromUs && l.timeUs < toUs && average(l) < 0.5 * kServerControlLevel) {
                if (!first || l.timeUs < *first)
                    first = l.timeUs;
                break;
            }
    return first;
}

// The time of the first level in [fromUs, toUs) that `heard` accepts.
inline std::optional<gint64> firstHeard(const SinkMonitor &monitor, const std::vector<int> &bins,
                                        gint64 fromUs, gint64 toUs,
                                        const std::function<bool(const ToneMeter::Level &)> &heard)
{
    for (const ToneMeter::Level &l : ToneMeter::levels(monitor.frames(fromUs - 2000, toUs + 2000), bins))
        if (l.timeUs >= fromUs && l.timeUs < toUs && heard(l))
            return l.timeUs;
    return std::nullopt;
}

inline QString secondsText(gint64 us) { return QString::number(double(us) / 1e6, 'f', 1); }

// Levels in a row (one a millisecond) at half the song's level that make its start.
constexpr int kOnsetHeldMs = 10;

inline StartFigures measureStart(const DeckRecord &deck, const SinkMonitor &monitor, const Click &click,
                                 gint64 untilUs)
{
    const DeckSong &song = deck.song;
    StartFigures out;
    out.clickUs = click.timeUs;
    if (!click.trouble.isEmpty()) {
        out.heard.trouble = out.readout.trouble = click.trouble;
        return out;
    }
    const ToneMeter::Level before = typicalLevel(monitor, song.bins, click.timeUs - 20000, click.timeUs);
    if (average(before) > 0.25 * song.level) {
        out.heard.trouble = out.readout.trouble =
            QStringLiteral("the line was already sounding at the click (level %1 of %2)")
                .arg(average(before), 0, 'f', 3).arg(song.level, 0, 'f', 3);
        return out;
    }
    // The song's start is where its level comes up and stays: a blip of a few milliseconds
    // on its bins (another line's tone starting or changing beside them) is not it. One
    // such blip right at a click, 0.021 of 0.040 and gone 5 ms later, the song's tone 35 ms
    // after, had been taken for the start.
    int held = 0;
    gint64 since = 0;
    const std::optional<gint64> stayed = firstHeard(monitor, song.bins, click.timeUs, untilUs, [&](const auto &l) {
        if (average(l) < 0.5 * song.level) {
            held = 0;
            return false;
        }
        if (held++ == 0)
            since = l.timeUs;
        return held >= kOnsetHeldMs;
    });
    const std::optional<gint64> onset = stayed ? std::optional<gint64>(since) : std::nullopt;
    if (!onset) {
        out.heard.trouble = out.readout.trouble =
            QStringLiteral("not heard within %1 s").arg(secondsText(untilUs - click.timeUs));
        out.heard.serverDropUs = out.readout.serverDropUs = serverDropout(monitor, click.timeUs - 20000, untilUs);
        return out;
    }
    // From the beginning, the decoder's lead-in of silence is the file's, not the player's.
    const double leadInMs = click.from == From::FileStart ? song.leadInMs
                          : click.from == From::Beginning ? song.leadInAfterSeekMs
                                                          : 0.0;
    out.heard.ms = double(*onset - click.timeUs) / 1000.0 - leadInMs;
    out.heard.serverDropUs = out.readout.serverDropUs = serverDropout(monitor, click.timeUs - 20000, *onset + 3000);
    const gint64 streamHeardUs = *onset - gint64(leadInMs * 1000);
    out.heardBin = ToneMeter::loudestBin(monitor.frames(*onset + 3000, *onset + 53000), song.bins);
    // What was taken for the start must go on as one of the song's tones: a sound of
    // something else that crossed the threshold (a click of another line) leaves no tone
    // in the window, and the loudest of the song's bins there would name a second at random.
    // A real start reads 0.038 of the song's 0.040 there.
    const double tone = average(typicalLevel(monitor, {out.heardBin}, *onset + 3000, *onset + 53000));
    if (tone < 0.5 * song.level) {
        out.heard.trouble = out.readout.trouble =
            QStringLiteral("no steady tone of the song 3-53 ms after the sound taken for its start (the "
                           "loudest, bin %1, at %2 of %3)")
                .arg(out.heardBin).arg(tone, 0, 'f', 3).arg(song.level, 0, 'f', 3);
        return out;
    }

    // The position box moves once it shows a tenth of a second more than the start.
    for (const Readout &r : deck.readouts) {
        if (r.timeUs < click.timeUs)
            continue;
        bool isNumber = false;
        const double shown = QLocale().toDouble(r.text, &isNumber);
        if (isNumber && shown >= click.startPosition + 0.1 - 1e-6) {
            out.readout.ms = double(r.timeUs - streamHeardUs) / 1000.0;
            return out;
        }
        if (r.timeUs > untilUs)
            break;
    }
    out.readout.trouble = QStringLiteral("the position box never moved past %1").arg(click.startPosition + 0.1);
    return out;
}

inline ChangeFigure measureChange(const DeckRecord &deck, const SinkMonitor &monitor, const Click &click,
                                  gint64 untilUs)
{
    const DeckSong &song = deck.song;
    const Change change = click.act == Act::VolumeDown || click.act == Act::VolumeUp ? Change::Volume
                        : click.act == Act::BalanceAway || click.act == Act::BalanceBack ? Change::Balance
                        : click.act == Act::Pause                                        ? Change::Pause
                                                                                         : Change::Crossfader;
    ChangeFigure out{change, {}};
    if (!click.trouble.isEmpty()) {
        out.heard.trouble = click.trouble;
        return out;
    }
    const ToneMeter::Level before = typicalLevel(monitor, song.bins, click.timeUs - 30000, click.timeUs);
    const auto droppedUntil = [&](gint64 untilUs) { return serverDropout(monitor, click.timeUs - 30000, untilUs); };
    const bool silences = click.act == Act::VolumeDown || click.act == Act::BalanceAway
                       || click.act == Act::CrossfaderAway || click.act == Act::Pause;
    // Balance moves only the left channel (the right stays), the others both.
    const bool leftOnly = change == Change::Balance;
    const double was = leftOnly ? before.left : average(before);
    if (silences ? was < 0.6 * song.level : was > 0.25 * song.level) {
        out.heard.trouble = QStringLiteral("the line was %1 before the move (level %2 of %3)")
                                .arg(silences ? "not sounding" : "already sounding")
                                .arg(was, 0, 'f', 3).arg(song.level, 0, 'f', 3);
        out.heard.serverDropUs = droppedUntil(click.timeUs);
        return out;
    }
    const auto heard = [&](const ToneMeter::Level &l) {
        const double now = leftOnly ? l.left : average(l);
        if (!silences)
            return now >= 0.5 * song.level;
        return now < 0.5 * was && (!leftOnly || l.right >= 0.5 * before.right);
    };
    const std::optional<gint64> at = firstHeard(monitor, song.bins, click.timeUs, untilUs, heard);
    if (at)
        out.heard.ms = double(*at - click.timeUs) / 1000.0;
    else
        out.heard.trouble = QStringLiteral("not heard within %1 ms").arg((untilUs - click.timeUs) / 1000);
    out.heard.serverDropUs = droppedUntil(at ? *at + 3000 : untilUs);
    return out;
}

} // namespace SoundFigures
