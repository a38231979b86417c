#pragma once

// What a sound server really plays, recorded in-process from a null sink's monitor source,
// each frame with the CLOCK_MONOTONIC time (g_get_monotonic_time, microseconds) at which it
// was captured, so that a test can line the sound up with the moment of a click.
//
//   SinkMonitor monitor;                  // $SOUND_SERVER_MONITOR, else "testnull.monitor"
//   QVERIFY2(monitor.start(&error), qPrintable(error));
//   const gint64 t = g_get_monotonic_time();
//   ... play something ...
//   const SinkMonitor::Frames heard = monitor.frames(t, t + 500000);
//
// Capture times: each frame is stamped with the time its buffer reached us. A frame cannot
// arrive before the server has mixed it, so the server's and the source's buffering and
// scheduling delays only ever make a stamp late: every time measured against it is an upper
// bound, by the monitor's own delay (at most one fragment when nothing is held up; a
// control in the same recording shows how much it is).
//
// Needs GStreamer's pulsesrc (gstreamer1.0-plugins-good) and a PulseAudio-compatible server
// (PulseAudio, or PipeWire's pipewire-pulse) in the environment.

#include <gst/gst.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

class SinkMonitor
{
public:
    static constexpr int kRate = 44100;

    // A stretch of captured stereo with each frame's capture time.
    struct Frames
    {
        std::vector<gint64> timesUs;
        std::vector<float> left;
        std::vector<float> right;
        size_t size() const { return left.size(); }
        gint64 timeOf(size_t frame) const { return timesUs[frame]; }
    };

    // The loudest sample per millisecond, stamped with the capture time of its last frame.
    struct Peak
    {
        gint64 timeUs;
        float left;
        float right;
    };

    static QString defaultDevice()
    {
        const QString named = qEnvironmentVariable("SOUND_SERVER_MONITOR");
        return named.isEmpty() ? QStringLiteral("testnull.monitor") : named;
    }

    // latencyUs is the source's fragment (pulsesrc's latency-time), the resolution of the
    // capture times. The source holds kHeldUs of them for us: a handoff held up longer
    // (this process's threads starved by busier ones) would lose frames, and the sound on
    // either side of the loss would join in a step that no output played. With 20 ms held,
    // a test beside a spinning process at niceness -20 on every core lost frames at almost
    // every output move, each loss read as a click 13 to 25 times the song's own steps.
    // Held frames cost nothing while the handoffs keep up; a late one is stamped late.
    static constexpr int kHeldUs = 2000000;
    explicit SinkMonitor(const QString &device = defaultDevice(), int latencyUs = 5000)
        : m_device(device), m_latencyUs(latencyUs)
    {
        m_samples.reserve(size_t(kRate) * 2 * 360); // address space only, until written
    }

