// Writes the seed corpus of the TIFF/Exif directory fuzzer: Exif blocks as our writer makes
// them, in both byte orders, with and without sub-directories, and a few damaged ones.
#include "spindora/image/TwTiffIFD.h"

#include "TwFuzzSupport.h"

#include <QByteArray>
#include <QList>

namespace {

// Fills all three directories every time and leaves out the unwanted ones only when writing, by
// passing null for them.
QByteArray block(bool little, bool withExif, bool withGps)
{
    TwTiffIFD ifd0, exif, gps;
    // A TIFF block states its byte order once, in the header, so all three directories must agree
    // on it.
    ifd0.setLittleEndian(little);
    exif.setLittleEndian(little);
    gps.setLittleEndian(little);
    ifd0.setText(TwTiffIFD::TagImageDescription, "A vase on the turntable");
    ifd0.setText(TwTiffIFD::TagArtist, "Studio");
    ifd0.setText(TwTiffIFD::TagDateTime, "2024:01:02 03:04:05");
    ifd0.setShort(TwTiffIFD::TagOrientation, 6);
    ifd0.setRationals(TwTiffIFD::TagWhitePoint, {{313, 1000}, {329, 1000}});
    ifd0.setRationals(TwTiffIFD::TagPrimaryChromaticities,
                      {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}});
    ifd0.setRationals(TwTiffIFD::TagYCbCrCoefficients, {{299, 1000}, {587, 1000}, {114, 1000}});
    exif.setShort(TwTiffIFD::TagColorSpace, 0xFFFF);
    // Three shorts take 6 bytes, more than the 4 of an entry's value field, so they are stored
    // elsewhere and reached by an offset.
    exif.setShorts(0x9209, {1, 2, 3});
    gps.setText(TwTiffIFD::TagGpsLatitudeRef, "S");
    // Degrees, minutes and seconds: 48 + 30/60 gives 48.5 south. The longitude below has 3600/100
    // = 36 seconds, which gives 11.26 west.
    gps.setRationals(TwTiffIFD::TagGpsLatitude, {{48, 1}, {30, 1}, {0, 1}});
    gps.setText(TwTiffIFD::TagGpsLongitudeRef, "W");
    gps.setRationals(TwTiffIFD::TagGpsLongitude, {{11, 1}, {15, 1}, {3600, 100}});
    gps.setRationals(TwTiffIFD::TagGpsTimeStamp, {{12, 1}, {30, 1}, {36, 1}});
    gps.setRationals(TwTiffIFD::TagGpsImgDirection, {{2255, 10}});
    return TwTiffIFD::writeBlock(&ifd0, withExif ? &exif : nullptr, withGps ? &gps : nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_tiffifd_seeds", "", [] {
        QList<QByteArray> seeds;
        for (bool little : {false, true}) {
            seeds << block(little, true, true) << block(little, false, false) << block(little, true, false);
            QByteArray cut = block(little, true, true);
            seeds << cut.left(cut.size() / 2);
        }
        // The Exif pointer aimed back at IFD0.
        QByteArray loop = block(false, true, false);
        // Searches for the pointer's entry in big-endian form, as the block was made with little
        // false: tag 0x8769, type 4, count 1. The explicit length is needed because the pattern
        // contains zero bytes.
        const int at = loop.indexOf(QByteArray("\x87\x69\x00\x04\x00\x00\x00\x01", 8));
        // The value follows those 8 bytes, so 4 bytes at at + 8 are overwritten and the block
        // keeps its size. If the entry is not found, the block goes in unchanged.
        if (at >= 0)
            loop.replace(at + 8, 4, QByteArray("\x00\x00\x00\x08", 4));
        seeds << loop;
        return seeds;
    });
}
