// The area hotspot mask files of a project: one per cell picture, beside it, named by
// TwObjectImage::hotspotFilename ("<base name>_hs.png"), of the picture's size, an 8-bit palette
// PNG with the Macintosh system palette (macSystemPalette) whose pixel value is the index (1 to
// 255) of the area hotspot covering it, 0 for none.
//
// In memory (HotspotPainter) a mask is Format_ARGB32: 0 for a pixel never painted, opaque grey
// 0xff000000 + i * 0x010101 for index i, so a mask that was loaded or painted is told from one
// that was never touched. A mask is written only when it holds a non-zero pixel; a mask file of
// another size than its picture is not used, and stays as it is unless the user paints.
//
// Writes go through CheckedSaveFile: a failed write (full disk, read-only folder) leaves the old
// mask file as it was and answers false with a message. No widgets; any thread, one cell or
// project at a time.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class TwObjectImage;
class TwObjectProject;
class TwProgress;

namespace HotspotMasks {

// The in-memory pixel of index i (opaque grey).
inline QRgb maskPixel(int index) { return 0xff000000u + quint32(index & 0xff) * 0x010101u; }

// The mask as the file holds it: Format_Indexed8 with the Macintosh system palette, pixel = the
// red byte of the mask pixel. Null for a null mask.
QImage toIndexed(const QImage& mask);
// toIndexed into buffer's memory when it is an 8-bit picture of the mask's size held nowhere else.
QImage toIndexed(const QImage& mask, QImage buffer);
// An 8-bit palette picture back as an in-memory mask (every pixel opaque grey). A picture with the
// Macintosh system palette gives its pixel values as they are; any other picture is first mapped
// to that palette by colour (imageToMacPalette). Null for a null picture.
QImage fromIndexed(const QImage& picture);
// True when any pixel of the mask is not 0, that is when it was loaded or painted.
bool isPainted(const QImage& mask);

// The mask file read as an 8-bit picture with the Macintosh system palette; null (with the reason
// in *error) when it is missing, is not a picture or is above the image engine's pixel limit.
QImage readIndexedMask(const QString& fileName, QString* error = nullptr);

enum class LoadResult {
    Loaded,     // the mask of the cell, of the picture's size
    NoMask,     // no mask: a blank mask comes back
    WrongSize,  // a mask file of another size than the picture: not used, a blank mask comes back
    Unreadable  // a mask file that cannot be read: a blank mask comes back
};
// The cell's mask for its picture of pictureSize, as an in-memory mask of that size: the file
// beside the picture, or a movie input's hotspot track (TwObjectImage::loadHotspotImage). Null only
// when memory for it cannot be had. A reuse mask of that size, held nowhere else, is filled in
// place of new memory. indexedBuffer (when given) is an 8-bit picture the caller keeps from call
// to call for the file's pixels (see saveMask): fresh memory costs more to touch than reading into
// it.
QImage loadMask(TwObjectImage* cell, const QSize& pictureSize, TwProgress* progress, LoadResult* result = nullptr,
                QImage reuse = QImage(), QImage* indexedBuffer = nullptr);

enum class SaveResult {
    Written,     // the file now holds the mask
    NotPainted,  // the mask holds only 0: nothing written, an existing file stays as it was
    Failed       // the write failed: the old file stays as it was (*error says why)
};
// Writes the in-memory mask to fileName as an 8-bit palette picture in the format of the suffix
// (PNG for "_hs.png") when the mask is painted. The 8-bit picture is made in *indexedBuffer's
// memory when it fits and left there for the next call.
SaveResult saveMask(const QImage& mask, const QString& fileName, QString* error = nullptr,
                    QImage* indexedBuffer = nullptr);

// Sets index to 0 in every mask file of the project (each distinct hotspotFilename of its cells),
// so that a later hotspot given the same index inherits no old regions. The progress counts the
// cells and is not offered a cancel: stopping half way would leave stale regions behind. Answers
// the number of files rewritten; *failures lists a message per mask that could not be read or
// written (those files stay as they were).
int clearIndexInProject(TwObjectProject* project, int index, TwProgress* progress, QStringList* failures = nullptr);

} // namespace HotspotMasks
