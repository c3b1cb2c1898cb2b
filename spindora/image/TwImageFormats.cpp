/*
 * Decides which format a picture has and carries out loading and saving for TwImage. A suffix or
 * the first bytes select a format, and a table shared by the whole process turns the format into a
 * newly created reader/writer; what no format claims goes to Qt's image classes. Loading a file
 * trusts content over suffix, saving goes by the suffix alone, and data in memory has nothing but
 * its content to go by. Failures come back as false, with the reason in m_errorString, which each
 * load or save clears at its start.
 */
#include "spindora/image/TwImageFormats.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <array>

// The readers and writers of the formats. A format without a factory in builtinFactory answers
// "Unsupported image format".
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwImageReaderWriterPng.h"
#include "spindora/image/TwImageReaderWriterPsd.h"
#include "spindora/image/TwImageReaderWriterRaw.h"
#include "spindora/image/TwImageReaderWriterTiff.h"

namespace {

// Relies on Raw being the last enumerator. A format added after it would lie outside the table and
// be answered with null.
constexpr int kFormatCount = int(TwImageFileFormat::Raw) + 1;

// The reader/writer of each format. To add a format, include its header above and return a
// factory for it here, e.g.
//   case TwImageFileFormat::Png:
//       return [](TwImage* image, const QString&, int, bool) -> TwImageReaderWriter* {
//           return new TwImageReaderWriterPng(image);
//       };
TwImageReaderWriterFactory builtinFactory(TwImageFileFormat format)
{
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out a format that was forgotten here.
    switch (format) {
    case TwImageFileFormat::Jpeg:
        // Of the factories here, this is the one that uses quality and subsampling; the others
        // ignore them.
        return [](TwImage* image, const QString&, int quality, bool subsampling) -> TwImageReaderWriter* {
            return new TwImageReaderWriterJpeg(image, quality, subsampling);
        };
    case TwImageFileFormat::Png:
        return [](TwImage* image, const QString&, int, bool) -> TwImageReaderWriter* {
            return new TwImageReaderWriterPng(image);
        };
    case TwImageFileFormat::Photoshop:
        // The loader passes no suffix or "psd" (version 1; a read takes the file's own version).
        return [](TwImage* image, const QString& suffix, int, bool) -> TwImageReaderWriter* {
            // The comparison is case-sensitive and works because createImageReaderWriter passes
            // the suffix in lower case. "psb" gives version 2, anything else version 1.
            return new TwImageReaderWriterPsb(image, suffix == QLatin1String("psb") ? 2 : 1);
        };
    case TwImageFileFormat::Raw:
        return [](TwImage* image, const QString&, int, bool) -> TwImageReaderWriter* {
            return new TwImageReaderWriterRaw(image);
        };
    case TwImageFileFormat::Tiff:
        return [](TwImage* image, const QString&, int, bool) -> TwImageReaderWriter* {
            return new TwImageReaderWriterTiff(image);
        };
    case TwImageFileFormat::Unknown: break;
    }
    return nullptr;
}

std::array<TwImageReaderWriterFactory, kFormatCount>& factories()
{
    // Filled on first use, which C++ guarantees to happen once even with several threads. The
    // caller gets a reference, so a replaced entry stays in force for the rest of the process.
    static std::array<TwImageReaderWriterFactory, kFormatCount> table = [] {
        std::array<TwImageReaderWriterFactory, kFormatCount> t {};
        for (int i = 0; i < kFormatCount; ++i)
            t[size_t(i)] = builtinFactory(TwImageFileFormat(i));
        return t;
    }();
    return table;
}

QString unsupportedFormatMessage(TwImageFileFormat format, const QString& fileName)
{
    // Both values go into a single arg() call, so a file name that contains "%1" or "%2" is not
    // itself taken for a placeholder.
    return TwImage::tr("Unsupported image format %1 ('%2')")
        .arg(imageFileFormatName(format), QFileInfo(fileName).fileName());
}

// The first bytes of a file, for the signature test; empty when it cannot be read.
QByteArray fileSignature(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file shorter than the signature length gives fewer bytes, which simply fail to match the
    // longer signatures.
    return file.read(imageSignatureLength);
}

// The format the toolkit's readers recognise in the file's content (not its name); empty when
// none does.
QByteArray toolkitFormatOf(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QImageReader::imageFormat(&file);
}

// Reads a picture with the toolkit's reader, refusing sizes above the pixel limit before the
// toolkit allocates them.
bool readWithToolkit(QImageReader& reader, QImage& image, QString& error)
{
    const QSize size = reader.size();
    // size() is invalid when the format cannot tell its dimensions without decoding. The limit is
    // then not checked here and the read goes ahead.
    if (size.isValid() && !TwImage::isSizeAllowed(size.width(), size.height(), 1, &error))
        return false;
    if (!reader.read(&image)) {
        error = reader.errorString();
        return false;
    }
    return true;
}

} // namespace

