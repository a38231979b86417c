#include "SoundCases.h"
#include "SoundDeck.h"
#include "SoundFigures.h"
#include "SoundSongs.h"

#include "ControlTone.h"
#include "SinkMonitor.h"
#include "ToneMeter.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace SoundCases;
using namespace SoundFigures;
using namespace SoundSongs;

// The sound follows the user: the real main window and players, played into a private sound
// server's null sink and heard at its monitor. Start must be heard at once however long the
// song waited (loaded, paused, stopped, seeked, or ended and left), the position box must
// move with the sound, and volume, balance and crossfader moves must be heard at once in the
// playback that follows.
//
// The cases run side by side, each on a main window of its own whose song is a tone on a
// frequency of its own (ToneMeter tells them apart in the one recording), round after round
// for about three and a half minutes; the 60 s case alone has two windows, half a round
// apart. Each window is a process of its own, as a user runs the program: this binary
// started again with --deck (see runDeck), in a real event loop, which hands its inputs and
// readouts back when its rounds are done. (Sixteen playing lines in one process are no
// user's: on PipeWire, sixteen pulsesinks of one process dropped out together now and then,
// where the same sixteen in eight processes did not.) A control line runs in the same
// recording for each file type: paused and started again after half a second, with the
// sliders moved in between. Its Pause is the quickest sound there is (the server stops the
// stream at once), so it bounds the monitor's own delay; and it plays alone for a while
// before the cases start, then among them, to show that running the cases together does
// not change the figures.
//
// Run through tests/support/with_sound_server.py (CTest does), which provides the server;
// $SOUND_SERVER_MONITOR names the monitor. $TANDECK_SOUND_SONGS is where the songs are kept
// between runs (made in a temporary folder otherwise).
class TestSoundFollows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startHeard_data();
    void startHeard();
    void positionBoxFollowsTheSound_data();
    void positionBoxFollowsTheSound();
    void changeHeard_data();
    void changeHeard();
    void startHeardWhereTheSongGoesOn_data();
    void startHeardWhereTheSongGoesOn();
    void controlsUnchangedByTheCrowd();
    void cleanup();
    void cleanupTestCase();

private:
    struct CaseFigures
    {
        std::vector<StartFigures> starts;
        std::vector<ChangeFigure> changes;
        std::vector<std::pair<int, int>> tones; // (expected, heard) bin of each start that has one
    };
    // The controls, alone and among the cases.
    struct ControlFigures
    {
        std::vector<double> linePause;  // our line paused: the least any sound can take
        std::vector<double> lineStart;  // and started again half a second later
        std::vector<double> lineChange; // its sliders moved
        QStringList troubles;
    };

    void startServerControl();
    void runDecks();
    void measure();
    void summarize() const;
    QString context() const;

    QTemporaryDir m_scratch;
    QProcess m_serverControls[std::size(kServerControls)]; // other programs' tones (see serverDropout)
    QString m_songDir;
    QString m_server;
    std::unique_ptr<SinkMonitor> m_monitor;
    std::vector<DeckRecord> m_decks; // what each deck's process did
    std::map<QString, DeckSong> m_songs; // by file name
    // (file type, case) -> figures
    std::map<std::pair<QString, QString>, CaseFigures> m_cases;
    ControlFigures m_alone, m_crowd;
    gint64 m_casesBeginUs = 0;
    double m_lateArrivalMs = 0.0;
    bool m_anyFailed = false;
};

