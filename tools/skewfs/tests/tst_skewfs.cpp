// skewfs, the share whose server's clock is behind ours: its command line, and a mount's times,
// inode numbers and contents against those of the folder it mirrors, with nothing cached; a
// mount goes when the standard input of its daemon closes.
#include "SkewedClockShare.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

struct stat statusOf(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_ino = 0;
    return status;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool mountedAt(const QString& mountPoint)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray point = ' ' + QFile::encodeName(mountPoint) + ' ';
    return table.readAll().contains(point);
}

} // namespace

class TestSkewFs : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void timesAreTheServers_data();
    void timesAreTheServers();
    void nothingIsCached();
    void endsWithItsStandardInput();

private:
    QTemporaryDir m_dir;
};

void TestSkewFs::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // "FOLDER" stands for an existing folder, "FILE" for a file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");          // in standard output and error together

    QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: skewfs [--behind SECONDS]";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "skewfs " SKEWFS_VERSION " (libfuse 3.";
    QTest::newRow("nothing") << QStringList() << 2 << "no folder and no mount point given";
    QTest::newRow("no mount point") << QStringList{"FOLDER"} << 2 << "no mount point given";
    QTest::newRow("one too many") << QStringList{"FOLDER", "FOLDER", "FOLDER"} << 2 << "one argument too many";
    QTest::newRow("unknown option") << QStringList{"--ahead", "2", "FOLDER", "FOLDER"} << 2 << "unknown option \"--ahead\"";
    QTest::newRow("no seconds") << QStringList{"--behind"} << 2 << "--behind needs a number of seconds";
    QTest::newRow("seconds not a number") << QStringList{"--behind", "2s", "FOLDER", "FOLDER"} << 2
                                          << "not a number of seconds from 0 to 86400: \"2s\"";
    QTest::newRow("seconds ahead") << QStringList{"--behind", "-1", "FOLDER", "FOLDER"} << 2
                                   << "not a number of seconds from 0 to 86400: \"-1\"";
    QTest::newRow("more than a day") << QStringList{"--behind", "86401", "FOLDER", "FOLDER"} << 2
                                     << "not a number of seconds from 0 to 86400: \"86401\"";
    QTest::newRow("folder missing") << QStringList{"/nonexistent/folder", "FOLDER"} << 2
                                    << "cannot open the folder (No such file or directory): \"/nonexistent/folder\"";
    QTest::newRow("mount point a file") << QStringList{"FOLDER", "FILE"} << 2 << "the mount point is no folder: \"FILE\"";
}

// Bad arguments are told, with the usage, and end with status 2 before anything is mounted.
void TestSkewFs::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    const QString file = m_dir.filePath(QStringLiteral("file"));
    QVERIFY(QDir().mkpath(folder) && writeFile(file, "x"));
    arguments.replaceInStrings(QStringLiteral("FOLDER"), folder);
    arguments.replaceInStrings(QStringLiteral("FILE"), file);
    said.replace(QStringLiteral("FILE"), file);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(SKEWFS_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
    if (exitCode == 2)
        QVERIFY2(output.contains(QStringLiteral("usage: skewfs")), qPrintable(output));
    QVERIFY(!mountedAt(folder));
}

void TestSkewFs::timesAreTheServers_data()
{
    QTest::addColumn<int>("behind");
    QTest::newRow("same clock") << 0;
    QTest::newRow("2 s behind") << 2;
    QTest::newRow("5 s behind") << 5;
}

