// The line's gain element on its own, in both sample formats it takes: 16-bit integers
// (MP3 through mpg123) and 32-bit floats (every WMA). Known samples go in, and what comes
// out is compared sample by sample: exact gains, passthrough at unity, a linear 10 ms
// ramp when a gain changes while playing, and no ramp after a flush or at the start.

#include "player/GstRuntime.h"
#include "player/LineGainElement.h"

#include <gst/gst.h>

#include <QTest>

#include <cmath>
#include <vector>

namespace {
constexpr int kRate = 44100;
constexpr int kRampFrames = kRate * kLineGainRampMs / 1000; // 441
constexpr int kBufferFrames = 1024;

// appsrc ! tandecklinegain ! appsink, driven through their action signals.
class GainChain
{
public:
    explicit GainChain(const char *format)
        : m_float(QByteArray(format) == "F32LE")
    {
        const QString description = QStringLiteral(
            "appsrc name=in format=time caps=audio/x-raw,format=%1,rate=%2,channels=2,layout=interleaved ! "
            "%3 name=gain ! appsink name=out sync=false")
            .arg(format).arg(kRate).arg(kLineGainFactory);
        m_pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
        m_in = gst_bin_get_by_name(GST_BIN(m_pipeline), "in");
        m_gain = gst_bin_get_by_name(GST_BIN(m_pipeline), "gain");
        m_out = gst_bin_get_by_name(GST_BIN(m_pipeline), "out");
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~GainChain()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_in);
        gst_object_unref(m_gain);
        gst_object_unref(m_out);
        gst_object_unref(m_pipeline);
    }
    bool valid() const { return m_pipeline && m_in && m_gain && m_out; }

    void setGains(double left, double right)
    {
        g_object_set(m_gain, "left-gain", left, "right-gain", right, nullptr);
    }

    // Pushes one buffer of `frames` stereo frames, every left sample `left` and every right
    // one `right` (full scale 1.0), and returns what came out, as doubles.
    std::vector<double> run(double left, double right, int frames = kBufferFrames)
    {
        const int bytesPerSample = m_float ? 4 : 2;
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(frames) * 2 * bytesPerSample, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        for (int i = 0; i < frames * 2; ++i) {
            const double value = i % 2 ? right : left;
            if (m_float)
                reinterpret_cast<float *>(map.data)[i] = float(value);
            else
                reinterpret_cast<int16_t *>(map.data)[i] = int16_t(std::lrint(value * 32767));
        }
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(m_frames, GST_SECOND, kRate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames, GST_SECOND, kRate);
        m_frames += frames;
        GstFlowReturn flow;
        g_signal_emit_by_name(m_in, "push-buffer", buffer, &flow);
        gst_buffer_unref(buffer);

        // It comes out in slices; collect them all.
        std::vector<double> out;
        while (out.size() < size_t(frames) * 2) {
            GstSample *sample = nullptr;
            g_signal_emit_by_name(m_out, "try-pull-sample", GstClockTime(2 * GST_SECOND), &sample);
            if (!sample)
                break;
            GstBuffer *got = gst_sample_get_buffer(sample);
            gst_buffer_map(got, &map, GST_MAP_READ);
            const size_t count = map.size / bytesPerSample;
            for (size_t i = 0; i < count; ++i) {
                out.push_back(m_float ? double(reinterpret_cast<const float *>(map.data)[i])
                                      : reinterpret_cast<const int16_t *>(map.data)[i] / 32767.0);
            }
            gst_buffer_unmap(got, &map);
            m_slices.push_back({GST_BUFFER_PTS(got), GST_BUFFER_DURATION(got), count / 2});
            gst_sample_unref(sample);
        }
        return out;
    }

    void flush()
    {
        gst_element_send_event(m_pipeline, gst_event_new_flush_start());
        gst_element_send_event(m_pipeline, gst_event_new_flush_stop(FALSE));
    }

    bool isFloat() const { return m_float; }