namespace {

// The timetable. A round of the 60 s case lasts about 64 s: three of them, and two of the
// window started half a round later, fit in kCasesSeconds; so do five rounds of each 30 s
// case and seven of the short cases. Medians and worst values are over those rounds: five
// to seven starts per case and file type (46 for "right after Load", which every deck's
// round begins with), two to three times as many slider moves. More rounds would take a
// server's run past four minutes, and the test runs once per server.
constexpr int kAloneSeconds = 12;
constexpr int kCasesSeconds = 212;
constexpr int kStaggerMs = 400; // between the first steps of two decks

// The limits a user notices.
constexpr double kStartMedianMs = 50.0;
constexpr double kStartWorstMs = 100.0;
constexpr double kReadoutMs = 200.0; // two ticks of the readout timer
constexpr double kChangeMs = 60.0;
// How far the controls may move among the cases before the figures are not to be trusted.
constexpr double kCrowdShiftMs = 10.0;



QString serverName()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    pactl.waitForFinished(5000);
    QString name, version;
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("Server Name:")))
            name = line.section(u':', 1).trimmed();
        else if (line.startsWith(QLatin1String("Server Version:")))
            version = line.section(u':', 1).trimmed();
    }
    if (name.isEmpty())
        return qEnvironmentVariable("SOUND_SERVER", QStringLiteral("unknown server"));
    // PipeWire's pulse server names its own version and a PulseAudio protocol version.
    return name.contains(QLatin1String("PipeWire")) ? name : QStringLiteral("%1 %2").arg(name, version);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString joined(const std::vector<double> &v)
{
    QStringList parts;
    for (double x : v)
        parts << QString::number(x, 'f', 0);
    return parts.join(QStringLiteral(", "));
}

// A case's figures of one kind, sorted for its check: times, troubles, and those left out
// because another program's control tone dropped too while they were taken. More than one
// in five left out and the case is not measured: that fails too.
struct Sorted
{
    std::vector<double> times;
    QStringList troubles;
    QStringList dropped;

    void add(const Figure &f)
    {
        if (f.serverDropUs)
            dropped << QStringLiteral("%1 s").arg(double(*f.serverDropUs) / 1e6, 0, 'f', 3);
        else if (f.ok())
            times.push_back(f.ms);
        else
            troubles << f.trouble;
    }
    bool tooManyDropped() const { return dropped.size() * 5 > dropped.size() + troubles.size() + int(times.size()); }
    QString note() const
    {
        QStringList parts = troubles;
        if (!dropped.isEmpty())
            parts << QStringLiteral("%1 left out, taken while another program's control tone dropped too "
                                    "(the server or the machine) at %2%3")
                         .arg(dropped.size()).arg(dropped.join(QStringLiteral(", ")))
                         .arg(tooManyDropped() ? QStringLiteral(": too many to measure the case") : QString());
        return parts.isEmpty() ? QString() : QStringLiteral("; ") + parts.join(QStringLiteral("; "));
    }
};

} // namespace

// The server's controls (see serverDropout): plain GStreamer pipelines in processes of their
// own, on bins no song uses, heard before the decks begin.
void TestSoundFollows::startServerControl()
{
    for (size_t i = 0; i < std::size(kServerControls); ++i) {
        const ServerControl &control = kServerControls[i];
        QVERIFY2(ControlTone::start(m_serverControls[i], ToneMeter::binFrequency(control.bin), kServerControlLevel,
                                    ToneMeter::kRate, control.bufferUs),
                 "cannot start gst-launch-1.0 for a control tone");
    }
    const gint64 since = g_get_monotonic_time();
    for (const ServerControl &control : kServerControls) {
        const bool heard = QTest::qWaitFor([&] {
            const gint64 now = g_get_monotonic_time();
            const ToneMeter::Level l = typicalLevel(*m_monitor, {control.bin}, now - 200000, now - 20000);
            return now - since > 300000 && average(l) > 0.8 * kServerControlLevel;
        }, 5000);
        QVERIFY2(heard, qPrintable(QStringLiteral("the control tone on bin %1 is not heard at the monitor").arg(control.bin)));
    }
}

