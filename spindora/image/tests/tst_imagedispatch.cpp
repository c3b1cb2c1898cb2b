// The reader/writer framework and the choice of format: by suffix, by first bytes, for files whose
// suffix lies, for formats without a reader; failures that must leave an earlier file intact; and
// cancels that must answer false. A small test-only format stands in for the real ones.
#include "platform/tests/FileSizeLimit.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriter.h"
#include "spindora/image/TwTiffIFD.h"

#include <QBuffer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

// Runs TwImage's loading and saving against a fake reader/writer put in place of the real ones,
// and checks which format slot was chosen and what image, error text and files are left. The fake
// notes its slot in the shared behaviour object, through which a test can also make it fail,
// overlook a cancel or ignore write errors. The factories, the settings and the temporary folder
// are set up afresh before each test row and put back after it, so no row sees another's state.
// The tests at the end turn to Exif blocks and the settings that filter them.
Q_DECLARE_METATYPE(TwImageFileFormat)

namespace {

// The test format: "II*\0" (so that it sniffs as TIFF), "FAKE", width and height as 32-bit
// little-endian numbers, then the 8-bit RGBA rows. Its reader also accepts anything the toolkit
// reads, so that it can stand in for any of our formats.
const QByteArray kFakeMagic("II*\0FAKE", 8);

// Builds the 16-byte header: 8 bytes of magic, then 4 each for width and height. The numbers are
// copied as they lie in memory and FakeReaderWriter::read copies them back the same way, so the
// two must change together.
QByteArray fakeHeader(quint32 width, quint32 height)
{
    QByteArray bytes = kFakeMagic;
    bytes.append(reinterpret_cast<const char*>(&width), 4);
    bytes.append(reinterpret_cast<const char*>(&height), 4);
    return bytes;
}

// Gives each channel of each pixel its own value, wrapped to 8 bits, so swapped rows, columns or
// channels show up. For x = 4, y = 2, c = 3 the sum is 160 + 14 + 180 = 354, stored as 98.
quint8 patternByte(int x, int y, int c)
{
    return quint8(x * 40 + y * 7 + c * 60);
}

// The size is 16 + width * height * 4 bytes, so 3 x 2 gives 40. Rows follow each other without
// padding, which read relies on.
QByteArray fakeFile(int width, int height)
{
    QByteArray bytes = fakeHeader(quint32(width), quint32(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes.append(char(patternByte(x, y, c)));
    return bytes;
}

// Encodes a picture of one opaque colour with the toolkit's own writer, so the result carries that
// format's true signature for the sniffing tests.
QByteArray toolkitFile(const char* format, int width = 4, int height = 3)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1 x 1 GIF: the toolkit reads GIF but does not write it.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                      "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                      "D\x01\x00;",
                      43);

// How the test format misbehaves, and which of our formats' slots served the last call.
struct FakeBehaviour {
    // Stays -1 when none of our slots was used, which is how the tests recognise work done by the
    // toolkit or refused before a reader/writer ran.
    int lastSlot = -1;
    // The value -1 switches the failure off, because the row counter it is compared with starts at
    // 0.
    int failAfterRows = -1;          // write answers false after this many rows (encoder error)
    bool ignoreCancel = false;       // read/write stop on a cancel but answer true
    bool ignoreWriteErrors = false;  // write does not look at what the device answers
};
// Global because the framework creates the reader/writers itself through the factories, so a test
// has no object to configure or to ask afterwards. init() resets it before each row.
FakeBehaviour behaviour;

// One class serves every slot, and m_slot tells the instances apart. It works on the image passed
// in and reports through behaviour, so nothing needs to be kept once a call is over.
class FakeReaderWriter : public TwImageReaderWriter {
public:
    FakeReaderWriter(TwImage* image, TwImageFileFormat slot)
        : TwImageReaderWriter(image)
        , m_slot(slot)
    {
    }

    // This name reaches the user-visible progress text, where progressTexts() looks for it.
    QString formatName() const override { return QStringLiteral("Fake"); }

    // Reads the test format row by row, or hands other content to the toolkit. On failure it
    // answers false, and the image may already hold the rows read so far.
    bool read(QIODevice* device, TwProgress* progress) override
    {
        // Noted before anything can fail, so that a failed load also shows which reader was
        // chosen.
        behaviour.lastSlot = int(m_slot);
        // A file shorter than 16 bytes gives a shorter array. With fewer than 8 bytes the magic
        // cannot match, and the toolkit branch is taken.
        const QByteArray header = device->read(16);
        if (!header.startsWith(kFakeMagic)) {
            QImage picture;
            // The first 16 bytes are already taken from the device, so they are put back in front
            // of the rest; without them the toolkit would not see the signature.
            if (!picture.loadFromData(header + device->readAll())) {
                setErrorString(QStringLiteral("not a picture"));
                return false;
            }
            image()->fromQImage(picture);
            return true;
        }
        // The magic matched but the numbers may be missing, and the copies below would then read
        // past the end of the array.
        if (header.size() < 16) {
            setErrorString(QStringLiteral("short header"));
            return false;
        }
        quint32 width, height;
        std::memcpy(&width, header.constData() + 8, 4);
        std::memcpy(&height, header.constData() + 12, 4);
        // The size comes from the file, so it is checked before memory is asked for and before the
        // conversions to int. No error text is set here, yet load_data expects "100000" in it for
        // the oversized header.
        if (!checkImageSize(width, height, 1))
            return false;
        // The row copy below needs four bytes per pixel, the layout this call has to provide.
        if (!image()->create(int(width), int(height), 1, 0, 0, 0, 0))
            return false;
        for (int y = 0; y < int(height); ++y) {
            if (progress) {
                // The value is reported before the flag is tested, because CancellingProgress sets
                // the flag inside setValue. The other way round, the cancel would be noticed one
                // row later.
                progress->setValue(y);
                // With ignoreCancel the answer is true although the remaining rows were never
                // read. The caller then has to look at the progress object itself to learn of the
                // cancel.
                if (progress->isCancelled())
                    return behaviour.ignoreCancel;
            }
            const QByteArray row = device->read(qint64(width) * 4);
            // A short read means that the file ended inside the row, so the loop stops before
            // copying a partial row into the image.
            if (row.size() != int(width) * 4) {
                setErrorString(QStringLiteral("truncated"));
                return false;
            }
            std::memcpy(image()->scanLine(y), row.constData(), size_t(row.size()));
        }
        return true;
    }

    // Writes what read expects, taking the rows as they lie in memory. When it fails, the bytes
    // already written stay in the device, and keeping them away from the target file is the
    // caller's task.
    bool write(QIODevice* device, TwProgress* progress) override
    {
        behaviour.lastSlot = int(m_slot);
        TwImage* source = image();
        // No error text is set when the device refuses bytes. The disk-full rows expect one with
        // the file name and the system's reason, so it has to come from the code around the
        // writer.
        if (!put(device, fakeHeader(quint32(source->width()), quint32(source->height()))))
            return false;
        for (int y = 0; y < source->height(); ++y) {
            if (progress) {
                progress->setValue(y);
                // With ignoreCancel the writer reports success for a picture that lacks its
                // remaining rows, so a caller trusting only the answer would keep a truncated
                // file.
                if (progress->isCancelled())
                    return behaviour.ignoreCancel;
            }
            // With a value of 10, rows 0 to 9 are already written when the error comes, so there
            // is partial output to be discarded.
            if (y == behaviour.failAfterRows) {
                setErrorString(QStringLiteral("encoder error"));
                return false;
            }
            const QByteArray row(reinterpret_cast<const char*>(source->scanLine(y)),
                                 source->width() * 4);
            if (!put(device, row))
                return false;
        }
        return true;
    }

private:
    // A device may take fewer bytes than offered or answer -1, and both count as failure. With
    // ignoreWriteErrors the writer carries on, and only the device still knows that something went
    // wrong.
    static bool put(QIODevice* device, const QByteArray& bytes)
    {
        const qint64 written = device->write(bytes);
        return behaviour.ignoreWriteErrors || written == bytes.size();
    }

    // Serves only to report which factory made the object; reading and writing do not depend on
    // it.
    TwImageFileFormat m_slot;
};

// The slot is a template argument because a plain function pointer carries no data of its own.
// Each instantiation is a separate function that knows its slot and ignores the other factory
// arguments. The caller gets the new object and must delete it.
template <TwImageFileFormat Slot>
TwImageReaderWriter* makeFake(TwImage* image, const QString&, int, bool)
{
    return new FakeReaderWriter(image, Slot);
}

// Cancels when the operation reports the given value.
class CancellingProgress : public TwProgress {
public:
    // The value is counted in the steps the operation reports, which for the test format are row
    // numbers.
    explicit CancellingProgress(int cancelAt)
        : m_cancelAt(cancelAt)
    {
    }
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        // Tested with >= so that an operation reporting in larger steps, and passing over the
        // exact value, is cancelled too.
        if (value >= m_cancelAt)
            setCancelled(true);
    }

private:
    int m_cancelAt;
};

// Replaces any earlier content. The file is closed when the function returns, so the code under
// test can open it at once.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives the same empty array as an empty one. The tests compare with
// non-empty content, so a lost file still fails them.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// cleanup() restores exactly these slots, so each format that init() replaces must be listed here.
const TwImageFileFormat kOurFormats[] = {TwImageFileFormat::Tiff, TwImageFileFormat::Jpeg,
                                        TwImageFileFormat::Png, TwImageFileFormat::Photoshop,
                                        TwImageFileFormat::Raw};

} // namespace

