// The mix's gains on their own, as the output's mixer runs them: known samples go in, and
// what comes out is compared frame by frame. Exact gains on the right channel, a linear
// ramp from wherever the gains stand to a new aim, the short fade from silence with which
// a sound starts (a Start, after a Pause, a Stop or a seek) and the one it ends with,
// inputs that add up in a bus, and silence once a fade is mixed.

#include "player/output/MixKernel.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kRamp = 441; // 10 ms at 44.1 kHz, as the output mixes
constexpr int kEdge = 220; // 5 ms
constexpr float kInLeft = 0.8f;
constexpr float kInRight = -0.6f;

// `frames` of a steady input (kInLeft, kInRight) mixed by `gains` into silence, `chunk`
// frames a call, as the gains of each frame: what came out over what went in.
std::vector<std::pair<double, double>> mixed(MixGains &gains, int frames, int chunk = 441)
{
    std::vector<float> in(size_t(2 * frames));
    for (int i = 0; i < frames; ++i) {
        in[size_t(2 * i)] = kInLeft;
        in[size_t(2 * i + 1)] = kInRight;
    }
    std::vector<float> out(in.size(), 0.0f);
    for (int at = 0; at < frames; at += chunk)
        gains.mixInto(out.data() + 2 * at, in.data() + 2 * at, std::min(chunk, frames - at));
    std::vector<std::pair<double, double>> gainsOut;
    for (int i = 0; i < frames; ++i)
        gainsOut.emplace_back(out[size_t(2 * i)] / kInLeft, out[size_t(2 * i + 1)] / kInRight);
    return gainsOut;
}

// Gains that stand at (left, right): aimed there, with the fade-in of the sound's start
// mixed.
MixGains standingAt(double left, double right)
{
    MixGains gains(kRamp, kEdge);
    gains.aim(left, right);
    mixed(gains, kEdge);
    return gains;
}

} // namespace

class TestMixKernel : public QObject
{
    Q_OBJECT

private slots:
    void soundStartsFromSilence_data();
    void soundStartsFromSilence();
    void rampFromWhereTheGainsStand_data();
    void rampFromWhereTheGainsStand();
    void newAimInTheMiddleOfARamp();
    void stoppedInputStartsFromSilenceAgain();
    void fadeInWaitsForTheFirstSample();
    void stretchMixedAgainWithNewGains();
    void periodMixesEverySource();
    void fadeOutEndsInSilence_data();
    void fadeOutEndsInSilence();
    void inputsAddUpInTheBus();
    void silentOnceTheFadeIsMixed();
};

void TestMixKernel::soundStartsFromSilence_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::newRow("unity") << 1.0 << 1.0;
    QTest::newRow("half and a quarter") << 0.5 << 0.25;
    QTest::newRow("left only") << 1.0 << 0.0;
    QTest::newRow("right only") << 0.0 << 0.7;
    QTest::newRow("silent") << 0.0 << 0.0;
}

// A sound starts from silence, in a straight line to its gains over the edge's 5 ms, and
// stays exactly there.
void TestMixKernel::soundStartsFromSilence()
{
    QFETCH(double, left);
    QFETCH(double, right);
    MixGains gains(kRamp, kEdge);
    QVERIFY(gains.stopped());
    gains.aim(left, right);
    QVERIFY(!gains.stopped());
    const auto out = mixed(gains, 2 * kRamp, 100);
    for (size_t i = 0; i < out.size(); ++i) {
        const double done = std::min(1.0, double(i + 1) / kEdge);
        QVERIFY2(std::fabs(out[i].first - left * done) < 1e-6 && std::fabs(out[i].second - right * done) < 1e-6,
                 qPrintable(QStringLiteral("frame %1: %2 and %3").arg(i).arg(out[i].first).arg(out[i].second)));
    }
    QCOMPARE(gains.left(), left);
    QCOMPARE(gains.right(), right);
}