namespace {

// One deck: its window's line, song and script.
struct DeckPlan
{
    QString name;
    int lineNumber;
    QString songName;
    Script script;
};

// Every deck of the run, in the order their processes are numbered.
std::vector<DeckPlan> deckPlans()
{
    std::vector<DeckPlan> plans;
    for (size_t t = 0; t < std::size(kTypes); ++t) {
        const FileType &type = kTypes[t];
        int index = 0;
        // Each case on line 1 for one file type and on line 2 for the other.
        auto line = [&] { return 1 + int((index++ + t) % 2); };
        const auto decks = toneDecks();
        for (size_t i = 0; i < decks.size(); ++i)
            plans.push_back({QStringLiteral("%1 %2").arg(type.name, decks[i].first), line(),
                             songName(type, type.firstToneBin + int(i)), decks[i].second});
        plans.push_back({QStringLiteral("%1 short cases").arg(type.name), line(), stepSongName(type), shortCases()});
    }
    return plans;
}

// How long the decks' processes have to start (a window and a monitor each) before the
// first of them begins.
constexpr int kDeckStartMs = 5000;

// The arguments of a deck's process: --deck INDEX BEGIN_US DEADLINE_US RECORD_FILE.
constexpr int kDeckArguments = 5;

// Runs in a deck's own process: its window and players. Begins its script at beginUs
// (CLOCK_MONOTONIC, which every process shares), runs it round after round while another
// would end by deadlineUs, and writes what it did to the record file. Whether a Start is
// heard yet it asks the test's process, which listens to the monitor: "wait-heard SINCE_US"
// on standard output, answered with "heard" on standard input. (One monitor for all: each
// capture stream more on the server slowed every new stream's start on PipeWire, by about
// 8 ms with one per deck.) Returns the process's exit status.
int runDeck(const QStringList &args)
{
    const std::vector<DeckPlan> plans = deckPlans();
    const size_t index = args[1].toUInt();
    const gint64 beginUs = args[2].toLongLong();
    const gint64 deadlineUs = args[3].toLongLong();
    if (index >= plans.size()) {
        qCritical("no deck %zu", index);
        return 2;
    }
    const DeckPlan &plan = plans[index];
    QEventLoop loop;
    SoundDeck deck(plan.name, plan.lineNumber, songTable().at(plan.songName), plan.script, [](gint64 sinceUs) {
        std::printf("wait-heard %lld\n", static_cast<long long>(sinceUs));
        std::fflush(stdout);
    });
    QSocketNotifier answers(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&answers, &QSocketNotifier::activated, &loop, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) { // the test's process is gone
            loop.quit();
            return;
        }
        for (ssize_t i = 0; i < got; ++i)
            if (buffer[i] == '\n')
                deck.heard();
    });
    const gint64 now = g_get_monotonic_time();
    if (now >= beginUs) {
        qCritical().noquote() << plan.name << ": ready" << (now - beginUs) / 1000 << "ms after its first step was due";
        return 1;
    }
    deck.begin(int((beginUs - now) / 1000), deadlineUs);
    // The program's own kind of event loop, which wakes for each event as it comes (a test's
    // waits look at the events every 10 ms).
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (deck.finished() || g_get_monotonic_time() > deadlineUs + 120 * G_USEC_PER_SEC)
            loop.quit();
    });
    done.start(100);
    loop.exec();
    QFile out(args[4]);
    if (!deck.finished() || !out.open(QIODevice::WriteOnly) || out.write(deck.record().toText()) < 0) {
        qCritical().noquote() << plan.name << (deck.finished() ? ": cannot write its record" : ": did not finish its rounds");
        return 1;
    }
    return 0;
}

} // namespace

