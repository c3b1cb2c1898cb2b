// Helpers shared by the tests of the image file formats: test pictures, stored samples,
// comparison with a tolerance (both pictures are kept on disk when they differ), running the
// independent command line tools, a progress that cancels, devices that fail, and the checks
// every format makes alike: hostile input refused quickly, cancelled reads and writes, writes to
// a full device, and a cancelled save that keeps the earlier file.
#pragma once

#include "ToolTestSupport.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriter.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TwImageTest {

// A picture with smooth gradients in every channel and a little pattern, so that lost rows,
// swapped channels or shifted runs show; alpha varies when withAlpha is set, else opaque.
inline void fillPattern(TwImage& image, int width, int height, int bytesPerChannel, bool withAlpha)
{
    if (!image.create(width, height, bytesPerChannel, 0, 0, 0, 1))
        QTest::qFail("the test picture could not be created", __FILE__, __LINE__);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float r = (x + 0.5f) / width;
            const float g = (y + 0.5f) / height;
            const float b = ((x / 8 + y / 8) % 2) ? 0.8f : 0.2f;
            const float a = withAlpha ? 0.25f + 0.7f * float((x * 7 + y * 3) % 64) / 63.0f : 1.0f;
            // setPixelF multiplies by 256 / 65536: keep values just below 1.
            image.setPixelF(x, y, r * 0.99f, g * 0.99f, b, a * 0.999f);
        }
    }
}

// Channel c of pixel (x, y) as stored (8-bit, 16-bit or float).
inline double storedSample(TwImage& image, int x, int y, int c)
{
    const uchar* p = image.pixelPointer(x, y, false);
    switch (image.bytesPerChannel()) {
    case 1:
        return p[c];
    case 2:
        return reinterpret_cast<const quint16*>(p)[c];
    default:
        return reinterpret_cast<const float*>(p)[c];
    }
}

// The stored value of full intensity (and of opaque alpha) at 1, 2 or 4 bytes a channel.
inline double maxSample(int bytesPerChannel)
{
    return bytesPerChannel == 1 ? 255 : bytesPerChannel == 2 ? 65535 : 1.0;
}

// A channel of pixel (x, y) in 8-bit units (16-bit values / 257, float values x 255).
inline double channel8(TwImage& image, int x, int y, int c)
{
    const double value = storedSample(image, x, y, c);
    switch (image.bytesPerChannel()) {
    case 1:
        return value;
    case 2:
        return value / 257.0;
    default:
        return value * 255.0;
    }
}

// The largest difference of any channel in 8-bit units, over the colour channels or all four;
// infinity when the sizes differ.
inline double maxDifference(TwImage& a, TwImage& b, bool withAlpha = true)
{
    if (a.width() != b.width() || a.height() != b.height())
        return INFINITY;
    double worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < (withAlpha ? 4 : 3); ++c)
                worst = std::max(worst, std::fabs(channel8(a, x, y, c) - channel8(b, x, y, c)));
    return worst;
}

// Compares two pictures with a tolerance in 8-bit units; when they differ both are saved as PNG
// into a folder that stays, and its name goes into the test log.
inline bool imagesMatch(TwImage& actual, TwImage& expected, double tolerance, bool withAlpha = true)
{
    const double worst = maxDifference(actual, expected, withAlpha);
    if (worst <= tolerance)
        return true;
    QTemporaryDir keep(QDir::tempPath() + QStringLiteral("/tw-image-mismatch-XXXXXX"));
    keep.setAutoRemove(false);
    actual.toQImage().save(keep.filePath(QStringLiteral("actual.png")));
    expected.toQImage().save(keep.filePath(QStringLiteral("expected.png")));
    qWarning("pictures differ by %g (tolerance %g), sizes %dx%d / %dx%d; kept in %s", worst, tolerance,
             actual.width(), actual.height(), expected.width(), expected.height(), qPrintable(keep.path()));
    return false;
}

// The path of a command line tool, empty when it is not installed.
inline QString tool(const QString& name)
{
    return ToolTest::find(name);
}

// Runs a tool to its end (at most 60 s); its exit code, -1 when it did not run or end.
inline int runTool(const QString& program, const QStringList& arguments, QByteArray* out = nullptr,
                   QByteArray* err = nullptr, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A progress that asks to cancel once setValue has been called n times.
class CancellingProgress : public TwProgress {
public:
    explicit CancellingProgress(int afterValues)
        : m_after(afterValues)
    {
    }
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        if (++m_calls >= m_after)
            setCancelled(true);
    }

private:
    int m_after;
    int m_calls = 0;
};

