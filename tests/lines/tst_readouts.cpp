/*
 * Sets a length and a position on a fake player, calls the line's tick by hand and compares what
 * the boxes, the bar and the slider then show. A tick takes the length plus one second as the
 * total, and that total minus the position as the rest. The slider tests go the other way: a
 * user's scroll seeks the player, and a change of value turns following back on. As the ticks are
 * direct calls, a case has to set its numbers before it calls tick().
 */
#include "LineFixture.h"

#include "SliderInput.h"

#include <QLocale>
#include <QTest>

// The 100 ms tick and the position slider's two notifications.
class TestReadouts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, failed ones too, so the German
    // locale cannot reach the next case.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void tick_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("pos");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<int>("slider");
        // The total is 213.6 + 1 = 214.6, and the maximum is that rounded, 215. At position 0 the
        // rest equals the total.
        QTest::newRow("213.6 s at the start") << 213.6 << 0.0 << 215 << "214.6" << "0.0" << "214.6" << 0;
        // 1.5 + 1 = 2.5 tells the two roundings apart: half away from zero gives 3, half to even
        // would give 2.
        QTest::newRow("maximum rounds half away") << 1.5 << 0.0 << 3 << "2.5" << "0.0" << "2.5" << 0;
        // The thumb uses the other rounding. 12.5 goes down to 12 and 13.5 up to 14, so it takes
        // both rows to rule out plain truncation and plain rounding up.
        QTest::newRow("slider: 12.5 to even") << 100.0 << 12.5 << 101 << "101.0" << "12.5" << "88.5" << 12;
        QTest::newRow("slider: 13.5 to even") << 100.0 << 13.5 << 101 << "101.0" << "13.5" << "87.5" << 14;
        // The rest comes from the unrounded position: 101 - 0.25 = 100.75, shown as 100.8. Taken
        // from the displayed 0.3 it would be 100.7.
        QTest::newRow("text: 0.25 away") << 100.0 << 0.25 << 101 << "101.0" << "0.3" << "100.8" << 0;
        // The rest is not cut off at zero: 4.0 - 4.5 = -0.5. The thumb ends at 4, the maximum.
        QTest::newRow("past the end: negative rest") << 3.0 << 4.5 << 4 << "4.0" << "4.5" << "-0.5" << 4;
        // No file was loaded and the length is 0, so position and rest stay blank. The 7.0 is
        // there to show up if a tick used it.
        QTest::newRow("nothing open") << 0.0 << 7.0 << 1 << "1.0" << "" << "" << 0;
    }
    void tick()
    {
        QFETCH(double, duration);
        QFETCH(double, position);
        QFETCH(int, maximum);
        QFETCH(QString, total);
        QFETCH(QString, pos);
        QFETCH(QString, rest);
        QFETCH(int, slider);
        LineFixture f;
        f.player.length = duration;
        f.player.position = position;
        f.line.tick();
        QCOMPARE(f.line.positioner->text(), QString("-1000"));
        QCOMPARE(f.line.bar->maximumSeconds(), float(maximum));
        QCOMPARE(f.line.positionSlider->maximum(), maximum);
        QCOMPARE(f.line.total->text(), total);
        QCOMPARE(f.line.position->text(), pos);
        QCOMPARE(f.line.rest->text(), rest);
        QCOMPARE(f.line.positionSlider->value(), slider);
        // With nothing open the player must not even be asked for its position. Otherwise the bar
        // holds the position, but no more than its maximum: in the row past the end 4.5 becomes
        // 4.0.
        if (duration == 0.0)
            QCOMPARE(f.player.positionReads, 0);
        else
            QCOMPARE(f.line.bar->valueSeconds(), std::min(float(position), float(maximum)));
    }

    // A song whose length is not known yet (the player says 0) replaces one that played:
    // its own position is shown at once, not the old song's.
    void aSongOfUnknownLengthShowsItsOwnPosition()
    {
        LineFixture f;
        f.player.length = 300.0;
        f.player.position = 250.0;
        f.line.tick();
        // The load is what sets this apart from the row with nothing open: the length is 0 in
        // both, but here position and rest are filled in, the rest as 0 + 1 - 0 = 1.0.
        f.line.load("/music/damaged.mp3");
        f.player.length = 0.0;
        f.player.position = 0.0;
        f.line.tick();
        QCOMPARE(f.line.total->text(), QString("1.0"));
        QCOMPARE(f.line.position->text(), QString("0.0"));
        QCOMPARE(f.line.rest->text(), QString("1.0"));
        QCOMPARE(f.line.positionSlider->value(), 0);
        QCOMPARE(f.line.bar->valueSeconds(), 0.0f);
    }

    void germanLocaleUsesTheComma()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        LineFixture f;
        f.player.length = 213.6;
        // 1.25 is exact in binary, so this is a true half, rounded away from zero to 1,3.
        f.player.position = 1.25;
        f.line.tick();
        QCOMPARE(f.line.total->text(), QString("214,6"));
        QCOMPARE(f.line.position->text(), QString("1,3"));
    }

    void volumeReadoutFollowsTheVolumeSlider()
    {
        LineFixture f;
        f.volume->setValue(-370);
        f.line.tick();
        QCOMPARE(f.line.positioner->text(), QString("-370"));
    }

    void aShorterSongPullsTheBarDown()
    {
        LineFixture f;
        f.player.length = 300.0;
        f.player.position = 250.0;
        f.line.tick();
        // The maximum falls from 301 to 11 while the bar still holds 250, so the old value has to
        // come down with it.
        f.player.length = 10.0;
        f.player.position = 0.0;
        f.line.tick();
        QCOMPARE(f.line.bar->maximumSeconds(), 11.0f);
        QCOMPARE(f.line.bar->valueSeconds(), 0.0f);
        QVERIFY(f.line.bar->value() <= f.line.bar->maximum());
    }

    // Key presses on the position slider are user movements: they seek and write the
    // target into the readout box.
    void keyboardSeek_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("target");
        // The thumb starts at 10, rounded from 10.2. End goes to the maximum of 101, one second
        // past the length of the song.
        QTest::newRow("right") << int(Qt::Key_Right) << 11;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 15;
        QTest::newRow("end") << int(Qt::Key_End) << 101;
    }
    void keyboardSeek()
    {
        QFETCH(int, key);
        QFETCH(int, target);
        LineFixture f;
        f.player.length = 100.0;
        f.player.position = 10.2;
        f.line.tick();
        f.log.clear();
        QTest::keyClick(f.line.positionSlider, Qt::Key(key));
        QCOMPARE(f.log, QStringList{QString("WMPOCX1: seek %1 [----]").arg(target)});
        QCOMPARE(f.line.positioner->text(), QString::number(target));
        QVERIFY2(f.line.followPosition(), "a key press settles at once: the change follows the scroll");
        // The box is shared: the seek target stays in it only until the next tick writes the
        // volume again.
        f.line.tick();
        QCOMPARE(f.line.positioner->text(), QString("-1000"));
    }

    void dragKeepsTheThumbUntilRelease()
    {
        LineFixture f;
        f.form.show();
        f.player.length = 100.0;
        f.player.position = 50.0;
        f.line.tick();
        QCOMPARE(f.line.positionSlider->value(), 50);

        const QPoint at = SliderInput::pressAndMove(f.line.positionSlider, 60);
        // Where 60 pixels land depends on the widget style, so the value is read back and not
        // fixed in the test.
        const int held = f.line.positionSlider->value();
        QVERIFY(held > 50);
        QVERIFY(!f.line.followPosition());
        QVERIFY(f.log.last().startsWith(QString("WMPOCX1: seek %1").arg(held)));

        f.player.position = 20.0; // the song plays on elsewhere
        f.line.tick();
        QCOMPARE(f.line.positionSlider->value(), held);
        QCOMPARE(f.line.position->text(), QString("20.0"));

        QTest::mouseRelease(f.line.positionSlider, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(f.line.followPosition());
        f.line.tick();
        QCOMPARE(f.line.positionSlider->value(), 20);
    }

    void valueFromCodeDoesNotSeek()
    {
        LineFixture f;
        // Following is switched off by hand first, so that the last check proves the value change
        // itself turns it on.
        f.line.setFollowPosition(false);
        f.line.positionSlider->setValue(7);
        QVERIFY(f.log.filter("seek").isEmpty());
        QVERIFY(f.line.followPosition());
    }

    void scrollWhileStoppedStillSeeks()
    {
        LineFixture f;
        QTest::keyClick(f.line.positionSlider, Qt::Key_Right);
        QCOMPARE(f.log, QStringList{"WMPOCX1: seek 1 [----]"});
        QCOMPARE(f.line.positioner->text(), QString("1"));
    }
};

QTEST_MAIN(TestReadouts)
#include "tst_readouts.moc"
