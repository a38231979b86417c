#include "PlayerHarness.h"
#include "TestSongs.h"

#include <gst/gst.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace PlayerHarness;

// Bus messages must not pile up: every message the pipeline posts (dozens per seek) is
// either handled and released or dropped and released. GStreamer's own leaks tracer counts
// the GstMessage objects still alive.
class TestGstPlayerLeaks : public QObject
{
    Q_OBJECT

    static int liveMessages()
    {
        int count = -1;
        GList *tracers = gst_tracing_get_active_tracers();
        for (GList *l = tracers; l; l = l->next) {
            if (g_strcmp0(G_OBJECT_TYPE_NAME(l->data), "GstLeaksTracer") != 0)
                continue;
            GstStructure *info = nullptr;
            g_signal_emit_by_name(l->data, "get-live-objects", &info);
            if (info) {
                count = int(gst_value_list_get_size(gst_structure_get_value(info, "live-objects-list")));
                gst_structure_free(info);
            }
        }
        g_list_free_full(tracers, gst_object_unref);
        return count;
    }

private slots:
    void seeksLeaveNoMessagesBehind()
    {
        QTemporaryDir dir;
        const QString song = TestSongs::mp3Cbr(dir.path(), "song.mp3", 10.0, 440.0);
        QVERIFY(!song.isEmpty());
        GstPlayer player("WMPOCX1", kRealTimeSink);
        QVERIFY(openPrepared(player, song));
        player.play();
        QTest::qWait(100);
        const int before = liveMessages();
        if (before < 0)
            QSKIP("GStreamer's leaks tracer is not available");

        for (int i = 0; i < 40; ++i) {
            player.setCurrentPosition(i % 8);
            QTest::qWait(25);
        }
        player.pause();
        QTest::qWait(200);
        const int after = liveMessages();
        QVERIFY2(after - before < 10, qPrintable(QString("%1 messages alive after 40 seeks, %2 before")
                                                     .arg(after).arg(before)));
    }

    // The desktop's output is a pipeline of its own (the mixer), brought up at each Start
    // and taken down after it has been idle a while: each time, its elements post their
    // state changes.
    void outputStartsAndRestsLeaveNoMessagesBehind()
    {
        QTemporaryDir dir;
        const QString song = TestSongs::mp3Cbr(dir.path(), "song.mp3", 10.0, 440.0);
        QVERIFY(!song.isEmpty());
        GstPlayer player("WMPOCX1"); // the desktop's output
        QVERIFY(openPrepared(player, song));
        player.play();
        QTest::qWait(300);
        player.pause();
        QTest::qWait(400);
        const int before = liveMessages();
        if (before < 0)
            QSKIP("GStreamer's leaks tracer is not available");

        for (int i = 0; i < 8; ++i) {
            player.play();
            QTest::qWait(150);
            player.pause();
            QTest::qWait(400); // the output rests after 200 ms without a line playing
        }
        const int after = liveMessages();
        QVERIFY2(after - before < 10, qPrintable(QString("%1 messages alive after 8 Starts, %2 before")
                                                     .arg(after).arg(before)));
    }
};

int main(int argc, char **argv)
{
    // Before the player initialises GStreamer: the tracer is chosen at gst_init.
    qputenv("GST_TRACERS", "leaks(filters=GstMessage)");
    QApplication app(argc, argv);
    TestGstPlayerLeaks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gstplayer_leaks.moc"