// A write-only device that accepts limit bytes and then fails, as a full disk does.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit)
        : m_limit(limit)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (written.size() + size > m_limit)
            return -1;
        written.append(data, int(size));
        return size;
    }

private:
    qint64 m_limit;
};

// The bytes of a file; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes image into memory with a Writer made from the image and args; the bytes, or an empty
// array when writing fails (error, if given, gets the writer's message either way).
template <class Writer, class... Args>
QByteArray encodeWith(TwImage& image, QString* error, Args... args)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Writer writer(&image, args...);
    const bool ok = writer.write(&buffer, nullptr);
    if (error)
        *error = writer.errorString();
    return ok ? buffer.data() : QByteArray();
}

// Reads data into image with a Reader made from the image and args; error, if given, gets the
// reader's message.
template <class Reader, class... Args>
bool decodeWith(const QByteArray& data, TwImage& image, QString* error, TwProgress* progress, Args... args)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(&image, args...);
    const bool ok = reader.read(&buffer, progress);
    if (error)
        *error = reader.errorString();
    return ok;
}

// Hostile or damaged data read into image with a Reader: refused within 5 s (no input may keep a
// reader busy), with a message that contains reason (any message when reason is empty).
template <class Reader>
void verifyRefused(const QByteArray& data, TwImage& image, const QString& reason = QString())
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!decodeWith<Reader>(data, image, &error, nullptr));
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(!error.isEmpty());
    if (!reason.isEmpty())
        QVERIFY2(error.contains(reason), qPrintable(error));
}

// Reads data into image with a Reader made from the image and args, under a progress that cancels
// after cancelAfter values: the read fails and says that it was cancelled.
template <class Reader, class... Args>
void verifyReadCancelled(const QByteArray& data, TwImage& image, int cancelAfter, Args... args)
{
    CancellingProgress progress(cancelAfter);
    QString error;
    QVERIFY(!decodeWith<Reader>(data, image, &error, &progress, args...));
    QVERIFY2(error.contains(QStringLiteral("cancelled")), qPrintable(error));
}

// Writes into memory under a progress that cancels after cancelAfter values: the write fails and
// says that it was cancelled.
inline void verifyWriteCancelled(TwImageReaderWriter& writer, int cancelAfter)
{
    CancellingProgress progress(cancelAfter);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(!writer.write(&buffer, &progress));
    QVERIFY2(writer.errorString().contains(QStringLiteral("cancelled")), qPrintable(writer.errorString()));
}

// Writes to a device that takes limit bytes and then fails: the write fails with a message that
// contains expected (any message when expected is empty).
inline void verifyWriteToFullDevice(TwImageReaderWriter& writer, qint64 limit, const QString& expected = QString())
{
    FailingDevice device(limit);
    QVERIFY(!writer.write(&device, nullptr));
    QVERIFY(!writer.errorString().isEmpty());
    QVERIFY2(writer.errorString().contains(expected), qPrintable(writer.errorString()));
}

// Writes image with a Writer made from the image and args to a device that fails once it has
// taken share (0 to 1) of the whole file; as verifyWriteToFullDevice.
template <class Writer, class... Args>
void verifyWriteFailsPartWay(TwImage& image, double share, const QString& expected, Args... args)
{
    const QByteArray whole = encodeWith<Writer>(image, nullptr, args...);
    QVERIFY(!whole.isEmpty());
    Writer writer(&image, args...);
    verifyWriteToFullDevice(writer, qint64(whole.size() * share), expected);
}

// Saves image as name into a folder that holds an earlier file of that name, under a progress that
// cancels after cancelAfter values (saveArgs follow the progress in TwImage::save): the save
// fails, the earlier file keeps its bytes and nothing else is left in the folder.
template <class... SaveArgs>
void verifyCancelledSaveKeepsEarlierFile(TwImage& image, const QString& name, const QByteArray& earlier,
                                         int cancelAfter, SaveArgs... saveArgs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, earlier));
    CancellingProgress progress(cancelAfter);
    QVERIFY(!image.save(path, &progress, saveArgs...));
    QCOMPARE(fileBytes(path), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
}

} // namespace TwImageTest
