// What a straightforward program of this kind costs: a Qt Widgets window with two playbins,
// each with audiopanorama and volume in its audio filter, playing to the desktop's default
// output with every GStreamer default left alone, position and duration polled every 100 ms
// into labels. It takes the same commands as bench_driver, so bench/run treats both alike.
//
//   bench_qtref SONG1 SONG2    commands: play, xfade V, vol N V, bal N V, seek N S,
//                              load N, start N, pause N, stop N, pos N, ticks N K, quit
//                              (see bench_driver)
// load opens the song paused, start plays, pause pauses, stop goes back to READY: what a
// plain program does with a playbin.

#include "BenchProbe.h"

#include <gst/gst.h>

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

using namespace BenchProbe;

namespace {

struct Deck
{
    GstElement *playbin = nullptr;
    GstElement *panorama = nullptr;
    GstElement *volume = nullptr;
    QLabel *position = nullptr;
    QLabel *duration = nullptr;

    // Opens the song and takes the pipeline to `state` (the first call builds it).
    void open(const QString &path, GstState state = GST_STATE_PLAYING)
    {
        if (playbin) {
            gst_element_set_state(playbin, GST_STATE_READY);
            gchar *uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
            g_object_set(playbin, "uri", uri, nullptr);
            g_free(uri);
            gst_element_set_state(playbin, state);
            return;
        }
        playbin = gst_element_factory_make("playbin", nullptr);
        GstElement *filter = gst_parse_bin_from_description("audiopanorama method=simple ! volume", TRUE, nullptr);
        GValue item = G_VALUE_INIT;
        GstIterator *it = gst_bin_iterate_elements(GST_BIN(filter));
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            const gchar *factory = GST_OBJECT_NAME(gst_element_get_factory(element));
            if (g_str_equal(factory, "audiopanorama"))
                panorama = element;
            else if (g_str_equal(factory, "volume"))
                volume = element;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        gchar *uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
        g_object_set(playbin, "uri", uri, "audio-filter", filter, nullptr);
        g_free(uri);
        g_object_set(volume, "volume", 0.5, nullptr);
        GstBus *bus = gst_element_get_bus(playbin);
        gst_bus_add_watch(bus, [](GstBus *, GstMessage *message, gpointer) -> gboolean {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                std::fprintf(stderr, "qtref: %s\n", error->message);
                g_clear_error(&error);
            }
            return TRUE;
        }, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(playbin, state);
    }

    void poll()
    {
        if (!playbin)
            return;
        gint64 pos = 0, dur = 0;
        if (gst_element_query_position(playbin, GST_FORMAT_TIME, &pos))
            position->setText(QString::number(double(pos) / GST_SECOND, 'f', 1));
        if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &dur))
            duration->setText(QString::number(double(dur) / GST_SECOND, 'f', 1));
    }
};

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_qtref SONG1 SONG2\n");
        return 2;
    }
    QWidget window;
    auto *grid = new QGridLayout(&window);
    Deck decks[2];
    for (int i = 0; i < 2; ++i) {
        decks[i].position = new QLabel(QStringLiteral("0.0"), &window);
        decks[i].duration = new QLabel(QStringLiteral("0.0"), &window);
        grid->addWidget(decks[i].position, 0, i);
        grid->addWidget(decks[i].duration, 1, i);
    }
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] { decks[0].poll(); decks[1].poll(); });
    poll.start();
    window.show();

    const QString songs[2] = {QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])};
    auto deck = [&](int n) -> Deck & { return decks[std::clamp(n, 1, 2) - 1]; };
    auto timed = [](auto &&change) {
        const long long t = monotonicNs();
        change();
        reply(QStringLiteral("t %1").arg(t));
    };
    new CommandReader([&](const QStringList &w) {
        const QString &c = w[0];
        const int n = w.value(1).toInt();
        const int v = w.value(2).toInt();
        if (c == QLatin1String("play")) {
            decks[0].open(songs[0]);
            decks[1].open(songs[1]);
            reply(QStringLiteral("ok"));
        } else if (c == QLatin1String("xfade")) {
            // The crossfader's end points: one line at the top volume, the other silent.
            timed([&] {
                g_object_set(decks[0].volume, "volume", 0.5 * std::min(1.0, (1000 - n) / 500.0), nullptr);
                g_object_set(decks[1].volume, "volume", 0.5 * std::min(1.0, n / 500.0), nullptr);
            });
        } else if (c == QLatin1String("vol")) {
            timed([&] { g_object_set(deck(n).volume, "volume", -v / 2000.0, nullptr); });
        } else if (c == QLatin1String("bal")) {
            timed([&] { g_object_set(deck(n).panorama, "panorama", std::clamp(v / 2000.0, -1.0, 1.0), nullptr); });
        } else if (c == QLatin1String("seek")) {
            timed([&] {
                gst_element_seek_simple(deck(n).playbin, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(v) * GST_SECOND);
            });
        } else if (c == QLatin1String("load")) {
            deck(n).open(songs[std::clamp(n, 1, 2) - 1], GST_STATE_PAUSED);
            reply(QStringLiteral("ok"));
        } else if (c == QLatin1String("start") || c == QLatin1String("pause") || c == QLatin1String("stop")) {
            Deck &d = deck(n);
            if (!d.playbin) {
                reply(QStringLiteral("error nothing loaded on line %1").arg(n));
                return;
            }
            const GstState state = c == QLatin1String("start") ? GST_STATE_PLAYING
                                 : c == QLatin1String("pause") ? GST_STATE_PAUSED
                                                               : GST_STATE_READY;
            timed([&] { gst_element_set_state(d.playbin, state); });
        } else if (c == QLatin1String("pos")) {
            gint64 pos = 0;
            gst_element_query_position(deck(n).playbin, GST_FORMAT_TIME, &pos);
            reply(QStringLiteral("pos %1").arg(double(pos) / GST_SECOND, 0, 'f', 4));
        } else if (c == QLatin1String("ticks")) {
            Deck &d = deck(n);
            reply(timeRepeated(v, [&d] { d.poll(); }));
        } else if (c == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    }, &app);
    const int result = app.exec();
    for (Deck &d : decks) {
        if (d.playbin) {
            gst_element_set_state(d.playbin, GST_STATE_NULL);
            gst_object_unref(d.playbin);
        }
    }
    return result;
}
