#pragma once

// What the sound test does, as a user would: the cases, and the script of each deck that
// plays them. Every Start belongs to the case named with it; the slider moves after it
// belong to that case too.

#include "SoundDeck.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace SoundCases {

inline constexpr int kHeardWaitMs = 6000; // how long a Start may take before the next step anyway
inline constexpr int kMoveGapMs = 400;    // between two slider moves

inline const QString kAfterLoad = QStringLiteral("right after Load");
inline const QString kLoad1 = QStringLiteral("Load and 1 s");
inline const QString kLoad5 = QStringLiteral("Load and 5 s");
inline const QString kLoad60 = QStringLiteral("Load and 60 s");
inline const QString kPause30 = QStringLiteral("Pause and 30 s");
inline const QString kStop30 = QStringLiteral("Stop and 30 s");
inline const QString kSeekLoaded = QStringLiteral("seek while loaded");
inline const QString kLoadPlaying = QStringLiteral("Load while playing");
inline const QString kEndedStop = QStringLiteral("ended, 30 s, Stop and Start");
// Start itself is disabled while a song that ended still counts as playing; Pause is how
// the user gets to it.
inline const QString kEndedPause = QStringLiteral("ended, 30 s, Pause and Start");
inline const QString kControl = QStringLiteral("control: Pause 0.5 s and Start");

inline const QStringList kCases{kAfterLoad, kLoad1, kLoad5, kLoad60, kPause30, kStop30,
                                kSeekLoaded, kLoadPlaying, kEndedStop, kEndedPause};

inline Script operator+(Script a, const Script &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Script loadedSong() { return {{Act::Load}, {Act::WaitPrepared, 5000}}; }

// Start, wait for the sound, then each slider once away and back.
inline Script startAndMove(const QString &caseName, From from = From::FileStart, int gapMs = kMoveGapMs)
{
    Script s{{Act::Start, 0, caseName, from}, {Act::WaitHeard, kHeardWaitMs}, {Act::Wait, 500}};
    for (Act move : {Act::VolumeDown, Act::VolumeUp, Act::BalanceAway, Act::BalanceBack,
                     Act::CrossfaderAway, Act::CrossfaderBack})
        s = s + Script{{move}, {Act::Wait, gapMs}};
    return s;
}

inline Script playingFor(int ms)
{
    return loadedSong() + Script{{Act::Start, 0, kAfterLoad}, {Act::WaitHeard, kHeardWaitMs}, {Act::Wait, ms}};
}

inline const Script kStopped{{Act::Stop}, {Act::Wait, 300}};

inline Script endedAndRested() { return playingFor(500) + Script{{Act::SeekNearEnd}, {Act::WaitEnded, 10000}, {Act::Wait, 30000}}; }

// The seven single-tone decks of a file type, in the order of their bins.
inline std::vector<std::pair<QString, Script>> toneDecks()
{
    const Script load60 = Script{{Act::Load}, {Act::Wait, 60000}} + startAndMove(kLoad60) + kStopped;
    Script control = playingFor(500);
    for (int i = 0; i < 6; ++i)
        control = control + Script{{Act::Pause}, {Act::Wait, 500}} + startAndMove(kControl, From::PausedPosition, 300);
    return {
        {"60 s", load60},
        {"60 s, half a round later", load60},
        {kPause30, playingFor(2000) + Script{{Act::Pause}, {Act::Wait, 30000}} + startAndMove(kPause30, From::PausedPosition) + kStopped},
        {kStop30, playingFor(2000) + Script{{Act::Stop}, {Act::Wait, 30000}} + startAndMove(kStop30, From::FileStart) + kStopped},
        {kEndedStop, endedAndRested() + Script{{Act::Stop}} + startAndMove(kEndedStop, From::FileStart) + kStopped},
        {kEndedPause, endedAndRested() + Script{{Act::Pause}} + startAndMove(kEndedPause, From::Beginning) + kStopped},
        {kControl, control + kStopped},
    };
}

// The short cases, one after another on the song whose tone steps every second.
inline Script shortCases()
{
    return loadedSong() + startAndMove(kAfterLoad) + kStopped
         + Script{{Act::Load}, {Act::Wait, 1000}} + startAndMove(kLoad1) + kStopped
         + Script{{Act::Load}, {Act::Wait, 5000}} + startAndMove(kLoad5) + kStopped
         + loadedSong() + Script{{Act::Wait, 1000}, {Act::SeekFive}, {Act::Wait, 1000}}
         + startAndMove(kSeekLoaded, From::SeekTarget) + kStopped
         + playingFor(1000) + Script{{Act::Load}, {Act::Wait, 1000}} + startAndMove(kLoadPlaying) + kStopped;
}

} // namespace SoundCases
