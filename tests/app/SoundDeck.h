#pragma once

// One main window of the program, with its two real players, one of whose lines is worked
// through a script of user actions: a double click on the song in the line's file list,
// clicks on Start, Pause and Stop, keys and drags on the sliders. Each action's time is taken
// (CLOCK_MONOTONIC, just before the input is delivered) and kept with what it was for, and
// every text the line's position box shows is kept with the time it appeared, so that the
// sound recorded at the sink's monitor can be lined up with them afterwards.
//
// The script runs from the event loop, one step after another, and starts over while there
// is time for one more round before the deadline. Many decks run side by side, each on a
// song of its own tones. After a Start, the deck waits until it is told that its sound is
// heard (by whoever listens to the monitor: see askHeard and heard()).

#include "app/Form1.h"
#include "browser/FileList.h"
#include "browser/SongBrowser.h"
#include "lines/PlayerLine.h"
#include "mixer/Mixer.h"
#include "player/GstPlayer.h"
#include "ui/ScrollSlider.h"

#include "SinkMonitor.h"
#include "SliderInput.h"
#include "ToneMeter.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

enum class Act {
    Load, Start, Pause, Stop, SeekFive, SeekNearEnd,
    VolumeDown, VolumeUp, BalanceAway, BalanceBack, CrossfaderAway, CrossfaderBack,
    Wait, WaitPrepared, WaitEnded, WaitHeard,
};

// Where the sound that a Start brings should begin: the first frame of the file (opened,
// or stopped and so decoded afresh), the beginning again after the song's end (a seek back
// there), the position slider's target, or where Pause left it.
enum class From { FileStart, Beginning, SeekTarget, PausedPosition };

struct Step
{
    Act act;
    int ms = 0;           // Wait: how long; Wait...: the longest wait
    QString caseName = {}; // Start: the case it is a sample of (none: not measured)
    From from = From::FileStart;
};
using Script = std::vector<Step>;

// One input given to the window.
struct Click
{
    Act act;
    gint64 timeUs;
    QString caseName;
    From from;
    double startPosition; // Start: where the song should go on from (seconds)
    QString trouble;      // why the input could not be given as planned
};

struct Readout
{
    gint64 timeUs;
    QString text;
};

struct DeckSong
{
    QString fileName;      // in the current directory, which the file lists show
    std::vector<int> bins; // its tones (ToneMeter bins), all of them over the song
    double level;          // the tone's amplitude at the sink at the line's full volume
    // Silence the decoder gives before the first tone (the encoder's delay) when the file is
    // decoded from its start, and when it is decoded from a seek to 0.
    double leadInMs = 0.0;
    double leadInAfterSeekMs = 0.0;
};

// What a deck did, for the measurements afterwards: its inputs and readouts. A deck runs
// in a process of its own (a user runs one window of the program, not a crowd of them in
// one process), which hands its record over as text.
struct DeckRecord
{
    QString name;
    int lineNumber = 1;
    DeckSong song;
    std::vector<Click> clicks;
    std::vector<Readout> readouts;
    int rounds = 0;

    // One item a line: "rounds", "click" or "readout", then its fields, tab-separated.
    QByteArray toText() const
    {
        QByteArray out;
        QTextStream text(&out);
        text << "rounds\t" << rounds << '\n';
        for (const Click &c : clicks)
            text << "click\t" << int(c.act) << '\t' << c.timeUs << '\t' << c.caseName << '\t' << int(c.from) << '\t'
                 << QString::number(c.startPosition, 'g', 17) << '\t' << c.trouble << '\n';
        for (const Readout &r : readouts)
            text << "readout\t" << r.timeUs << '\t' << r.text << '\n';
        text.flush();
        return out;
    }
    // Reads what toText() wrote into this record; false if it is not such a text.
    bool readText(const QByteArray &in)
    {
        bool good = true;
        for (const QByteArray &line : in.split('\n')) {
            if (line.isEmpty())
                continue;
            const QStringList f = QString::fromUtf8(line).split(u'\t');
            if (f[0] == QLatin1String("rounds") && f.size() == 2) {
                rounds = f[1].toInt();
            } else if (f[0] == QLatin1String("click") && f.size() == 7) {
                clicks.push_back({Act(f[1].toInt()), f[2].toLongLong(), f[3], From(f[4].toInt()), f[5].toDouble(), f[6]});
            } else if (f[0] == QLatin1String("readout") && f.size() == 3) {
                readouts.push_back({f[1].toLongLong(), f[2]});
            } else {
                good = false;
            }
        }
        return good;
    }
};

// Whether `song`'s tone has reached half its full level at the monitor since `sinceUs`.
inline bool soundingSince(const SinkMonitor &monitor, const DeckSong &song, gint64 sinceUs)
{
    const gint64 newest = monitor.newestUs();
    const gint64 from = std::max(sinceUs, newest - 60000);
    for (const ToneMeter::Level &l : ToneMeter::levels(monitor.frames(from, newest), song.bins))
        if ((l.left + l.right) / 2 >= 0.5 * song.level)
            return true;
    return false;
}

