#include "platform/tests/FileSizeLimit.h"
#include "spindora/core/TwException.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/TwTileRect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>
#include <vector>

Q_DECLARE_METATYPE(TwTileRect)

class TestSystem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void tileRectContains_data();
    void tileRectContains();
    void tileRectExtend();
    void tileRectUnite_data();
    void tileRectUnite();

    void exceptionCarriesMessage();

    void specialFolderPath_data();
    void specialFolderPath();
    void unknownSpecialFolderIsEmpty_data();
    void unknownSpecialFolderIsEmpty();
    void applicationDataDirIsTheDataFolder();
    void settingsStoreIsTheIniFileOfTheProgram();
    void settingsSurviveANewRead_data();
    void settingsSurviveANewRead();
    void settingsOnAFullDiskKeepTheOldFile_data();
    void settingsOnAFullDiskKeepTheOldFile();

    void cgroupMemoryLimit_data();
    void cgroupMemoryLimit();
    void totalPhysicalMemoryIsBoundedByTheMachine();

    void sleepMilliseconds_data();
    void sleepMilliseconds();

    void idealThreadCountIsCachedAcrossThreads();
};

void TestSystem::initTestCase()
{
    // Before any QSettings exists: settings and data folders move to ~/.qttest.
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QCoreApplication::setOrganizationName(QString::fromLatin1(settingsOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(settingsApplicationName));
}

static TwTileRect rect(int left, int top, int right, int bottom)
{
    TwTileRect r;
    r.set(left, top, right, bottom);
    return r;
}

void TestSystem::tileRectContains_data()
{
    QTest::addColumn<TwTileRect>("rect");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("contains");

    const TwTileRect square = rect(0, 0, 9, 9);
    QTest::newRow("top left corner") << square << 0 << 0 << true;
    QTest::newRow("bottom right corner is inclusive") << square << 9 << 9 << true;
    QTest::newRow("right of the right edge") << square << 10 << 0 << false;
    QTest::newRow("below the bottom edge") << square << 0 << 10 << false;
    QTest::newRow("left of the left edge") << square << -1 << 5 << false;
    QTest::newRow("argument order of set is left top right bottom") << rect(2, 5, 3, 6) << 3 << 6 << true;
    QTest::newRow("new rectangle") << TwTileRect() << -1 << -1 << false;
    QTest::newRow("one edge -1 contains nothing") << rect(-1, 0, 9, 9) << 0 << 0 << false;
    QTest::newRow("bottom -1 contains nothing") << rect(0, 0, 9, -1) << 0 << 0 << false;
}

void TestSystem::tileRectContains()
{
    QFETCH(TwTileRect, rect);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, contains);
    QCOMPARE(rect.contains(x, y), contains);
}

void TestSystem::tileRectExtend()
{
    TwTileRect r;
    QVERIFY(r.isEmpty());
    r.extend(5, 7);
    QVERIFY(!r.isEmpty());
    QCOMPARE(r.left, 5);
    QCOMPARE(r.right, 5);
    QCOMPARE(r.top, 7);
    QCOMPARE(r.bottom, 7);
    r.extend(2, 9);
    QCOMPARE(r.left, 2);
    QCOMPARE(r.right, 5);
    QCOMPARE(r.top, 7);
    QCOMPARE(r.bottom, 9);
    r.extend(3, 8); // inside: nothing changes
    QCOMPARE(r, rect(2, 7, 5, 9));
}

void TestSystem::tileRectUnite_data()
{
    QTest::addColumn<TwTileRect>("rect");
    QTest::addColumn<TwTileRect>("other");
    QTest::addColumn<TwTileRect>("united");

    QTest::newRow("empty takes the other") << TwTileRect() << rect(1, 2, 3, 4) << rect(1, 2, 3, 4);
    QTest::newRow("overlapping") << rect(0, 0, 4, 4) << rect(2, 3, 8, 6) << rect(0, 0, 8, 6);
    QTest::newRow("other inside") << rect(0, 0, 9, 9) << rect(2, 2, 3, 3) << rect(0, 0, 9, 9);
    QTest::newRow("disjoint") << rect(5, 5, 6, 6) << rect(0, 10, 1, 12) << rect(0, 5, 6, 12);
    QTest::newRow("empty other changes nothing") << rect(1, 1, 2, 2) << TwTileRect() << rect(1, 1, 2, 2);
}

void TestSystem::tileRectUnite()
{
    QFETCH(TwTileRect, rect);
    QFETCH(TwTileRect, other);
    QFETCH(TwTileRect, united);
    rect.unite(other);
    QCOMPARE(rect, united);
}

