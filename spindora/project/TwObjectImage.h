// One cell of an object project's grid: the picture taken at one column, row, state and
// animation. The cell keeps the picture's file name (as stored in the project) and a small
// thumbnail and loads the full picture only on demand; it also knows its hotspot mask picture,
// makes a placeholder for a missing picture, and holds the encoded output pictures that the
// processing chain caches for it. Cells are shared (TwObjectImagePtr) between the grid and the
// windows that show them; a cell taken out of every grid has no project.
#pragma once

#include "spindora/core/TwFileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

class RtvConfigObjectInputImage;
class TwImage;
class TwObjectProject;
class TwProgress;

// Where a cell's picture comes from and what loading does to it, taken from the cell and its
// project on their thread, so that the decoding itself may run on another (the processing chain
// decodes the next picture while it works on the current one).
struct TwPictureSource {
    QString file;             // the picture file; empty for a movie input or no picture
    // The version of the file when the source was taken, before anything read it: what is made
    // of the read is at least as old as this.
    TwFileIdentity identity;
    QByteArray movieSample;   // the encoded sample of a movie input
    bool tiled = false;       // load as a tiled image ("general/usetiledimage")
    int quarterTurns = 0;     // turned clockwise after loading (the crop orientation)
    // A JPEG file decoded at 1/reduction of its size (2, 4 or 8), whose stored size is fullSize:
    // set by the processing chain for small outputs; 1 decodes the whole picture.
    int reduction = 1;
    QSize fullSize;
    bool isEmpty() const { return file.isEmpty() && movieSample.isEmpty(); }
    // Decodes to the same picture as other: the same file or movie sample, tiling and turns (the
    // file's version and the reduction aside).
    bool decodesAs(const TwPictureSource& other) const
    {
        return file == other.file && movieSample == other.movieSample && tiled == other.tiled
               && quarterTurns == other.quarterTurns;
    }

    // For a plain JPEG file (not tiled, not turned): reads its stored size into fullSize and sets
    // reduction to the largest of 2, 4 and 8 at which a region of the full picture keeps at least
    // twice a target's pixels across and down and whose reduced pixels have a corner on the
    // region's corner; leaves reduction 1 otherwise. plan(fullSize) gives the region and the
    // target (a std::pair<QRect, QSize>).
    template<typename Plan>
    void reduceFor(Plan plan)
    {
        reduction = 1;
        if (!canReduce())
            return;
        fullSize = storedJpegSize();
        if (fullSize.isValid()) {
            const auto [region, target] = plan(fullSize);
            reduction = reductionFor(region, target);
        }
    }
    // The reduction a picture of decodedSize was decoded at: reduction when that is the size of
    // the reduced decode, else 1 (a file replaced since its size was read, or one not decoded
    // reduced).
    int reductionOf(const QSize& decodedSize) const;
    // region of the full picture on the picture decoded at 1/reduction, its far edges rounded to
    // the nearest reduced pixel.
    static QRect reducedRect(const QRect& region, int reduction);

private:
    bool canReduce() const;
    QSize storedJpegSize() const;
    static int reductionFor(const QRect& region, const QSize& target);
};

class TwObjectImage : public QObject {
    Q_OBJECT
public:
    explicit TwObjectImage(TwObjectProject* project);
    ~TwObjectImage() override;

    // The grid that holds the cell; null when the cell was taken out of every grid. Not owned.
    TwObjectProject* project() const { return m_project; }
    void setProject(TwObjectProject* project) { m_project = project; }

    // The file name as stored: relative to the project's base path, or absolute; may hold
    // placeholders.
    QString fileName() const { return m_fileName; }
    // A different name means a different picture: the encoded output pictures are dropped.
    void setFileName(const QString& fileName);
    // A name as a project file holds it, made usable here: the "\" separators of names written
    // on the other system become "/" (nothing else changes; case is kept).
    static QString fromStoredName(const QString& stored);
    // A cell without file name is an empty place of the grid.
    bool isEmpty() const { return m_fileName.isEmpty(); }
    // The project's absoluteFilePath(fileName, true); empty without project.
    QString absoluteFilename() const;
    // Coordinates from the cell's index in its project's grid; -1 without project.
    int column() const;
    int row() const;
    int state() const;
    int animation() const;
    // The file name becomes the node's filename, through fromStoredName.
    void setFilenameFromConfig(const RtvConfigObjectInputImage* node);
    // The hotspot mask beside the picture: <folder>/<complete base name>_hs.png.
    QString hotspotFilename() const;

