// The picture probe: every format the loader opens counts from its header, and so do raw pixel
// files and camera raw files; empty files, other files, headers cut short and what the readers
// refuse (greyscale JPEG and PNG) do not. The loader itself is asked about each file as well, so
// that the probe and the loader agree.
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwPictureProbe.h"

#include <QImage>
#include <QtTest>

#include <unistd.h>

using Result = TwPictureProbe::Result;
Q_DECLARE_METATYPE(TwPictureProbe::Result)

class TestPictureProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void files_data();
    void files();
    void unreadableFile();

private:
    // The bytes of a picture of ours saved as suffix, or of the toolkit's in format.
    QByteArray saved(const QString& suffix);
    QByteArray savedByToolkit(const QImage& image, const char* format);

    QTemporaryDir m_dir;
};

void TestPictureProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QByteArray TestPictureProbe::saved(const QString& suffix)
{
    TwImage image;
    TwImageTest::fillPattern(image, 40, 30, 1, false);
    const QString path = m_dir.filePath(QStringLiteral("saved.") + suffix);
    if (!image.save(path, nullptr))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestPictureProbe::savedByToolkit(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes : QByteArray();
}

void TestPictureProbe::files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Result>("expected");
    QTest::addColumn<bool>("loadable");   // what TwImage::load says of it; for raw files not asked

    QImage colour(24, 16, QImage::Format_RGB32);
    colour.fill(QColor(200, 40, 90));
    QImage grey(24, 16, QImage::Format_Grayscale8);
    grey.fill(128);

    const QByteArray jpeg = saved(QStringLiteral("jpg"));
    const QByteArray png = saved(QStringLiteral("png"));
    const QByteArray tiff = saved(QStringLiteral("tif"));
    const QByteArray psd = saved(QStringLiteral("psd"));
    QVERIFY(!jpeg.isEmpty() && !png.isEmpty() && !tiff.isEmpty() && !psd.isEmpty());

    QTest::newRow("JPEG") << "a.jpg" << jpeg << Result::Picture << true;
    QTest::newRow("JPEG under a PNG name") << "a.png" << jpeg << Result::Picture << true;
    QTest::newRow("PNG") << "a.png" << png << Result::Picture << true;
    QTest::newRow("PNG with a palette") << "a.png" << savedByToolkit(colour.convertToFormat(QImage::Format_Indexed8), "PNG")
                                        << Result::Picture << true;
    QTest::newRow("TIFF") << "a.tif" << tiff << Result::Picture << true;
    QTest::newRow("Photoshop") << "a.psd" << psd << Result::Picture << true;
    QTest::newRow("BMP, the toolkit's") << "a.bmp" << savedByToolkit(colour, "BMP") << Result::Picture << true;
    QTest::newRow("BMP under a JPEG name") << "a.jpg" << savedByToolkit(colour, "BMP") << Result::Picture << true;
    QTest::newRow("raw pixels") << "a.bin" << QByteArray(24 * 16 * 3, '\x7f') << Result::Picture << false;
    QTest::newRow("camera raw") << "DSC_0001.NEF" << QByteArray("II*\0 not decoded here", 21) << Result::Picture << false;

    QTest::newRow("empty JPEG") << "a.jpg" << QByteArray() << Result::Empty << false;
    QTest::newRow("empty raw pixels") << "a.bin" << QByteArray() << Result::Empty << false;
    QTest::newRow("text under a JPEG name") << "a.jpg" << QByteArray("no picture\n") << Result::NoPicture << false;
    QTest::newRow("text") << "notes.txt" << QByteArray("no picture\n") << Result::NoPicture << false;
    QTest::newRow("JPEG header cut short") << "a.jpg" << jpeg.left(12) << Result::NoPicture << false;
    QTest::newRow("PNG header cut short") << "a.png" << png.left(20) << Result::NoPicture << false;
    QTest::newRow("TIFF cut short") << "a.tif" << tiff.left(tiff.size() / 2) << Result::NoPicture << false;
    QTest::newRow("Photoshop cut short") << "a.psd" << psd.left(psd.size() / 2) << Result::NoPicture << false;
    QTest::newRow("greyscale JPEG") << "a.jpg" << savedByToolkit(grey, "JPEG") << Result::NoPicture << false;
    QTest::newRow("greyscale PNG") << "a.png" << savedByToolkit(grey, "PNG") << Result::NoPicture << false;
}

void TestPictureProbe::files()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Result, expected);
    QFETCH(bool, loadable);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                        + QLatin1Char('_') + name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    QString reason = QStringLiteral("left over");
    QCOMPARE(TwPictureProbe::check(path, &reason), expected);
    // Why, when it is no picture; nothing otherwise.
    QCOMPARE(reason.isEmpty(), expected != Result::NoPicture);
    QCOMPARE(TwPictureProbe::check(path), expected);

    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("bin") && !TwPictureProbe::cameraRawSuffixes().contains(suffix)) {
        TwImage image;
        QVERIFY2(image.load(path, nullptr) == loadable, qPrintable(image.errorString()));
    }
}

void TestPictureProbe::unreadableFile()
{
    if (::geteuid() == 0)
        QSKIP("the superuser reads every file");
    const QString path = m_dir.filePath(QStringLiteral("locked.jpg"));
    QFile file(path);
    const QByteArray jpeg = saved(QStringLiteral("jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    file.close();
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    QString reason;
    QCOMPARE(TwPictureProbe::check(path, &reason), Result::Unreadable);
    QCOMPARE(reason, QStringLiteral("Permission denied"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

QTEST_GUILESS_MAIN(TestPictureProbe)
#include "tst_pictureprobe.moc"
