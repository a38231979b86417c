/*
 * Checks how volume and balance become one amplitude factor per channel. Qt Test runs mapping once
 * for each row of mapping_data, passing the row's two integers to ChannelGains::forPlayer and
 * comparing both factors. The rows expect balance to lower only the side it moves away from.
 */
#include "player/ChannelGains.h"

#include <QTest>

class TestChannelGains : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("balance");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");

        QTest::newRow("full, centre") << 100 << 0 << 1.0 << 1.0;
        QTest::newRow("half is half the amplitude") << 50 << 0 << 0.5 << 0.5;
        QTest::newRow("silence") << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("left end keeps left untouched") << 100 << -100 << 1.0 << 0.0;
        QTest::newRow("right end keeps right untouched") << 100 << 100 << 0.0 << 1.0;
        QTest::newRow("half left") << 100 << -50 << 1.0 << 0.5;
        // Volume gives 50 / 100 = 0.5 for both sides, then balance 25 takes a quarter off the
        // left: 0.5 * (1 - 0.25) = 0.375.
        QTest::newRow("quarter right at half volume") << 50 << 25 << 0.375 << 0.5;
        // Without the clamp the right factor would turn negative: 0.5 * (1 - 1.25) = -0.125.
        QTest::newRow("balance beyond left end clamps") << 50 << -125 << 0.5 << 0.0;
        QTest::newRow("balance beyond right end clamps") << 50 << 125 << 0.0 << 0.5;
        QTest::newRow("volume above 100 clamps") << 150 << 0 << 1.0 << 1.0;
        QTest::newRow("negative volume clamps to silence") << -20 << 0 << 0.0 << 0.0;
        QTest::newRow("extreme integers") << INT_MIN << INT_MAX << 0.0 << 0.0;
    }
    void mapping()
    {
        QFETCH(int, volume);
        QFETCH(int, balance);
        QFETCH(double, left);
        QFETCH(double, right);
        const ChannelGains gains = ChannelGains::forPlayer(volume, balance);
        QCOMPARE(gains.left, left);
        QCOMPARE(gains.right, right);
    }
};

QTEST_APPLESS_MAIN(TestChannelGains)
#include "tst_channelgains.moc"
