// The resampler fed row by row from the JPEG decoder: the same bytes as resampling the decoded
// picture, a batch of rows in memory, and damaged files or rows out of order fail.

#include "TwImageFileTestSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwJpegRowReader.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwResample.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace TwImageTest;

// Checks TwJpegRowReader against TwImage, which decodes the same file whole and so supplies the
// expected pixels. Qt Test runs initTestCase first and once; it writes the JPEG that both tests
// read through m_jpeg. Each _data slot then fills a table, and its test runs once per table row.
// One test drives the reader through scaledFromRows, the other calls row() directly to pin down
// which rows may be asked for after which.
class TestJpegRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scalesAsTheDecodedPicture_data();
    void scalesAsTheDecodedPicture();
    void damagedOrOutOfOrderFails_data();
    void damagedOrOutOfOrderFails();

private:
    // Owns the folder of the test files and deletes it with the test object, so paths in m_jpeg
    // are valid only while the object lives.
    QTemporaryDir m_dir;
    QString m_jpeg;
};

void TestJpegRows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TwImage original;
    // Neither side divides by 2, 4 or 8, so the reduced decodes have to round their size and the
    // last 8x8 blocks are partly filled: 257 is 32 * 8 + 1, which leaves row 256 alone in its
    // block row.
    fillPattern(original, 333, 257, 1, false);
    m_jpeg = m_dir.filePath(QStringLiteral("pattern.jpg"));
    QFile file(m_jpeg);
    QVERIFY(file.open(QIODevice::WriteOnly));
    TwImageReaderWriterJpeg writer(&original, 90, false);
    QVERIFY2(writer.write(&file, nullptr), qPrintable(writer.errorString()));
}

void TestJpegRows::scalesAsTheDecodedPicture_data()
{
    QTest::addColumn<int>("denominator");
    QTest::addColumn<QRect>("rect");  // on the picture decoded at 1/denominator
    QTest::addColumn<QSize>("output");
    QTest::addColumn<bool>("levels");
    QTest::addColumn<float>("backgroundAlpha");  // below 0: transparent black outside

    QTest::newRow("full size, crop inside, shrink") << 1 << QRect(20, 30, 250, 180) << QSize(90, 70) << false << 1.0f;
    QTest::newRow("full size, levels") << 1 << QRect(0, 0, 333, 257) << QSize(100, 77) << true << 1.0f;
    // Spans x from -40 to 379 and y from -25 to 284, past all four sides of the 333 x 257 picture.
    QTest::newRow("full size, crop over every edge, background")
        << 1 << QRect(-40, -25, 420, 310) << QSize(120, 90) << false << 1.0f;
    QTest::newRow("full size, over the edges, levels, transparent outside")
        << 1 << QRect(-10, 100, 360, 200) << QSize(150, 80) << true << -1.0f;
    QTest::newRow("full size, enlarged") << 1 << QRect(100, 100, 60, 40) << QSize(150, 100) << false << 1.0f;
    QTest::newRow("reduced 1/2, crop inside") << 2 << QRect(10, 5, 140, 110) << QSize(60, 47) << false << 1.0f;
    QTest::newRow("reduced 1/2, over the edges, levels")
        << 2 << QRect(-15, -5, 200, 150) << QSize(70, 52) << true << 1.0f;
    QTest::newRow("reduced 1/4, crop inside") << 4 << QRect(5, 3, 70, 55) << QSize(33, 25) << true << 1.0f;
    // Covers rows 40 to 99, while a quarter of 257 rows is about 64, so the lower part of the
    // output has no source rows.
    QTest::newRow("reduced 1/4, below the picture") << 4 << QRect(0, 40, 84, 60) << QSize(40, 29) << false << 1.0f;
}