void TestMixKernel::rampFromWhereTheGainsStand_data()
{
    QTest::addColumn<double>("fromLeft");
    QTest::addColumn<double>("fromRight");
    QTest::addColumn<double>("toLeft");
    QTest::addColumn<double>("toRight");
    QTest::addColumn<int>("chunk");
    QTest::newRow("fade out, a period a call") << 1.0 << 1.0 << 0.0 << 0.0 << 441;
    QTest::newRow("fade in, a frame a call") << 0.0 << 0.0 << 1.0 << 1.0 << 1;
    QTest::newRow("a little quieter, 7 frames a call") << 0.5 << 0.5 << 0.25 << 0.25 << 7;
    QTest::newRow("balance across, past the ramp's end in one call") << 1.0 << 0.0 << 0.0 << 1.0 << 1000;
}

void TestMixKernel::rampFromWhereTheGainsStand()
{
    QFETCH(double, fromLeft);
    QFETCH(double, fromRight);
    QFETCH(double, toLeft);
    QFETCH(double, toRight);
    QFETCH(int, chunk);
    MixGains gains = standingAt(fromLeft, fromRight);
    gains.aim(toLeft, toRight);
    const auto out = mixed(gains, 3 * kRamp, chunk);
    for (int i = 0; i < 3 * kRamp; ++i) {
        // Frame i has moved i + 1 steps; the ramp's last frame is at the aim.
        const double done = std::min(1.0, double(i + 1) / kRamp);
        const double left = fromLeft + (toLeft - fromLeft) * done;
        const double right = fromRight + (toRight - fromRight) * done;
        QVERIFY2(std::fabs(out[size_t(i)].first - left) < 1e-6 && std::fabs(out[size_t(i)].second - right) < 1e-6,
                 qPrintable(QStringLiteral("frame %1: %2 and %3, expected %4 and %5")
                                .arg(i).arg(out[size_t(i)].first).arg(out[size_t(i)].second).arg(left).arg(right)));
    }
    QCOMPARE(gains.left(), toLeft);   // exactly, whatever the steps summed to
    QCOMPARE(gains.right(), toRight);
}

void TestMixKernel::newAimInTheMiddleOfARamp()
{
    MixGains gains = standingAt(1.0, 1.0);
    gains.aim(0.0, 0.0);
    const auto down = mixed(gains, kRamp / 2);
    const double reached = down.back().first;
    QVERIFY(reached > 0.45 && reached < 0.55);
    gains.aim(1.0, 1.0);
    const auto up = mixed(gains, 2 * kRamp);
    // Back up from where the fade stood, over a whole ramp: no jump at the turn.
    const double step = (1.0 - reached) / kRamp;
    QVERIFY2(std::fabs(up.front().first - (reached + step)) < 1e-6,
             qPrintable(QStringLiteral("%1 after %2").arg(up.front().first).arg(reached)));
    QVERIFY(up[kRamp - 2].first < 1.0);
    QCOMPARE(up[kRamp - 1].first, 1.0);
    QCOMPARE(up.back().second, 1.0);
}

// An input stopped in the middle of a fade (a Pause while a fader moves) starts its next
// sound from silence, not from where the fade stood.
void TestMixKernel::stoppedInputStartsFromSilenceAgain()
{
    MixGains gains = standingAt(1.0, 1.0);
    gains.aim(0.0, 0.0);
    mixed(gains, 100);
    gains.stop();
    QVERIFY(gains.stopped());
    gains.aim(0.3, 0.6);
    const auto out = mixed(gains, kRamp);
    QVERIFY2(std::fabs(out.front().first - 0.3 / kEdge) < 1e-6 && std::fabs(out.front().second - 0.6 / kEdge) < 1e-6,
             qPrintable(QStringLiteral("%1 and %2").arg(out.front().first).arg(out.front().second)));
    QVERIFY(std::fabs(out[kEdge - 1].first - 0.3) < 1e-6);
    QVERIFY(std::fabs(out.back().second - 0.6) < 1e-6);
}

// What is read of a line that starts may begin with silence (its sink places the first
// samples by the clock): the fade in starts at the first sample that is not, or the sound
// would start at full level there, a click.
void TestMixKernel::fadeInWaitsForTheFirstSample()
{
    MixGains gains(kRamp, kEdge);
    gains.aim(1.0, 1.0);
    constexpr int kSilent = 300;
    std::vector<float> in(size_t(2 * (kSilent + kEdge)), 0.0f), out(in.size(), 0.0f);
    for (size_t i = 2 * kSilent; i < in.size(); ++i)
        in[i] = 0.5f;
    gains.mixInto(out.data(), in.data(), kSilent + kEdge);
    QCOMPARE(out[2 * kSilent], 0.5f / kEdge);
    QCOMPARE(out[2 * (kSilent + kEdge) - 1], 0.5f);
}