// QtTest calls init() and cleanup() around each data row, not just once per function, so every row
// gets its own folder, settings and behaviour.
class TestImageDispatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void suffixes_data();
    void suffixes();
    void signatures_data();
    void signatures();
    void suffixListsAndFilter();
    void formatNames_data();
    void formatNames();

    void load_data();
    void load();
    void loadFromData_data();
    void loadFromData();
    void lazyOptionIsHiddenFromMemoryReads();
    void save_data();
    void save();
    void saveFailureKeepsEarlierFile_data();
    void saveFailureKeepsEarlierFile();
    void writerDoesNotCreateMissingFolder();
    void realFormatsThroughDispatch();
    void cancelledLoadAnswersFalse_data();
    void cancelledLoadAnswersFalse();
    void progressTexts();

    void setExifData_data();
    void setExifData();
    void setExifDataRejectsGarbage_data();
    void setExifDataRejectsGarbage();

private:
    // Usable only between init() and cleanup(), while m_dir exists.
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Indexed by the number of the format, so Raw must stay the highest of the formats used here.
    // A null entry means that the build had no factory for that format, which
    // realFormatsThroughDispatch() checks.
    TwImageReaderWriterFactory m_saved[int(TwImageFileFormat::Raw) + 1] = {};
};

void TestImageDispatch::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    // A default-constructed QSettings finds its store by these two names. They must be set before
    // the first one is used, so that the clear() calls empty this test's settings and not those of
    // another program.
    QCoreApplication::setOrganizationName(QStringLiteral("DrHaldor"));
    QCoreApplication::setApplicationName(QStringLiteral("SpindoraImageDispatchTest"));
}

