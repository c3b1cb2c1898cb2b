// Whether a file holds a picture the program can open. The capture's watched folder asks it before
// it takes a file that another program writes: a file created first and filled later is empty or
// half a picture for a while, a writer that closes its file between parts leaves a readable header
// before the data, and some files that turn up there are no pictures at all.
//
// check judges from the first bytes and the header without decoding the pixels. readWhole goes
// further: the image engine reads all of the picture's data as the project loads it (the format's
// own reader; a JPEG stream decoded at 1/8 of its size, which still reads every coded block; other
// formats into a tiled image, so that memory stays bounded for large pictures), and the file counts
// only when that succeeds. A stream cut short, a damaged data chunk or checksum, a layout the reader
// refuses and a size above the engine's pixel limit (TwImage::maxPixelCount; a project that loads
// tiled images takes larger TIFF and Photoshop files) are no whole picture, nor is any stream
// libjpeg reads only with a corrupt-data warning ("Premature end of JPEG file").
//
// The format is found as TwImage::load finds it (TwImageFormats.h): the content first, the raw
// suffix by name, the toolkit's readers for everything else. The header is read by the format's
// own reader: the JPEG frame header, the PNG header chunk, the TIFF directory with every strip or
// tile inside the file, the Photoshop header with its image data inside the file; a toolkit
// format counts when one of the toolkit's readers can read it. Greyscale JPEG and PNG files,
// which the readers refuse, do not count. Raw pixel files ("bin") have neither signature nor
// header (their size comes from the project's options), and camera raw files are not decoded by
// the program but delivered by cameras and their tethering programs all the same: both count
// when they are not empty, for check and readWhole alike.
//
// Files are opened only when they are regular files after links, without blocking (O_NONBLOCK),
// and the descriptor opened is checked again: a FIFO, socket or device (or a file swapped for one)
// answers NotAFile and is never read.
//
// check allocates no pixel memory (a TIFF or Photoshop header is read into a tiled image, which
// takes memory only for tiles in use). Any thread; nothing is shared but the tile cache's registry,
// which is locked. readWhole may take long for a large picture: callers with a window call it on a
// thread of their own.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

class QFile;
class QIODevice;
class TwProgress;

class TwPictureProbe {
    Q_DECLARE_TR_FUNCTIONS(TwPictureProbe)

public:
    enum class Result {
        Picture,    // a picture the program opens, a raw pixel file or a camera raw file
        Empty,      // the file has no bytes
        NoPicture,  // bytes, but no picture (or no whole header) the program can read
        Unreadable, // the file cannot be opened for reading
        NotAFile    // no regular file after links (a FIFO, socket, device or folder): not opened
    };

    // reason, when given, says why for NoPicture, Unreadable and NotAFile (translated) and is
    // cleared otherwise.
    static Result check(const QString& fileName, QString* reason = nullptr);
    // The size the header of a picture that check finds gives, read as check reads it, without
    // decoding the pixels; invalid when the header does not tell it (raw pixel and camera raw
    // files, a toolkit format whose reader knows it only once decoded) and for no picture.
    static QSize pictureSize(const QString& fileName);

    struct WholeReadOptions {
        // The project loads its pictures as tiled images (TwPictureSource::tiled).
        bool tiled = false;
        // The bytes of a file up to this size are kept in WholeRead::data, and the picture is
        // read from them; -1 keeps none.
        qint64 keepDataUpTo = -1;
        // Asked whether to stop (then the answer is Unreadable); may be null.
        TwProgress* progress = nullptr;
    };
    struct WholeRead {
        Result result = Result::Unreadable;
        QString reason;         // why, for NoPicture, Unreadable and NotAFile (translated)
        // The file as it was read (its descriptor's size and modification time); -1 and null when
        // it was not opened.
        qint64 size = -1;
        QDateTime modified;
        QByteArray data;        // the bytes read, when asked for and the result is Picture
        QString dataError;      // why the bytes were not kept although asked for (a file too large)
        // No file was there to open (renamed or removed just before): the read says nothing about
        // the file, which is to be found where it is now and read there.
        bool noFile = false;
    };
    // Whether the file holds a whole picture (see above). A file that changes while it is read is
    // none (NoPicture, with the size and time of after the change).
    static WholeRead readWhole(const QString& fileName, const WholeReadOptions& options);
    // The same from bytes in memory, for a file named fileName (whose suffix counts as the
    // loader's does); Unreadable only when cancelled.
    static Result readWholeData(const QByteArray& data, const QString& fileName, const WholeReadOptions& options,
                                QString* reason = nullptr);

    // Opens path for reading when it is a regular file after links, never blocking: the path is
    // looked at first (nothing else is opened), then opened with O_NONBLOCK and O_CLOEXEC into
    // file, whose descriptor must still be a regular file. False with reason set otherwise;
    // notAFile then says whether it was no regular file (rather than not readable), and noFile
    // whether no file was there under path at the look or the open.
    static bool openRegularFile(QFile* file, const QString& path, QString* reason, bool* notAFile = nullptr,
                                bool* noFile = nullptr);

    // The lower-case suffixes of the camera raw files that count without being read.
    static QStringList cameraRawSuffixes();
};
