// Writes the seed corpus of the JPEG reader fuzzer with our own writer: small pictures, baseline
// and progressive, with and without chroma subsampling, with an ICC profile in one and in two
// APP2 chunks, with an Exif block, and a few cut short.
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwTiffIFD.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

namespace {

QByteArray jpeg(int width, int height, int quality, bool subsampling, bool progressive,
                const QByteArray& profile = QByteArray())
{
    TwImage image;
    if (!image.create(width, height, 1, 0, 0, 0, 1))
        return QByteArray();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelF(x, y, float(x) / width, float(y) / height, float((x ^ y) & 15) / 16, 0.99f);
    image.setOption("progressive", progressive);
    image.setIccProfile(profile);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TwImageReaderWriterJpeg writer(&image, quality, subsampling);
    return writer.write(&buffer, nullptr) ? buffer.data() : QByteArray();
}

// An APP1 Exif segment with orientation, texts and the Adobe RGB marks.
QByteArray exifSegment()
{
    TwTiffIFD ifd0, exif;
    ifd0.setText(TwTiffIFD::TagArtist, "Studio");
    ifd0.setShort(TwTiffIFD::TagOrientation, 6);
    ifd0.setRationals(TwTiffIFD::TagWhitePoint, {{313, 1000}, {329, 1000}});
    exif.setShort(TwTiffIFD::TagColorSpace, 0xFFFF);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + TwTiffIFD::writeBlock(&ifd0, &exif);
    const int length = payload.size() + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_jpeg_seeds", ".jpg", [] {
        QByteArray bigProfile = sRgbColorProfile();
        bigProfile.append(QByteArray(70000, '\x5a'));

        QList<QByteArray> seeds;
        seeds << jpeg(1, 1, 90, true, false) << jpeg(17, 9, 75, true, false) << jpeg(33, 20, 95, false, false)
              << jpeg(40, 24, 80, true, true) << jpeg(16, 16, 100, false, true)
              << jpeg(20, 12, 85, true, false, sRgbColorProfile()) << jpeg(8, 8, 60, true, false, bigProfile);
        const QByteArray plain = jpeg(24, 16, 85, true, false);
        seeds << plain.left(2) + exifSegment() + plain.mid(2);
        seeds << plain.left(plain.size() / 2);
        const QByteArray progressive = jpeg(32, 32, 85, true, true);
        seeds << progressive.left(progressive.size() * 2 / 3);
        return seeds;
    });
}
