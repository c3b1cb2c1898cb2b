// tryvantor ended by a signal while VANTORmodular runs (offscreen, or under xvfb-run as on a machine
// without a desktop): the program and whatever runs it are gone when tryvantor has ended, the
// throwaway home folder is removed, and tryvantor ends by the signal it got.
#include "ToolAvailability.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The processes whose environment holds HOME=home; with program, only those running it.
QList<pid_t> processesWithHome(const QString& home, const QString& program = QString())
{
    QList<pid_t> found;
    const QByteArray entry = "HOME=" + QFile::encodeName(home);
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        const QString folder = QStringLiteral("/proc/") + pid;
        if (!program.isEmpty() && QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath() != program)
            continue;
        QFile environ(folder + QStringLiteral("/environ"));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
            found << pid_t(pid.toInt());
    }
    return found;
}

// tryvantor started with fork and exec, so that its end by a signal can be told from an exit; its
// standard output and error go into one pipe.
class TryVantor {
public:
    // ignoreInterrupts: started as a shell starts a background job, with SIGINT and SIGQUIT
    // ignored. command: run in the sandbox instead of the program.
    TryVantor(const QProcessEnvironment& environment, bool ignoreInterrupts, const QStringList& command)
    {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        // Everything exec needs is made before the fork.
        QList<QByteArray> entries;
        for (const QString& entry : environment.toStringList())
            entries << entry.toLocal8Bit();
        std::vector<char*> envp;
        for (QByteArray& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        QList<QByteArray> arguments {QByteArrayLiteral(TRYVANTOR_PROGRAM)};
        if (!command.isEmpty()) {
            arguments << QByteArrayLiteral("--");
            for (const QString& argument : command)
                arguments << argument.toLocal8Bit();
        }
        std::vector<char*> argv;
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            ::dup2(pipeEnds[1], STDERR_FILENO);
            if (ignoreInterrupts) {
                ::signal(SIGINT, SIG_IGN);
                ::signal(SIGQUIT, SIG_IGN);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        m_output = pipeEnds[0];
        ::fcntl(m_output, F_SETFL, O_NONBLOCK);
    }
    ~TryVantor()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    pid_t pid() const { return m_pid; }
    // What it wrote so far.
    const QByteArray& output()
    {
        char buffer[4096];
        ssize_t n = 0;
        while (m_output >= 0 && (n = ::read(m_output, buffer, sizeof buffer)) > 0)
            m_text.append(buffer, int(n));
        return m_text;
    }
    // Whether it has ended; then status holds its wait status.
    bool ended()
    {
        if (!m_ended && m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_ended = true;
        return m_ended;
    }
    int status() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    QByteArray m_text;
    bool m_ended = false;
    int m_status = 0;
};

} // namespace

class TestTryVantor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void endedBySignal_data();
    void endedBySignal();
    void cleanup();

private:
    QString m_program;
    QString m_home;
};

void TestTryVantor::initTestCase()
{
    QVERIFY(QFileInfo(QStringLiteral(TRYVANTOR_PROGRAM)).isExecutable());
    m_program = QFileInfo(QStringLiteral(VANTORMODULAR_PROGRAM)).canonicalFilePath();
    QVERIFY(!m_program.isEmpty());
}

void TestTryVantor::cleanup()
{
    // A failed row leaves nothing running.
    if (!m_home.isEmpty()) {
        for (pid_t pid : processesWithHome(m_home))
            ::kill(pid, SIGKILL);
    }
    m_home.clear();
}

void TestTryVantor::endedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("xvfb");  // without a desktop: tryvantor runs the program under xvfb-run
    QTest::addColumn<bool>("ignoreInterrupts");  // started as a script's background job
    QTest::addColumn<QStringList>("command");    // instead of the program; empty: the program

    const struct {
        int number;
        const char* name;
    } kinds[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& s : kinds) {
        QTest::addRow("%s, offscreen", s.name) << s.number << false << false << QStringList();
        QTest::addRow("%s, under xvfb-run", s.name) << s.number << true << false << QStringList();
        // A background job ignores SIGINT itself, so only the other two end it.
        if (s.number == SIGINT)
            continue;
        QTest::addRow("%s, background job, offscreen", s.name) << s.number << false << true << QStringList();
        QTest::addRow("%s, background job, under xvfb-run", s.name) << s.number << true << true << QStringList();
        QTest::addRow("%s, background job, a command", s.name)
            << s.number << false << true << QStringList {QStringLiteral("sleep"), QStringLiteral("600")};
    }
}

void TestTryVantor::endedBySignal()
{
    QFETCH(int, signal);
    QFETCH(bool, xvfb);
    QFETCH(bool, ignoreInterrupts);
    QFETCH(QStringList, command);
    if (xvfb && !ToolTest::has(QStringLiteral("xvfb-run")))
        SKIP_WITHOUT_TOOL("xvfb-run is not installed (Debian package xvfb)");

    // The home folder is made in the test's own temporary folder.
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    if (xvfb) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    TryVantor run(environment, ignoreInterrupts, command);
    QVERIFY(run.pid() > 0);

    static const QByteArray said = "home folder ";
    QTRY_VERIFY_WITH_TIMEOUT(run.output().contains(said) && run.output().contains('\n'), 60000);
    const QByteArray& text = run.output();
    const int at = text.indexOf(said) + said.size();
    m_home = QFile::decodeName(text.mid(at, text.indexOf('\n', at) - at));
    QVERIFY2(m_home.startsWith(temporary.path() + QLatin1Char('/')), text.constData());
    QVERIFY(QFileInfo(m_home).isDir());

    // The program runs (an X server first, under xvfb-run).
    const QString running =
        command.isEmpty() ? m_program : QFileInfo(QStandardPaths::findExecutable(command.first())).canonicalFilePath();
    QVERIFY(!running.isEmpty());
    QTRY_VERIFY2_WITH_TIMEOUT(!processesWithHome(m_home, running).isEmpty(), run.output().constData(), 120000);
    QVERIFY2(!run.ended(), run.output().constData());

    QCOMPARE(::kill(run.pid(), signal), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(run.ended(), run.output().constData(), 30000);
    const QByteArray output = run.output();
    // Nothing of the run is left: neither the program nor the X server and xvfb-run, nor the folder.
    const QList<pid_t> left = processesWithHome(m_home);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 processes still run: %2")
                                            .arg(left.size())
                                            .arg(QString::fromLocal8Bit(output))));
    QVERIFY2(!QFileInfo::exists(m_home), qPrintable(m_home));
    // Ended by the signal, after saying so.
    QVERIFY2(WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == signal,
             qPrintable(QStringLiteral("wait status %1: %2").arg(run.status()).arg(QString::fromLocal8Bit(output))));
    QVERIFY2(output.contains("tryvantor: interrupted"), output.constData());
    // The program ended by the SIGINT it was sent, not by the kill after the grace period.
    QVERIFY2(!output.contains("did not end"), output.constData());
}

QTEST_GUILESS_MAIN(TestTryVantor)
#include "tst_tryvantor.moc"
