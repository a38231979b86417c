// The rules the player keeps per file, without GStreamer: one seek at a time, the target
// reported while a seek waits or is under way, and what decides whether the pipeline may
// be reused for the next file.

#include "player/FileSession.h"

#include <QTest>

namespace {
// One step on a gate: "seek 5" (the pipeline can take one), "seek 5 busy" (it cannot),
// "settle", "refuse". Each is followed by what the gate sends ("-" for nothing) and what
// the player reports ("-" for asking the pipeline).
struct Step
{
    QString action;
    QString sent;
    QString reported;
};
using Script = QList<Step>;

QString text(const std::optional<double> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}
} // namespace

Q_DECLARE_METATYPE(Script)

class TestFileSession : public QObject
{
    Q_OBJECT

private slots:
    void seekGate_data()
    {
        QTest::addColumn<Script>("script");
        QTest::newRow("a seek on a settled pipeline goes at once")
            << Script{{"seek 5", "5", "5"}, {"settle", "-", "-"}};
        QTest::newRow("while one is under way only the latest waits")
            << Script{{"seek 5", "5", "5"}, {"seek 7", "-", "7"}, {"seek 9", "-", "9"},
                      {"settle", "9", "9"}, {"settle", "-", "-"}};
        QTest::newRow("a pipeline that cannot seek keeps the target for later")
            << Script{{"seek 3 busy", "-", "3"}, {"seek 4 busy", "-", "4"}, {"settle", "4", "4"},
                      {"settle", "-", "-"}};
        QTest::newRow("a refused seek is not under way")
            << Script{{"seek 5", "5", "5"}, {"refuse", "-", "-"}, {"seek 6", "6", "6"}};
        QTest::newRow("a settle with nothing under way sends nothing")
            << Script{{"settle", "-", "-"}, {"seek 2", "2", "2"}};
        QTest::newRow("seeking to the start is a seek like any other")
            << Script{{"seek 0", "0", "0"}, {"seek 0", "-", "0"}, {"settle", "0", "0"}};
        QTest::newRow("clear forgets both")
            << Script{{"seek 5", "5", "5"}, {"seek 6", "-", "6"}, {"clear", "-", "-"},
                      {"settle", "-", "-"}};
    }
    void seekGate()
    {
        QFETCH(Script, script);
        SeekGate gate;
        for (const Step &step : script) {
            const QStringList words = step.action.split(' ');
            std::optional<double> sent;
            if (words[0] == "seek")
                sent = gate.request(words[1].toDouble(), words.value(2) != "busy");
            else if (words[0] == "settle")
                sent = gate.settled();
            else if (words[0] == "refuse")
                gate.refused();
            else if (words[0] == "clear")
                gate.clear();
            QVERIFY2(text(sent) == step.sent,
                     qPrintable(QString("%1: sent %2, expected %3").arg(step.action, text(sent), step.sent)));
            QVERIFY2(text(gate.reportedTarget()) == step.reported,
                     qPrintable(QString("%1: reports %2, expected %3")
                                    .arg(step.action, text(gate.reportedTarget()), step.reported)));
        }
    }

    // What the player answers for the position when it must not ask the pipeline.
    void reportedPosition()
    {
        FileSession session(1, "a.mp3", false);
        QCOMPARE(session.reportedPosition(), 0.0);
        session.lastPosition = 12.5;
        QCOMPARE(session.reportedPosition(), 12.5);
        session.seeks.request(40.0, false);
        QCOMPARE(session.reportedPosition(), 40.0);
        session.seeks.settled();
        QCOMPARE(session.reportedPosition(), 40.0); // under way: still the target
        session.seeks.settled();
        QCOMPARE(session.reportedPosition(), 12.5);
    }

    void pipelineCanSeekOnlyWhenUpAndSettled_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<bool>("canSeek");
        using S = FileSession::Stage;
        QTest::newRow("reading its start") << int(S::Reading) << false << false;
        QTest::newRow("opening") << int(S::Opening) << false << false;
        QTest::newRow("resting") << int(S::Resting) << false << false;
        QTest::newRow("starting") << int(S::Starting) << false << false;
        QTest::newRow("running, prerolling after a flush") << int(S::Running) << false << false;
        QTest::newRow("running, settled") << int(S::Running) << true << true;
        QTest::newRow("failed") << int(S::Failed) << true << false;
    }
    void pipelineCanSeekOnlyWhenUpAndSettled()
    {
        QFETCH(int, stage);
        QFETCH(bool, settled);
        QFETCH(bool, canSeek);
        FileSession session(1, "a.mp3", false);
        session.stage = FileSession::Stage(stage);
        session.settled = settled;
        QCOMPARE(session.pipelineCanSeek(), canSeek);
    }

    // After a file that never prepared, its error may still be on its way and READY would
    // leave decodebin broken: only a prepared, unfailed file lets the next one reuse READY.
    void pipelineReusable_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("reusable");
        using S = FileSession::Stage;
        QTest::newRow("still reading its start") << false << int(S::Reading) << false;
        QTest::newRow("still opening") << false << int(S::Opening) << false;
        QTest::newRow("resting after preparing") << true << int(S::Resting) << true;
        QTest::newRow("running") << true << int(S::Running) << true;
        QTest::newRow("failed before preparing") << false << int(S::Failed) << false;
        QTest::newRow("failed while playing") << true << int(S::Failed) << false;
    }
    void pipelineReusable()
    {
        QFETCH(bool, prepared);
        QFETCH(int, stage);
        QFETCH(bool, reusable);
        FileSession session(1, "a.mp3", false);
        session.prepared = prepared;
        session.stage = FileSession::Stage(stage);
        QCOMPARE(session.pipelineReusable(), reusable);
    }

    void messagesOfOtherRunsAreNotCurrent()
    {
        FileSession session(7, "a.mp3", false);
        QVERIFY(session.isCurrent(7));
        QVERIFY(!session.isCurrent(6));
        session.stamp = 8; // taken down and brought up again
        QVERIFY(!session.isCurrent(7));
        QVERIFY(session.isCurrent(8));
    }
};

QTEST_APPLESS_MAIN(TestFileSession)
#include "tst_filesession.moc"
