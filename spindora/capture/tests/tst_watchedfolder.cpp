// The watched folder's marks against files written, closed, renamed and swapped as writers and
// tools do, the folder's events read at different moments: a mark says what happened to the file
// a name holds now, never to another file that had the name.
#include "WatchedFolderTestSupport.h"
#include "spindora/capture/TwWatchedFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

class TestWatchedFolder : public QObject {
    Q_OBJECT
private slots:
    void marksGoWithTheirFile_data();
    void marksGoWithTheirFile();
    void removedFilesLeaveNoMarks_data();
    void removedFilesLeaveNoMarks();
    void writesAreToldFromChangesOfTimes_data();
    void writesAreToldFromChangesOfTimes();
    void overflowForgetsEveryMark();
    void filesWrittenWhileAnOverflowIsReadAreNotHeldBack();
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
            WatchedFolderTest::look(&watcher);
        } else if (what == QLatin1String("writing")) {
            QVERIFY2(WatchedFolderTest::sawEvents(watcher, first) && !WatchedFolderTest::isComplete(watcher, first), qPrintable(step));
        } else if (what == QLatin1String("complete")) {
            QVERIFY2(WatchedFolderTest::sawEvents(watcher, first) && WatchedFolderTest::isComplete(watcher, first), qPrintable(step));
        } else if (what == QLatin1String("unmarked")) {
            QVERIFY2(!WatchedFolderTest::sawEvents(watcher, first) && !WatchedFolderTest::isComplete(watcher, first), qPrintable(step));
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
        WatchedFolderTest::look(&watcher);
        QCOMPARE(watcher.markedNames(), 101);
    }
    for (QString name : qAsConst(names)) {
        if (renamed) {
            QVERIFY(QFile::rename(name, name + QStringLiteral(".done")));
            name += QStringLiteral(".done");
        }
        QVERIFY(QFile::remove(name));
    }
    WatchedFolderTest::look(&watcher);
    QCOMPARE(watcher.markedNames(), 1);
    QVERIFY(WatchedFolderTest::sawEvents(watcher, QStringLiteral("kept.jpg")) && WatchedFolderTest::isComplete(watcher, QStringLiteral("kept.jpg")));
}

void TestWatchedFolder::writesAreToldFromChangesOfTimes_data()
{
    QTest::addColumn<QString>("how");     // what is done to the file there before the watch (x.jpg, with a hard link y.jpg)
    QTest::addColumn<bool>("written");    // data written into it
    QTest::newRow("written anew in place") << "truncate and write" << true;
    QTest::newRow("the same size written in place") << "overwrite" << true;
    QTest::newRow("written through its other name") << "overwrite y.jpg" << true;
    QTest::newRow("cut short") << "truncate" << true;
    QTest::newRow("appended to") << "append" << true;
    QTest::newRow("touch") << "touch" << false;
    QTest::newRow("touch -d 2020-01-01") << "touch -d 2020-01-01" << false;
    QTest::newRow("chmod") << "chmod" << false;
    QTest::newRow("opened for writing and closed") << "open" << false;
}

// A file only touched (touch(1) opens it for writing and sets its times), given other permissions or
// opened and closed without a write is no file data was written into; a write, a truncation or an
// append through any of its names is.
void TestWatchedFolder::writesAreToldFromChangesOfTimes()
{
    QFETCH(QString, how);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString x = dir.filePath(QStringLiteral("x.jpg"));
    const QString y = dir.filePath(QStringLiteral("y.jpg"));
    const QByteArray bytes(8192, 'x');
    {
        QFile file(x);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QCOMPARE(::link(QFile::encodeName(x).constData(), QFile::encodeName(y).constData()), 0);
    TwWatchedFolder watcher;
    watcher.setFolder(dir.path());
    QVERIFY(watcher.tellsWrites());
    const TwFileIdentity before = TwFileIdentity::of(x);

    const QStringList words = how.split(QLatin1Char(' '));
    if (words.first() == QLatin1String("touch")) {
        QCOMPARE(QProcess::execute(QStringLiteral("touch"), words.mid(1) << x), 0);
    } else if (how == QLatin1String("chmod")) {
        QVERIFY(QFile::setPermissions(x, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        QFile file(how == QLatin1String("overwrite y.jpg") ? y : x);
        const QByteArray other(bytes.size(), 'y');
        if (how == QLatin1String("truncate and write"))
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(other) == other.size());
        else if (how == QLatin1String("truncate"))
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(100));
        else if (how == QLatin1String("append"))
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(other) == other.size());
        else if (how.startsWith(QLatin1String("overwrite")))
            QVERIFY(file.open(QIODevice::ReadWrite) && file.write(other) == other.size());
        else
            QVERIFY(file.open(QIODevice::ReadWrite));
    }
    WatchedFolderTest::look(&watcher);
    const QVector<TwFileIdentity> files = watcher.filesWrittenInto();
    const bool told = std::any_of(files.cbegin(), files.cend(), [&](const TwFileIdentity& file) { return file.sameInode(before); });
    QCOMPARE(told, written);
    QVERIFY(watcher.tellsWrites());
}

