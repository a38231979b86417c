/*
 * Plays two tones through real players under one mixer and measures what comes out, channel by
 * channel. For each row it sends the starting volumes, prepares both songs, presses at most one
 * key on one slider, plays both songs to their end and reads the two raw files back. The key comes
 * before play(), so the setting under test holds from the start. Levels are compared in decibels
 * with the level of an untouched line.
 */
#include "mixer/Mixer.h"

#include "PlayerHarness.h"
#include "TestSongs.h"
#include "ui/ScrollSlider.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace PlayerHarness;

// The mixer heard: two real players, line 1 a 440 Hz tone and line 2 a 660 Hz tone, each
// rendered to its own file, the sliders moved by keys as a user would. The levels are read
// from the samples.
class TestMixerHeard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_song1, m_song2;

    // A sine of amplitude 0.5 played at volume 50: half the amplitude.
    static constexpr double kFullLevel = 0.5 / M_SQRT2;
    // The RMS of a sine is its amplitude divided by the square root of 2, so full level is about
    // 0.354 and a line at volume 50 about 0.177.
    static constexpr double kLineLevel = kFullLevel * 0.5;

    // The floor of 1e-9 turns pure silence into -180 dB instead of minus infinity.
    static double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_song1 = TestSongs::mp3Cbr(m_dir.path(), "line1.mp3", 2.0, 440.0);
        m_song2 = TestSongs::mp3Cbr(m_dir.path(), "line2.mp3", 2.0, 660.0);
        QVERIFY(!m_song1.isEmpty() && !m_song2.isEmpty());
    }

    // Expected levels relative to the volume-50 level; 0 stands for silence.
    void levels_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("left1");
        QTest::addColumn<double>("right1");
        QTest::addColumn<double>("left2");
        QTest::addColumn<double>("right2");
        QTest::newRow("untouched: both at 50") << "" << 0 << 1.0 << 1.0 << 1.0 << 1.0;
        QTest::newRow("crossfader left end: line 2 silent") << "Slider1" << int(Qt::Key_Home) << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("crossfader right end: line 1 silent") << "Slider1" << int(Qt::Key_End) << 0.0 << 0.0 << 1.0 << 1.0;
        QTest::newRow("crossfader one step: no change") << "Slider1" << int(Qt::Key_Left) << 1.0 << 1.0 << 1.0 << 1.0;
        // Balance at an end silences the opposite channel and leaves the near one at its level,
        // with no boost. The other line stays as it was.
        QTest::newRow("balance 1 left end") << "Slider2" << int(Qt::Key_Home) << 1.0 << 0.0 << 1.0 << 1.0;
        QTest::newRow("balance 2 right end") << "Slider3" << int(Qt::Key_End) << 1.0 << 1.0 << 0.0 << 1.0;
        QTest::newRow("volume 1 bottom") << "VolumeLine1" << int(Qt::Key_End) << 0.0 << 0.0 << 1.0 << 1.0;
        QTest::newRow("volume 2 bottom") << "VolumeLine2" << int(Qt::Key_End) << 1.0 << 1.0 << 0.0 << 0.0;
    }
    void levels()
    {
        QFETCH(QString, slider);
        QFETCH(int, key);
        QFETCH(double, left1);
        QFETCH(double, right1);
        QFETCH(double, left2);
        QFETCH(double, right2);

        const QString out1 = m_dir.filePath("out1.raw"), out2 = m_dir.filePath("out2.raw");
        QWidget form;
        GstPlayer p1("WMPOCX1", rawFileSink(out1)), p2("WMPOCX2", rawFileSink(out2));
        Mixer mixer(p1, p2, &form);
        // Building the mixer sends nothing to the players, so their volumes are set here from the
        // sliders' starting value of -1000, which is 50. The reference level rests on this.
        mixer.applyVolume(1);
        mixer.applyVolume(2);
        QVERIFY(openPrepared(p1, m_song1));
        QVERIFY(openPrepared(p2, m_song2));
        if (!slider.isEmpty())
            QTest::keyClick(form.findChild<ScrollSlider *>(slider), Qt::Key(key));

        QSignalSpy ended1(&p1, &GstPlayer::endOfStream), ended2(&p2, &GstPlayer::endOfStream);
        p1.play();
        p2.play();
        QVERIFY(ended1.count() || ended1.wait(10000));
        QVERIFY(ended2.count() || ended2.wait(10000));

        const Stereo s1 = readRaw(out1), s2 = readRaw(out2);
        QVERIFY(s1.frames() > 44100 && s2.frames() > 44100);
        // Skip the first fifth of a second: the gain ramps in from wherever it was.
        const size_t from = 8820, to = 80000;
        // At 44100 frames a second the measured stretch runs from 0.2 to about 1.8 seconds, which
        // stops short of the end of the 2 second tones.
        const struct { const char *what; double measured, expected; } checks[] = {
            {"line 1 left", rms(s1.left, from, to), left1},
            {"line 1 right", rms(s1.right, from, to), right1},
            {"line 2 left", rms(s2.left, from, to), left2},
            {"line 2 right", rms(s2.right, from, to), right2},
        };
        for (const auto &c : checks) {
            const double level = db(c.measured / kLineLevel);
            // Silence gets a limit of its own, -60 dB or a thousandth of the line level. db(0.0)
            // is -180, and no real output could be expected within 1 dB of that. For 1.0 the
            // target is 0 dB, so a ratio from about 0.89 to 1.12 passes.
            if (c.expected == 0.0)
                QVERIFY2(level < -60.0, qPrintable(QString("%1 should be silent: %2 dB").arg(c.what).arg(level)));
            else
                QVERIFY2(std::fabs(level - db(c.expected)) < 1.0,
                         qPrintable(QString("%1: %2 dB from the volume-50 level").arg(c.what).arg(level)));
        }
    }
};

QTEST_MAIN(TestMixerHeard)
#include "tst_mixer_heard.moc"