void TestSoundFollows::runDecks()
{
    const std::vector<DeckPlan> plans = deckPlans();
    const gint64 firstUs = g_get_monotonic_time() + gint64(kDeckStartMs) * 1000;
    m_casesBeginUs = firstUs + gint64(kAloneSeconds) * G_USEC_PER_SEC;
    const gint64 deadline = m_casesBeginUs + gint64(kCasesSeconds) * G_USEC_PER_SEC;
    // A user starts one line at a time: the decks begin 0.4 s apart, so that no two of them
    // open their first stream on the server at the same moment.
    std::vector<std::unique_ptr<QProcess>> processes;
    QEventLoop loop;
    // The decks waiting to hear their Start: process index -> since when.
    std::map<size_t, gint64> waiting;
    QTimer listen;
    listen.setTimerType(Qt::PreciseTimer);
    QObject::connect(&listen, &QTimer::timeout, &loop, [&] {
        for (auto it = waiting.begin(); it != waiting.end();) {
            const gint64 since = it->second;
            const bool expired = g_get_monotonic_time() > since + gint64(kHeardWaitMs) * 1000;
            if (!expired && !soundingSince(*m_monitor, m_songs.at(plans[it->first].songName), since)) {
                ++it;
                continue;
            }
            if (!expired)
                processes[it->first]->write("heard\n");
            it = waiting.erase(it);
        }
    });
    listen.start(5);
    int running = 0, controls = 0, cases = 0;
    for (size_t i = 0; i < plans.size(); ++i) {
        const bool control = plans[i].name.endsWith(kControl);
        const bool late = plans[i].name.endsWith(QLatin1String("half a round later"));
        const int delayMs = control ? kStaggerMs * controls++
                                    : kAloneSeconds * 1000 + kStaggerMs * cases++ + (late ? 32000 : 0);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(process.get(), &QProcess::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput, &loop, [&, i] {
            QProcess &from = *processes[i];
            while (from.canReadLine()) {
                const QByteArray line = from.readLine().trimmed();
                if (line.startsWith("wait-heard "))
                    waiting[i] = line.mid(11).toLongLong();
            }
        });
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--deck"), QString::number(i), QString::number(firstUs + gint64(delayMs) * 1000),
                        QString::number(deadline), m_scratch.filePath(QStringLiteral("deck%1.tsv").arg(i))});
        QVERIFY2(process->waitForStarted(5000), qPrintable(QStringLiteral("cannot start %1's process").arg(plans[i].name)));
        ++running;
        processes.push_back(std::move(process));
    }
    QTimer::singleShot((kDeckStartMs / 1000 + kAloneSeconds + kCasesSeconds + 150) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    m_lateArrivalMs = m_monitor->lateArrivalMs(kCasesSeconds);
    for (size_t i = 0; i < plans.size(); ++i) {
        QProcess &process = *processes[i];
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
            QFAIL(qPrintable(QStringLiteral("%1 did not finish its rounds in time").arg(plans[i].name)));
        }
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(QStringLiteral("%1's process failed (see its messages above)").arg(plans[i].name)));
        DeckRecord record{plans[i].name, plans[i].lineNumber, m_songs.at(plans[i].songName), {}, {}, 0};
        QFile in(m_scratch.filePath(QStringLiteral("deck%1.tsv").arg(i)));
        QVERIFY2(in.open(QIODevice::ReadOnly) && record.readText(in.readAll()),
                 qPrintable(QStringLiteral("cannot read %1's record").arg(plans[i].name)));
        m_decks.push_back(std::move(record));
    }
}