// More events come than the kernel's queue holds while the watcher does not read them (another
// program's temporary files): the close of a file written meanwhile may be among those dropped,
// as may the removal of another, so no mark holds afterwards and the listing is said to have
// changed. The events that come later mark their files again.
void TestWatchedFolder::overflowForgetsEveryMark()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TwWatchedFolder watcher;
    watcher.setFolder(dir.path());
    QSignalSpy changed(&watcher, &TwWatchedFolder::directoryChanged);
    const QByteArray half(4096, 'x');
    QFile writing(dir.filePath(QStringLiteral("x.jpg")));
    QVERIFY(writing.open(QIODevice::WriteOnly) && writing.write(half) == half.size() && writing.flush());
    WatchedFolderTest::look(&watcher);
    QVERIFY(WatchedFolderTest::sawEvents(watcher, QStringLiteral("x.jpg")) && !WatchedFolderTest::isComplete(watcher, QStringLiteral("x.jpg")));
    QCOMPARE(watcher.overflows(), 0);

    // Twice as many events as the queue holds: each file is made, written, closed and removed.
    QVERIFY(WatchedFolderTest::overflowQueue(dir.path()));
    QVERIFY(writing.write(half) == half.size());
    writing.close();
    WatchedFolderTest::look(&watcher);
    QVERIFY(!WatchedFolderTest::sawEvents(watcher, QStringLiteral("x.jpg")) && !WatchedFolderTest::isComplete(watcher, QStringLiteral("x.jpg")));
    QCOMPARE(watcher.markedNames(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), dir.path());
    // The queue did overflow: the close could not have been read, nor any write told.
    QCOMPARE(watcher.overflows(), 1);
    QVERIFY(watcher.filesWrittenInto().isEmpty());

    QFile later(dir.filePath(QStringLiteral("y.jpg")));
    QVERIFY(later.open(QIODevice::WriteOnly) && later.write(half) == half.size());
    later.close();
    WatchedFolderTest::look(&watcher);
    QVERIFY(WatchedFolderTest::sawEvents(watcher, QStringLiteral("y.jpg")) && WatchedFolderTest::isComplete(watcher, QStringLiteral("y.jpg")));
    QCOMPARE(watcher.markedNames(), 1);
}

// A writer goes on while the watcher reads a queue that overflowed: the kernel drops what does not
// fit after its one overflow event without another, here the closes of files made and written
// after that event was queued. None of them is held back as still written: each is judged by the
// looks, and once the queue was read empty a file's writes mark it as written again.
void TestWatchedFolder::filesWrittenWhileAnOverflowIsReadAreNotHeldBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TwWatchedFolder watcher;
    watcher.setFolder(dir.path());
    QList<QPair<QString, QByteArray>> files;
    for (int i = 0; i < 5; ++i)
        files.append(qMakePair(QStringLiteral("p%1.jpg").arg(i), QByteArray(4096 + i, 'x')));
    QVERIFY(WatchedFolderTest::overflowQueue(dir.path()));
    const auto draining = WatchedFolderTest::writeWhileDraining(&watcher, dir.path(), files);
    WatchedFolderTest::look(&watcher);
    QVERIFY(!draining->failed);
    QVERIFY(draining->written);
    // The queue did overflow once: the closes were dropped after its overflow event.
    QCOMPARE(watcher.overflows(), 1);
    for (const auto& file : qAsConst(files)) {
        QCOMPARE(QFileInfo(dir.filePath(file.first)).size(), qint64(file.second.size()));
        QVERIFY2(!WatchedFolderTest::sawEvents(watcher, file.first) || WatchedFolderTest::isComplete(watcher, file.first), qPrintable(file.first));
    }

    QFile later(dir.filePath(QStringLiteral("later.jpg")));
    QVERIFY(later.open(QIODevice::WriteOnly) && later.write(files.first().second) == files.first().second.size()
            && later.flush());
    WatchedFolderTest::look(&watcher);
    QVERIFY(WatchedFolderTest::sawEvents(watcher, QStringLiteral("later.jpg")) && !WatchedFolderTest::isComplete(watcher, QStringLiteral("later.jpg")));
    later.close();
    WatchedFolderTest::look(&watcher);
    QVERIFY(WatchedFolderTest::sawEvents(watcher, QStringLiteral("later.jpg")) && WatchedFolderTest::isComplete(watcher, QStringLiteral("later.jpg")));
    QCOMPARE(watcher.overflows(), 1);
}

QTEST_GUILESS_MAIN(TestWatchedFolder)
#include "tst_watchedfolder.moc"
