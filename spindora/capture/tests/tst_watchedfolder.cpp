// The watched folder's marks against files written, closed, renamed and swapped as writers and
// tools do, the folder's events read at different moments: a mark says what happened to the file
// a name holds now, never to another file that had the name.
#include "spindora/capture/TwWatchedFolder.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>

class TestWatchedFolder : public QObject {
    Q_OBJECT
private slots:
    void marksGoWithTheirFile_data();
    void marksGoWithTheirFile();
    void removedFilesLeaveNoMarks_data();
    void removedFilesLeaveNoMarks();
};

void TestWatchedFolder::marksGoWithTheirFile_data()
{
    // Steps: "open F" (create F and write half of it), "write F" (the rest, through the file
    // opened as F wherever its name is now), "close F", "rename A B", "exchange A B", "read" (the
    // events so far). Checks: "writing N" (the name holds a file whose close is still to come),
    // "complete N", "unmarked N" (no events known for the file it holds: judged without them).
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("closed, then renamed") << QStringList {"open x.part", "read", "writing x.part", "write x.part",
                                                          "close x.part", "rename x.part x.jpg", "read", "complete x.jpg"};
    QTest::newRow("closed and renamed in one read")
        << QStringList {"open x.part", "write x.part", "close x.part", "rename x.part x.jpg", "read", "complete x.jpg"};
    QTest::newRow("renamed while written, closed later")
        << QStringList {"open x.part", "read",           "rename x.part x.jpg", "read",          "writing x.jpg",
                        "write x.part", "close x.part", "read",                "complete x.jpg"};
    // The file that was closed is never held back for a close that already came; the one still
    // written is known as written again at its next write.
    QTest::newRow("a closed file swapped with one still written")
        << QStringList {"open a.jpg",   "open b.jpg",     "write b.jpg", "close b.jpg",   "read",        "writing a.jpg",
                        "complete b.jpg", "exchange a.jpg b.jpg", "read", "unmarked a.jpg", "unmarked b.jpg",
                        "write a.jpg",  "read",           "writing b.jpg", "close a.jpg", "read",        "complete b.jpg"};
    QTest::newRow("swapped before the writes were read")
        << QStringList {"open a.jpg", "open b.jpg",  "write b.jpg", "close b.jpg", "exchange a.jpg b.jpg",
                        "read",       "unmarked a.jpg", "close a.jpg", "read",     "complete b.jpg"};
    // A swap followed at once by a rename of one of the pair.
    QTest::newRow("swapped, then one renamed")
        << QStringList {"open a.jpg", "open b.jpg",  "write b.jpg",   "close b.jpg", "read",
                        "exchange a.jpg b.jpg",      "rename b.jpg c.jpg", "read",    "unmarked a.jpg",
                        "write a.jpg", "read",       "writing c.jpg", "close a.jpg", "read", "complete c.jpg"};
}

void TestWatchedFolder::marksGoWithTheirFile()
{
    QFETCH(QStringList, steps);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TwWatchedFolder watcher;
    watcher.setFolder(dir.path());
    std::map<QString, std::unique_ptr<QFile>> files;
    const QByteArray half(4096, 'x');
    for (const QString& step : qAsConst(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString& what = words.first();
        const QString first = words.value(1);
        const QByteArray a = QFile::encodeName(dir.filePath(first));
        const QByteArray b = QFile::encodeName(dir.filePath(words.value(2)));
        if (what == QLatin1String("open")) {
            auto& file = files[first];
            file = std::make_unique<QFile>(dir.filePath(first));
            QVERIFY(file->open(QIODevice::WriteOnly));
            QVERIFY(file->write(half) == half.size() && file->flush());
        } else if (what == QLatin1String("write")) {
            QVERIFY(files.at(first)->write(half) == half.size() && files.at(first)->flush());
        } else if (what == QLatin1String("close")) {
            files.at(first)->close();
        } else if (what == QLatin1String("rename")) {
            QCOMPARE(std::rename(a.constData(), b.constData()), 0);
        } else if (what == QLatin1String("exchange")) {
            QCOMPARE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
        } else if (what == QLatin1String("read")) {
            watcher.readEvents();
        } else if (what == QLatin1String("writing")) {
            QVERIFY2(watcher.sawEvents(first) && !watcher.isComplete(first), qPrintable(step));
        } else if (what == QLatin1String("complete")) {
            QVERIFY2(watcher.sawEvents(first) && watcher.isComplete(first), qPrintable(step));
        } else if (what == QLatin1String("unmarked")) {
            QVERIFY2(!watcher.sawEvents(first) && !watcher.isComplete(first), qPrintable(step));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

void TestWatchedFolder::removedFilesLeaveNoMarks_data()
{
    QTest::addColumn<bool>("readBetween");   // the writes are read before the files are removed
    QTest::addColumn<bool>("renamed");       // each file is renamed before it is removed
    QTest::newRow("removed after their writes were read") << true << false;
    QTest::newRow("written and removed in one read") << false << false;
    QTest::newRow("renamed, then removed") << true << true;
}

// Another program makes a hundred temporary files in the folder and removes them again: once the
// watcher read that, it holds nothing for them, however many came and went.
void TestWatchedFolder::removedFilesLeaveNoMarks()
{
    QFETCH(bool, readBetween);
    QFETCH(bool, renamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TwWatchedFolder watcher;
    watcher.setFolder(dir.path());
    const QString kept = dir.filePath(QStringLiteral("kept.jpg"));
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::WriteOnly) && keptFile.write("kept") == 4);
    keptFile.close();
    QStringList names;
    for (int i = 0; i < 100; ++i) {
        names << dir.filePath(QStringLiteral(".tmp%1").arg(i));
        QFile file(names.last());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("temporary") == 9);
    }
    if (readBetween) {
        watcher.readEvents();
        QCOMPARE(watcher.markedNames(), 101);
    }
    for (QString name : qAsConst(names)) {
        if (renamed) {
            QVERIFY(QFile::rename(name, name + QStringLiteral(".done")));
            name += QStringLiteral(".done");
        }
        QVERIFY(QFile::remove(name));
    }
    watcher.readEvents();
    QCOMPARE(watcher.markedNames(), 1);
    QVERIFY(watcher.sawEvents(QStringLiteral("kept.jpg")) && watcher.isComplete(QStringLiteral("kept.jpg")));
}

QTEST_GUILESS_MAIN(TestWatchedFolder)
#include "tst_watchedfolder.moc"
