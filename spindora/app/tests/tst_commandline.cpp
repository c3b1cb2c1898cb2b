// The command line: the positional rules (a folder before -x is expanded, after it kept whole),
// the flags, -t and its value, and what is refused (unknown switches, missing values).
#include "spindora/app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// Runs argument lists through CommandLine::parse and compares the resulting fields and error text
// with expected values. Qt Test calls initTestCase first, which fills a temporary folder;
// scan_data then builds its rows from that folder, so the rows depend on that order. Scan checks
// what parse alone leaves behind, while emptyBatch also calls settleEmptyBatch, which needs an
// already parsed line. The last two tests cover the debug callback and the quiet flag without
// tables.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scan_data();
    void scan();
    void emptyBatch_data();
    void emptyBatch();
    void debugTurnsOnWhenMet();
    void quiet();

private:
    // Created on disk with the test object and deleted with it, so the paths in the rows stay
    // valid for the whole run.
    QTemporaryDir m_dir;
};

// A failed check here makes Qt Test skip the test functions, so no row runs against a half-filled
// folder.
void TestCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("shots")));
    // Camera files in capitals and small letters, a project, a movie, and files that are none of them.
    for (const char* name : {"DSC_0001.JPG", "b.jpg", "c.Tiff", "p.rtvr", "m.MOV", "notes.txt", "raw.nef"}) {
        // Opening for writing is enough to create the file. It stays empty, so the expected
        // expansion can rest on names alone.
        QFile file(m_dir.filePath(QStringLiteral("shots/") + QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestCommandLine::scan_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("batch");
    // All flag bits combined in one number: 1 | 4 | 8 | 32 expects exactly 45, so a stray extra
    // bit fails the row too.
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("failed");

    const QString shots = m_dir.filePath(QStringLiteral("shots"));
    QStringList expanded;
    // Five of the seven files: notes.txt and raw.nef must be dropped when the folder is expanded.
    for (const char* name : {"DSC_0001.JPG", "b.jpg", "c.Tiff", "p.rtvr", "m.MOV"})
        expanded << QDir(shots).absoluteFilePath(QLatin1String(name));

    QTest::newRow("nothing") << QStringList() << false << 0 << QString() << QStringList() << false;
    QTest::newRow("two projects in batch")
        << QStringList{"-x", "a.rtvr", "b.rtvr"} << true << 0 << QString() << QStringList{"a.rtvr", "b.rtvr"} << false;
    QTest::newRow("droplet: folder after -x kept whole")
        << QStringList{"--askvp", "-t", "/p/template.rtvr", "-x", shots} << true << 2 << "/p/template.rtvr"
        << QStringList{shots} << false;
    // The folder is met while batch is still off, so its five files replace it; the later -x still
    // turns batch on.
    QTest::newRow("folder before -x expanded, capitals included")
        << QStringList{"-t", "/p/template.rtvr", shots, "-x"} << true << 0 << "/p/template.rtvr" << expanded << false;
    QTest::newRow("flags lower-cased, foreground ignored")
        << QStringList{"--AskProcess", "--ASKUD", "--createprojectfile", "--NoOutput", "--foreground", "-x", "f.rtvr"}
        << true << (1 | 4 | 8 | 32) << QString() << QStringList{"f.rtvr"} << false;
    // The skipped argument is -x itself, so batch stays false, yet f.rtvr is still collected.
    QTest::newRow("swf skips the next argument")
        << QStringList{"--swf", "-x", "f.rtvr"} << false << 0 << QString() << QStringList{"f.rtvr"} << false;
    QTest::newRow("-xyz is batch") << QStringList{"-xyz", "f.rtvr"} << true << 0 << QString() << QStringList{"f.rtvr"}
                                   << false;
    QTest::newRow("-t takes the next argument even when it looks like a switch")
        << QStringList{"-t", "-x"} << false << 0 << "-x" << QStringList() << false;
    QTest::newRow("-t as the last argument") << QStringList{"-x", "-t"} << true << 0 << QString() << QStringList()
                                             << true;
    QTest::newRow("swf as the last argument") << QStringList{"--swf"} << false << 0 << QString() << QStringList()
                                              << true;
    // An error does not stop the scan: -x and f.rtvr after the unknown word still take effect.
    QTest::newRow("unknown word") << QStringList{"--export", "-x", "f.rtvr"} << true << 0 << QString()
                                  << QStringList{"f.rtvr"} << true;
    QTest::newRow("unknown letter") << QStringList{"-q", "f.rtvr"} << false << 0 << QString() << QStringList{"f.rtvr"}
                                    << true;
    QTest::newRow("a lone dash is a file") << QStringList{"-"} << false << 0 << QString() << QStringList{"-"} << false;
    // Parse reports no error here; settleEmptyBatch decides this case later.
    QTest::newRow("-x with nothing to export") << QStringList{"-x"} << true << 0 << QString() << QStringList() << false;
}

void TestCommandLine::emptyBatch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("windowCanShow");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("failed");
    QTest::newRow("droplet double-clicked") << QStringList{"-t", "/p/template.rtvr", "-x"} << true << false << false;
    QTest::newRow("droplet double-clicked, no display") << QStringList{"-t", "/p/template.rtvr", "-x"} << false
                                                        << true << true;
    QTest::newRow("-x alone, no display") << QStringList{"-x"} << false << true << true;
    QTest::newRow("-x with a file, no display") << QStringList{"-x", "a.rtvr"} << false << true << false;
    QTest::newRow("-x with a file") << QStringList{"-x", "a.rtvr"} << true << true << false;
    // Batch stays on and no error is set, although there are no files and no window can show.
    QTest::newRow("--help wins") << QStringList{"-x", "--help"} << false << true << false;
}

// "-x" with nothing to export opens the window where one can show (as a droplet does when
// double-clicked), and is a usage error where none can, instead of an event loop nobody sees.
void TestCommandLine::emptyBatch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, windowCanShow);
    QFETCH(bool, batch);
    QFETCH(bool, failed);
    // Not const, because settling can switch batch off or set the error.
    CommandLine line = CommandLine::parse(arguments);
    line.settleEmptyBatch(windowCanShow);
    QCOMPARE(line.batch, batch);
    QCOMPARE(!line.error().isEmpty(), failed);
    if (failed)
        QVERIFY2(line.error().contains(QLatin1String("-x")), qPrintable(line.error()));
}