    // The full picture, rotated by the crop orientation when crop is enabled; null when the file
    // is missing, cannot be read or names a drive-letter path of the other system. The caller
    // owns the result.
    TwImage* loadImage(TwProgress* progress);
    // loadImage(progress)->toQImage() (Format_ARGB32, no colour management), pixel for pixel, for
    // the screen: a plain JPEG file decodes straight into it, without the image between. A reuse
    // picture of the right size and format, held nowhere else, is filled in place of new memory.
    // Null when loadImage gives null or memory for the picture cannot be had.
    QImage loadDisplayImage(TwProgress* progress, QImage reuse = QImage());
    // loadImage in three steps: the source (on the cell's thread), the decoding (any thread; it
    // touches no cell or project), and noteLoaded after a picture was decoded from the source
    // (on the cell's thread), which records the file's time stamp.
    TwPictureSource pictureSource() const;
    static TwImage* loadPicture(const TwPictureSource& source, TwProgress* progress);
    void noteLoaded(const TwPictureSource& source);
    // The hotspot mask picture, or null. The caller owns the result.
    TwImage* loadHotspotImage(TwProgress* progress);
    // A picture of the size and depth of the grid's first picture (512 x 512, 8 bit when that
    // cannot be loaded) covered with the "no image" tile. The caller owns the result.
    TwImage* createMissingImage(TwProgress* progress);
    // The picture through the project's whole processing chain at its own size (crop, levels,
    // sharpening, masks); null when it cannot be loaded or processed. The caller owns the result.
    TwImage* loadProcessedImage(TwProgress* progress);
    // The hotspot mask picture cut to the cell's crop rectangle (transparent black outside the
    // mask picture), unprocessed; null when there is none. The caller owns the result.
    TwImage* processedHotspotImage(TwProgress* progress);
    // Rebuilds the thumbnail from the picture (cut to the crop rectangle with the background
    // colour, scaled so that the longer side is the project's thumbnail size, converted to sRGB
    // and processed by the chain); a missing picture forgets size and thumbnail. Either way the
    // picture may have changed, so every encoded output picture of the cell is dropped.
    void updateThumbnail(TwProgress* progress);
    // updateThumbnail in two steps, for a caller that decodes pictures on other threads: the
    // source (on the cell's thread), then the thumbnail from the picture loadPicture made of it
    // (null when it did not load).
    TwPictureSource thumbnailSource() const;
    void updateThumbnailFrom(const TwPictureSource& source, std::unique_ptr<TwImage> picture, TwProgress* progress);

    // Whether making the thumbnail was cancelled: its read was stopped, or a load of every
    // thumbnail stopped before the cell (noteThumbnailCancelled). Until updateThumbnail is asked
    // for it again the cell shows its placeholder.
    bool thumbnailCancelled() const { return m_thumbnailCancelled; }
    void noteThumbnailCancelled() { m_thumbnailCancelled = true; }
    // The thumbnail for a view: null, and the view shows the placeholder, until a load (with its
    // progress and Cancel) made it. A view never reads the picture itself: that read would run
    // whole on the view's thread, without progress or Cancel, besides the load's own read.
    QImage showableThumbnail() const;