void TestJpegRows::scalesAsTheDecodedPicture()
{
    QFETCH(int, denominator);
    QFETCH(QRect, rect);
    QFETCH(QSize, output);
    QFETCH(bool, levels);
    QFETCH(float, backgroundAlpha);
    // Values that visibly change pixels, so a path that ignored the levels would not match.
    TwLevelsSettings settings;
    settings.black = 12;
    settings.gamma = 1.3f;
    settings.white = 230;
    settings.red = 0.9f;
    const TwRgbaF background {0.2f, 0.5f, 0.7f, backgroundAlpha};

    TwImage decoded;
    QVERIFY(decoded.loadReduced(m_jpeg, denominator, nullptr));
    TwImage expected;
    QVERIFY(expected.scaledFromRegion(&decoded, rect, background, levels ? &settings : nullptr, nullptr,
                                      output.width(), output.height()));

    // As on a cell worker, and with the pool's workers around.
    for (const bool serial : {true, false}) {
        // Held for one pass of the loop and null in the second. Declared before the reader and the
        // image, it is destroyed after them.
        std::unique_ptr<TwSerialImageWork> work(serial ? new TwSerialImageWork : nullptr);
        TwImage metadata;
        TwJpegRowReader rows;
        QVERIFY2(rows.open(m_jpeg, denominator, &metadata), qPrintable(rows.errorString()));
        // The rect is in reduced pixels, so it selects the same area on both paths only if the
        // sizes agree.
        QCOMPARE(QSize(rows.width(), rows.height()), QSize(decoded.width(), decoded.height()));
        QCOMPARE(metadata.iccProfile(), decoded.iccProfile());
        TwImage ours;
        QVERIFY2(scaledFromRows(&ours, &rows, rect, background, levels ? &settings : nullptr, nullptr,
                                output.width(), output.height()),
                 qPrintable(rows.errorString()));
        // Must succeed even when the crop ends early: the first case stops at row 209 of 257.
        QVERIFY(rows.finish());
        QCOMPARE(QSize(ours.width(), ours.height()), output);
        QCOMPARE(ours.bytesPerChannel(), 1);
        // Compares only the pixels, 4 bytes each, so 90 pixels are 360 bytes; any padding after a
        // row is left out.
        for (int y = 0; y < output.height(); ++y) {
            if (std::memcmp(ours.pixelPointer(0, y, false), expected.pixelPointer(0, y, false),
                            size_t(output.width()) * 4) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs (serial %2)").arg(y).arg(serial)));
        }
    }
}

void TestJpegRows::damagedOrOutOfOrderFails_data()
{
    QTest::addColumn<int>("cutTo");       // bytes kept of the file; 0: whole
    QTest::addColumn<int>("firstRow");    // asked for first
    QTest::addColumn<int>("secondRow");   // then
    QTest::addColumn<bool>("secondGiven");
    QTest::addColumn<bool>("finishes");

    QTest::newRow("the same row again") << 0 << 40 << 40 << true << true;
    QTest::newRow("an earlier row of the batch") << 0 << 41 << 40 << true << true;
    // Going back to row 3 after row 40 gives null, and the failure sticks: finish() then returns
    // false too.
    QTest::newRow("a row before the batch") << 0 << 40 << 3 << false << false;
    // Rows count from 0, so 256 is the last valid one.
    QTest::newRow("a row past the end") << 0 << 40 << 257 << false << false;
    QTest::newRow("a file cut short fails at its end") << 6000 << 0 << 256 << false << false;
}

void TestJpegRows::damagedOrOutOfOrderFails()
{
    QFETCH(int, cutTo);
    QFETCH(int, firstRow);
    QFETCH(int, secondRow);
    QFETCH(bool, secondGiven);
    QFETCH(bool, finishes);
    QString path = m_jpeg;
    if (cutTo > 0) {
        QFile whole(m_jpeg);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // Fewer bytes than cutTo would fail the size check below.
        const QByteArray data = whole.read(cutTo);
        QCOMPARE(data.size(), cutTo);
        path = m_dir.filePath(QStringLiteral("cut.jpg"));
        // The end of this block closes the file and flushes it before the reader opens the path.
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly) && cut.write(data) == data.size());
    }
    TwImage decoded;
    // Decoded from the whole file even when path is the cut one, so row 0 of the damaged file is
    // held against intact pixels.
    QVERIFY(decoded.loadReduced(m_jpeg, 1, nullptr));
    TwJpegRowReader rows;
    QVERIFY2(rows.open(path, 1, nullptr), qPrintable(rows.errorString()));
    const uchar* first = rows.row(firstRow);
    QVERIFY(first);
    // Checked before the next row() call, so the test does not depend on the pointer outliving
    // that call.
    QVERIFY(std::memcmp(first, decoded.pixelPointer(0, firstRow, false), size_t(decoded.width()) * 4) == 0);
    const uchar* second = rows.row(secondRow);
    QCOMPARE(second != nullptr, secondGiven);
    // A null row and the failed state must come together.
    QCOMPARE(rows.hasFailed(), !secondGiven);
    if (second)
        QVERIFY(std::memcmp(second, decoded.pixelPointer(0, secondRow, false), size_t(decoded.width()) * 4) == 0);
    else
        QVERIFY(!rows.errorString().isEmpty());
    QCOMPARE(rows.finish(), finishes);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestJpegRows)
#include "tst_jpegrows.moc"
