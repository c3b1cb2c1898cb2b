// What the canvas and the element tree make of files dragged onto them, and the media readers
// they share with the import of the drawing tools.
//
// Accepted are the suffixes the image engine reads and "gif", "swf", "svgz", "svg", "mp3",
// compared in lower case. A drop's files are numbered from 0 in the order of the drag data,
// every address counting (also one that is skipped), so that each file keeps its place in the
// cascade of 5 pixels per number. Skipped without a message: addresses that are not local
// files, files that do not exist or cannot be read, pictures that do not decode or have no size
// (or exceed the image engine's limits), and other suffixes.
//
// A tour node from a tour editor is dragged as "globara/node", its bytes the node's id as 8-bit
// text. GUI thread only (pictures are decoded into QImage).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QMimeData;

namespace SkinDropFiles {

// "globara/node".
QString nodeMimeType();
// Whether a lower-case suffix is one a drop accepts.
bool isAcceptedSuffix(const QString& lowerSuffix);
// The local file of the drag data's first address; empty when there is none or it is not local.
QString firstLocalFile(const QMimeData* data);
// Whether a drag may enter: its first address is a local file of an accepted suffix.
bool hasAcceptedFile(const QMimeData* data);

// One dropped picture, SVG or SWF file.
struct Media {
    enum Kind { Picture, Svg, Swf };
    Kind kind = Picture;
    // Number of the file's address in the drop: its offset in the cascade is 5 x number.
    int number = 0;
    QImage picture;
    QByteArray data;
};

struct Decoded {
    QVector<Media> media;
    // The MP3 files, in drop order.
    QStringList sounds;
};

// The files of a drop, decoded (see above for what is skipped).
Decoded decode(const QMimeData* data);

// The picture of an image file; null when it is missing, does not decode, or is larger than the
// image engine allows (refused before its pixels are allocated).
QImage loadPicture(const QString& path);
// The view box of SVG data (compressed data inflated within the skin's bound); empty when the
// data do not parse.
QSize svgViewBox(const QByteArray& data);
// The stage size of SWF data; empty when the data are no movie.
QSize swfStageSize(const QByteArray& data);

} // namespace SkinDropFiles
