// The thread sanitiser's suppression file (cmake/tsan.supp) silences Qt's own threads. This
// test makes sure it silences nothing of ours: it runs itself as a child that races on purpose,
// with the suppression file, and expects the race to be reported.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define STUDIO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STUDIO_TSAN 1
#endif
#endif

namespace {

const char kRaceOption[] = "--race";

// A write on a second thread, then one on the caller's, with nothing between them that orders
// them: the relaxed flag only makes the second write come after the first in time, which the
// sanitiser does not count as synchronisation. So the race is reported on every run.
template <class Write>
void writeOnTwoThreads(Write write)
{
    std::atomic<bool> written {false};
    std::thread other([&] {
        write();
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed))
        std::this_thread::yield();
    write();
    other.join();
}

// Runs the race called kind; returns the child's exit code when the sanitiser lets it finish.
int race(const QString& kind, int argc, char** argv)
{
    if (kind == QLatin1String("none")) {
        // The control: the same threads, ordered by the join.
        int value = 0;
        std::thread other([&] { value = 1; });
        other.join();
        value = 2;
        return value == 2 ? 0 : 1;
    }
    if (kind == QLatin1String("plain")) {
        int value = 0;
        writeOnTwoThreads([&value] { ++value; });
        return value == 2 ? 0 : 1;
    }
    if (kind == QLatin1String("qt-buffer")) {
        // Memory that QtCore allocated, written by our code on both threads.
        QByteArray bytes(64, '\0');
        char* data = bytes.data();
        writeOnTwoThreads([data] { data[7] = char(data[7] + 1); });
        return bytes.at(7) == 2 ? 0 : 1;
    }
    if (kind == QLatin1String("event-loop")) {
        // The main thread's write runs in a handler that Qt's event loop calls.
        QCoreApplication app(argc, argv);
        int value = 0;
        std::atomic<bool> written {false};
        std::thread other([&] {
            value = 1;
            written.store(true, std::memory_order_relaxed);
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!written.load(std::memory_order_relaxed))
                return;
            value = 2;
            poll.stop();
            app.quit();
        });
        poll.start(1);
        app.exec();
        other.join();
        return value == 2 ? 0 : 1;
    }
    return 3;
}

} // namespace

class TestTsanSuppressions : public QObject {
    Q_OBJECT
private slots:
    void oursStillReported_data();
    void oursStillReported();
};

void TestTsanSuppressions::oursStillReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reported");
    QTest::newRow("no race") << QStringLiteral("none") << false;
    QTest::newRow("plain variable") << QStringLiteral("plain") << true;
    QTest::newRow("buffer allocated by QtCore") << QStringLiteral("qt-buffer") << true;
    QTest::newRow("handler run by the event loop") << QStringLiteral("event-loop") << true;
}

void TestTsanSuppressions::oursStillReported()
{
#ifndef STUDIO_TSAN
    QSKIP("built without the thread sanitiser");
#else
    QFETCH(QString, kind);
    QFETCH(bool, reported);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TSAN_OPTIONS"),
                       QStringLiteral("halt_on_error=1 exitcode=66 suppressions=")
                           + QStringLiteral(STUDIO_TSAN_SUPPRESSIONS));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRaceOption), kind});
    QVERIFY(child.waitForStarted(30000));
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    if (reported) {
        QVERIFY2(output.contains(QLatin1String("WARNING: ThreadSanitizer: data race")), qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("failed to open suppressions file")), qPrintable(output));
        QCOMPARE(child.exitCode(), 66);
    } else {
        QVERIFY2(!output.contains(QLatin1String("ThreadSanitizer")), qPrintable(output));
        QCOMPARE(child.exitCode(), 0);
    }
#endif
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kRaceOption) == 0)
        return race(QString::fromLocal8Bit(argv[2]), argc, argv);
    QCoreApplication app(argc, argv);
    TestTsanSuppressions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tsansuppressions.moc"
