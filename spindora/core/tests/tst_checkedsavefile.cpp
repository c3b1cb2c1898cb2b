// The checked saver on its own: every way bytes reach the temporary file fails cleanly above the
// file-size limit (as on a full disk), the old file stays byte for byte and nothing is left
// beside it; good saves replace the file whole.
#include "platform/tests/FileSizeLimit.h"
#include "spindora/core/CheckedSaveFile.h"
#include "SymbolicLinkChains.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <functional>

using Writer = std::function<bool(CheckedSaveFile&, const QByteArray&)>;
Q_DECLARE_METATYPE(Writer)

namespace {

// Bytes of a given length that differ from every other row's.
QByteArray content(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 61);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

constexpr int limit = 4096;
// Below QFileDevice's 16 KB buffer: QSaveFile answers the full count and loses the error.
constexpr int bufferedSize = 8 * 1024;
// Above the buffer: written directly, a partial write answers a short count without an error.
constexpr int directSize = 64 * 1024;

} // namespace

class TestCheckedSaveFile : public QObject {
    Q_OBJECT

private slots:
    void limitReproducesTheFault();
    void keepsTheOldFileWhenAWriteFails_data();
    void keepsTheOldFileWhenAWriteFails();
    void replacesTheFile_data();
    void replacesTheFile();
    void reportsWhatCannotBeCreated_data();
    void reportsWhatCannotBeCreated();
    void dropsAnUncommittedSave();
    void writesWhereTheSystemWould_data();
    void writesWhereTheSystemWould();
};

// The fixture of the tests below: with QSaveFile alone, a small write above the limit empties the
// file and reports success. Were this not so here, the other tests would prove nothing.
void TestCheckedSaveFile::limitReproducesTheFault()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plain.bin"));
    QVERIFY(writeBytes(path, "the old file"));
    bool committed = false;
    {
        FileSizeLimit small(limit);
        QVERIFY(small.isActive());
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content(bufferedSize, 'a')), qint64(bufferedSize));
        committed = file.commit();
    }
    QVERIFY(committed);
    QVERIFY(readBytes(path).size() < bufferedSize);
}

void TestCheckedSaveFile::keepsTheOldFileWhenAWriteFails_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<Writer>("writer");

    const Writer once = [](CheckedSaveFile& file, const QByteArray& bytes) { return file.write(bytes); };
    const Writer inPieces = [](CheckedSaveFile& file, const QByteArray& bytes) {
        for (int at = 0; at < bytes.size(); at += 100)
            file.write(bytes.mid(at, 100));
        return true;
    };
    // Streaming writers that never look at a count: only commit() may notice.
    const Writer deviceIgnoringCounts = [](CheckedSaveFile& file, const QByteArray& bytes) {
        file.device()->write(bytes);
        return true;
    };
    const Writer deviceInPieces = [](CheckedSaveFile& file, const QByteArray& bytes) {
        for (int at = 0; at < bytes.size(); at += 1000)
            file.device()->write(bytes.mid(at, 1000));
        return true;
    };
    // A header patched at the start after the body, as the TIFF and PSD writers do.
    const Writer deviceSeekingBack = [](CheckedSaveFile& file, const QByteArray& bytes) {
        QIODevice* device = file.device();
        device->write(QByteArray(16, '\0'));
        device->write(bytes.mid(16));
        device->seek(0);
        device->write(bytes.left(16));
        return true;
    };

    // libtiff asks for the size while it writes: QFileDevice::size() flushes without a word, and
    // the next seek clears the error; the file then ends at the limit, all writes "succeeded".
    const Writer deviceAskingTheSize = [](CheckedSaveFile& file, const QByteArray& bytes) {
        QIODevice* device = file.device();
        device->write(bytes.mid(16));
        device->size();
        device->seek(0);
        device->write(bytes.left(16));
        return true;
    };

    QTest::newRow("one write below the buffer") << bufferedSize << once;
    QTest::newRow("one write above the buffer") << directSize << once;
    QTest::newRow("many small writes") << directSize << inPieces;
    QTest::newRow("device, below the buffer, count ignored") << bufferedSize << deviceIgnoringCounts;
    QTest::newRow("device, above the buffer, count ignored") << directSize << deviceIgnoringCounts;
    QTest::newRow("device, many small writes") << directSize << deviceInPieces;
    QTest::newRow("device, header patched last") << bufferedSize << deviceSeekingBack;
    QTest::newRow("device, size asked, header patched last") << bufferedSize << deviceAskingTheSize;
}