// Every test starts with the test format in the TIFF, PNG and raw slots and no reader/writer
// for JPEG and Photoshop, whatever the build provides; cleanup puts the real ones back.
void TestImageDispatch::init()
{
    // Without this, a slot or a failure mode from the previous row would carry over.
    behaviour = FakeBehaviour();
    // The setter returns the factory it replaces, and that is the only record of the real one
    // until cleanup() puts it back.
    m_saved[int(TwImageFileFormat::Tiff)] =
        setImageReaderWriterFactory(TwImageFileFormat::Tiff, makeFake<TwImageFileFormat::Tiff>);
    m_saved[int(TwImageFileFormat::Png)] =
        setImageReaderWriterFactory(TwImageFileFormat::Png, makeFake<TwImageFileFormat::Png>);
    m_saved[int(TwImageFileFormat::Raw)] =
        setImageReaderWriterFactory(TwImageFileFormat::Raw, makeFake<TwImageFileFormat::Raw>);
    m_saved[int(TwImageFileFormat::Jpeg)] =
        setImageReaderWriterFactory(TwImageFileFormat::Jpeg, nullptr);
    m_saved[int(TwImageFileFormat::Photoshop)] =
        setImageReaderWriterFactory(TwImageFileFormat::Photoshop, nullptr);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Also removes settings left by an earlier run that ended before its cleanup.
    QSettings().clear();
}

void TestImageDispatch::cleanup()
{
    // The factories are shared by the whole process, so they go back first, whatever the result of
    // the test.
    for (TwImageFileFormat format : kOurFormats)
        setImageReaderWriterFactory(format, m_saved[int(format)]);
    if (QTest::currentTestFailed()) {
        // Must come before the reset below, because the folder is deleted when the QTemporaryDir
        // object is destroyed.
        m_dir->setAutoRemove(false);  // keep the evidence
        qWarning() << "files kept in" << m_dir->path();
    }
    // A read-only folder would stop the removal.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
    QSettings().clear();
}

void TestImageDispatch::suffixes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<TwImageFileFormat>("format");

    QTest::newRow("tif") << "tif" << TwImageFileFormat::Tiff;
    // This lookup ignores case, unlike imageFormatName(), which expects a lowered suffix.
    QTest::newRow("TIFF in capitals") << "TIFF" << TwImageFileFormat::Tiff;
    QTest::newRow("btf (BigTIFF)") << "btf" << TwImageFileFormat::Tiff;
    QTest::newRow("jpg") << "jpg" << TwImageFileFormat::Jpeg;
    QTest::newRow("JPEG in capitals") << "JPEG" << TwImageFileFormat::Jpeg;
    QTest::newRow("png") << "png" << TwImageFileFormat::Png;
    QTest::newRow("psd") << "psd" << TwImageFileFormat::Photoshop;
    QTest::newRow("psb") << "psb" << TwImageFileFormat::Photoshop;
    QTest::newRow("bin (raw)") << "bin" << TwImageFileFormat::Raw;
    QTest::newRow("bmp is the toolkit's") << "bmp" << TwImageFileFormat::Unknown;
    QTest::newRow("no suffix") << "" << TwImageFileFormat::Unknown;
    // The suffix is compared as it stands: spaces are not trimmed.
    QTest::newRow("jpg with a trailing space") << "jpg " << TwImageFileFormat::Unknown;
}

void TestImageDispatch::suffixes()
{
    QFETCH(QString, suffix);
    QFETCH(TwImageFileFormat, format);
    // Compared as ints, so that a mismatch prints both numbers.
    QCOMPARE(int(imageFormatForSuffix(suffix)), int(format));
}

void TestImageDispatch::signatures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TwImageFileFormat>("format");

    // The lengths are given explicitly because the bytes contain zeros; without them QByteArray
    // would end the text at the first one.
    QTest::newRow("TIFF little-endian") << QByteArray("II\x2A\x00\x08\x00\x00\x00", 8)
                                        << TwImageFileFormat::Tiff;
    QTest::newRow("TIFF big-endian") << QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8)
                                     << TwImageFileFormat::Tiff;
    QTest::newRow("BigTIFF little-endian") << QByteArray("II\x2B\x00\x08\x00\x00\x00", 8)
                                           << TwImageFileFormat::Tiff;
    // Four bytes are enough to recognise a TIFF; the rest of the header is not needed.
    QTest::newRow("BigTIFF big-endian") << QByteArray("MM\x00\x2B", 4) << TwImageFileFormat::Tiff;
    QTest::newRow("PNG") << toolkitFile("PNG") << TwImageFileFormat::Png;
    QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0", 4) << TwImageFileFormat::Jpeg;
    QTest::newRow("Photoshop") << QByteArray("8BPS\x00\x01", 6) << TwImageFileFormat::Photoshop;
    QTest::newRow("GIF is the toolkit's") << kGif << TwImageFileFormat::Unknown;
    QTest::newRow("BMP is the toolkit's") << toolkitFile("BMP") << TwImageFileFormat::Unknown;
    // Only 6 of the 8 signature bytes are present, and a partial match must not count.
    QTest::newRow("PNG signature cut short") << QByteArray("\x89PNG\r\n", 6)
                                             << TwImageFileFormat::Unknown;
    // Both bytes of the number matter: 2A 01 read as little-endian is 42 + 256 = 298, not 42.
    QTest::newRow("TIFF mark with the wrong magic") << QByteArray("II\x2A\x01", 4)
                                                    << TwImageFileFormat::Unknown;
    // The byte also begins a JPEG, so the length has to be looked at before further bytes are
    // compared.
    QTest::newRow("one byte") << QByteArray("\xFF", 1) << TwImageFileFormat::Unknown;
    QTest::newRow("nothing") << QByteArray() << TwImageFileFormat::Unknown;
}

