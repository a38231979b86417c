#include "convert/FileNames.h"

#include <QTest>

// File names are bytes: every name, valid UTF-8 or not, must come back byte for byte from
// its decoded form, and show as its text with U+FFFD for each byte that is not UTF-8.
class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void validUtf8DecodesAsText();
};

void TestFileNames::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("ASCII") << QByteArray("song.mp3") << QStringLiteral("song.mp3");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.mp3") << QStringLiteral("caf\u00E9.mp3");
    QTest::newRow("four-byte UTF-8") << QByteArray("\xF0\x9F\x8E\xB5.wma") << QStringLiteral("\U0001F3B5.wma");
    // Its second UTF-16 half is U+DC80, which is also how byte 0x80 is carried.
    QTest::newRow("U+10080, then byte 0x80") << QByteArray("\xF0\x90\x82\x80\x80") << QStringLiteral("\U00010080") + r;
    QTest::newRow("Latin-1") << QByteArray("caf\xE9.mp3") << QStringLiteral("caf") + r + QStringLiteral(".mp3");
    QTest::newRow("bytes 0x80 and 0xFF") << QByteArray("\x80\xFF") << r + r;
    QTest::newRow("stray continuation") << QByteArray("a\xA9") << QStringLiteral("a") + r;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << r + r;
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << r + r + r;
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << r + r + r + r;
    QTest::newRow("cut short at the end") << QByteArray("x\xE2\x82") << QStringLiteral("x") + r + r;
    QTest::newRow("a path") << QByteArray("/music/Mus\xE9" "e/caf\xE9.mp3")
                            << QStringLiteral("/music/Mus") + r + QStringLiteral("e/caf") + r + QStringLiteral(".mp3");
}

void TestFileNames::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString name = decodeFileName(bytes);
    QCOMPARE(encodeFileName(name), bytes);
    QCOMPARE(displayFileName(name), shown);
}

void TestFileNames::validUtf8DecodesAsText()
{
    // Names that are valid UTF-8 are the same strings Qt makes of them, so they compare,
    // sort and match patterns as before.
    for (const char *bytes : {"a.mp3", "Mus\xC3\xA9" "e", "\xE6\x97\xA5\xE6\x9C\xAC.wma", "\xF0\x9F\x8E\xB5"})
        QCOMPARE(decodeFileName(QByteArray(bytes)), QString::fromUtf8(bytes));
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
