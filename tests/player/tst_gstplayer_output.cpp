// Volume and balance as they come out of the real player: levels, clamping, click-free
// changes, and two players at once. Everything is read from the samples the player renders.

#include "PlayerHarness.h"
#include "player/ChannelGains.h"
#include "TestSongs.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PlayerHarness;

namespace {
constexpr double kToneFrequency = 440.0;
constexpr double kToneAmplitude = 0.5;
// The largest difference between neighbouring samples of the full-scale tone; a ramp over
// 10 ms adds at most one 441st of the gain change per sample on top of it.
const double kToneStep = kToneAmplitude * 2.0 * M_PI * kToneFrequency / 44100.0;
} // namespace

class TestGstPlayerOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void levels_data();
    void levels();
    void gainsCarryOverToTheNextFile();
    void changesAreRamped_data();
    void changesAreRamped();
    void twoPlayersAtOnceKeepTheirOwnGains();

private:
    // Renders the whole tone with the given settings and returns the samples.
    Stereo render(int volume, int balance, const QString &song);

    QTemporaryDir m_dir;
    QString m_tone;
    QString m_wavTone; // no encoder delay
    double m_fullLeft = 0.0;
    double m_fullRight = 0.0;
};

void TestGstPlayerOutput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tone = TestSongs::mp3Cbr(m_dir.path(), "tone.mp3", 1.0, kToneFrequency);
    QVERIFY(!m_tone.isEmpty());
    m_wavTone = TestSongs::writeWav(m_dir.filePath("tone.wav"), TestSongs::tone(1.0, kToneFrequency, kToneAmplitude));
    QVERIFY(!m_wavTone.isEmpty());
    const Stereo full = render(100, 0, m_tone);
    QVERIFY(full.frames() > 40000);
    m_fullLeft = rms(full.left, 4410, full.frames() - 4410);
    m_fullRight = rms(full.right, 4410, full.frames() - 4410);
    // The encoded tone keeps its level: RMS of a 0.5 sine is 0.354.
    QVERIFY2(std::fabs(m_fullLeft - 0.354) < 0.02, qPrintable(QString::number(m_fullLeft)));
}

Stereo TestGstPlayerOutput::render(int volume, int balance, const QString &song)
{
    const QString raw = m_dir.filePath("out.raw");
    {
        GstPlayer player("WMPOCX1", rawFileSink(raw));
        player.setVolume(volume);
        player.setBalance(balance);
        if (!openPrepared(player, song) || !playToEnd(player))
            return {};
    }
    return readRaw(raw);
}

void TestGstPlayerOutput::levels_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("balance");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");

    QTest::newRow("half volume is half the amplitude") << 50 << 0 << 0.5 << 0.5;
    QTest::newRow("volume 0 is silence") << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("balance -100: left untouched, right silent") << 100 << -100 << 1.0 << 0.0;
    QTest::newRow("balance 100: right untouched, left silent") << 100 << 100 << 0.0 << 1.0;
    QTest::newRow("balance -50 halves the right") << 100 << -50 << 1.0 << 0.5;
    QTest::newRow("volume and balance multiply") << 50 << 50 << 0.25 << 0.5;
    QTest::newRow("balance -125 is clamped to -100") << 50 << -125 << 0.5 << 0.0;
    QTest::newRow("balance 125 is clamped to 100") << 50 << 125 << 0.0 << 0.5;
    QTest::newRow("volume 150 is clamped to 100") << 150 << 0 << 1.0 << 1.0;
    QTest::newRow("volume -5 is clamped to 0") << -5 << 0 << 0.0 << 0.0;
}

void TestGstPlayerOutput::levels()
{
    QFETCH(int, volume);
    QFETCH(int, balance);
    QFETCH(double, left);
    QFETCH(double, right);
    const Stereo out = render(volume, balance, m_tone);
    QVERIFY(out.frames() > 40000);
    const double gotLeft = rms(out.left, 4410, out.frames() - 4410) / m_fullLeft;
    const double gotRight = rms(out.right, 4410, out.frames() - 4410) / m_fullRight;
    QVERIFY2(std::fabs(gotLeft - left) < 0.01 && std::fabs(gotRight - right) < 0.01,
             qPrintable(QString("left %1, right %2").arg(gotLeft).arg(gotRight)));
}

// The line's settings belong to the player, not to one file.
void TestGstPlayerOutput::gainsCarryOverToTheNextFile()
{
    const QString first = m_dir.filePath("first.raw");
    const QString second = m_dir.filePath("second.mp3");
    QVERIFY(QFile::copy(m_tone, second));
    {
        GstPlayer player("WMPOCX1", rawFileSink(first));
        player.setVolume(50);
        player.setBalance(-100);
        QVERIFY(openPrepared(player, m_tone));
        QVERIFY(playToEnd(player));
        QVERIFY(openPrepared(player, second)); // the file sink starts its file anew
        QVERIFY(playToEnd(player));
    }
    const Stereo out = readRaw(first);
    QVERIFY(out.frames() > 40000);
    QVERIFY(std::fabs(rms(out.left, 4410, 40000) / m_fullLeft - 0.5) < 0.02);
    QVERIFY(rms(out.right, 4410, 40000) < 0.001);
}

