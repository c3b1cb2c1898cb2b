// The checked saver on its own: every way bytes reach the temporary file fails cleanly above the
// file-size limit (as on a full disk), the old file stays byte for byte and nothing is left
// beside it; good saves replace the file whole.
#include "platform/tests/FileSizeLimit.h"
#include "spindora/core/CheckedSaveFile.h"

#include <QDir>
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

QTEST_GUILESS_MAIN(TestCheckedSaveFile)
#include "tst_checkedsavefile.moc"