class SoundDeck : public QObject
{
    Q_OBJECT
public:
    // askHeard(sinceUs) is called when the deck waits for the sound of its Start of sinceUs;
    // heard() is the answer.
    SoundDeck(const QString &name, int lineNumber, DeckSong song, Script script,
              std::function<void(gint64 sinceUs)> askHeard)
        : m_name(name), m_lineNumber(lineNumber), m_song(std::move(song)), m_script(std::move(script)),
          m_askHeard(std::move(askHeard))
    {
        auto player1 = std::make_unique<GstPlayer>(QStringLiteral("WMPOCX1"));
        auto player2 = std::make_unique<GstPlayer>(QStringLiteral("WMPOCX2"));
        m_player = lineNumber == 1 ? player1.get() : player2.get();
        m_form = std::make_unique<Form1>(std::move(player1), std::move(player2));
        m_form->setWindowTitle(name);
        m_form->show();
        connect(m_player, &GstPlayer::prepared, this, [this] { m_prepared = true; });
        connect(m_player, &GstPlayer::endOfStream, this, [this] { m_ended = true; });
        connect(&m_form->browser(lineNumber), &SongBrowser::loadRequested, this, [this] { ++m_loads; });
        connect(line().position, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_readouts.push_back({g_get_monotonic_time(), text});
        });
        m_poll.setTimerType(Qt::PreciseTimer);
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, &SoundDeck::poll);
    }

    QString name() const { return m_name; }
    int lineNumber() const { return m_lineNumber; }
    const DeckSong &song() const { return m_song; }
    const std::vector<Click> &clicks() const { return m_clicks; }
    const std::vector<Readout> &readouts() const { return m_readouts; }
    bool finished() const { return m_finished; }
    int rounds() const { return m_rounds; }
    DeckRecord record() const { return {m_name, m_lineNumber, m_song, m_clicks, m_readouts, m_rounds}; }

    // The line's sound, asked for by askHeard, has come.
    void heard() { m_heard = true; }

    // Runs the script from `delayMs` on, round after round, while the last round would fit
    // again before deadlineUs.
    void begin(int delayMs, gint64 deadlineUs)
    {
        m_deadlineUs = deadlineUs;
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this] { startRound(); });
    }