void TestImageDispatch::signatures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TwImageFileFormat, format);
    QCOMPARE(int(imageFormatForContent(bytes)), int(format));
}

void TestImageDispatch::suffixListsAndFilter()
{
    // The list is sorted, and it names the JPEG and Photoshop suffixes although init() left those
    // slots empty, so it does not follow the installed factories.
    QCOMPARE(readableImageSuffixes(),
             QStringList({"btf", "jpeg", "jpg", "png", "psb", "psd", "tif", "tiff"}));
    QCOMPARE(imageFileDialogPatterns(),
             QString("*.btf *.jpeg *.jpg *.png *.psb *.psd *.tif *.tiff"));
    QCOMPARE(imageFileDialogFilter(),
             QString("Images (*.btf *.jpeg *.jpg *.png *.psb *.psd *.tif *.tiff)"));
    QVERIFY(!readableImageSuffixes().contains("bin"));
}

// Names go by suffix and reach further than the five slots: exr or nef have a name without a slot
// of their own.
void TestImageDispatch::formatNames_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("name");
    QTest::newRow("btf") << "btf" << "TIFF";
    QTest::newRow("jpeg") << "jpeg" << "JPEG";
    QTest::newRow("png") << "png" << "PNG";
    QTest::newRow("exr") << "exr" << "OpenEXR";
    QTest::newRow("hdr") << "hdr" << "Radiance HDR";
    QTest::newRow("psb") << "psb" << "Photoshop";
    QTest::newRow("nef") << "nef" << "Nikon RAW";
    QTest::newRow("crw") << "crw" << "Canon RAW";
    QTest::newRow("mrw") << "mrw" << "Minolta RAW";
    QTest::newRow("raf") << "raf" << "Fuji RAW";
    QTest::newRow("raw") << "raw" << "RAW";
    QTest::newRow("bin has no name") << "bin" << "";
    // A caller must lower the suffix first, or it gets no name.
    QTest::newRow("upper case is not lowered here") << "PNG" << "";
}

void TestImageDispatch::formatNames()
{
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    QCOMPARE(imageFormatName(suffix), name);
}

// Each row pairs a file name with content, often of different formats, to show which of the two
// decides. The expected slot tells whose reader ran, whether or not it succeeded.
void TestImageDispatch::load_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("slot");  // the format whose reader ran; -1: none of ours
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("error");  // a part of the error text

    const QByteArray fake = fakeFile(3, 2);
    const int tiff = int(TwImageFileFormat::Tiff);
    QTest::newRow("tif suffix, TIFF content") << "a.tif" << fake << tiff << true << "tif" << "";
    QTest::newRow("suffix in capitals is lowered") << "photo.TIF" << fake << tiff << true << "tif"
                                                   << "";
    // The content picks the reader, so the TIFF slot runs, but format() still answers with the
    // file's suffix.
    QTest::newRow("png suffix lying about TIFF content") << "lies.png" << fake << tiff << true
                                                         << "png" << "";
    QTest::newRow("bmp suffix holding a PNG") << "lies.bmp" << toolkitFile("PNG")
                                              << int(TwImageFileFormat::Png) << true << "bmp"
                                              << "";
    // BMP is not among the signatures we know, and the JPEG suffix, whose slot is empty, must not
    // turn a readable file into an unsupported one.
    QTest::newRow("jpg suffix holding a BMP goes to the toolkit")
        << "lies.jpg" << toolkitFile("BMP") << -1 << true << "" << "";
    QTest::newRow("bmp by the toolkit") << "plain.bmp" << toolkitFile("BMP") << -1 << true << ""
                                        << "";
    // The content would sniff as PNG and end up in that slot. Raw has to be chosen by suffix
    // alone, before the first bytes are considered.
    QTest::newRow("raw suffix is never sniffed") << "pixels.bin" << toolkitFile("PNG")
                                                 << int(TwImageFileFormat::Raw) << true << "bin"
                                                 << "";
    // When the content matches no signature, the suffix decides, and the reader it names reports
    // the error.
    QTest::newRow("tif suffix, content of no format") << "junk.tif" << QByteArray("hello world")
                                                      << tiff << false << "" << "not a picture";
    QTest::newRow("Photoshop without a reader is unsupported")
        << "a.psd" << QByteArray("8BPS\x00\x01\x00\x00", 8) << -1 << false << ""
        << "Unsupported image format Photoshop";
    // The error names the format found in the content. The reader in the PNG slot is not tried,
    // although the suffix asks for it.
    QTest::newRow("JPEG content without a reader is unsupported, whatever the suffix")
        << "a.png" << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << -1 << false << ""
        << "Unsupported image format JPEG";
    QTest::newRow("unknown suffix and content") << "a.xyz" << QByteArray("junk") << -1 << false
                                                << "" << "";
    // The pixels would take 100000 * 100000 * 4 bytes, about 40 GB, so the load must fail on the
    // header alone.
    QTest::newRow("header claims 100000 x 100000") << "huge.tif" << fakeHeader(100000, 100000)
                                                   << tiff << false << "" << "100000";
    // Of the 30 bytes 16 are header. Row 0 gets its 12 bytes, row 1 finds only 2 and the reader
    // stops.
    QTest::newRow("pixel data cut short") << "short.tif" << fake.left(30) << tiff << false << ""
                                          << "truncated";
    // There is nothing to sniff, so the suffix picks the TIFF slot, and the reader fails on the
    // empty header.
    QTest::newRow("empty file with our suffix") << "empty.tif" << QByteArray() << tiff << false
                                                << "" << "";
}