// The suffix lists serve both the lookup and the file dialog. Entries must be in lower case, since
// imageFormatForSuffix lowers its argument before comparing.
QStringList tiffSuffixes()
{
    return {QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("btf")};
}

QStringList jpegSuffixes()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg")};
}

QStringList pngSuffixes()
{
    return {QStringLiteral("png")};
}

QStringList photoshopSuffixes()
{
    return {QStringLiteral("psd"), QStringLiteral("psb")};
}

QStringList rawSuffixes()
{
    return {QStringLiteral("bin")};
}

TwImageFileFormat imageFormatForSuffix(const QString& suffix)
{
    // "JPG" and "jpg" both give Jpeg. The lists have no suffix in common, so the order of the
    // tests does not matter. An empty or foreign suffix gives Unknown, which sends the caller to
    // the toolkit.
    const QString s = suffix.toLower();
    if (tiffSuffixes().contains(s))
        return TwImageFileFormat::Tiff;
    if (jpegSuffixes().contains(s))
        return TwImageFileFormat::Jpeg;
    if (rawSuffixes().contains(s))
        return TwImageFileFormat::Raw;
    if (photoshopSuffixes().contains(s))
        return TwImageFileFormat::Photoshop;
    if (pngSuffixes().contains(s))
        return TwImageFileFormat::Png;
    return TwImageFileFormat::Unknown;
}