void TestSystem::exceptionCarriesMessage()
{
    const QString text = QStringLiteral("Template script:\nException: ReferenceError\nin line\nfoo();");
    try {
        throw TwException(text);
    } catch (const TwException& e) {
        QCOMPARE(e.message(), text);
        return;
    }
    QFAIL("not caught");
}

void TestSystem::specialFolderPath_data()
{
    QTest::addColumn<int>("csidl");
    QTest::addColumn<QString>("expected");

    const QString home = QDir::homePath();
    // Test mode moves the data folder, so a real user's data is never touched.
    QTest::newRow("26 roaming application data") << 26 << home + QStringLiteral("/.qttest/share");
    QTest::newRow("28 local application data") << 28 << home + QStringLiteral("/.qttest/share");
    QTest::newRow("16 desktop") << 16
                                << QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QTest::newRow("5 documents") << 5
                                 << QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void TestSystem::specialFolderPath()
{
    QFETCH(int, csidl);
    QFETCH(QString, expected);
    const QString path = ::specialFolderPath(csidl);
    QCOMPARE(path, expected);
    QVERIFY(QDir::isAbsolutePath(path));
    QVERIFY(!path.endsWith(QLatin1Char('/')));
}

void TestSystem::unknownSpecialFolderIsEmpty_data()
{
    QTest::addColumn<int>("csidl");
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("17 between known numbers") << 17;
    QTest::newRow("huge") << 0x7fffffff;
}

void TestSystem::unknownSpecialFolderIsEmpty()
{
    QFETCH(int, csidl);
    QVERIFY(::specialFolderPath(csidl).isEmpty());
}

void TestSystem::applicationDataDirIsTheDataFolder()
{
    const QDir dir = applicationDataDir();
    QCOMPARE(dir.path(), ::specialFolderPath(SpecialFolder::AppData));
    QVERIFY(dir.path().startsWith(QDir::homePath() + QStringLiteral("/.qttest/")));
    QVERIFY(!dir.path().contains(QLatin1Char('\\')));
    // Subfolders are made one level at a time below it, so it must exist.
    QVERIFY(dir.exists());

    const QString common = ::specialFolderPath(SpecialFolder::CommonAppData);
    QVERIFY(!common.isEmpty());
    QVERIFY(common != dir.path());
}

void TestSystem::settingsStoreIsTheIniFileOfTheProgram()
{
    const QString key = QStringLiteral("tst_system/probe");
    {
        QSettings settings;
        QCOMPARE(settings.fileName(), QDir::homePath() + QStringLiteral("/.qttest/config/DrHaldor/Spindora.conf"));
        settings.setValue(key, 42);
    }
    {
        // Read back as a plain INI file, not through the store's own look-up.
        QSettings file(QDir::homePath() + QStringLiteral("/.qttest/config/DrHaldor/Spindora.conf"),
                       QSettings::IniFormat);
        QCOMPARE(file.value(key).toInt(), 42);
    }
    QSettings().remove(key);
}

void TestSystem::settingsSurviveANewRead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("group general") << QStringLiteral("general/language") << QVariant(QStringLiteral("de"));
    QTest::newRow("below general") << QStringLiteral("general/html/dir") << QVariant(QStringLiteral("/srv/a b,c"));
    QTest::newRow("general inside a group") << QStringLiteral("turntable/general/dir") << QVariant(QStringLiteral("/t"));
    QTest::newRow("no group") << QStringLiteral("tst_system_top") << QVariant(7);
    QTest::newRow("list") << QStringLiteral("general/recent") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b, c")});
    QTest::newRow("bytes") << QStringLiteral("window/geometry") << QVariant(QByteArray("\0\x01\xff[]=", 7));
    QTest::newRow("rectangle") << QStringLiteral("window/rect") << QVariant(QRect(1, 2, 30, 40));
    QTest::newRow("umlaut") << QStringLiteral("general/lastpath") << QVariant(QStringLiteral("/home/j\u00fcrgen"));
}

void TestSystem::settingsSurviveANewRead()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    QString path;
    {
        QSettings settings;
        settings.setValue(key, value);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        path = settings.fileName();
    }
    // A later run reads the file afresh: a copy under another name is parsed from its text, not
    // served from the store's cache of this one.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.conf"));
    QVERIFY(QFile::copy(path, copy));
    {
        const QSettings reread(copy, settingsFormat());
        QCOMPARE(reread.status(), QSettings::NoError);
        QCOMPARE(reread.value(key), value);
        QCOMPARE(reread.allKeys().count(key), 1);
    }
    QSettings().remove(key);
}

