/*
 * Runs tables of values through two whole-number roundings and a one-decimal formatter. Qt Test
 * calls each test method once per row that its _data partner adds. In these rows the two roundings
 * part only at exact halves: 2.5 gives 2 and 3, while 13.5 gives 14 both ways.
 */
#include "convert/Rounding.h"

#include <QLocale>
#include <QTest>

#include <climits>
#include <limits>

class TestRounding : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every row, so a German default locale set by oneDecimal() does not leak into
    // later tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void roundings_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("even");
        QTest::addColumn<int>("away");
        QTest::newRow("12.5") << 12.5 << 12 << 13;
        QTest::newRow("13.5") << 13.5 << 14 << 14;
        QTest::newRow("2.5") << 2.5 << 2 << 3;
        QTest::newRow("-2.5") << -2.5 << -2 << -3;
        QTest::newRow("49.5 (slider -990)") << 49.5 << 50 << 50;
        QTest::newRow("48.5 (slider -970)") << 48.5 << 48 << 49;
        QTest::newRow("214.6") << 214.6 << 215 << 215;
        QTest::newRow("0.49") << 0.49 << 0 << 0;
        // Beyond the range of int the result is held at INT_MAX, as a plain cast would be
        // undefined.
        QTest::newRow("huge") << 1e300 << INT_MAX << INT_MAX;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0 << 0;
    }
    void roundings()
    {
        QFETCH(double, value);
        QFETCH(int, even);
        QFETCH(int, away);
        QCOMPARE(roundHalfEven(value), even);
        QCOMPARE(roundHalfAway(value), away);
    }

    void oneDecimal_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "C" << 0.0 << "0.0";
        QTest::newRow("exact binary half 0.25") << "C" << 0.25 << "0.3";
        // The nearest double lies just below 0.15, so rounding its exact binary value would give
        // 0.1.
        QTest::newRow("decimal half 0.15") << "C" << 0.15 << "0.2";
        QTest::newRow("decimal half 213.45") << "C" << 213.45 << "213.5";
        QTest::newRow("213.44") << "C" << 213.44 << "213.4";
        QTest::newRow("carry 9.96") << "C" << 9.96 << "10.0";
        QTest::newRow("negative half") << "C" << -0.05 << "-0.1";
        QTest::newRow("negative") << "C" << -3.26 << "-3.3";
        // A negative value that rounds to zero loses its minus sign.
        QTest::newRow("tiny negative") << "C" << -0.04 << "0.0";
        QTest::newRow("no grouping") << "C" << 1234567.8 << "1234567.8";
        QTest::newRow("German comma") << "de_DE" << 214.6 << "214,6";
        QTest::newRow("German, no grouping") << "de_DE" << 12345.0 << "12345,0";
        QTest::newRow("not a number") << "C" << std::numeric_limits<double>::quiet_NaN() << "0.0";
    }
    void oneDecimal()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(formatOneDecimal(value), text);
    }
};

QTEST_MAIN(TestRounding)
#include "tst_rounding.moc"
