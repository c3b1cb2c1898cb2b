// The debug log: a line per message with its type, whole lines from many threads at once, and
// the log in the state folder when the working folder cannot be written.
#include "spindora/app/MessageHandlers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <vector>

class TestMessageHandlers : public QObject {
    Q_OBJECT
private slots:
    void linesFromManyThreadsStayWhole();
};

void TestMessageHandlers::linesFromManyThreadsStayWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QCOMPARE(debugLogPath(), QStringLiteral("./rotavue.log"));

    constexpr int threads = 8;
    constexpr int lines = 100;
    // Lines longer than the buffers of QFile, QTextStream and stdio, so that a line written in
    // pieces shows.
    const QString filler(20000, QLatin1Char('x'));
    std::vector<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([t, &filler] {
            for (int i = 0; i < lines; ++i)
                fileLogMessageHandler(i % 2 ? QtWarningMsg : QtDebugMsg, QMessageLogContext(),
                                      QStringLiteral("thread %1 line %2 %3 end").arg(t).arg(i).arg(filler));
        }));
        workers.back()->start();
    }
    for (QThread* worker : workers) {
        QVERIFY(worker->wait(120000));
        delete worker;
    }

    QFile log(dir.filePath(QStringLiteral("rotavue.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = log.readAll().split('\n');
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(written.size(), threads * lines + 1);
    QVERIFY(written.last().isEmpty());
    const QRegularExpression line(QStringLiteral("^(Debug|Warning): thread (\\d) line (\\d+) x{20000} end$"));
    for (int i = 0; i < written.size() - 1; ++i) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(written.at(i)));
        QVERIFY2(match.hasMatch(), written.at(i).left(120).constData());
        QCOMPARE(match.captured(1) == QLatin1String("Warning"), match.captured(3).toInt() % 2 == 1);
    }
}

QTEST_GUILESS_MAIN(TestMessageHandlers)
#include "tst_messagehandlers.moc"
