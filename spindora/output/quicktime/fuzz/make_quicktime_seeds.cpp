// Writes the seed corpus of the QuickTime reader fuzzer with our own movie writer: object movies
// with and without hotspots and several states, a plain video movie, an empty movie, one whose
// movie header is compressed, one cut short, and a QTVR node sample on its own.
#include "QtvrTestMovie.h"

#include <QFile>
#include <QList>
#include <QString>

#include <zlib.h>

#include <cstdio>

namespace {

// An empty file name makes save return NoFileName, but the movie's bytes are assembled all the
// same, so its result is ignored and fileBytes must be read after it.
QByteArray saved(QuickTimeFile& movie)
{
    movie.save(QString());
    return movie.fileBytes();
}

QByteArray objectMovie(int columns, int rows, int states, bool hotspots)
{
    QtvrTest::MovieSettings settings;
    settings.columns = columns;
    settings.rows = rows;
    settings.states = states;
    settings.width = 4;
    settings.height = 4;
    settings.hotspots = hotspots;
    settings.userData.insert("nam", QStringLiteral("Teapot \u00e9"));
    // One frame for each view keeps buildObjectMovie from rendering JPEG pictures of its own. The
    // number at the end makes the frames differ: view 3 ends in frame3.
    for (int i = 0; i < columns * rows * states; ++i)
        settings.frames << QByteArray("\xff\xd8\xff\xe0 frame ", 10) + QByteArray::number(i);
    QuickTimeVrObjectFile movie;
    QtvrTest::buildObjectMovie(movie, settings);
    return saved(movie);
}

// The size is written byte by byte, highest first, and counts the 8 header bytes: a payload of 4
// gives 12, stored as 00 00 00 0C. The type must have at least four characters.
QByteArray atom(const char* type, const QByteArray& payload)
{
    QByteArray bytes(8, '\0');
    const quint32 size = quint32(8 + payload.size());
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(size >> (24 - 8 * i));
    bytes.replace(4, 4, QByteArray(type, 4));
    return bytes + payload;
}

// The movie with its moov replaced by a compressed one (mdat first, as such files have it).
QByteArray compressedHeader(const QByteArray& movie)
{
    // The first four bytes are taken as the size of moov, so the movie must begin with that atom
    // and use a 32-bit size. The casts to quint8 keep bytes from 0x80 up from being sign-extended.
    const int moovSize = int((quint8(movie[0]) << 24) | (quint8(movie[1]) << 16) | (quint8(movie[2]) << 8) | quint8(movie[3]));
    const QByteArray moov = movie.left(moovSize);
    // compressBound gives the largest size the packed data can need; compress then sets length to
    // the size used, and the buffer is cut to it.
    uLongf length = compressBound(uLong(moov.size()));
    QByteArray packed(int(length), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(moov.constData()),
             uLong(moov.size()));
    packed.truncate(int(length));
    // cmvd starts with the unpacked size of moov, big-endian, ahead of the zlib stream; a reader
    // needs it to size its buffer.
    QByteArray size(4, '\0');
    for (int i = 0; i < 4; ++i)
        size[i] = char(moov.size() >> (24 - 8 * i));
    return movie.mid(moovSize) + atom("moov", atom("cmov", atom("dcom", "zlib") + atom("cmvd", size + packed)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_quicktime_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    QList<QByteArray> seeds;
    seeds << objectMovie(4, 1, 1, false);
    seeds << objectMovie(3, 2, 2, true);
    QuickTimeFile empty;
    empty.createEmpty();
    seeds << saved(empty);
    QuickTimeFile video;
    video.createEmpty();
    const int id = video.addVideoTrack(120, 8, 8, QuickTimeFile::Jpeg);
    // The samples are added in playing order, so the frame number serves as the sort key too.
    for (int i = 0; i < 3; ++i)
        video.mediaData()->addSample(QByteArray("\xff\xd8 jpeg ", 8) + QByteArray::number(i), id, i, i);
    seeds << saved(video);
    const QByteArray small = objectMovie(2, 1, 1, false);
    seeds << compressedHeader(small);
    // Keeping two thirds drops the end of the file while the sizes written earlier stay as they
    // were.
    seeds << small.left(small.size() * 2 / 3);
    QuickTimeVrObjectFile node;
    QtvrTest::MovieSettings settings;
    // The four frames match the default four columns, one row and one state. The seed is only the
    // node sample, which suits the fuzzer's second reading of its input as an atom container.
    settings.hotspots = true;
    settings.frames = {"a", "b", "c", "d"};
    QtvrTest::buildObjectMovie(node, settings);
    seeds << QtvrTest::sampleOf(node.qtvrSample());

    int index = 0;
    for (const QByteArray& seed : qAsConst(seeds)) {
        QFile file(folder + QStringLiteral("/seed%1.mov").arg(index++));
        // An empty seed counts as a failure, so a movie that could not be built stops the run. The
        // folder must exist already, as QFile does not create it.
        if (seed.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "make_quicktime_seeds: cannot write seed %d into %s\n", index, argv[1]);
            return 1;
        }
    }
    return 0;
}