void TestSystem::settingsOnAFullDiskKeepTheOldFile_data()
{
    QTest::addColumn<int>("room");  // bytes the disk has beyond the old file

    // Qt's INI writer fills the store's temporary copy up to the limit, and a copy cut short
    // fits the settings file: only the store can tell.
    QTest::newRow("room for part of the new settings") << 1000;
    QTest::newRow("no room at all") << 0;
}

// Settings saved on a full disk (the file-size limit stands in for it): the save reports an error
// and the settings file stays as it was, where Qt's own save would have replaced it with a short
// one.
void TestSystem::settingsOnAFullDiskKeepTheOldFile()
{
    QFETCH(int, room);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Spindora.conf"));
    {
        QSettings old(path, settingsFormat());
        old.setValue(QStringLiteral("general/language"), QStringLiteral("de"));
        old.sync();
        QCOMPARE(old.status(), QSettings::NoError);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QSettings::Status status = QSettings::NoError;
    {
        FileSizeLimit full(rlim_t(before.size() + room));
        QVERIFY(full.isActive());
        QSettings settings(path, settingsFormat());
        for (int i = 0; i < 200; ++i)
            settings.setValue(QStringLiteral("recent/file%1").arg(i), QStringLiteral("/home/photos/vase/%1.rtvr").arg(i));
        settings.sync();
        status = settings.status();
        // Destroyed here, still on the full disk: its last try must fail too.
    }
    QCOMPARE(status, QSettings::AccessError);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("Spindora.conf")));
}

void TestSystem::cgroupMemoryLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint64>("limit");

    QTest::newRow("v2 no limit") << QByteArray("max\n") << quint64(0);
    QTest::newRow("v2 limit of 512 MiB") << QByteArray("536870912\n") << quint64(536870912);
    QTest::newRow("limit above 4 GiB is kept whole") << QByteArray("17179869184\n") << quint64(17179869184ULL);
    QTest::newRow("blanks around the number") << QByteArray("  1048576 \n") << quint64(1048576);
    QTest::newRow("v1 unlimited") << QByteArray("9223372036854771712\n") << quint64(0);
    QTest::newRow("2^62 is absurd") << QByteArray("4611686018427387904") << quint64(0);
    QTest::newRow("zero") << QByteArray("0\n") << quint64(0);
    QTest::newRow("empty") << QByteArray() << quint64(0);
    QTest::newRow("negative") << QByteArray("-1\n") << quint64(0);
    QTest::newRow("garbage") << QByteArray("12abc\n") << quint64(0);
}

void TestSystem::cgroupMemoryLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(quint64, limit);
    QCOMPARE(::cgroupMemoryLimit(text), limit);
}

void TestSystem::totalPhysicalMemoryIsBoundedByTheMachine()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    QVERIFY(meminfo.open(QIODevice::ReadOnly));
    quint64 machine = 0;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemTotal:"))
            machine = line.mid(9).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    QVERIFY(machine > 0);

    const quint64 memory = totalPhysicalMemory();
    QVERIFY2(memory >= 16 * 1024 * 1024, qPrintable(QString::number(memory)));
    QVERIFY2(memory <= machine, qPrintable(QString::number(memory) + QStringLiteral(" > ") + QString::number(machine)));
}

void TestSystem::sleepMilliseconds_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("atMost");

    // The upper bounds leave room for a loaded machine that does not schedule the test at once;
    // a negative time taken as a huge unsigned one would still never return.
    QTest::newRow("zero returns at once") << 0 << 0 << 1000;
    QTest::newRow("negative returns at once") << -5 << 0 << 1000;
    QTest::newRow("30 ms") << 30 << 30 << 2000;
}

void TestSystem::sleepMilliseconds()
{
    QFETCH(int, ms);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);
    QElapsedTimer timer;
    timer.start();
    ::sleepMilliseconds(ms);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= atLeast && elapsed <= atMost, qPrintable(QString::number(elapsed)));
}

void TestSystem::idealThreadCountIsCachedAcrossThreads()
{
    const int expected = std::max(1, QThread::idealThreadCount());
    std::vector<int> seen(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = cachedIdealThreadCount(); });
    for (std::thread& t : threads)
        t.join();
    for (int count : seen)
        QCOMPARE(count, expected);
    QCOMPARE(cachedIdealThreadCount(), expected);
}

QTEST_GUILESS_MAIN(TestSystem)
#include "tst_system.moc"