    ~SinkMonitor()
    {
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
        }
    }

    SinkMonitor(const SinkMonitor &) = delete;
    SinkMonitor &operator=(const SinkMonitor &) = delete;

    QString device() const { return m_device; }

    // Starts recording and returns once the first buffer has come (or with the reason why
    // not, after at most five seconds).
    bool start(QString *error = nullptr)
    {
        auto failed = [error](const QString &why) {
            if (error)
                *error = why;
            return false;
        };
        gst_init(nullptr, nullptr);
        GError *parseError = nullptr;
        const QString description =
            QStringLiteral("pulsesrc name=source device=\"%1\" buffer-time=%2 latency-time=%3 ! "
                           "audioconvert ! audio/x-raw,format=S16LE,rate=%4,channels=2 ! "
                           "fakesink name=tap sync=false signal-handoffs=true")
                .arg(m_device).arg(kHeldUs).arg(m_latencyUs).arg(kRate);
        m_pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
        if (!m_pipeline) {
            const QString why = QString::fromUtf8(parseError ? parseError->message : "no pipeline");
            g_clear_error(&parseError);
            return failed(QStringLiteral("cannot build the monitor pipeline: %1").arg(why));
        }
        g_clear_error(&parseError);
        GstElement *tap = gst_bin_get_by_name(GST_BIN(m_pipeline), "tap");
        g_signal_connect(tap, "handoff", G_CALLBACK(&SinkMonitor::onBuffer), this);
        gst_object_unref(tap);
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return failed(QStringLiteral("cannot record %1: %2").arg(m_device, busError()));
        const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (g_get_monotonic_time() < deadline) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_buffers.empty())
                    return true;
            }
            const QString why = busError();
            if (!why.isEmpty())
                return failed(QStringLiteral("cannot record %1: %2").arg(m_device, why));
            g_usleep(10000);
        }
        return failed(QStringLiteral("nothing came from %1 within 5 s").arg(m_device));
    }

    // The time of the newest frame captured so far.
    gint64 newestUs() const
    {
        std::lock_guard lock(m_mutex);
        return m_buffers.empty() ? 0 : m_buffers.back().arrivalUs;
    }

    // The frames captured from fromUs up to toUs (as far as captured yet).
    Frames frames(gint64 fromUs, gint64 toUs) const
    {
        std::lock_guard lock(m_mutex);
        Frames out;
        auto b = std::lower_bound(m_buffers.begin(), m_buffers.end(), fromUs,
                                  [](const Buffer &buffer, gint64 t) { return buffer.arrivalUs < t; });
        for (; b != m_buffers.end() && b->arrivalUs < toUs; ++b) {
            for (int64_t i = 0; i < b->frames; ++i) {
                out.timesUs.push_back(b->arrivalUs);
                out.left.push_back(float(m_samples[b->sampleIndex + 2 * size_t(i)]) / 32768.0f);
                out.right.push_back(float(m_samples[b->sampleIndex + 2 * size_t(i) + 1]) / 32768.0f);
            }
        }
        return out;
    }

    std::vector<Peak> peaksSince(gint64 fromUs) const
    {
        const Frames captured = frames(fromUs, newestUs() + 1);
        std::vector<Peak> out;
        constexpr size_t kFramesPerMs = kRate / 1000;
        for (size_t first = 0; first + kFramesPerMs <= captured.size(); first += kFramesPerMs) {
            Peak peak{captured.timeOf(first + kFramesPerMs - 1), 0.0f, 0.0f};
            for (size_t i = first; i < first + kFramesPerMs; ++i) {
                peak.left = std::max(peak.left, std::fabs(captured.left[i]));
                peak.right = std::max(peak.right, std::fabs(captured.right[i]));
            }
            out.push_back(peak);
        }
        return out;
    }

    // How late the buffers of the last `seconds` came, beyond the least delayed of them
    // (scheduling and bursts): the 99th percentile, in milliseconds.
    double lateArrivalMs(double seconds) const
    {
        std::lock_guard lock(m_mutex);
        if (m_buffers.empty())
            return 0.0;
        const gint64 since = m_buffers.back().arrivalUs - gint64(seconds * 1e6);
        std::vector<double> offsets;
        int64_t frame = 0;
        for (const Buffer &b : m_buffers) {
            frame += b.frames;
            if (b.arrivalUs >= since)
                offsets.push_back(double(b.arrivalUs) - double(frame) * 1e6 / kRate);
        }
        // Over a few minutes the server's clock and ours may drift apart: compare within
        // one-second stretches.
        std::vector<double> late;
        for (size_t i = 0; i < offsets.size(); ++i) {
            double low = offsets[i];
            for (size_t j = i; j-- > 0 && i - j < 100;)
                low = std::min(low, offsets[j]);
            late.push_back((offsets[i] - low) / 1000.0);
        }
        std::sort(late.begin(), late.end());
        return late[late.size() * 99 / 100];
    }

    // Buffers the source marked as following a gap (frames it dropped).
    int discontinuities() const
    {
        std::lock_guard lock(m_mutex);
        return m_discontinuities;
    }

    // Everything captured so far as a 16-bit stereo WAV file, and beside it (path + ".tsv")
    // each buffer's first frame, frame count and arrival time, for a look afterwards.
    bool save(const QString &path) const
    {
        std::lock_guard lock(m_mutex);
        QFile wav(path), times(path + QStringLiteral(".tsv"));
        if (!wav.open(QIODevice::WriteOnly) || !times.open(QIODevice::WriteOnly))
            return false;
        const auto dataBytes = uint32_t(m_samples.size() * sizeof(int16_t));
        QByteArray header("RIFF");
        auto u32 = [&header](uint32_t v) { header.append(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [&header](uint16_t v) { header.append(reinterpret_cast<const char *>(&v), 2); };
        u32(36 + dataBytes);
        header.append("WAVEfmt ");
        u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
        header.append("data");
        u32(dataBytes);
        wav.write(header);
        wav.write(reinterpret_cast<const char *>(m_samples.data()), qint64(dataBytes));
        QByteArray lines("first_frame\tframes\tarrival_us\n");
        for (const Buffer &b : m_buffers)
            lines += QByteArray::number(qulonglong(b.sampleIndex / 2)) + '\t' + QByteArray::number(qlonglong(b.frames))
                   + '\t' + QByteArray::number(qlonglong(b.arrivalUs)) + '\n';
        times.write(lines);
        return true;
    }

    // The capture latency pulsesrc reports (the server's own estimate of its delay).
    double reportedLatencyMs() const
    {
        if (!m_pipeline)
            return 0.0;
        GstQuery *query = gst_query_new_latency();
        double ms = 0.0;
        if (gst_element_query(m_pipeline, query)) {
            GstClockTime minimum = 0;
            gst_query_parse_latency(query, nullptr, &minimum, nullptr);
            ms = double(minimum) / GST_MSECOND;
        }
        gst_query_unref(query);
        return ms;
    }

private:
    struct Buffer
    {
        int64_t frames;
        gint64 arrivalUs;
        size_t sampleIndex; // into m_samples, interleaved
    };

    static void onBuffer(GstElement *, GstBuffer *buffer, GstPad *, gpointer data)
    {
        auto *self = static_cast<SinkMonitor *>(data);
        const gint64 arrival = g_get_monotonic_time();
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        const auto *samples = reinterpret_cast<const int16_t *>(map.data);
        const auto frames = int64_t(map.size / (2 * sizeof(int16_t)));
        std::lock_guard lock(self->m_mutex);
        if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) && !self->m_buffers.empty())
            ++self->m_discontinuities;
        self->m_buffers.push_back({frames, arrival, self->m_samples.size()});
        self->m_samples.insert(self->m_samples.end(), samples, samples + 2 * frames);
        gst_buffer_unmap(buffer, &map);
    }

    QString busError() const
    {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        QString why;
        while (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            if (why.isEmpty())
                why = QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return why;
    }

    const QString m_device;
    const int m_latencyUs;
    GstElement *m_pipeline = nullptr; // owned

    mutable std::mutex m_mutex; // guards everything below; the handoff runs on the source's thread
    std::vector<Buffer> m_buffers;
    std::vector<int16_t> m_samples; // interleaved; room for six minutes is reserved up front
    int m_discontinuities = 0;
};