void TestSoundFollows::measure()
{
    auto crowdOf = [this](gint64 t) -> ControlFigures * {
        if (t < m_casesBeginUs)
            return &m_alone;
        return t > m_casesBeginUs + 2 * G_USEC_PER_SEC ? &m_crowd : nullptr;
    };
    for (const auto &deck : m_decks) {
        const QString type = deck.name.section(u' ', 0, 0);
        const std::vector<Click> &clicks = deck.clicks;
        QString current; // the case whose playback the moves belong to
        for (size_t i = 0; i < clicks.size(); ++i) {
            const Click &c = clicks[i];
            const gint64 next = i + 1 < clicks.size() ? clicks[i + 1].timeUs : c.timeUs + kHeardWaitMs * 1000;
            if (c.act == Act::Start) {
                current = c.caseName;
                if (current.isEmpty())
                    continue;
                const StartFigures start = measureStart(deck, *m_monitor, c, next);
                if (current == kControl) {
                    if (ControlFigures *into = crowdOf(c.timeUs); into && !start.heard.serverDropUs) {
                        if (start.heard.ok())
                            into->lineStart.push_back(start.heard.ms);
                        else
                            into->troubles << start.heard.trouble;
                    }
                    continue;
                }
                CaseFigures &figures = m_cases[{type, current}];
                figures.starts.push_back(start);
                const std::vector<int> &bins = deck.song.bins;
                if (bins.size() > 1 && start.heard.ok())
                    figures.tones.emplace_back(bins[size_t(std::lround(c.startPosition)) % bins.size()], start.heardBin);
            } else if (c.act == Act::Pause && deck.name.endsWith(kControl)) {
                if (ControlFigures *into = crowdOf(c.timeUs)) {
                    const ChangeFigure pause = measureChange(deck, *m_monitor, c, next);
                    if (pause.heard.serverDropUs)
                        ; // says nothing of the line (see serverDropout)
                    else if (pause.heard.ok())
                        into->linePause.push_back(pause.heard.ms);
                    else
                        into->troubles << pause.heard.trouble;
                }
                current.clear();
            } else if (!current.isEmpty() && c.act >= Act::VolumeDown && c.act <= Act::CrossfaderBack) {
                const ChangeFigure change = measureChange(deck, *m_monitor, c, next);
                if (current == kControl) {
                    if (ControlFigures *into = crowdOf(c.timeUs); into && !change.heard.serverDropUs) {
                        if (change.heard.ok())
                            into->lineChange.push_back(change.heard.ms);
                        else
                            into->troubles << change.heard.trouble;
                    }
                    continue;
                }
                m_cases[{type, current}].changes.push_back(change);
            } else if (c.act == Act::Stop || c.act == Act::Load || c.act == Act::Pause) {
                current.clear();
            }
        }
    }
}

QString TestSoundFollows::context() const
{
    const std::vector<double> &pauses = m_crowd.linePause;
    return QStringLiteral("%1; the monitor's own delay is at most %2 ms: a Pause was heard %2 ms after its click "
                          "(median of %3, least %4; buffers came up to %5 ms late)")
        .arg(m_server)
        .arg(median(pauses), 0, 'f', 0)
        .arg(pauses.size())
        .arg(pauses.empty() ? 0.0 : *std::min_element(pauses.begin(), pauses.end()), 0, 'f', 0)
        .arg(m_lateArrivalMs, 0, 'f', 0);
}

void TestSoundFollows::initTestCase()
{
    m_anyFailed = true; // until the run is through
    m_server = serverName();
    QString error;
    m_songDir = qEnvironmentVariable("TANDECK_SOUND_SONGS");
    if (m_songDir.isEmpty())
        m_songDir = m_scratch.path();
    QVERIFY2(makeSongs(m_songDir, m_songs, &error), qPrintable(error));
    // The file lists start in the current directory, as the program does.
    QVERIFY(QDir::setCurrent(m_songDir));

    m_monitor = std::make_unique<SinkMonitor>();
    QVERIFY2(m_monitor->start(&error), qPrintable(error));
    startServerControl();
    if (QTest::currentTestFailed())
        return;
    runDecks();
    if (QTest::currentTestFailed())
        return;
    measure();
    summarize();
    m_anyFailed = false;
}

