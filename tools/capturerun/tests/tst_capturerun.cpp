// The capturerun tool: captures into a folder and is read back by what it printed, wrote and
// returned; failures and command-line errors give their exit codes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCaptureRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void runs_data();
    void runs();

private:
    QTemporaryDir m_dir;
};

void TestCaptureRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(CAPTURERUN_PROGRAM)).isExecutable());
    // The head control library under the "vantor" script reads the simulated table's assembly
    // description and its settings from the documents folder that user-dirs.dirs names.
    const QString documents = m_dir.filePath(QStringLiteral("Documents"));
    const QString head = documents + QStringLiteral("/VANTORmodular");
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))) && QDir().mkpath(head));
    QFile dirs(m_dir.filePath(QStringLiteral("config/user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    QVERIFY(dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n") > 0 && dirs.flush());
    QFile settings(head + QStringLiteral("/settings.cfg"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QVERIFY(settings.write("maxDeviceId = 1\npreShotTime = 0.05\nexposureTime = 0.1\nrecoverTime = 0\n") > 0 && settings.flush());
    QVERIFY(QFile::copy(QStringLiteral(SIMHEAD_TURNTABLE_ASM), head + QStringLiteral("/kelvarhead.asm")));
}

void TestCaptureRun::runs_data()
{
    QTest::addColumn<QStringList>("arguments");   // "FOLDER" stands for the row's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");            // in standard output and error together
    QTest::addColumn<QStringList>("files");       // the pictures the folder must hold afterwards

    QStringList camera;
    for (int i = 1; i <= 6; ++i)
        camera << QStringLiteral("DSC_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    QTest::newRow("3 x 2 x 1") << QStringList{"--grid", "3,2,1", "FOLDER"} << 0 << "captured 6 pictures into" << camera;
    QTest::newRow("renamed") << QStringList{"--grid", "2,1,2", "--rename", "'s' + state + '_c' + column + '.jpg'", "FOLDER"}
                             << 0 << "written: " << QStringList{"s0_c0.jpg", "s0_c1.jpg", "s1_c0.jpg", "s1_c1.jpg"};
    QTest::newRow("the vantor script") << QStringList{"--grid", "3,1,1", "--script", ":/resources/turntables/vantor.qs", "FOLDER"}
                                       << 0 << "captured 3 pictures into" << QStringList(camera.mid(0, 3));
    QTest::newRow("pattern leaves the folder") << QStringList{"--grid", "2,1,1", "--rename", "'../x' + column + '.jpg'", "FOLDER"}
                                               << 1 << "the run of row 1, state 1 was aborted" << QStringList();
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--grid" << QStringList();
    QTest::newRow("version") << QStringList{"--version"} << 0 << "capturerun" << QStringList();
    QTest::newRow("no folder") << QStringList{"--grid", "2,1,1"} << 2 << "no folder given" << QStringList();
    QTest::newRow("bad grid") << QStringList{"--grid", "2,0,1", "FOLDER"} << 2 << "is no grid" << QStringList();
    QTest::newRow("unknown option") << QStringList{"--spin", "FOLDER"} << 2 << "Unknown option" << QStringList();
}

void TestCaptureRun::runs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QStringList, files);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    arguments.replaceInStrings(QStringLiteral("FOLDER"), folder);
    QProcess process;
    // The turntable script's settings go to the test's folder, never to the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(CAPTURERUN_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
    if (!files.isEmpty()) {
        QStringList found = QDir(folder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        files.sort();
        QCOMPARE(found, files);
        for (const QString& file : files) {
            QVERIFY2(output.contains(QStringLiteral("written: ") + folder + QLatin1Char('/') + file), qPrintable(file));
            QFile picture(QDir(folder).filePath(file));
            QVERIFY(picture.open(QIODevice::ReadOnly));
            QVERIFY(picture.read(2) == QByteArray("\xFF\xD8", 2));
        }
        // The project beside the pictures names them.
        QFile project(QDir(folder).filePath(QStringLiteral("capture.rtvr")));
        QVERIFY(project.open(QIODevice::ReadOnly));
        const QByteArray xml = project.readAll();
        for (const QString& file : files)
            QVERIFY2(xml.contains(file.toUtf8()), xml.constData());
    }
    if (exitCode == 1) {
        // Nothing was written outside the folder.
        QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("x*.jpg")}, QDir::Files).isEmpty());
        QVERIFY(output.contains(QStringLiteral("error: The file name '../x0.jpg' lies outside the download folder")));
    }
}

QTEST_GUILESS_MAIN(TestCaptureRun)
#include "tst_capturerun.moc"