void TestGstPlayerOutput::changesAreRamped_data()
{
    QTest::addColumn<int>("fromVolume");
    QTest::addColumn<int>("fromBalance");
    QTest::addColumn<int>("toVolume");
    QTest::addColumn<int>("toBalance");

    QTest::newRow("volume 100 to 0") << 100 << 0 << 0 << 0;
    QTest::newRow("volume 0 to 100") << 0 << 0 << 100 << 0;
    QTest::newRow("volume 50 to 100") << 50 << 0 << 100 << 0;
    QTest::newRow("balance centre to left end") << 100 << 0 << 100 << -100;
    QTest::newRow("balance left end to right end") << 100 << -100 << 100 << 100;
    QTest::newRow("both at once") << 100 << 100 << 20 << -125;
}

// The song plays in real time with the old settings, they change 300 ms in, and the rest
// plays with the new ones: the switch lies inside the output, and no sample may jump by
// more than the tone itself plus a short ramp allow. A WAV song: no encoder delay.
void TestGstPlayerOutput::changesAreRamped()
{
    QFETCH(int, fromVolume);
    QFETCH(int, fromBalance);
    QFETCH(int, toVolume);
    QFETCH(int, toBalance);
    const QString raw = m_dir.filePath("ramp.raw");
    {
        GstPlayer player("WMPOCX1", rawFileSink(raw, true));
        player.setVolume(fromVolume);
        player.setBalance(fromBalance);
        QVERIFY(openPrepared(player, m_wavTone));
        QSignalSpy ended(&player, &GstPlayer::endOfStream);
        player.play();
        QTest::qWait(300);
        player.setVolume(toVolume);
        player.setBalance(toBalance);
        QVERIFY(ended.wait(3000));
    }
    const Stereo out = readRaw(raw);
    QVERIFY(out.frames() > 40000);
    const double allowed = kToneStep * 1.05 + 1.0 / 441 + 2.0 / 32768;
    QVERIFY2(largestStep(out.left) <= allowed && largestStep(out.right) <= allowed,
             qPrintable(QString("largest steps %1 and %2, allowed %3")
                            .arg(largestStep(out.left)).arg(largestStep(out.right)).arg(allowed)));

    // The old level at the start (once the song's 5 ms fade in is over), the new one from
    // 15 ms after the first change on.
    const ChannelGains from = ChannelGains::forPlayer(fromVolume, fromBalance);
    const ChannelGains to = ChannelGains::forPlayer(toVolume, toBalance);
    const double full = kToneAmplitude / std::sqrt(2.0);
    const struct { const std::vector<float> &samples; double full, before, after; } channels[] = {
        {out.left, full, from.left, to.left},
        {out.right, full, from.right, to.right},
    };
    for (const auto &channel : channels) {
        QVERIFY(std::fabs(rms(channel.samples, 441, 882) / channel.full - channel.before) < 0.03);
        const size_t end = std::min<size_t>(out.frames(), 44100); // the 1 s song, from the file's start
        QVERIFY(std::fabs(rms(channel.samples, end - 8820, end - 441) / channel.full - channel.after) < 0.02);
        if (channel.before == channel.after)
            continue;
        // 5 ms windows: where the level leaves the old value, and where it has the new one.
        const size_t window = 220;
        size_t leaves = 441; // past the fade in
        while (leaves + window < out.frames()
               && std::fabs(rms(channel.samples, leaves, leaves + window) / channel.full - channel.before) < 0.05)
            leaves += window;
        QVERIFY2(leaves >= 4410, "the change came before it was made");
        const size_t arrived = leaves + 3 * window;
        QVERIFY2(std::fabs(rms(channel.samples, arrived, arrived + window) / channel.full - channel.after) < 0.05,
                 qPrintable(QString("change starts at %1 ms but is not complete 15 ms later").arg(leaves / 44.1)));
    }
}

void TestGstPlayerOutput::twoPlayersAtOnceKeepTheirOwnGains()
{
    const QString rawOne = m_dir.filePath("one.raw");
    const QString rawTwo = m_dir.filePath("two.raw");
    {
        GstPlayer one("WMPOCX1", rawFileSink(rawOne));
        GstPlayer two("WMPOCX2", rawFileSink(rawTwo));
        one.setBalance(-100);
        one.setVolume(100);
        two.setBalance(100);
        two.setVolume(50);
        QVERIFY(openPrepared(one, m_tone));
        QVERIFY(openPrepared(two, m_tone));
        QSignalSpy oneEnded(&one, &GstPlayer::endOfStream);
        QSignalSpy twoEnded(&two, &GstPlayer::endOfStream);
        one.play();
        two.play();
        QTRY_VERIFY_WITH_TIMEOUT(oneEnded.count() == 1 && twoEnded.count() == 1, 10000);
    }
    const Stereo one = readRaw(rawOne);
    const Stereo two = readRaw(rawTwo);
    QVERIFY(one.frames() > 40000 && two.frames() > 40000);
    QVERIFY(std::fabs(rms(one.left, 4410, 40000) / m_fullLeft - 1.0) < 0.01);
    QVERIFY(rms(one.right, 4410, 40000) < 0.001);
    QVERIFY(rms(two.left, 4410, 40000) < 0.001);
    QVERIFY(std::fabs(rms(two.right, 4410, 40000) / m_fullRight - 0.5) < 0.01);
}

QTEST_GUILESS_MAIN(TestGstPlayerOutput)
#include "tst_gstplayer_output.moc"