// An output that holds a long stretch rewrites what it has not played yet when a fader
// moves: the input's part is mixed again from its state as it stood at the stretch's start,
// with the new aim, and comes out as if the fader had moved before the stretch was mixed
// at all; the periods after it go on from there.
void TestMixKernel::stretchMixedAgainWithNewGains()
{
    constexpr int kStretch = 2 * kRamp;
    const std::vector<float> in(size_t(2 * kStretch), 0.5f);
    std::vector<float> scratch(in.size(), 0.0f), once(in.size(), 0.0f), again(in.size(), 0.0f),
        fresh(in.size(), 0.0f);
    InputMix input(kRamp, kEdge);
    input.on(kMainBus).aim(1.0, 1.0);
    input.mixInto(MixPeriod{{scratch.data()}, kStretch}, in.data()); // the sound's start, played
    const InputMix atStretch = input;
    input.mixInto(MixPeriod{{once.data()}, kStretch}, in.data());

    input = atStretch; // the fader moves: the stretch again, from where it began
    input.on(kMainBus).aim(0.2, 0.4);
    input.mixInto(MixPeriod{{again.data()}, kStretch}, in.data());
    InputMix movedBefore = atStretch;
    movedBefore.on(kMainBus).aim(0.2, 0.4);
    movedBefore.mixInto(MixPeriod{{fresh.data()}, kStretch}, in.data());

    QCOMPARE(once.back(), 0.5f);
    QVERIFY(again == fresh);
    QCOMPARE(again[size_t(2 * kStretch - 2)], 0.1f);
    QCOMPARE(again.back(), 0.2f);
    std::vector<float> next(in.size(), 0.0f), nextFresh(in.size(), 0.0f);
    input.mixInto(MixPeriod{{next.data()}, kStretch}, in.data());
    movedBefore.mixInto(MixPeriod{{nextFresh.data()}, kStretch}, in.data());
    QVERIFY(next == nextFresh);
}

// The one call a period: the bus is cleared, the inputs read add up at their gains, one not
// read is stopped (its next sound fades in), and one sought within the period crossfades
// from the end of its old sound into its new one.
void TestMixKernel::periodMixesEverySource()
{
    constexpr int kFrames = 441;
    auto steady = [](float left, float right) {
        std::vector<float> v(size_t(2 * kFrames));
        for (int i = 0; i < kFrames; ++i) {
            v[size_t(2 * i)] = left;
            v[size_t(2 * i + 1)] = right;
        }
        return v;
    };
    const std::vector<float> one = steady(0.4f, 0.2f), two = steady(0.8f, 0.1f), tail = steady(0.6f, 0.6f);
    std::vector<float> bus = steady(9.0f, 9.0f); // whatever the buffer held before
    InputMix a(kRamp, kEdge), b(kRamp, kEdge), idle(kRamp, kEdge), sought(kRamp, kEdge);
    std::vector<float> scratch(bus.size());
    for (InputMix *mix : {&a, &b, &idle, &sought}) { // each standing at its gains already
        mix->on(kMainBus).aim(0.5, 0.5);
        mix->mixInto(MixPeriod{{scratch.data()}, kFrames}, one.data());
    }
    const MixSource sources[] = {
        {&a, one.data(), 0.5, 0.5},
        {&b, two.data(), 0.5, 0.5},
        {&idle, nullptr},
        {&sought, two.data(), 0.5, 0.5, tail.data(), kEdge},
    };
    mixPeriod(MixPeriod{{bus.data()}, kFrames}, sources, 4);
    QVERIFY(idle.stopped());
    QVERIFY(!a.stopped() && !sought.stopped());
    // Frame 0: a and b at 0.5; the sought one's old sound one step into its fade out, its
    // new one one step into its fade in.
    const double first = 0.5 * 0.4 + 0.5 * 0.8 + 0.5 * (1.0 - 1.0 / kEdge) * 0.6 + 0.5 / kEdge * 0.8;
    QVERIFY2(std::fabs(bus[0] - first) < 1e-6, qPrintable(QStringLiteral("%1, expected %2").arg(bus[0]).arg(first)));
    // Past the edge: a, b and the new sound, at their gains.
    const double later = 0.5 * 0.4 + 0.5 * 0.8 + 0.5 * 0.8;
    QVERIFY2(std::fabs(bus[size_t(2 * (kFrames - 1))] - later) < 1e-6, qPrintable(QString::number(bus[size_t(2 * (kFrames - 1))])));
    QVERIFY(std::fabs(bus.back() - (0.5 * 0.2 + 0.5 * 0.1 + 0.5 * 0.1)) < 1e-6);
}