// The figures at a glance (the checks below say which are out of bounds).
void TestSoundFollows::summarize() const
{
    auto range = [](std::vector<double> v) {
        if (v.empty())
            return QStringLiteral("-");
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1/%2").arg(v[v.size() / 2], 0, 'f', 0).arg(v.back(), 0, 'f', 0);
    };
    qInfo().noquote() << m_server << "- median/worst ms; case, type, Start, position box, volume, balance, crossfader, "
                                     "samples failed";
    for (const FileType &type : kTypes) {
        for (const QString &c : kCases) {
            const CaseFigures &f = m_cases.count({type.name, c}) ? m_cases.at({type.name, c}) : CaseFigures{};
            std::vector<double> start, readout, changes[3];
            int failed = 0;
            for (const StartFigures &s : f.starts) {
                s.heard.ok() ? start.push_back(s.heard.ms) : void(++failed);
                s.readout.ok() ? readout.push_back(s.readout.ms) : void(++failed);
            }
            for (const ChangeFigure &ch : f.changes)
                ch.heard.ok() ? changes[int(ch.change)].push_back(ch.heard.ms) : void(++failed);
            qInfo().noquote() << QStringLiteral("%1 | %2 | %3 (%4) | %5 | %6 | %7 | %8 | %9")
                                     .arg(c, -30).arg(type.name).arg(range(start), 9).arg(start.size())
                                     .arg(range(readout), 9).arg(range(changes[0]), 7).arg(range(changes[1]), 7)
                                     .arg(range(changes[2]), 7).arg(failed);
        }
    }
    for (const auto &[name, f] : {std::pair{"alone", &m_alone}, std::pair{"among the cases", &m_crowd}})
        qInfo().noquote() << QStringLiteral("controls %1: Pause %2, Start after Pause %3, moves %4")
                                 .arg(QLatin1String(name), range(f->linePause), range(f->lineStart), range(f->lineChange));
    for (const DeckRecord &deck : m_decks)
        qInfo().noquote() << deck.name << "on line" << deck.lineNumber << ":" << deck.rounds
                          << "rounds; lead-in of its song" << deck.song.leadInMs << "ms from the start,"
                          << deck.song.leadInAfterSeekMs << "ms after a seek to 0";
}

void TestSoundFollows::cleanup()
{
    m_anyFailed = m_anyFailed || QTest::currentTestFailed();
}

void TestSoundFollows::cleanupTestCase()
{
    // For a look afterwards, when a check failed (or always, with TANDECK_SOUND_KEEP_ALL
    // set): the recording and every input, in the folder $TANDECK_SOUND_ARTEFACTS names.
    const QString keep = qEnvironmentVariable("TANDECK_SOUND_ARTEFACTS");
    const bool wanted = m_anyFailed || QTest::currentTestFailed() || qEnvironmentVariableIsSet("TANDECK_SOUND_KEEP_ALL");
    if (wanted && !keep.isEmpty() && m_monitor && QDir().mkpath(keep)) {
        const QString folder = QDir(keep).filePath(qEnvironmentVariable("SOUND_SERVER", QStringLiteral("server")));
        QDir().mkpath(folder);
        m_monitor->save(QDir(folder).filePath(QStringLiteral("monitor.wav")));
        QFile log(QDir(folder).filePath(QStringLiteral("inputs.tsv")));
        if (log.open(QIODevice::WriteOnly)) {
            QTextStream out(&log);
            out << "deck\tline\tbins\ttime_us\twhat\tcase\tstart_s\ttrouble\n";
            for (const DeckRecord &deck : m_decks) {
                QStringList bins;
                for (int b : deck.song.bins)
                    bins << QString::number(b);
                for (const Click &c : deck.clicks)
                    out << deck.name << '\t' << deck.lineNumber << '\t' << bins.join(',') << '\t' << c.timeUs
                        << '\t' << int(c.act) << '\t' << c.caseName << '\t' << c.startPosition << '\t' << c.trouble << '\n';
                for (const Readout &r : deck.readouts)
                    out << deck.name << '\t' << deck.lineNumber << '\t' << bins.join(',') << '\t' << r.timeUs
                        << "\tposition\t" << r.text << "\t\t\n";
            }
        }
        qInfo().noquote() << "recording and inputs kept in" << folder;
    }
    for (QProcess &process : m_serverControls) {
        process.kill();
        process.waitForFinished(2000);
    }
    m_monitor.reset();
}

