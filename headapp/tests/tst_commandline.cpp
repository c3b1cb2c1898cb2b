// The program's command line, on the built vantormodular: --help and --version answer without a
// display, anything else is a usage error (status 2), and the window without a display (none
// named, or one that cannot be reached) says so and ends with status 1 instead of aborting.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#ifndef VANTORMODULAR_PROGRAM
#error "VANTORMODULAR_PROGRAM must name the built program"
#endif

class TestCommandLine : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    struct Run {
        int status = -1;
        QProcess::ExitStatus exit = QProcess::CrashExit;
        QString out;
        QString err;
    };

    // The program with no display at all: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, a home
    // folder of the test's own; `display` is put into DISPLAY when not empty.
    Run Start(const QStringList& arguments, const QString& language, const QString& display = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), language);
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath("config"));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANTORMODULAR_PROGRAM), arguments);
        Run run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            run.err = QStringLiteral("<did not end>");
            return run;
        }
        run.exit = process.exitStatus();
        run.status = process.exitCode();
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");  // what standard output holds
        QTest::addColumn<QString>("err");  // what standard error holds
        QTest::newRow("--help") << QStringList{"--help"} << "en_US.UTF-8" << 0 << "Usage: vantormodular [--help | --version]" << "";
        QTest::newRow("-h") << QStringList{"-h"} << "en_US.UTF-8" << 0 << "-v, --version  show the version and end" << "";
        QTest::newRow("--help in German") << QStringList{"--help"} << "de_DE.UTF-8" << 0 << "Aufruf: vantormodular" << "";
        QTest::newRow("--version") << QStringList{"--version"} << "en_US.UTF-8" << 0 << "VANTORmodular 1.0\n" << "";
        QTest::newRow("-v") << QStringList{"-v"} << "en_US.UTF-8" << 0 << "VANTORmodular 1.0\n" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "en_US.UTF-8" << 2 << ""
                                        << "vantormodular: unknown option \"--bogus\"\nTry \"vantormodular --help\"";
        QTest::newRow("unknown option in German") << QStringList{"--bogus"} << "de_DE.UTF-8" << 2 << ""
                                                  << "unbekannte Option \"--bogus\"";
        QTest::newRow("a file") << QStringList{"kelvarhead.asm"} << "en_US.UTF-8" << 2 << ""
                                << "unexpected argument \"kelvarhead.asm\"";
        QTest::newRow("help after an unknown option") << QStringList{"-x", "--help"} << "en_US.UTF-8" << 2 << ""
                                                      << "unknown option \"-x\"";
        QTest::newRow("the window without a display") << QStringList{} << "en_US.UTF-8" << 1 << ""
                                                      << "the window needs a display";
        QTest::newRow("the window without a display, German") << QStringList{} << "de_DE.UTF-8" << 1 << ""
                                                              << "Das Fenster braucht eine Anzeige";
    }
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = Start(arguments, language);
        QCOMPARE(run.exit, QProcess::NormalExit);
        QVERIFY2(run.status == status, qPrintable(QStringLiteral("status %1, error output: %2").arg(run.status).arg(run.err)));
        if (out.isEmpty())
            QCOMPARE(run.out, QString());
        else
            QVERIFY2(run.out.contains(out), qPrintable(run.out));
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    // A display that is named but cannot be reached: the platform does not start, and the
    // program says why instead of aborting.
    void unreachableDisplay()
    {
        const Run run = Start({}, QStringLiteral("en_US.UTF-8"), QStringLiteral(":97"));
        QCOMPARE(run.exit, QProcess::NormalExit);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("vantormodular: the window cannot be shown: ")), qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
