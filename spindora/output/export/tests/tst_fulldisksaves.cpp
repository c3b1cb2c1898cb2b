// Every writer that replaces a file, on a full disk: the file-size limit of the process is lowered
// below what the writer writes (as a full disk stops a write, even for root), the writer runs over
// an existing good file, and must report the failure with its cause while the old file stays
// byte for byte, with nothing left beside it. The same writer first writes the file without the
// limit, which gives the size to stay below and shows that the row's save works at all.
#include "platform/tests/FileSizeLimit.h"
#include "spindora/core/DesktopEntry.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/image/TwImage.h"
#include "spindora/output/quicktime/QTAtom.h"
#include "spindora/output/quicktime/QuickTimeFile.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinElementKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <functional>

// Writes the row's file at path; answers the error the writer reports, empty when it reports none.
using Writer = std::function<QString(const QString& path)>;
Q_DECLARE_METATYPE(Writer)

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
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

// Bytes no compressor shrinks, so that each file is well above a few kilobytes.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 seed = 12345;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

QImage noisePicture()
{
    const QByteArray bytes = noise(96 * 64 * 3);
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const int at = (y * 96 + x) * 3;
            image.setPixel(x, y, qRgb(uchar(bytes[at]), uchar(bytes[at + 1]), uchar(bytes[at + 2])));
        }
    return image;
}

// A writer of a picture in the format its suffix names.
Writer pictureWriter()
{
    return [](const QString& path) {
        TwImage image(noisePicture());
        return image.save(path, nullptr, 95, false) ? QString() : image.errorString();
    };
}

// A template run whose page (or package) is path. The template is written here, before any limit,
// into a folder of its own.
Writer templateWriter(const QString& folder, const QString& name, const QByteArray& templateText)
{
    if (!writeBytes(QDir(folder).filePath(name), templateText))
        return [](const QString&) { return QStringLiteral("the template cannot be set up"); };
    return [folder, name](const QString& path) {
        HtmlTemplateJob job;
        job.kind = QStringLiteral("html5");
        job.templateName = name;
        job.templateFolder = folder;
        job.outputFile = path;
        QString error;
        return HtmlTemplateOutput::run(job, nullptr, &error) == HtmlTemplateOutput::Ok ? QString() : error;
    };
}

} // namespace

class TestFullDiskSaves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsTheOldFile_data();
    void keepsTheOldFile();

private:
    QTemporaryDir m_templates;
};

void TestFullDiskSaves::initTestCase()
{
    initProjectEnumTables();
    QVERIFY(m_templates.isValid());
}

void TestFullDiskSaves::keepsTheOldFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<Writer>("writer");

    QTest::newRow("project") << "vase.rtvr" << Writer([](const QString& path) {
        TwObjectProject project;
        const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>24</columns>"
                                           "<rows>4</rows><states>1</states><animations>1</animations></input>"
                                           "<output/></object></rotavueconfig>");
        if (project.setXml(xml) != 0)
            return QStringLiteral("the project cannot be set up");
        for (int i = 0; i < 96; ++i)
            project.imageAt(i)->setFileName(QStringLiteral("/photos/vase/dsc_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        return project.save(path, nullptr) == 0 ? QString() : project.errorString();
    });
    QTest::newRow("skin") << "buttons.twsk" << Writer([](const QString& path) {
        Skin skin;
        auto* picture = new SkinElementImage(&skin);
        picture->setId(QStringLiteral("badge"));
        picture->setImage(noisePicture());
        skin.rootElement()->appendChild(picture);
        return skin.save(path) == 0 ? QString() : skin.errorString();
    });
    const QByteArray body = "<html><body>\n" + noise(20000).toBase64() + "\n</body></html>\n";
    QTest::newRow("package") << "vase.twpkg"
                             << templateWriter(m_templates.path(), QStringLiteral("package.twt"),
                                               "<?tws document.zipoutput('index.html'); ?>\n" + body);
    QTest::newRow("template page") << "vase.html"
                                   << templateWriter(m_templates.path(), QStringLiteral("page.twt"), body);
    QTest::newRow("desktop entry") << "vase.desktop" << Writer([](const QString& path) {
        DesktopEntry entry;
        entry.name = QStringLiteral("Vase");
        entry.arguments = QStringList{QStringLiteral("/usr/bin/spindora"), QStringLiteral("-x"),
                                      QString::fromLatin1(noise(3000).toBase64())};
        QString error;
        return entry.write(path, &error) == 0 ? QString() : error;
    });
    QTest::newRow("JPEG picture") << "picture.jpg" << pictureWriter();
    QTest::newRow("PNG picture") << "picture.png" << pictureWriter();
    QTest::newRow("TIFF picture") << "picture.tif" << pictureWriter();
    QTest::newRow("Photoshop picture") << "picture.psd" << pictureWriter();
    QTest::newRow("picture through the toolkit's writer") << "picture.bmp" << pictureWriter();
    QTest::newRow("QuickTime movie") << "vase.mov" << Writer([](const QString& path) {
        QuickTimeFile movie;
        movie.createEmpty();
        const int track = movie.addVideoTrack(60, 4, 4, QuickTimeFile::Jpeg);
        movie.mediaData()->addSample(noise(40000), track, 0, 0);
        return movie.save(path) == QuickTimeFile::Ok ? QString() : movie.errorString();
    });
    QTest::newRow("SWF movie") << "vase.swf" << Writer([](const QString& path) {
        SwfFile movie;
        movie.version = 10;
        movie.width = 320;
        movie.height = 240;
        movie.frameRate = 24 << 8;
        movie.frameCount = 1;
        SwfTag data;
        data.code = SwfTag::DefineBinaryData;
        data.body = QByteArray("\x01\x00\x00\x00\x00\x00", 6) + noise(30000);
        SwfTag frame;
        frame.code = SwfTag::ShowFrame;
        SwfTag end;
        movie.tags = {data, frame, end};
        return movie.save(path, false) ? QString() : movie.errorString();
    });
}

void TestFullDiskSaves::keepsTheOldFile()
{
    QFETCH(QString, fileName);
    QFETCH(Writer, writer);

    // Without the limit: the save works and gives the size of the new file.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString written = scratch.filePath(fileName);
    const QString firstError = writer(written);
    QVERIFY2(firstError.isEmpty(), qPrintable(firstError));
    const qint64 size = QFileInfo(written).size();
    QVERIFY2(size > 2000, qPrintable(QString::number(size)));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    const QByteArray old = "the good file of an earlier save\n" + noise(int(size));
    QVERIFY(writeBytes(path, old));
    QString error;
    {
        FileSizeLimit full(rlim_t(size / 2));
        QVERIFY(full.isActive());
        error = writer(path);
    }
    QVERIFY2(error.contains(qt_error_string(EFBIG)), qPrintable(QStringLiteral("error: \"%1\"").arg(error)));
    QCOMPARE(readBytes(path), old);
    QCOMPARE(filesIn(dir.path()), QStringList(fileName));
}

QTEST_MAIN(TestFullDiskSaves)
#include "tst_fulldisksaves.moc"