void TestImageDispatch::load()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, slot);
    QFETCH(bool, result);
    QFETCH(QString, format);
    QFETCH(QString, error);

    QVERIFY(writeFile(path(fileName), content));
    TwImage image;
    // A failed QCOMPARE leaves the function, so the checks further down can rely on the load
    // having gone as the row says.
    QCOMPARE(image.load(path(fileName), nullptr), result);
    QCOMPARE(behaviour.lastSlot, slot);
    QCOMPARE(image.format(), format);
    QVERIFY2(image.errorString().contains(error), qPrintable(image.errorString()));
    if (result) {
        QVERIFY(image.errorString().isEmpty());
        QVERIFY(image.width() > 0 && image.height() > 0);
        QVERIFY(image.linearTable());
        // The path is checked only where one of our readers did the work.
        if (slot != -1)
            QCOMPARE(image.path(), QFileInfo(path(fileName)).absoluteFilePath());
        // Checks the last byte of the 3 x 2 picture, at offset 16 + 12 + 11 = 39 of 40. The
        // expected value is 80 + 7 + 180 = 267, wrapped to 11, so a shift anywhere in the rows
        // would show.
        if (content.startsWith(kFakeMagic)) {
            QCOMPARE(image.width(), 3);
            QCOMPARE(int(image.scanLine(1)[2 * 4 + 3]), int(patternByte(2, 1, 3)));
        }
    } else {
        QVERIFY(!image.errorString().isEmpty());
        QVERIFY(image.path().isEmpty());
    }
}

void TestImageDispatch::loadFromData_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QSize>("size");

    QTest::newRow("TIFF signature") << fakeFile(3, 2) << int(TwImageFileFormat::Tiff) << true
                                    << QSize(3, 2);
    // The signature leads to the TIFF slot, but the fake's magic begins with "II" and the toolkit
    // can make no picture of the 8 bytes. The size in this row is not compared.
    QTest::newRow("big-endian TIFF signature goes to the TIFF reader")
        << QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) << int(TwImageFileFormat::Tiff) << false
        << QSize(0, 0);
    QTest::newRow("PNG signature") << toolkitFile("PNG", 5, 4) << int(TwImageFileFormat::Png)
                                   << true << QSize(5, 4);
    // A format that is known but has no reader is refused before the image is touched, so it keeps
    // the 7 x 7 pixels it started with.
    QTest::newRow("JPEG without a reader is unsupported, the image unchanged")
        << QByteArray("\xFF\xD8\xFF", 3) << -1 << false << QSize(7, 7);
    QTest::newRow("GIF goes to the toolkit") << kGif << -1 << true << QSize(1, 1);
    // Here the toolkit is tried and fails, and the image ends up empty, unlike in the unsupported
    // case above.
    QTest::newRow("garbage gives an empty image") << QByteArray("no picture at all") << -1 << false
                                                  << QSize(0, 0);
    QTest::newRow("nothing gives an empty image") << QByteArray() << -1 << false << QSize(0, 0);
}

void TestImageDispatch::loadFromData()
{
    QFETCH(QByteArray, content);
    QFETCH(int, slot);
    QFETCH(bool, result);
    QFETCH(QSize, size);

    // Starts with a size that no row's content has, so an untouched image can be told from an
    // emptied or a newly loaded one.
    TwImage image(7, 7, 1, 0, 0, 0, 1);
    QCOMPARE(image.loadFromData(content, nullptr), result);
    QCOMPARE(behaviour.lastSlot, slot);
    // After a failure in one of our own readers the size is left open, as it depends on how far
    // the reader came.
    if (result || slot == -1)
        QCOMPARE(QSize(image.width(), image.height()), size);
    QCOMPARE(image.errorString().isEmpty(), result);
}

void TestImageDispatch::lazyOptionIsHiddenFromMemoryReads()
{
    TwImage image;
    image.setOption("lazyload", true);
    QVERIFY(image.loadFromData(fakeFile(2, 2), nullptr));
    // The caller's option must have its value again after the call, whatever was done with it
    // during the read.
    QCOMPARE(image.option("lazyload").toBool(), true);
}