void TestSoundFollows::startHeard_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("caseName");
    for (const FileType &type : kTypes)
        for (const QString &c : kCases)
            QTest::addRow("%s, %s", qPrintable(c), qPrintable(type.name)) << type.name << c;
}

void TestSoundFollows::startHeard()
{
    QFETCH(QString, type);
    QFETCH(QString, caseName);
    const CaseFigures &figures = m_cases[{type, caseName}];
    Sorted sorted;
    for (const StartFigures &s : figures.starts)
        sorted.add(s.heard);
    const std::vector<double> &times = sorted.times;
    const double worst = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    const QString message =
        QStringLiteral("%1, %2, %3: Start heard after %4 ms (median %5, worst %6 of %7 starts; limits %8 and %9)%10; %11")
            .arg(caseName, type, m_server, joined(times))
            .arg(median(times), 0, 'f', 0).arg(worst, 0, 'f', 0).arg(figures.starts.size())
            .arg(kStartMedianMs).arg(kStartWorstMs)
            .arg(sorted.note())
            .arg(context());
    QVERIFY2(!figures.starts.empty(), qPrintable(message));
    QVERIFY2(sorted.troubles.isEmpty() && !sorted.tooManyDropped() && median(times) <= kStartMedianMs
                 && worst <= kStartWorstMs, qPrintable(message));
}

void TestSoundFollows::positionBoxFollowsTheSound_data()
{
    startHeard_data();
}

void TestSoundFollows::positionBoxFollowsTheSound()
{
    QFETCH(QString, type);
    QFETCH(QString, caseName);
    const CaseFigures &figures = m_cases[{type, caseName}];
    Sorted sorted;
    for (const StartFigures &s : figures.starts)
        sorted.add(s.readout);
    const std::vector<double> &times = sorted.times;
    const bool within = std::all_of(times.begin(), times.end(), [](double ms) { return std::fabs(ms) <= kReadoutMs; });
    const QString message =
        QStringLiteral("%1, %2, %3: the position box moved %4 ms after the sound (negative: before it; limit %5)%6; %7")
            .arg(caseName, type, m_server, joined(times)).arg(kReadoutMs)
            .arg(sorted.note())
            .arg(context());
    QVERIFY2(!figures.starts.empty(), qPrintable(message));
    QVERIFY2(sorted.troubles.isEmpty() && !sorted.tooManyDropped() && within, qPrintable(message));
}

void TestSoundFollows::changeHeard_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<int>("change");
    const std::pair<const char *, Change> changes[] = {
        {"volume", Change::Volume}, {"balance", Change::Balance}, {"crossfader", Change::Crossfader}};
    for (const FileType &type : kTypes)
        for (const QString &c : kCases)
            for (const auto &[name, change] : changes)
                QTest::addRow("%s after %s, %s", name, qPrintable(c), qPrintable(type.name))
                    << type.name << c << int(change);
}

void TestSoundFollows::changeHeard()
{
    QFETCH(QString, type);
    QFETCH(QString, caseName);
    QFETCH(int, change);
    const char *what = change == int(Change::Volume) ? "volume" : change == int(Change::Balance) ? "balance" : "crossfader";
    Sorted sorted;
    for (const ChangeFigure &c : m_cases[{type, caseName}].changes)
        if (int(c.change) == change)
            sorted.add(c.heard);
    const std::vector<double> &times = sorted.times;
    const double worst = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    const QString message =
        QStringLiteral("%1, %2, %3: %4 moves heard after %5 ms (worst %6; limit %7)%8; %9")
            .arg(caseName, type, m_server, QLatin1String(what), joined(times))
            .arg(worst, 0, 'f', 0).arg(kChangeMs)
            .arg(sorted.note())
            .arg(context());
    QVERIFY2(!times.empty() || !sorted.troubles.isEmpty() || !sorted.dropped.isEmpty(), qPrintable(message));
    QVERIFY2(sorted.troubles.isEmpty() && !sorted.tooManyDropped() && worst <= kChangeMs, qPrintable(message));
}

