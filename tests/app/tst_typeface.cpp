#include "app/Form1.h"
#include "app/ProcessSetup.h"
#include "FakePlayer.h"

#include <QFile>
#include <QMenu>
#include <QTest>

// The window, set up as the program sets itself up, reads the files of one typeface: the
// layout's. A second family costs its file, its shaping tables and its glyph caches.
class TestTypeface : public QObject
{
    Q_OBJECT

    static QStringList mappedFontFiles()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QStringList files;
        if (!maps.open(QIODevice::ReadOnly))
            return files;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype at = line.indexOf('/');
            if (at < 0)
                continue; // a mapping of no file
            const QString path = QString::fromLocal8Bit(line.mid(at));
            if ((path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".otf"))) && !files.contains(path))
                files << path;
        }
        return files;
    }

private slots:
    void windowAndMenuReadOneTypeface()
    {
        setUpApplication();
        Form1 form(std::make_unique<FakePlayer>("WMPOCX1"), std::make_unique<FakePlayer>("WMPOCX2"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.grab().isNull());
        // A menu takes the application's font.
        QMenu menu;
        menu.addAction(QStringLiteral("Standard output"));
        QVERIFY(!menu.grab().isNull());

        const QStringList files = mappedFontFiles();
        QVERIFY2(!files.isEmpty(), "no font file is mapped: the probe cannot see fonts");
        for (const QString &file : files)
            QVERIFY2(file.contains(QLatin1String("LiberationSans")), qPrintable(files.join(u' ')));
    }
};

QTEST_MAIN(TestTypeface)
#include "tst_typeface.moc"