    struct Slice { GstClockTime pts; GstClockTime duration; size_t frames; };
    const std::vector<Slice> &slices() const { return m_slices; }

private:
    bool m_float;
    GstElement *m_pipeline = nullptr;
    GstElement *m_in = nullptr;
    GstElement *m_gain = nullptr;
    GstElement *m_out = nullptr;
    guint64 m_frames = 0;
    std::vector<Slice> m_slices;
};

double channel(const std::vector<double> &samples, int frame, int which)
{
    return samples[size_t(frame) * 2 + size_t(which)];
}
} // namespace

class TestLineGain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ensureGstreamerReady(); }

    void formats_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("S16LE") << QByteArray("S16LE");
        QTest::newRow("F32LE") << QByteArray("F32LE");
    }

    void unityPassesSamplesUntouched_data() { formats_data(); }
    void unityPassesSamplesUntouched()
    {
        QFETCH(QByteArray, format);
        GainChain chain(format);
        QVERIFY(chain.valid());
        const double left = 0.123456789, right = -0.987654321;
        const std::vector<double> out = chain.run(left, right);
        QCOMPARE(out.size(), size_t(kBufferFrames * 2));
        const double in = chain.isFloat() ? double(float(left)) : std::lrint(left * 32767) / 32767.0;
        const double inRight = chain.isFloat() ? double(float(right)) : std::lrint(right * 32767) / 32767.0;
        for (int i = 0; i < kBufferFrames; ++i) {
            QCOMPARE(channel(out, i, 0), in);
            QCOMPARE(channel(out, i, 1), inRight);
        }
    }

    // Gains set before the first buffer apply from its first sample: nothing to ramp from.
    void gainsSetBeforeTheStartApplyAtOnce_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<double>("leftGain");
        QTest::addColumn<double>("rightGain");
        for (const char *format : {"S16LE", "F32LE"}) {
            QTest::addRow("%s half and quarter", format) << QByteArray(format) << 0.5 << 0.25;
            QTest::addRow("%s left only", format) << QByteArray(format) << 1.0 << 0.0;
            QTest::addRow("%s silence", format) << QByteArray(format) << 0.0 << 0.0;
        }
    }
    void gainsSetBeforeTheStartApplyAtOnce()
    {
        QFETCH(QByteArray, format);
        QFETCH(double, leftGain);
        QFETCH(double, rightGain);
        GainChain chain(format);
        QVERIFY(chain.valid());
        chain.setGains(leftGain, rightGain);
        const std::vector<double> out = chain.run(0.8, -0.6);
        QCOMPARE(out.size(), size_t(kBufferFrames * 2));
        const double tolerance = chain.isFloat() ? 1e-6 : 1.0 / 32767;
        for (int i = 0; i < kBufferFrames; ++i) {
            QVERIFY2(std::fabs(channel(out, i, 0) - 0.8 * leftGain) <= tolerance,
                     qPrintable(QString("left frame %1: %2").arg(i).arg(channel(out, i, 0))));
            QVERIFY2(std::fabs(channel(out, i, 1) + 0.6 * rightGain) <= tolerance,
                     qPrintable(QString("right frame %1: %2").arg(i).arg(channel(out, i, 1))));
        }
    }

    // A change while playing moves linearly from the old gain to the new one over 10 ms of
    // samples, starting with the next buffer, and then stays exactly there.
    void changeWhilePlayingRamps_data() { formats_data(); }
    void changeWhilePlayingRamps()
    {
        QFETCH(QByteArray, format);
        GainChain chain(format);
        QVERIFY(chain.valid());
        chain.setGains(1.0, 0.2);
        chain.run(0.5, 0.5);
        chain.setGains(0.0, 1.0);
        const std::vector<double> out = chain.run(0.5, 0.5);
        QCOMPARE(out.size(), size_t(kBufferFrames * 2));
        const double tolerance = chain.isFloat() ? 1e-5 : 1.5 / 32767;
        for (int i = 0; i < kBufferFrames; ++i) {
            const double progress = std::min(1.0, double(i + 1) / kRampFrames);
            const double wantLeft = 0.5 * (1.0 + (0.0 - 1.0) * progress);
            const double wantRight = 0.5 * (0.2 + (1.0 - 0.2) * progress);
            QVERIFY2(std::fabs(channel(out, i, 0) - wantLeft) <= tolerance
                         && std::fabs(channel(out, i, 1) - wantRight) <= tolerance,
                     qPrintable(QString("frame %1: %2 %3, expected %4 %5").arg(i)
                                    .arg(channel(out, i, 0)).arg(channel(out, i, 1)).arg(wantLeft).arg(wantRight)));
        }
        // The next buffer carries the new gains throughout.
        const std::vector<double> after = chain.run(0.5, 0.5);
        QVERIFY(!after.empty());
        QVERIFY(std::fabs(channel(after, 0, 0)) <= tolerance);
        QVERIFY(std::fabs(channel(after, kBufferFrames - 1, 1) - 0.5) <= tolerance);
    }

    // A second change during a ramp starts from where the ramp got to: no jump back.
    void changeDuringARampContinuesFromThere_data() { formats_data(); }
    void changeDuringARampContinuesFromThere()
    {
        QFETCH(QByteArray, format);
        GainChain chain(format);
        QVERIFY(chain.valid());
        chain.run(0.5, 0.5);
        chain.setGains(0.0, 0.0);
        const std::vector<double> first = chain.run(0.5, 0.5, 200); // 200 of the ramp's 441 frames
        chain.setGains(1.0, 1.0);
        const std::vector<double> second = chain.run(0.5, 0.5, 200);
        QVERIFY(!first.empty() && !second.empty());
        const double reached = channel(first, 199, 0);
        const double step = 0.5 / kRampFrames + (chain.isFloat() ? 1e-6 : 1.5 / 32767);
        QVERIFY2(std::fabs(channel(second, 0, 0) - reached) <= 2 * step,
                 qPrintable(QString("ramp reached %1, next buffer starts at %2").arg(reached).arg(channel(second, 0, 0))));
        QVERIFY(channel(second, 199, 0) > channel(second, 0, 0));
    }

    // A long buffer (100 ms, as WMA decodes) leaves in short slices that together keep its
    // timeline: a change made while it waits in the sink reaches all but the slice sent.
    void longBuffersLeaveInShortSlices_data() { formats_data(); }
    void longBuffersLeaveInShortSlices()
    {
        QFETCH(QByteArray, format);
        GainChain chain(format);
        QVERIFY(chain.valid());
        chain.setGains(0.5, 0.5);
        const std::vector<double> out = chain.run(0.5, 0.5, 4410);
        QCOMPARE(out.size(), size_t(4410 * 2));
        const size_t sliceFrames = size_t(kRate * kLineGainSliceMs / 1000);
        GstClockTime next = 0;
        for (const auto &slice : chain.slices()) {
            QVERIFY2(slice.frames <= sliceFrames, qPrintable(QString::number(slice.frames)));
            QCOMPARE(slice.pts, next);
            next = slice.pts + slice.duration;
        }
        QCOMPARE(next, GstClockTime(100 * GST_MSECOND));
    }

    // After a flush (a seek) the waveform jumps anyway: the new gains apply at once.
    void flushAppliesGainsAtOnce_data() { formats_data(); }
    void flushAppliesGainsAtOnce()
    {
        QFETCH(QByteArray, format);
        GainChain chain(format);
        QVERIFY(chain.valid());
        chain.run(0.5, 0.5);
        chain.setGains(0.25, 0.75);
        chain.flush();
        const std::vector<double> out = chain.run(0.5, 0.5);
        QVERIFY(!out.empty());
        const double tolerance = chain.isFloat() ? 1e-6 : 1.0 / 32767;
        QVERIFY2(std::fabs(channel(out, 0, 0) - 0.125) <= tolerance
                     && std::fabs(channel(out, 0, 1) - 0.375) <= tolerance,
                 qPrintable(QString("first frame %1 %2").arg(channel(out, 0, 0)).arg(channel(out, 0, 1))));
    }
};

QTEST_GUILESS_MAIN(TestLineGain)
#include "tst_linegain.moc"
