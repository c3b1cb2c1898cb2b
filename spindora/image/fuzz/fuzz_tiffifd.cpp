// Feeds arbitrary bytes to the TIFF/Exif directory reader as an Exif block: the header and IFD0,
// then every sub-directory reachable through the Exif and GPS pointers, with every typed getter.
// What was read is written again and read back, and must say the same.
#include "spindora/image/TwTiffIFD.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Summary {
    int orientation = 0;
    int colorSpace = 0;
    QString texts;
    QList<TwRational> rationals;
    double gps = 0.0;

    bool operator==(const Summary& o) const
    {
        // NaN never arises: every division checks its denominator.
        return orientation == o.orientation && colorSpace == o.colorSpace && texts == o.texts &&
               rationals == o.rationals && gps == o.gps;
    }
};

Summary summarise(const TwTiffIFD& ifd, qint64 deviceSize)
{
    qint64 bytes = 0;
    for (const TwTiffEntry* e : ifd.entries()) {
        if (e->directory != &ifd || e->rawValue.size() != 4)
            std::abort();
        bytes += e->data.size() > 4 ? e->data.size() : 0;
        e->intValue();
        e->rational();
        e->degrees();
        e->rationals();
    }
    // The values of one directory never hold more bytes than the data they came from.
    if (bytes > deviceSize)
        std::abort();
    Summary s;
    s.orientation = ifd.orientation();
    s.colorSpace = ifd.colorSpace();
    s.texts = ifd.documentName() + ifd.imageDescription() + ifd.artist() + ifd.dateTime() + ifd.copyright();
    s.rationals = ifd.whitePoint() + ifd.primaryChromaticities() + ifd.yCbCrCoefficients();
    s.gps = ifd.latitude() + ifd.longitude() + ifd.imageDirection() + ifd.gpsTimeStamp();
    for (int i = 0; i < s.rationals.size(); ++i)
        rationalsDiffer(s.rationals.at(i), s.rationals.at(s.rationals.size() - 1 - i));
    return s;
}

// Follows the sub-directory pointers. The reader refuses loops; the depth bound keeps a chain of
// many distinct directories from making the harness itself slow.
void walk(const TwTiffIFD& ifd, qint64 deviceSize, int depth)
{
    summarise(ifd, deviceSize);
    if (depth >= 6)
        return;
    std::unique_ptr<TwTiffIFD> exif(ifd.exifDirectory());
    if (exif)
        walk(*exif, deviceSize, depth + 1);
    std::unique_ptr<TwTiffIFD> gps(ifd.gpsDirectory());
    if (gps)
        walk(*gps, deviceSize, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::silenceLog();

    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    TwTiffIFD ifd0(&buffer);
    if (!ifd0.readHeader()) {
        // Not a TIFF header: a bare directory at the start, in the byte order of the first byte.
        if (!buffer.seek(0))
            return 0;
        TwTiffIFD bare(&buffer);
        bare.setLittleEndian(size > 0 && (data[0] & 1));
        bare.readDirectory();
        walk(bare, qint64(size), 0);
        return 0;
    }
    walk(ifd0, qint64(size), 0);

    // Write what was read and read it back: the same values.
    std::unique_ptr<TwTiffIFD> exif(ifd0.exifDirectory());
    std::unique_ptr<TwTiffIFD> gps(ifd0.gpsDirectory());
    const QByteArray written = TwTiffIFD::writeBlock(&ifd0, exif.get(), gps.get());
    if (written.isEmpty())
        return 0;
    QByteArray copy = written;
    QBuffer again(&copy);
    again.open(QIODevice::ReadOnly);
    TwTiffIFD reread(&again);
    if (!reread.readHeader())
        std::abort();
    if (!(summarise(reread, copy.size()) == summarise(ifd0, qint64(size))))
        std::abort();
    std::unique_ptr<TwTiffIFD> exifAgain(reread.exifDirectory());
    if (exif && !exif->isEmpty() && (!exifAgain || !(summarise(*exifAgain, copy.size()) == summarise(*exif, qint64(size)))))
        std::abort();
    return 0;
}