void TestSoundFollows::startHeardWhereTheSongGoesOn_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("caseName");
    for (const FileType &type : kTypes)
        for (const QString &c : {kAfterLoad, kLoad1, kLoad5, kSeekLoaded, kLoadPlaying})
            QTest::addRow("%s, %s", qPrintable(c), qPrintable(type.name)) << type.name << c;
}

// The song whose tone steps every second: what is heard first is the second the song goes
// on from (for the seek, second 5, the target).
void TestSoundFollows::startHeardWhereTheSongGoesOn()
{
    QFETCH(QString, type);
    QFETCH(QString, caseName);
    const FileType &fileType = *std::find_if(std::begin(kTypes), std::end(kTypes), [&](auto &t) { return t.name == type; });
    const std::vector<int> bins = stepBins(fileType);
    QStringList wrong;
    int checked = 0;
    for (const auto &[expected, heard] : m_cases[{type, caseName}].tones) {
        ++checked;
        if (expected != heard) {
            const auto second = [&](int bin) { return int(std::find(bins.begin(), bins.end(), bin) - bins.begin()); };
            wrong << QStringLiteral("second %1's tone instead of second %2's (or %3, %4...)")
                         .arg(second(heard)).arg(second(expected)).arg(second(expected) + kStepTones)
                         .arg(second(expected) + 2 * kStepTones);
        }
    }
    const QString message = QStringLiteral("%1, %2, %3: of %4 starts, %5 began elsewhere: %6")
                                .arg(caseName, type, m_server).arg(checked).arg(wrong.size())
                                .arg(wrong.join(QStringLiteral("; ")));
    QVERIFY2(checked > 0, qPrintable(message));
    QVERIFY2(wrong.isEmpty(), qPrintable(message));
}

// The controls among the cases against the same controls alone: our line paused, started
// again and its sliders moved.
void TestSoundFollows::controlsUnchangedByTheCrowd()
{
    struct Row { const char *what; const std::vector<double> &alone, &crowd; };
    const Row rows[] = {
        {"line paused", m_alone.linePause, m_crowd.linePause},
        {"line started after a 0.5 s pause", m_alone.lineStart, m_crowd.lineStart},
        {"line's slider moves", m_alone.lineChange, m_crowd.lineChange},
    };
    QStringList report, shifted;
    for (const Row &r : rows) {
        const double shift = median(r.crowd) - median(r.alone);
        const QString line = QStringLiteral("%1: alone %2 ms (median of %3: %4), among the cases %5 ms (median of %6)")
                                 .arg(QLatin1String(r.what)).arg(median(r.alone), 0, 'f', 0).arg(r.alone.size())
                                 .arg(joined(r.alone)).arg(median(r.crowd), 0, 'f', 0).arg(r.crowd.size());
        report << line;
        if (r.alone.size() < 3 || r.crowd.size() < 3 || std::fabs(shift) > kCrowdShiftMs)
            shifted << line;
    }
    qInfo().noquote() << "controls," << m_server << ":" << report.join(QStringLiteral("; "));
    const QStringList troubles = m_alone.troubles + m_crowd.troubles;
    QVERIFY2(troubles.isEmpty(), qPrintable(QStringLiteral("%1: controls not heard: %2").arg(m_server, troubles.join("; "))));
    QVERIFY2(shifted.isEmpty(),
             qPrintable(QStringLiteral("%1: running the cases together moves the controls by more than %2 ms "
                                       "(or too few of them): %3").arg(m_server).arg(kCrowdShiftMs).arg(shifted.join("; "))));
}

// The test, or with --deck one deck's process (see runDeck).
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--deck"))
        return args.size() == kDeckArguments ? runDeck(args) : 2;
    TestSoundFollows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sound_follows.moc"
