// The base of every image file format: a reader/writer bound to one TwImage, which it fills from
// or writes to a QIODevice. Files and memory buffers go through the same read/write code; load
// and save only open the file around them.
//
// What the base guarantees, whatever a format does:
// - load answers false when read fails, when the progress was cancelled during the read, or when
//   the file reported an I/O error;
// - save writes through CheckedSaveFile: the file of that name is replaced only when write
//   succeeded, every byte reached the disk and nothing was cancelled; otherwise an earlier file of
//   that name stays as it was and no partial file is left behind.
//
// A format subclass overrides formatName, read and write (and for lazy readers of tiled images
// readHeader, readRows, close and isLazyLoading). It reports why it failed with setErrorString,
// checks header sizes with checkImageSize before allocating anything of that size, hands its
// progress to TwImage::create (whose clearing of a large picture then stops on a cancel), and
// asks isCancelled(progress) once per row.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

class QFileDevice;
class QIODevice;
class TwImage;
class TwProgress;

class TwImageReaderWriter {
    Q_DECLARE_TR_FUNCTIONS(TwImageReader)

public:
    explicit TwImageReaderWriter(TwImage* image);
    virtual ~TwImageReaderWriter();

    TwImageReaderWriter(const TwImageReaderWriter&) = delete;
    TwImageReaderWriter& operator=(const TwImageReaderWriter&) = delete;

    // The display name of the format ("JPEG", "PNG"); empty here.
    virtual QString formatName() const;
    // Opens fileName for reading and calls read. The file stays open (owned here) while
    // isLazyLoading answers true, for readRows.
    [[nodiscard]] virtual bool load(const QString& fileName, TwProgress* progress);
    // Reads the device into the image. False here.
    [[nodiscard]] virtual bool read(QIODevice* device, TwProgress* progress);
    // Writes the image to fileName through CheckedSaveFile (see above).
    [[nodiscard]] virtual bool save(const QString& fileName, TwProgress* progress);
    // Writes the image to the device. False here.
    [[nodiscard]] virtual bool write(QIODevice* device, TwProgress* progress);
    // Lazy readers: fill the band of 256 rows starting at y. False here.
    [[nodiscard]] virtual bool readRows(int y);
    // Lazy readers: read the header and create the image. False here.
    [[nodiscard]] virtual bool readHeader(QIODevice* device, TwProgress* progress);
    // Frees a reader's buffers and handles; nothing here.
    virtual void close();
    // True for a reader that stays attached to a tiled image after load; false here.
    virtual bool isLazyLoading() const;

    TwImage* image() const { return m_image; }
    // Why the last load, read, save or write failed; empty when nothing was reported.
    QString errorString() const { return m_errorString; }
    void setErrorString(const QString& text) { m_errorString = text; }

    // Whether the user cancelled the operation; false for a null progress.
    static bool isCancelled(TwProgress* progress);

    // Reads up to n bytes, going on after short reads until the device has no more; the number
    // of bytes read (less than n at the end of the data or on an error).
    static qint64 readFully(QIODevice* device, void* data, qint64 n);

protected:
    // For readers, before creating the image: false (with the error string set) when a picture
    // of that size and depth exceeds TwImage::maxPixelCount or 64-bit size arithmetic. With
    // tiledUnbounded, a tiled target (which never holds the whole picture in memory) is bound only
    // by its int coordinates; readers pass it when they have checked that the file holds the data
    // its size claims, so that no decoder allocates for a size the file cannot back.
    [[nodiscard]] bool checkImageSize(qint64 width, qint64 height, int bytesPerChannel, bool tiledUnbounded = false);
    // The file that load opened; null when none is open.
    QFileDevice* openedFile() const { return m_file; }

private:
    void closeFile();

    TwImage* m_image;
    QFileDevice* m_file = nullptr;
    QString m_errorString;
};