private:
    PlayerLine &line() const { return m_form->line(m_lineNumber); }
    Mixer &mixer() const { return m_form->mixer(); }

    void startRound()
    {
        m_roundStartUs = g_get_monotonic_time();
        m_step = 0;
        next();
    }

    void next()
    {
        if (m_step == m_script.size()) {
            ++m_rounds;
            const gint64 now = g_get_monotonic_time();
            if (now + (now - m_roundStartUs) <= m_deadlineUs)
                startRound();
            else
                m_finished = true;
            return;
        }
        const Step step = m_script[m_step++];
        switch (step.act) {
        case Act::Wait:
            QTimer::singleShot(step.ms, Qt::PreciseTimer, this, [this] { next(); });
            return;
        case Act::WaitPrepared:
            waitUntil(step.ms, [this] { return m_prepared; });
            return;
        case Act::WaitEnded:
            waitUntil(step.ms, [this] { return m_ended; });
            return;
        case Act::WaitHeard:
            m_heard = false;
            m_askHeard(m_lastStartUs);
            waitUntil(step.ms, [this] { return m_heard; });
            return;
        default:
            act(step);
            // Whatever the input set off runs before the next step.
            QTimer::singleShot(0, this, [this] { next(); });
            return;
        }
    }

    void waitUntil(int timeoutMs, std::function<bool()> done)
    {
        m_until = std::move(done);
        m_untilDeadlineUs = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
        m_poll.start();
    }

    void poll()
    {
        if (m_until() || g_get_monotonic_time() > m_untilDeadlineUs) {
            m_poll.stop();
            next();
        }
    }

    void act(const Step &step)
    {
        Click click{step.act, 0, step.caseName, step.from, 0.0, QString()};
        switch (step.act) {
        case Act::Load:
            m_prepared = m_ended = false;
            click.trouble = doubleClickSong(click.timeUs);
            break;
        case Act::Start:
            click.startPosition = startPosition(step.from);
            click.trouble = clickButton(line().playButton, click.timeUs);
            m_lastStartUs = click.timeUs;
            m_ended = false;
            break;
        case Act::Pause:
            click.trouble = clickButton(line().pauseButton, click.timeUs);
            break;
        case Act::Stop:
            click.trouble = clickButton(line().stopButton, click.timeUs);
            break;
        case Act::SeekFive:
            click.trouble = keys(line().positionSlider, {Qt::Key_PageUp}, click.timeUs);
            m_seekTarget = line().positionSlider->value();
            if (m_seekTarget != 5)
                click.trouble = QStringLiteral("the position slider went to %1, not 5").arg(m_seekTarget);
            break;
        case Act::SeekNearEnd:
            // The thumb dragged to three seconds before the end, as near as the mouse gets
            // it, then put right with the arrow keys: the song ends some three seconds on.
            m_ended = false;
            click.trouble = dragTo(line().positionSlider, line().positionSlider->maximum() - 3, click.timeUs);
            m_seekTarget = line().positionSlider->value();
            break;
        case Act::VolumeDown:
            click.trouble = keys(mixer().volumeSlider(m_lineNumber), {Qt::Key_End}, click.timeUs);
            break;
        case Act::VolumeUp:
            click.trouble = keys(mixer().volumeSlider(m_lineNumber), {Qt::Key_Home}, click.timeUs);
            break;
        case Act::BalanceAway: // to the right end: the left channel goes quiet
            click.trouble = drag(mixer().balanceSlider(m_lineNumber), 2000, click.timeUs);
            break;
        case Act::BalanceBack:
            click.trouble = keys(mixer().balanceSlider(m_lineNumber), {Qt::Key_PageDown}, click.timeUs);
            break;
        case Act::CrossfaderAway: // to the other line's end: this line goes quiet
            click.trouble = drag(mixer().crossfader(), m_lineNumber == 1 ? 2000 : -2000, click.timeUs);
            break;
        case Act::CrossfaderBack:
            click.trouble = keys(mixer().crossfader(), {m_lineNumber == 1 ? Qt::Key_Home : Qt::Key_End},
                                 click.timeUs);
            break;
        default:
            break;
        }
        m_clicks.push_back(click);
    }

    double startPosition(From from) const
    {
        switch (from) {
        case From::FileStart:
        case From::Beginning:
            return 0.0;
        case From::SeekTarget:
            return m_seekTarget;
        case From::PausedPosition:
            return m_readouts.empty() ? 0.0 : QLocale().toDouble(m_readouts.back().text);
        }
        return 0.0;
    }

    QPoint inWindow(QWidget *widget, QPoint at) const { return widget->mapTo(m_form.get(), at); }

    QString clickButton(QPushButton *button, gint64 &timeUs)
    {
        const bool enabled = button->isEnabled();
        const QPoint at = inWindow(button, button->rect().center());
        timeUs = g_get_monotonic_time();
        QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {}, at);
        return enabled ? QString() : QStringLiteral("%1 was disabled").arg(button->text());
    }

    QString doubleClickSong(gint64 &timeUs)
    {
        FileList *files = m_form->browser(m_lineNumber).fileList();
        const QList<QListWidgetItem *> found = files->findItems(m_song.fileName, Qt::MatchExactly);
        if (found.size() != 1) {
            timeUs = g_get_monotonic_time();
            return QStringLiteral("%1 is not in the file list").arg(m_song.fileName);
        }
        files->scrollToItem(found.first());
        const QPoint at = inWindow(files->viewport(), files->visualItemRect(found.first()).center());
        const int loadsBefore = m_loads;
        timeUs = g_get_monotonic_time();
        QTest::mouseDClick(m_form->windowHandle(), Qt::LeftButton, {}, at);
        return m_loads > loadsBefore ? QString() : QStringLiteral("the double click loaded nothing");
    }

    static QString keys(ScrollSlider *slider, std::initializer_list<Qt::Key> keys, gint64 &timeUs)
    {
        timeUs = g_get_monotonic_time();
        for (Qt::Key key : keys)
            QTest::keyClick(slider, key);
        return QString();
    }

    static QString dragTo(ScrollSlider *slider, int value, gint64 &timeUs)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        const int span = groove.width() - SliderInput::handleRect(slider).width();
        const int pixels = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, span)
                         - QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), slider->value(), span);
        timeUs = g_get_monotonic_time();
        SliderInput::drag(slider, 1, pixels);
        for (int i = 0; i < 20 && slider->value() != value; ++i)
            QTest::keyClick(slider, slider->value() < value ? Qt::Key_Right : Qt::Key_Left);
        return slider->value() == value ? QString()
                                        : QStringLiteral("%1 went to %2, not %3").arg(slider->objectName()).arg(slider->value()).arg(value);
    }

    static QString drag(ScrollSlider *slider, int pixels, gint64 &timeUs)
    {
        const int before = slider->value();
        timeUs = g_get_monotonic_time();
        SliderInput::drag(slider, 1, pixels);
        return slider->value() != before ? QString()
                                         : QStringLiteral("the drag left %1 at %2").arg(slider->objectName()).arg(before);
    }

    const QString m_name;
    const int m_lineNumber;
    const DeckSong m_song;
    const Script m_script;
    const std::function<void(gint64)> m_askHeard;
    bool m_heard = false;
    std::unique_ptr<Form1> m_form;
    GstPlayer *m_player = nullptr; // the line's player; Form1 owns it

    size_t m_step = 0;
    int m_rounds = 0;
    bool m_finished = false;
    gint64 m_deadlineUs = 0;
    gint64 m_roundStartUs = 0;
    gint64 m_lastStartUs = 0;
    int m_seekTarget = 0;

    bool m_prepared = false;
    bool m_ended = false;
    int m_loads = 0;
    QTimer m_poll;
    std::function<bool()> m_until;
    gint64 m_untilDeadlineUs = 0;

    std::vector<Click> m_clicks;
    std::vector<Readout> m_readouts;
};