void TestCommandLine::scan()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, batch);
    QFETCH(int, flags);
    QFETCH(QString, project);
    QFETCH(QStringList, files);
    QFETCH(bool, failed);
    const CommandLine line = CommandLine::parse(arguments);
    QCOMPARE(line.batch, batch);
    QCOMPARE(line.flags, flags);
    QCOMPARE(line.projectPath, project);
    // A folder is listed in the file system's order.
    QCOMPARE(QSet<QString>(line.files.begin(), line.files.end()), QSet<QString>(files.begin(), files.end()));
    // The sets hide duplicates: a, a, b equals a, b as a set, but the sizes 3 and 2 differ.
    QCOMPARE(line.files.size(), files.size());
    QCOMPARE(!line.error().isEmpty(), failed);
    // The message must quote the first or last argument, so a new failing row needs its refused
    // argument at one end.
    if (failed)
        QVERIFY2(line.error().contains(arguments.last()) || line.error().contains(arguments.first()),
                 qPrintable(line.error()));
}

void TestCommandLine::debugTurnsOnWhenMet()
{
    QStringList seen;
    // The callback runs during parse, and the one-entry list below proves it ran exactly once.
    CommandLine::parse({"a.rtvr", "--debug", "b.rtvr"}, [&seen] { seen << QStringLiteral("debug"); });
    QCOMPARE(seen, QStringList{"debug"});
}

void TestCommandLine::quiet()
{
    QVERIFY(!CommandLine::parse({"-x", "a.rtvr"}).quiet);
    const CommandLine line = CommandLine::parse({"--Quiet", "-x", "a.rtvr"});
    QVERIFY(line.quiet);
    QVERIFY2(line.error().isEmpty(), qPrintable(line.error()));
}

// Starts a core application without a GUI, so the tests need no display; the rows pass
// windowCanShow as a plain value instead.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
