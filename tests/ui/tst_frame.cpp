#include "ui/Artwork.h"
#include "ui/Frame.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QStyleFactory>
#include <QTest>

// A frame looks exactly as Fusion's own group box does, and neither it nor the program's
// pictures make Qt load an image-format plugin.
class TestFrame : public QObject
{
    Q_OBJECT

    static bool imagePluginLoaded()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    }

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    // First: the group boxes painted by Fusion further down load the plugins for good.
    void picturesLoadNoImagePlugin()
    {
        QVERIFY(!programIcon().pixmap(32).isNull());
        QVERIFY(!programPicture().isNull());
        QVERIFY(!linkPointer().pixmap().isNull());
        Frame frame(QStringLiteral("Mixer"));
        frame.resize(200, 80);
        QVERIFY(!frame.grab().isNull());
        QVERIFY2(!imagePluginLoaded(), "an image-format plugin was loaded");

        // The control: a picture read by its file name alone loads them.
        QVERIFY(!QPixmap(QStringLiteral(":/tandeck/icon-16.png")).isNull());
        QVERIFY2(imagePluginLoaded(), "the probe saw no plugin where Qt loads them");
    }

    void paintsAsFusionDoes_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QSize>("size");
        QTest::newRow("titled, as the layout's frames") << QStringLiteral("Mixer") << false << QSize(305, 65);
        QTest::newRow("untitled") << QString() << false << QSize(120, 90);
        QTest::newRow("checkable") << QStringLiteral("Balance") << true << QSize(160, 50);
        QTest::newRow("smaller than its face") << QStringLiteral("ID3-Info Player1") << false << QSize(40, 20);
    }
    void paintsAsFusionDoes()
    {
        QFETCH(QString, title);
        QFETCH(bool, checkable);
        QFETCH(QSize, size);
        Frame frame(title);
        QGroupBox box(title);
        for (QGroupBox *b : {static_cast<QGroupBox *>(&frame), &box}) {
            b->setCheckable(checkable);
            b->resize(size);
        }
        QCOMPARE(frame.grab().toImage(), box.grab().toImage());
    }
};

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