    QImage thumbnail() const { return m_thumbnail; }
    // Counts the thumbnails made or tried (updateThumbnailFrom): a load that waited tells by it
    // whether the cell was made meanwhile.
    int thumbnailsMade() const { return m_thumbnailsMade; }
    // Whether the thumbnail was last made or tried from a picture decoded as source decodes.
    bool thumbnailDecodedAs(const TwPictureSource& source) const
    {
        return m_thumbnailsMade > 0 && m_thumbnailSource.decodesAs(source);
    }
    void setThumbnail(const QImage& thumbnail) { m_thumbnail = thumbnail; }
    // The size the picture loads at (turned by the crop orientation) as its file's header gives
    // it, without decoding; invalid where the header does not tell it (TwPictureProbe::pictureSize)
    // and for a movie input's picture.
    QSize storedPictureSize() const;
    // Size of the picture as last loaded by updateThumbnail; -1 while unknown.
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    void setImageSize(int width, int height);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    // Last-modified time of the picture file at its last load from a file.
    QDateTime timestamp() const { return m_timestamp; }

    // Encoded output pictures kept by the processing chain.
    QByteArray cachedJpeg() const { return m_cachedJpeg; }
    void setCachedJpeg(const QByteArray& data) { m_cachedJpeg = data; }
    QByteArray cachedPng() const { return m_cachedPng; }
    void setCachedPng(const QByteArray& data) { m_cachedPng = data; }
    QByteArray cachedPreview() const { return m_cachedPreview; }
    void setCachedPreview(const QByteArray& data) { m_cachedPreview = data; }
    // Drops the cached JPEG, PNG and preview encodings: a cached picture of either format must
    // never outlive a change of the picture it was made from.
    void clearCachedEncodings();
    // The version of the picture file the cached encodings were made from (the source's identity).
    void setEncodedFrom(const TwFileIdentity& identity) { m_encodedFrom = identity; }
    // What the cell made from another version of its picture file than the one there now (written
    // again, replaced, renamed over, put back, or seen within its file system's time granularity
    // of its last write): Thumbnail where its thumbnail was made or tried from another version
    // (updateThumbnail makes it again and drops the encodings too), also where that read failed;
    // Encodings where only the encoded output pictures were (clearCachedEncodings, for the
    // processing chain to make). A thumbnail the user cancelled is not made behind his back. A
    // look at the file, nothing read.
    enum class FileChange { None, Encodings, Thumbnail };
    FileChange fileChange() const;

    // Quarter turns for a crop orientation in degrees: multiples of 90 fold into 0..3 (-90 is 3,
    // 450 is 1); other values give 0 and *valid false (valid may be null).
    static int quarterTurns(int orientation, bool* valid = nullptr);
    // True for an absolute name of the other system, a drive letter followed by ":" and a
    // separator ("C:/shots/a.jpg", "C:\\shots\\a.jpg"); such a name means nothing here and counts as
    // a missing file.
    static bool isDriveLetterPath(const QString& name);

signals:
    void newThumbnail();

private:
    // The thumbnail of size (longer side) from the loaded picture, through the processing chain;
    // null when it cannot be made.
    // A picture decoded at 1/reduction (see TwPictureSource) is cut at the crop rectangle of
    // fullSize, reduced.
    QImage processedThumbnail(std::unique_ptr<TwImage> picture, int size, TwProgress* progress, int reduction = 1,
                              const QSize& fullSize = QSize());
    // The file a picture is loaded from, or empty when none may be read (no name, a drive-letter
    // name, a missing file).
    QString existingPictureFile() const;
    // The picture file's version now; none for a movie input, no name or a missing file.
    TwFileIdentity pictureFileIdentity() const;

    // Not owned; the project clears it when it lets the cell go, so that a cell still shown
    // elsewhere lives on without project.
    TwObjectProject* m_project;
    QString m_fileName;
    QImage m_thumbnail;
    // What the thumbnail was last made or tried from, with the file's version then (its identity):
    // a read that failed is tried again once the file changed. Meaningful once one was made or
    // tried (m_thumbnailsMade).
    TwPictureSource m_thumbnailSource;
    int m_thumbnailsMade = 0;
    int m_imageWidth = -1;
    int m_imageHeight = -1;
    bool m_thumbnailCancelled = false;
    bool m_selected = false;
    QDateTime m_timestamp;
    QByteArray m_cachedJpeg;
    QByteArray m_cachedPng;
    QByteArray m_cachedPreview;
    TwFileIdentity m_encodedFrom;  // the version of the file the encodings were made from
};

using TwObjectImagePtr = QSharedPointer<TwObjectImage>;