// Every time shows in whole seconds, as many seconds earlier as the server's clock is behind; a
// time set through the share is kept that much later in the folder; inode numbers and sizes are
// the folder's; the share is a FUSE file system, whatever the folder is.
void TestSkewFs::timesAreTheServers()
{
    QFETCH(int, behind);
    const SkewedClockShare share(behind);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    const QString onShare = QDir(share.path()).filePath(QStringLiteral("picture.png"));
    const QString inFolder = QDir(share.folder()).filePath(QStringLiteral("picture.png"));
    QVERIFY(writeFile(onShare, "first version"));

    const struct stat shown = statusOf(onShare);
    const struct stat kept = statusOf(inFolder);
    QVERIFY(kept.st_ino != 0);
    QCOMPARE(shown.st_ino, kept.st_ino);
    QCOMPARE(shown.st_size, qint64(13));
    QCOMPARE(shown.st_mtim.tv_sec, kept.st_mtim.tv_sec - behind);
    QCOMPARE(shown.st_mtim.tv_nsec, 0L);
    QCOMPARE(shown.st_ctim.tv_sec, kept.st_ctim.tv_sec - behind);
    QCOMPARE(shown.st_ctim.tv_nsec, 0L);
    QCOMPARE(shown.st_atim.tv_sec, kept.st_atim.tv_sec - behind);
    QCOMPARE(shown.st_atim.tv_nsec, 0L);

    // A camera card's times, set through the share.
    const struct timespec times[2] = {{1000000000, 250000000}, {1200000000, 750000000}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(onShare).constData(), times, 0), 0);
    QCOMPARE(statusOf(inFolder).st_atim.tv_sec, time_t(1000000000 + behind));
    QCOMPARE(statusOf(inFolder).st_mtim.tv_sec, time_t(1200000000 + behind));
    QCOMPARE(statusOf(inFolder).st_mtim.tv_nsec, 750000000L);
    QCOMPARE(statusOf(onShare).st_mtim.tv_sec, time_t(1200000000));
    QCOMPARE(statusOf(onShare).st_mtim.tv_nsec, 0L);

    struct statfs fileSystem {};
    QCOMPARE(::statfs(QFile::encodeName(onShare).constData(), &fileSystem), 0);
    QCOMPARE(quint32(fileSystem.f_type), quint32(FUSE_SUPER_MAGIC));
}

// A change made in the folder behind the share's back shows at once through it, as on a share
// mounted without an attribute cache: names, sizes, times and contents.
void TestSkewFs::nothingIsCached()
{
    const SkewedClockShare share(2);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    const QString onShare = QDir(share.path()).filePath(QStringLiteral("picture.png"));
    const QString inFolder = QDir(share.folder()).filePath(QStringLiteral("picture.png"));
    QVERIFY(!QFileInfo::exists(onShare));
    QVERIFY(writeFile(inFolder, "red"));
    QVERIFY(QFileInfo::exists(onShare));
    QCOMPARE(readFile(onShare), QByteArray("red"));

    const struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(inFolder).constData(), times, 0), 0);
    QCOMPARE(statusOf(onShare).st_mtim.tv_sec, time_t(1500000000 - 2));
    QVERIFY(writeFile(inFolder, "yellow"));
    QCOMPARE(statusOf(onShare).st_size, qint64(6));
    QCOMPARE(readFile(onShare), QByteArray("yellow"));
    QVERIFY(writeFile(inFolder, "green!"));
    QCOMPARE(readFile(onShare), QByteArray("green!"));

    QVERIFY(QFile::remove(inFolder));
    QVERIFY(!QFileInfo::exists(onShare));
}

// The daemon unmounts and ends, with status 0, once its standard input closes: a test's mount
// goes with the test even where the test process dies.
void TestSkewFs::endsWithItsStandardInput()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("/dev/fuse cannot be opened here");
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(QStringLiteral("lifeline-folder"));
    const QString mountPoint = m_dir.filePath(QStringLiteral("lifeline-mounted"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(mountPoint));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("marker")), "x"));
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    daemon.start(QStringLiteral(SKEWFS_PROGRAM), {QStringLiteral("--end-with-stdin"), folder, mountPoint});
    QVERIFY(daemon.waitForStarted(10000));
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(QDir(mountPoint).filePath(QStringLiteral("marker")))
                                  || daemon.state() == QProcess::NotRunning,
                              qPrintable(QString::fromLocal8Bit(daemon.readAll())), 30000);
    QVERIFY2(daemon.state() != QProcess::NotRunning, qPrintable(QString::fromLocal8Bit(daemon.readAll())));
    QVERIFY(mountedAt(mountPoint));

    daemon.closeWriteChannel();
    QVERIFY(daemon.waitForFinished(30000));
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QVERIFY2(daemon.exitCode() == 0, qPrintable(QString::fromLocal8Bit(daemon.readAll())));
    QVERIFY(!mountedAt(mountPoint));
    QVERIFY(!QFileInfo::exists(QDir(mountPoint).filePath(QStringLiteral("marker"))));
}

QTEST_GUILESS_MAIN(TestSkewFs)
#include "tst_skewfs.moc"