void TestMixKernel::fadeOutEndsInSilence_data()
{
    QTest::addColumn<int>("frames");
    QTest::newRow("the whole edge") << kEdge;
    QTest::newRow("what is left of a sound shorter than it") << 50;
    QTest::newRow("asked for more than the edge") << 2 * kEdge;
}

// A sound's end (a Pause, a Stop, a seek) falls from where the gains stand to silence in a
// straight line, the last frame at 0 exactly; nothing more is mixed of the input, and its
// next sound starts from silence.
void TestMixKernel::fadeOutEndsInSilence()
{
    QFETCH(int, frames);
    MixGains gains = standingAt(0.8, 0.4);
    const int faded = std::min(frames, kEdge);
    std::vector<float> in(size_t(2 * faded)), out(in.size(), 0.0f);
    for (int i = 0; i < faded; ++i) {
        in[size_t(2 * i)] = kInLeft;
        in[size_t(2 * i + 1)] = kInRight;
    }
    gains.fadeOutInto(out.data(), in.data(), frames);
    for (int i = 0; i < faded; ++i) {
        const double left = 0.8 * (1.0 - double(i + 1) / faded);
        const double right = 0.4 * (1.0 - double(i + 1) / faded);
        QVERIFY2(std::fabs(out[size_t(2 * i)] / kInLeft - left) < 1e-6 && std::fabs(out[size_t(2 * i + 1)] / kInRight - right) < 1e-6,
                 qPrintable(QStringLiteral("frame %1: %2, expected %3").arg(i).arg(out[size_t(2 * i)] / kInLeft).arg(left)));
    }
    QCOMPARE(out[size_t(2 * faded - 2)], 0.0f);
    QVERIFY(gains.stopped());
    QVERIFY(gains.silent());
    gains.aim(0.8, 0.4);
    QVERIFY(std::fabs(mixed(gains, 1).front().first - 0.8 / kEdge) < 1e-6);
}

void TestMixKernel::inputsAddUpInTheBus()
{
    MixGains one = standingAt(0.5, 0.5);
    MixGains two = standingAt(0.25, 1.0);
    const std::vector<float> first{0.4f, 0.2f, -0.4f, -0.2f};
    const std::vector<float> second{0.8f, 0.1f, 0.8f, 0.1f};
    std::vector<float> bus{0.1f, 0.1f, 0.1f, 0.1f}; // mixed into, not overwritten
    one.mixInto(bus.data(), first.data(), 2);
    two.mixInto(bus.data(), second.data(), 2);
    const std::vector<float> expected{0.1f + 0.2f + 0.2f, 0.1f + 0.1f + 0.1f, 0.1f - 0.2f + 0.2f, 0.1f - 0.1f + 0.1f};
    for (size_t i = 0; i < bus.size(); ++i)
        QVERIFY2(std::fabs(bus[i] - expected[i]) < 1e-6, qPrintable(QStringLiteral("sample %1: %2").arg(i).arg(bus[i])));
}

void TestMixKernel::silentOnceTheFadeIsMixed()
{
    MixGains gains = standingAt(1.0, 1.0);
    QVERIFY(!gains.silent());
    gains.aim(0.0, 0.0);
    QVERIFY(!gains.silent()); // the fade is still to be heard
    mixed(gains, kRamp - 1);
    QVERIFY(!gains.silent());
    const auto last = mixed(gains, 1);
    QCOMPARE(last.front().first, 0.0);
    QVERIFY(gains.silent());
    for (const auto &frame : mixed(gains, kRamp))
        QVERIFY(frame.first == 0.0 && frame.second == 0.0);
}

QTEST_APPLESS_MAIN(TestMixKernel)
#include "tst_mixkernel.moc"