void TestImageDispatch::save_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("result");

    QTest::newRow("tif by our writer") << "x.tif" << int(TwImageFileFormat::Tiff) << true;
    // TwImage::save creates the folders; the reader/writer's own save does not, as
    // writerDoesNotCreateMissingFolder() shows.
    QTest::newRow("missing folders are created") << "out/sub/x.tiff"
                                                 << int(TwImageFileFormat::Tiff) << true;
    QTest::newRow("suffix in capitals") << "x.PNG" << int(TwImageFileFormat::Png) << true;
    QTest::newRow("bmp by the toolkit's writer") << "x.bmp" << -1 << true;
    QTest::newRow("no writer for the suffix") << "x.xyz" << -1 << false;
    QTest::newRow("Photoshop without a writer is unsupported") << "x.psd" << -1 << false;
}

void TestImageDispatch::save()
{
    QFETCH(QString, fileName);
    QFETCH(int, slot);
    QFETCH(bool, result);

    TwImage image;
    QVERIFY(image.loadFromData(fakeFile(5, 3), nullptr));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.pixelPointer(x, y, true)[3] = 255;  // opaque: BMP keeps no alpha
    // loadFromData above went through the TIFF slot and left its number here, which would hide a
    // save that used none of our writers.
    behaviour.lastSlot = -1;
    QCOMPARE(image.save(path(fileName), nullptr, 90, true), result);
    QCOMPARE(behaviour.lastSlot, slot);
    QCOMPARE(QFileInfo::exists(path(fileName)), result);
    QCOMPARE(image.errorString().isEmpty(), result);
    if (!result)
        return;
    // Read back through the dispatch: the same pixels.
    TwImage back;
    // The content decides again: the x.PNG written by the fake starts with TIFF bytes, so the TIFF
    // slot reads it back.
    QVERIFY(back.load(path(fileName), nullptr));
    QCOMPARE(back.width(), 5);
    QCOMPARE(back.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(back.pixel(x, y), image.pixel(x, y));
    // Only the picture is left in its folder: no temporary file.
    QCOMPARE(QDir(QFileInfo(path(fileName)).absolutePath()).entryList(QDir::Files).size(), 1);
}

void TestImageDispatch::saveFailureKeepsEarlierFile_data()
{
    // The text is a key for the branches of the test. Its beginning chooses the setup, and the
    // full text chooses whether the writer takes notice of the trouble.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error");  // a part of the error text

    QTest::newRow("encoder error after some rows") << "encoder" << "encoder error";
    QTest::newRow("cancel honoured by the writer") << "cancel" << "cancelled";
    QTest::newRow("cancel ignored by the writer") << "cancel ignored" << "cancelled";
    QTest::newRow("disk full") << "disk full" << "x.tif\": File too large";
    QTest::newRow("disk full, write errors ignored by the writer") << "disk full ignored"
                                                                   << "x.tif\": File too large";
    QTest::newRow("read-only folder") << "read-only" << "Cannot write";
    QTest::newRow("unsupported format") << "unsupported" << "Unsupported image format Photoshop";
}

// A failed save answers false, keeps an earlier file of the same name byte for byte, and leaves
// no partial or temporary file behind.
void TestImageDispatch::saveFailureKeepsEarlierFile()
{
    QFETCH(QString, failure);
    QFETCH(QString, error);

    const QString fileName = failure == "unsupported" ? "x.psd" : "x.tif";
    const QByteArray earlier("an earlier file that must survive");
    QVERIFY(writeFile(path(fileName), earlier));

    // The output is 16 + 200 * 200 * 4 = 160016 bytes, well above the 16384 allowed in the
    // disk-full rows, and has enough rows to be stopped at row 10.
    TwImage image(200, 200, 1, 0.5f, 0.5f, 0.5f, 1.0f);
    std::unique_ptr<TwProgress> progress;
    std::unique_ptr<FileSizeLimit> limit;
    if (failure == "encoder") {
        // By then 16 + 10 * 800 = 8016 bytes have been handed to the device.
        behaviour.failAfterRows = 10;
    } else if (failure.startsWith("cancel")) {
        progress = std::make_unique<CancellingProgress>(10);
        // In the ignored case the writer answers true, so save() must ask the progress object
        // before it replaces the earlier file.
        behaviour.ignoreCancel = failure == "cancel ignored";
    } else if (failure.startsWith("disk full")) {
        behaviour.ignoreWriteErrors = failure == "disk full ignored";
        limit = std::make_unique<FileSizeLimit>(16 * 1024);
        // Without an active limit the save would succeed and the row would fail for no fault of
        // the code under test.
        if (!limit->isActive())
            QSKIP("cannot lower the file size limit of this process");
    } else if (failure == "read-only") {
        if (geteuid() == 0)
            QSKIP("running as root: a read-only folder does not stop root from writing");
        // The file itself stays writable; what the folder now prevents is creating a new entry
        // beside it. cleanup() gives the permission back.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    }

    // The answer is kept in a variable so that the limit, which covers the whole process, can be
    // lifted before a check may return.
    const bool saved = image.save(path(fileName), progress.get(), 90, true);
    limit.reset();
    QVERIFY(!saved);
    QVERIFY2(image.errorString().contains(error), qPrintable(image.errorString()));
    QCOMPARE(readFile(path(fileName)), earlier);
    // Hidden files are listed as well, so a temporary file with a leading dot would also be found.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList(fileName));
}

void TestImageDispatch::writerDoesNotCreateMissingFolder()
{
    TwImage image(4, 4, 1, 1, 0, 0, 1);
    // Used directly, without the dispatch, to test the save() of the base class apart from
    // TwImage::save.
    FakeReaderWriter writer(&image, TwImageFileFormat::Tiff);
    QVERIFY(!writer.save(path("missing/x.tif"), nullptr));
    QVERIFY(!writer.errorString().isEmpty());
    QVERIFY(!QFileInfo::exists(path("missing")));

    // TwImage::save creates missing folders, but not below a file.
    QVERIFY(writeFile(path("plainfile"), "x"));
    // The parent of the target is a plain file, so no folder can be made there, and the file must
    // stay as it was.
    QVERIFY(!image.save(path("plainfile/x.tif"), nullptr));
    QCOMPARE(readFile(path("plainfile")), QByteArray("x"));

    // A folder nobody may write to, not even root.
    QVERIFY(!image.save(QStringLiteral("/proc/spindora_image_test.tif"), nullptr));
    QVERIFY(!image.errorString().isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/spindora_image_test.tif")));
}

// The real JPEG and PNG readers and writers are reached through the dispatch, also when a file's
// suffix names the other format.
void TestImageDispatch::realFormatsThroughDispatch()
{
    for (TwImageFileFormat format : {TwImageFileFormat::Jpeg, TwImageFileFormat::Png}) {
        // A null entry means that init() found no factory to replace.
        if (!m_saved[int(format)])
            QSKIP("the JPEG and PNG readers are not built in");
        // Replaces the fake or the empty slot for this test only; cleanup() installs the same
        // factory again. Both must be in place before the saves below.
        setImageReaderWriterFactory(format, m_saved[int(format)]);
    }
    // A single colour throughout, so JPEG compression changes it very little and one pixel is
    // enough to compare.
    TwImage image(64, 48, 1, 0.2f, 0.6f, 0.8f, 1.0f);
    QVERIFY(image.save(path("a.png"), nullptr));
    QVERIFY(image.save(path("a.jpg"), nullptr, 95, false));
    QVERIFY(QFile::rename(path("a.png"), path("png-named.jpg")));
    QVERIFY(QFile::rename(path("a.jpg"), path("jpeg-named.png")));

    for (const QString& name : {QStringLiteral("png-named.jpg"), QStringLiteral("jpeg-named.png")}) {
        TwImage back;
        QVERIFY2(back.load(path(name), nullptr), qPrintable(name + ": " + back.errorString()));
        QCOMPARE(back.width(), 64);
        QCOMPARE(back.height(), 48);
        const quint32 expected = image.pixel(10, 10);
        const quint32 actual = back.pixel(10, 10);
        // Compares the four channels one at a time, allowing a difference of 3 for JPEG rounding.
        // The conversion to int matters: 50 - 51 has to give -1 and not wrap round as an unsigned
        // number.
        for (int shift : {0, 8, 16, 24})
            QVERIFY2(qAbs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) <= 3,
                     qPrintable(QString::number(actual, 16)));
    }
}

void TestImageDispatch::cancelledLoadAnswersFalse_data()
{
    QTest::addColumn<bool>("readerIgnoresCancel");
    QTest::newRow("reader honours the cancel") << false;
    QTest::newRow("reader stops but answers true") << true;
}

// In both rows the load must answer false: once because the reader says so, once although it says
// true.
void TestImageDispatch::cancelledLoadAnswersFalse()
{
    QFETCH(bool, readerIgnoresCancel);
    behaviour.ignoreCancel = readerIgnoresCancel;
    // With 40 rows the reader reports values up to 39, so the cancel at 5 falls in the middle,
    // after rows 0 to 4 have been read.
    QVERIFY(writeFile(path("a.tif"), fakeFile(8, 40)));

    TwImage image;
    CancellingProgress progress(5);
    QVERIFY(!image.load(path("a.tif"), &progress));
    QVERIFY2(image.errorString().contains("cancelled"), qPrintable(image.errorString()));

    // A new object, because the first one has already been cancelled.
    CancellingProgress dataProgress(5);
    QVERIFY(!image.loadFromData(fakeFile(8, 40), &dataProgress));
    QVERIFY2(image.errorString().contains("cancelled"), qPrintable(image.errorString()));

    // Without a cancel the same file loads.
    TwProgress quiet;
    QVERIFY(image.load(path("a.tif"), &quiet));
}

void TestImageDispatch::progressTexts()
{
    TwImage image(2, 2, 1, 0, 0, 0, 1);
    TwProgress progress;
    QVERIFY(image.save(path("p.tif"), &progress));
    // The text holds the format's name and the file name without its folder, and it stays in the
    // progress object after the operation ends.
    QCOMPARE(progress.text(), QString("Saving Fake 'p.tif'"));
    QVERIFY(image.load(path("p.tif"), &progress));
    QCOMPARE(progress.text(), QString("Loading Fake 'p.tif'"));
}

// Each row switches off a single setting, so a setting that acts on the wrong field shows up in
// the checks of the others.
void TestImageDispatch::setExifData_data()
{
    QTest::addColumn<QString>("disabledSetting");  // empty: everything enabled

    QTest::newRow("all settings on") << "";
    QTest::newRow("readtitle off") << "twimage/exif/readtitle";
    QTest::newRow("readdescription off") << "twimage/exif/readdescription";
    QTest::newRow("readartist off") << "twimage/exif/readartist";
    QTest::newRow("readcopyright off") << "twimage/exif/readcopyright";
    QTest::newRow("readdatetime off") << "twimage/exif/readdatetime";
    QTest::newRow("keepall off") << "twimage/exif/keepall";
    QTest::newRow("readgps off") << "twimage/exif/readgps";
}

void TestImageDispatch::setExifData()
{
    QFETCH(QString, disabledSetting);
    // Must be stored before setExifData() is called, since that call is where the setting takes
    // effect.
    if (!disabledSetting.isEmpty())
        QSettings().setValue(disabledSetting, false);

    // Both byte orders must give the same values back, so a number that is not swapped on one side
    // fails in one of the two passes.
    for (bool littleEndian : {false, true}) {
        TwTiffIFD ifd0;
        TwTiffIFD exif;
        TwTiffIFD gps;
        ifd0.setLittleEndian(littleEndian);
        ifd0.setText(TwTiffIFD::TagDocumentName, "Document");
        ifd0.setText(TwTiffIFD::TagImageDescription, "Description");
        ifd0.setText(TwTiffIFD::TagArtist, "Artist");
        ifd0.setText(TwTiffIFD::TagCopyright, "Copyright");
        ifd0.setText(TwTiffIFD::TagDateTime, "2020:01:02 03:04:05");
        ifd0.setShort(TwTiffIFD::TagOrientation, 8);
        exif.setShort(TwTiffIFD::TagColorSpace, 1);
        gps.setText(TwTiffIFD::TagGpsLatitudeRef, "N");
        // Degrees, minutes and seconds as fractions: 48 + 30 / 60 + 0 / 3600 gives the 48.5
        // checked below.
        gps.setRationals(TwTiffIFD::TagGpsLatitude, {{48, 1}, {30, 1}, {0, 1}});
        const QByteArray block = TwTiffIFD::writeBlock(&ifd0, &exif, &gps);
        QVERIFY(!block.isEmpty());

        TwImage image;
        // The old values show what a disabled setting does: the field keeps its text and is not
        // emptied.
        image.setTitle("old title");
        image.setDescription("old description");
        image.setArtist("old artist");
        image.setCopyright("old copyright");
        image.setDateTime("old date");
        image.setExifData(block);

        // Expects the old text if this field's setting is the disabled one, and the text from the
        // block otherwise. A failed QCOMPARE returns only from the lambda, so the remaining fields
        // are still checked.
        auto expect = [&](const char* setting, const QString& actual, const char* fromExif,
                          const char* old) {
            QCOMPARE(actual, QString(disabledSetting == setting ? old : fromExif));
        };
        // The first directory and the orientation are expected in every row, also with keepall
        // off.
        QVERIFY(image.ifd0());
        QCOMPARE(image.exifOrientation(), 8);
        expect("twimage/exif/readtitle", image.title(), "Document", "old title");
        expect("twimage/exif/readdescription", image.description(), "Description",
               "old description");
        expect("twimage/exif/readartist", image.artist(), "Artist", "old artist");
        expect("twimage/exif/readcopyright", image.copyright(), "Copyright", "old copyright");
        expect("twimage/exif/readdatetime", image.dateTime(), "2020:01:02 03:04:05", "old date");
        // Switching keepall off drops the Exif directory only; the GPS directory has its own
        // setting and is still expected in that row.
        if (disabledSetting == "twimage/exif/keepall") {
            QVERIFY(!image.exifIfd());
        } else {
            QVERIFY(image.exifIfd());
            QCOMPARE(image.exifIfd()->colorSpace(), 1);
        }
        if (disabledSetting == "twimage/exif/readgps") {
            QVERIFY(!image.gpsIfd());
        } else {
            QVERIFY(image.gpsIfd());
            // The latitude is computed from fractions, so it is compared with a small tolerance.
            QVERIFY(qAbs(image.gpsIfd()->latitude() - 48.5) < 1e-9);
        }
        // The directories outlive the buffer they were read from.
        QCOMPARE(image.ifd0()->artist(), QString("Artist"));
    }
}

void TestImageDispatch::setExifDataRejectsGarbage_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrong byte-order mark") << QByteArray("XX\x00\x2A\x00\x00\x00\x08", 8);
    // The number is 43, the BigTIFF one, which the format sniffing accepts but an Exif block must
    // not have.
    QTest::newRow("wrong magic number") << QByteArray("MM\x00\x2B\x00\x00\x00\x08", 8);
    // Three bytes end before the number is complete, so the length must be checked before the
    // header is read.
    QTest::newRow("header cut short") << QByteArray("MM\x00", 3);
}

void TestImageDispatch::setExifDataRejectsGarbage()
{
    QFETCH(QByteArray, block);
    TwImage image;
    image.setTitle("kept");
    // Gives the image a directory beforehand, so the test can see that a bad block removes it and
    // does not merely fail to add one.
    image.setIfd0(new TwTiffIFD);
    image.setExifData(block);
    QVERIFY(!image.ifd0());
    QVERIFY(!image.exifIfd());
    // A bad block clears the directories but leaves the text fields alone.
    QCOMPARE(image.title(), QString("kept"));
}

// Starts the tests with a QCoreApplication, so they run without a display. The moc output is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestImageDispatch)
#include "tst_imagedispatch.moc"
