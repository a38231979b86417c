/*
 * Checks, by tables of input and expected output, the pure functions that turn slider positions
 * into player volumes and balances and the crossfader position into two volume slider positions.
 * Volume sliders run upside down: -1000 is the loudest, 50, and 0 is silent. Twenty slider steps
 * make one unit, and a half rounds to the even neighbour.
 */
#include "mixer/MixerMappings.h"

#include <QTest>

class TestMappings : public QObject
{
    Q_OBJECT
private slots:
    void volume_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("volume");
        QTest::newRow("top") << -1000 << 50;
        QTest::newRow("bottom") << 0 << 0;
        QTest::newRow("middle") << -500 << 25;
        QTest::newRow("49.9") << -998 << 50;
        // -990 / -20 is 49.5, which goes up to 50, while 48.5 in the next row goes down to 48.
        // Rounding halves upwards would give 49 there.
        QTest::newRow("tie 49.5 to even") << -990 << 50;
        QTest::newRow("tie 48.5 to even") << -970 << 48;
        QTest::newRow("tie 0.5 to even") << -10 << 0;
    }
    void volume()
    {
        QFETCH(int, slider);
        QFETCH(int, volume);
        QCOMPARE(volumeFromSlider(slider), volume);
    }

    void balance_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("balance");
        QTest::newRow("left end") << -2500 << -125;
        QTest::newRow("centre") << 0 << 0;
        QTest::newRow("right end") << 2500 << 125;
        QTest::newRow("tie 0.5 to even") << 10 << 0;
        QTest::newRow("tie 1.5 to even") << 30 << 2;
        // -50 / 20 is -2.5 and must give -2; rounding halves away from zero would give -3.
        QTest::newRow("tie -2.5 to even") << -50 << -2;
    }
    void balance()
    {
        QFETCH(int, slider);
        QFETCH(int, balance);
        QCOMPARE(balanceFromSlider(slider), balance);
    }

    void crossfader_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("slider1");
        QTest::addColumn<int>("slider2");
        QTest::addColumn<int>("volume1");
        QTest::addColumn<int>("volume2");
        QTest::newRow("0") << 0 << -1000 << 0 << 50 << 0;
        QTest::newRow("250") << 250 << -1000 << -500 << 50 << 25;
        QTest::newRow("499") << 499 << -1000 << -998 << 50 << 50;
        QTest::newRow("500") << 500 << -1000 << -1000 << 50 << 50;
        QTest::newRow("501") << 501 << -998 << -1000 << 50 << 50;
        QTest::newRow("750") << 750 << -500 << -1000 << 25 << 50;
        QTest::newRow("1000") << 1000 << 0 << -1000 << 0 << 50;
    }
    void crossfader()
    {
        QFETCH(int, position);
        QFETCH(int, slider1);
        QFETCH(int, slider2);
        QFETCH(int, volume1);
        QFETCH(int, volume2);
        const CrossfadedVolumes v = crossfade(position);
        QCOMPARE(v.volumeLine1, slider1);
        QCOMPARE(v.volumeLine2, slider2);
        QCOMPARE(volumeFromSlider(v.volumeLine1), volume1);
        QCOMPARE(volumeFromSlider(v.volumeLine2), volume2);
    }
};

QTEST_MAIN(TestMappings)
#include "tst_mappings.moc"
