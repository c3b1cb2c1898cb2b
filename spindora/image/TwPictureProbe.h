// Whether a file holds a picture the program can open, judged from its first bytes and its header
// without decoding the pixels. The capture's watched folder asks it before it takes a file that
// another program writes: a file created first and filled later is empty or half a header for a
// while, and some files that turn up there are no pictures at all.
//
// The format is found as TwImage::load finds it (TwImageFormats.h): the content first, the raw
// suffix by name, the toolkit's readers for everything else. The header is read by the format's
// own reader: the JPEG frame header, the PNG header chunk, the TIFF directory with every strip or
// tile inside the file, the Photoshop header with its image data inside the file; a toolkit
// format counts when one of the toolkit's readers can read it. Greyscale JPEG and PNG files,
// which the readers refuse, do not count. Raw pixel files ("bin") have neither signature nor
// header (their size comes from the project's options), and camera raw files are not decoded by
// the program but delivered by cameras and their tethering programs all the same: both count
// when they are not empty.
//
// No pixel memory is allocated (a TIFF or Photoshop header is read into a tiled image, which
// takes memory only for tiles in use). Any thread; nothing is shared but the tile cache's
// registry, which is locked.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class TwPictureProbe {
    Q_DECLARE_TR_FUNCTIONS(TwPictureProbe)

public:
    enum class Result {
        Picture,    // a picture the program opens, a raw pixel file or a camera raw file
        Empty,      // the file has no bytes
        NoPicture,  // bytes, but no picture (or no whole header) the program can read
        Unreadable  // the file cannot be opened for reading
    };

    // reason, when given, says why for NoPicture and Unreadable (translated) and is cleared
    // otherwise.
    static Result check(const QString& fileName, QString* reason = nullptr);

    // The lower-case suffixes of the camera raw files that count without being read.
    static QStringList cameraRawSuffixes();
};