TwImageFileFormat imageFormatForContent(const QByteArray& b)
{
    // The explicit lengths matter because these signatures contain zero bytes: without them
    // "MM\x00\x2A" would shrink to "MM" and match far too much. The four cover classic TIFF (2A)
    // and BigTIFF (2B) in both byte orders. Raw is never returned, as it has no signature.
    if (b.startsWith(QByteArray("II\x2A\x00", 4)) || b.startsWith(QByteArray("MM\x00\x2A", 4))
        || b.startsWith(QByteArray("II\x2B\x00", 4)) || b.startsWith(QByteArray("MM\x00\x2B", 4)))
        return TwImageFileFormat::Tiff;
    if (b.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return TwImageFileFormat::Png;
    if (b.startsWith(QByteArray("\xFF\xD8", 2)))
        return TwImageFileFormat::Jpeg;
    if (b.startsWith(QByteArray("8BPS", 4)))
        return TwImageFileFormat::Photoshop;
    return TwImageFileFormat::Unknown;
}

QString imageFileFormatName(TwImageFileFormat format)
{
    switch (format) {
    case TwImageFileFormat::Tiff: return QStringLiteral("TIFF");
    case TwImageFileFormat::Jpeg: return QStringLiteral("JPEG");
    case TwImageFileFormat::Png: return QStringLiteral("PNG");
    case TwImageFileFormat::Photoshop: return QStringLiteral("Photoshop");
    case TwImageFileFormat::Raw: return QStringLiteral("RAW");
    case TwImageFileFormat::Unknown: break;
    }
    return QString();
}

TwImageReaderWriter* createImageReaderWriter(TwImageFileFormat format, TwImage* image,
                                             const QString& suffix, int quality, bool subsampling)
{
    const int index = int(format);
    if (index < 0 || index >= kFormatCount)
        return nullptr;
    // The slot for Unknown is empty, so that format gives null like an index out of range. The
    // object comes from new and belongs to the caller, who must delete it unless a lazy reader has
    // attached itself to the image.
    const TwImageReaderWriterFactory factory = factories()[size_t(index)];
    return factory ? factory(image, suffix.toLower(), quality, subsampling) : nullptr;
}

TwImageReaderWriterFactory setImageReaderWriterFactory(TwImageFileFormat format,
                                                       TwImageReaderWriterFactory factory)
{
    // Unknown cannot be given a factory, so it keeps meaning "leave it to the toolkit". A null
    // result can mean a refused format or a slot that was empty before.
    const int index = int(format);
    if (index <= int(TwImageFileFormat::Unknown) || index >= kFormatCount)
        return nullptr;
    // Handing back the previous factory lets a caller restore it later, and storing null switches
    // the format off. Call this while no other thread loads or saves, because the slot is plain
    // shared state.
    TwImageReaderWriterFactory& slot = factories()[size_t(index)];
    const TwImageReaderWriterFactory previous = slot;
    slot = factory;
    return previous;
}

QStringList readableImageSuffixes()
{
    // The raw suffix is left out on purpose of the list: a .bin file can be loaded and saved by
    // name but does not appear in file dialogs.
    QStringList list = jpegSuffixes() + tiffSuffixes() + pngSuffixes() + photoshopSuffixes();
    list.removeDuplicates();
    list.sort();
    return list;
}

QString imageFileDialogPatterns()
{
    // The separator carries the "*." of every suffix but the first, which is why one is put in
    // front. The result begins "*.btf *.jpeg *.jpg".
    return QStringLiteral("*.") + readableImageSuffixes().join(QStringLiteral(" *."));
}

QString imageFileDialogFilter()
{
    return TwImage::tr("Images (%1)").arg(imageFileDialogPatterns());
}

QString imageFormatName(const QString& s)
{
    // Expects lower case, unlike imageFormatForSuffix; "JPG" gives a null string. The list also
    // names kinds such as exr and nef that have no TwImageFileFormat, so a name from here does not
    // mean that the picture can be loaded.
    if (s == QLatin1String("tif") || s == QLatin1String("btf") || s == QLatin1String("tiff"))
        return QStringLiteral("TIFF");
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return QStringLiteral("JPEG");
    if (s == QLatin1String("png"))
        return QStringLiteral("PNG");
    if (s == QLatin1String("exr"))
        return QStringLiteral("OpenEXR");
    if (s == QLatin1String("hdr"))
        return QStringLiteral("Radiance HDR");
    if (s == QLatin1String("psb") || s == QLatin1String("psd"))
        return QStringLiteral("Photoshop");
    if (s == QLatin1String("nef"))
        return QStringLiteral("Nikon RAW");
    if (s == QLatin1String("cr2") || s == QLatin1String("crw"))
        return QStringLiteral("Canon RAW");
    if (s == QLatin1String("mrw"))
        return QStringLiteral("Minolta RAW");
    if (s == QLatin1String("raf"))
        return QStringLiteral("Fuji RAW");
    if (s == QLatin1String("raw"))
        return QStringLiteral("RAW");
    return QString();
}

bool TwImage::load(const QString& fileName, TwProgress* progress)
{
    return loadReduced(fileName, 1, progress);
}

bool TwImage::loadReduced(const QString& fileName, int denominator, TwProgress* progress)
{
    // Tiled images are read at full size. load() comes back here with denominator 1, so the two
    // functions do not call each other endlessly. Returning before progress is started also keeps
    // start and finish in pairs.
    if (denominator > 1 && isTiled())
        return load(fileName, progress);
    m_errorString.clear();
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    const QString absolutePath = info.absoluteFilePath();
    if (progress)
        progress->start();
    QElapsedTimer timer;
    timer.start();

    // The content decides over the suffix, so that a picture renamed to the wrong suffix still
    // loads; raw pixel files have no signature and go by their suffix alone.
    TwImageFileFormat format = imageFormatForSuffix(suffix);
    if (format != TwImageFileFormat::Raw) {
        // PNG data in a file named .jpg turns Jpeg into Png, and a file without a suffix gets its
        // format here too. If the file cannot be opened, both content tests come back empty, the
        // suffix's format stands and its reader reports the error.
        const TwImageFileFormat content = imageFormatForContent(fileSignature(absolutePath));
        if (content != TwImageFileFormat::Unknown && content != format) {
            qCDebug(lcImage).noquote() << "TwImage::load:" << info.fileName() << "holds"
                               << imageFileFormatName(content) << "data";
            format = content;
        } else if (content == TwImageFileFormat::Unknown && format != TwImageFileFormat::Unknown
                   && !toolkitFormatOf(absolutePath).isEmpty()) {
            // Our suffix, but no signature of ours: a picture of another kind that the toolkit
            // recognises by its content (a BMP renamed to .jpg).
            qCDebug(lcImage).noquote() << "TwImage::load:" << info.fileName() << "holds"
                               << toolkitFormatOf(absolutePath) << "data";
            format = TwImageFileFormat::Unknown;
        }
    }

    bool result = false;
    if (format != TwImageFileFormat::Unknown) {
        TwImageReaderWriter* reader = createImageReaderWriter(format, this, suffix, 90, true);
        // The cast is unchecked, so a factory set for Jpeg through setImageReaderWriterFactory
        // must create a TwImageReaderWriterJpeg or a class derived from it. For other formats the
        // denominator has no effect and the picture is read at full size.
        if (reader && format == TwImageFileFormat::Jpeg && denominator > 1)
            static_cast<TwImageReaderWriterJpeg*>(reader)->setScaleDenominator(denominator);
        if (!reader) {
            m_errorString = unsupportedFormatMessage(format, fileName);
            qCWarning(lcImage).noquote() << m_errorString;
        } else {
            result = reader->load(absolutePath, progress);
            // The message has to be copied before the reader is deleted.
            if (!result)
                m_errorString = reader->errorString();
            // A lazy reader now belongs to the tiled image it attached itself to.
            if (!reader->isLazyLoading())
                delete reader;
            // The reader's create cleared path and format; they are set once it has finished.
            if (result) {
                m_path = absolutePath;
                // This is the suffix of the file name, not the format found in the content: PNG
                // data in a file named .jpg is recorded as "jpg".
                m_format = suffix;
            }
        }
    } else {
        QImageReader reader(absolutePath);
        QImage image;
        result = readWithToolkit(reader, image, m_errorString);
        // The image is replaced only by a picture that has pixels. After a failed read this branch
        // leaves the current pixels alone, unlike loadFromData.
        if (result && image.width() >= 1 && image.height() >= 1)
            fromQImage(image);
        if (!result)
            qCWarning(lcImage).noquote() << "TwImage::load:" << info.fileName() << m_errorString;
    }

    // Placed after both branches so that the table exists whichever reader ran, and also after a
    // failed load.
    if (!m_linearTable)
        buildLinearTable();
    if (progress)
        progress->finish();
    qCDebug(lcImage).noquote() << "Loading time " << timer.elapsed() << " ms";
    return result;
}

bool TwImage::save(const QString& fileName, TwProgress* progress, int quality, bool subsampling)
{
    m_errorString.clear();
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    const QString absolutePath = info.absoluteFilePath();
    // Creates missing folders. The result is not looked at, because a folder that could not be
    // made shows up as an error when the file is opened.
    QDir().mkpath(info.absolutePath());
    if (progress)
        progress->start();
    QElapsedTimer timer;
    timer.start();

    bool result = false;
    // The suffix alone decides here, whatever format the picture was loaded from.
    const TwImageFileFormat format = imageFormatForSuffix(suffix);
    if (format != TwImageFileFormat::Unknown) {
        TwImageReaderWriter* writer =
            createImageReaderWriter(format, this, suffix, quality, subsampling);
        if (!writer) {
            m_errorString = unsupportedFormatMessage(format, fileName);
            qCWarning(lcImage).noquote() << m_errorString;
        } else {
            result = writer->save(absolutePath, progress);
            // Copied before the writer is deleted. No lazy case arises when saving, so the writer
            // is deleted on every path.
            if (!result)
                m_errorString = writer->errorString();
            delete writer;
        }
    } else {
        // The toolkit's writer, through the same replace-only-on-success file as our formats.
        CheckedSaveFile file(absolutePath);
        if (!file.open()) {
            m_errorString = file.errorString();
        } else {
            // The writer is given a device, which has no name to derive a format from, so the
            // suffix is passed as the format. One that Qt does not know makes write() fail with
            // its own message.
            QImageWriter writer(file.device(), suffix.toLatin1());
            writer.setQuality(quality);
            if (suffix == QLatin1String("png") || !subsampling)
                writer.setCompression(1);
            const QImage image = toQImage();
            const bool written = writer.write(image);
            // The order counts. Cancelling wins over any error it may have caused, and commit()
            // comes last, so it is reached only when nothing before it failed. Every other branch
            // leaves the file uncommitted and the previous one in place.
            if (TwImageReaderWriter::isCancelled(progress))
                m_errorString = tr("Saving '%1' was cancelled").arg(info.fileName());
            else if (file.failed())  // the saver knows the cause the toolkit's writer does not
                m_errorString = file.errorString();
            else if (!written)
                m_errorString = writer.errorString();
            else if (!file.commit())
                m_errorString = file.errorString();
            else
                result = true;
        }
        if (!result)
            qCWarning(lcImage).noquote() << "TwImage::save:" << absolutePath << m_errorString;
    }

    if (progress)
        progress->finish();
    qCDebug(lcImage).noquote() << "Save image time " << timer.elapsed() << " ms";
    return result;
}

bool TwImage::loadFromData(const QByteArray& data, TwProgress* progress)
{
    m_errorString.clear();
    if (progress)
        progress->start();
    QElapsedTimer timer;
    timer.start();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);

    bool result = false;
    // There is no name to fall back on: raw pixel data cannot be recognised here and ends up with
    // the toolkit. Path and format are not recorded in this function either.
    const TwImageFileFormat format = imageFormatForContent(data.left(imageSignatureLength));
    if (format != TwImageFileFormat::Unknown) {
        TwImageReaderWriter* reader = createImageReaderWriter(format, this, QString(), 90, true);
        if (!reader) {
            m_errorString = tr("Unsupported image format %1").arg(imageFileFormatName(format));
            qCWarning(lcImage).noquote() << m_errorString;
        } else {
            // A lazy reader would keep reading from this buffer after it is gone: a picture in
            // memory is always read whole.
            const bool hadLazy = m_options.contains("lazyload");
            const QVariant lazy = m_options.take("lazyload");
            result = reader->read(&buffer, progress);
            // Restored straight after the read, before the result is judged, so the caller's
            // option survives a failed load too.
            if (hadLazy)
                m_options.insert("lazyload", lazy);
            // A cancelled read may still have returned true, so cancelling overrides the result
            // and replaces the reader's message.
            if (TwImageReaderWriter::isCancelled(progress)) {
                result = false;
                reader->setErrorString(tr("Loading was cancelled"));
            }
            if (!result) {
                m_errorString = reader->errorString();
                // A reader may fail without leaving a text; this makes sure the caller still gets
                // one.
                if (m_errorString.isEmpty())
                    m_errorString = tr("Cannot read %1 data").arg(imageFileFormatName(format));
                qCWarning(lcImage).noquote() << "TwImage::loadFromData:" << m_errorString;
            }
            // Deleted unconditionally, unlike in loadReduced, because lazy loading was switched
            // off for this read.
            delete reader;
        }
    } else {
        QImageReader reader(&buffer);
        QImage image;
        result = readWithToolkit(reader, image, m_errorString);
        fromQImage(image);  // an empty image when the read failed
        if (!result)
            qCWarning(lcImage).noquote() << "TwImage::loadFromData:" << m_errorString;
    }

    if (progress)
        progress->finish();
    buffer.close();
    qCDebug(lcImage).noquote() << "Load from data time " << timer.elapsed() << " ms";
    return result;
}