void TestCheckedSaveFile::keepsTheOldFileWhenAWriteFails()
{
    QFETCH(int, size);
    QFETCH(Writer, writer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.bin"));
    const QByteArray old = content(3000, 'o');
    QVERIFY(writeBytes(path, old));

    bool committed = true;
    QString message;
    QString reason;
    {
        FileSizeLimit small(limit);
        QVERIFY(small.isActive());
        CheckedSaveFile file(path);
        QVERIFY(file.open());
        writer(file, content(size, 'n'));
        committed = file.commit();
        message = file.errorString();
        reason = file.reason();
    }
    QVERIFY(!committed);
    QCOMPARE(readBytes(path), old);
    QCOMPARE(filesIn(dir.path()), QStringList(QStringLiteral("kept.bin")));
    QCOMPARE(reason, qt_error_string(EFBIG));
    QCOMPARE(message, QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
}

void TestCheckedSaveFile::replacesTheFile_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("throughDevice");

    QTest::newRow("new file") << QByteArray() << content(100, 'a') << false;
    QTest::newRow("shorter than the old") << content(5000, 'o') << content(10, 'b') << false;
    QTest::newRow("above the buffer") << content(10, 'o') << content(directSize, 'c') << false;
    QTest::newRow("empty") << content(10, 'o') << QByteArray() << false;
    QTest::newRow("through the device") << content(10, 'o') << content(directSize, 'd') << true;
}

void TestCheckedSaveFile::replacesTheFile()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, throughDevice);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("replaced.bin"));
    if (!old.isEmpty())
        QVERIFY(writeBytes(path, old));
    CheckedSaveFile file(path);
    QVERIFY(file.open());
    if (throughDevice)
        QCOMPARE(file.device()->write(bytes), qint64(bytes.size()));
    else
        QVERIFY(file.write(bytes));
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    QVERIFY(!file.failed());
    QCOMPARE(readBytes(path), bytes);
    QVERIFY(QFileInfo(path).isExecutable());
    QCOMPARE(filesIn(dir.path()), QStringList(QStringLiteral("replaced.bin")));
}

void TestCheckedSaveFile::reportsWhatCannotBeCreated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing folder") << QStringLiteral("missing/file.bin") << QStringLiteral("Cannot create \"%1\": ");
    QTest::newRow("no name") << QString() << QStringLiteral("Cannot create \"%1\": no file name given");
}

void TestCheckedSaveFile::reportsWhatCannotBeCreated()
{
    QFETCH(QString, name);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    CheckedSaveFile file(path);
    QVERIFY(!file.open());
    QVERIFY(!file.write("x"));
    QVERIFY(!file.commit());
    QVERIFY2(file.errorString().startsWith(message.arg(QDir::toNativeSeparators(path))), qPrintable(file.errorString()));
    QVERIFY(!file.reason().isEmpty());
    QVERIFY(filesIn(dir.path()).isEmpty());
    QString viaWriteFile;
    QVERIFY(!CheckedSaveFile::writeFile(path, "bytes", &viaWriteFile));
    QCOMPARE(viaWriteFile, file.errorString());
}

void TestCheckedSaveFile::dropsAnUncommittedSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dropped.bin"));
    QVERIFY(writeBytes(path, "old"));
    {
        CheckedSaveFile file(path);
        QVERIFY(file.open());
        QVERIFY(file.write("new"));
    }
    QCOMPARE(readBytes(path), QByteArray("old"));
    CheckedSaveFile cancelled(path);
    QVERIFY(cancelled.open());
    QVERIFY(cancelled.write("new"));
    cancelled.cancel();
    QCOMPARE(filesIn(dir.path()), QStringList(QStringLiteral("dropped.bin")));
    QCOMPARE(readBytes(path), QByteArray("old"));
}

void TestCheckedSaveFile::writesWhereTheSystemWould_data()
{
    QTest::addColumn<QStringList>("entries");  // LinkTest::makeEntries
    QTest::addColumn<QString>("name");         // the file saved
    QTest::addColumn<QString>("written");      // the file that gets the bytes; empty when refused
    QTest::addColumn<QString>("reason");       // of the refusal ("%D" the folder)

    QTest::newRow("through a link at the name") << QStringList{"t.bin", "l>t.bin"} << "l" << "t.bin" << QString();
    QTest::newRow("through a linked folder") << QStringList{"real/", "alias>real"} << "alias/f.bin" << "real/f.bin"
                                             << QString();
    QTest::newRow("through 40 links") << QStringList{"t.bin"} + LinkTest::linkChain(40, "l", "t.bin") << "l"
                                      << "t.bin" << QString();
    QTest::newRow("a dangling link's target is made") << QStringList{"l>new.bin"} << "l" << "new.bin" << QString();
    // Where the system would refuse to open the path, the saver refuses too, and changes nothing.
    QTest::newRow("41 links are refused")
        << QStringList{"t.bin"} + LinkTest::linkChain(41, "l", "t.bin") << "l" << QString()
        << "more than 40 symbolic links lead to it, more than the system follows in one path";
    QTest::newRow("41 links over a folder are refused")
        << QStringList{"real/t.bin"} + LinkTest::linkChain(40, "f", "real") + QStringList{"real/l>t.bin"} << "f/l"
        << QString() << "more than 40 symbolic links lead to it, more than the system follows in one path";
    QTest::newRow("a loop is refused") << QStringList{"a>b", "b>a"} << "a" << QString()
                                       << "the symbolic link \"%D/a\" is part of a loop";
    QTest::newRow("a loop on the way is refused") << QStringList{"d>e", "e>d"} << "d/f.bin" << QString()
                                                  << "the symbolic link \"%D/d\" is part of a loop";
}

// A save goes to the file the system would open for the name, through every link it follows, and
// is refused, naming the cause, where the system refuses the name: the links stay links, every
// file stays as it was, nothing is left beside them.
void TestCheckedSaveFile::writesWhereTheSystemWould()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QDir(dir.path()).canonicalPath();
    QString failed;
    QVERIFY2(LinkTest::makeEntries(folder, entries, &failed), qPrintable(failed));
    const auto namesBelow = [&folder] {
        QStringList names;
        QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    };
    QStringList expected = namesBelow();
    if (!written.isEmpty() && !expected.contains(written)) {
        expected << written;
        expected.sort();
    }
    const QByteArray bytes = content(100, 's');
    const QString path = folder + QLatin1Char('/') + name;
    CheckedSaveFile file(path);
    const bool saved = file.open() && file.write(bytes) && file.commit();
    QString viaWriteFile;
    if (written.isEmpty()) {
        QVERIFY(!saved);
        reason.replace(QLatin1String("%D"), QDir::toNativeSeparators(folder));
        QCOMPARE(file.reason(), reason);
        QCOMPARE(file.errorString(), QStringLiteral("Cannot create \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
        QVERIFY(!CheckedSaveFile::writeFile(path, bytes, &viaWriteFile));
        QCOMPARE(viaWriteFile, file.errorString());
    } else {
        QVERIFY2(saved, qPrintable(file.errorString()));
        QCOMPARE(readBytes(folder + QLatin1Char('/') + written), bytes);
    }
    for (const QString& entry : qAsConst(entries)) {
        const QString at = folder + QLatin1Char('/') + entry.section(QLatin1Char('>'), 0, 0);
        if (entry.contains(QLatin1Char('>')))
            QVERIFY2(QFileInfo(at).isSymLink(), qPrintable(entry));
        else if (!entry.endsWith(QLatin1Char('/')) && entry != written)
            QCOMPARE(readBytes(at), entry.toUtf8());
    }
    QCOMPARE(namesBelow(), expected);
}

QTEST_GUILESS_MAIN(TestCheckedSaveFile)
#include "tst_checkedsavefile.moc"
