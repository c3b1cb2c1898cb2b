// Feeds arbitrary bytes to the QuickTime readers: as a movie file (atoms, sample tables, the QTVR
// and object samples) and as a QT atom container. Whatever is read must stay within the bounds
// the readers promise, every atom must describe itself, and a movie that loaded must write and
// load again with the same tracks.
#include "spindora/core/fuzz/TwFuzzLog.h"
#include "spindora/output/quicktime/QuickTimeFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Every atom's debug text reads its fields; none may read outside its bytes.
void describeAll(const QTAtomData* atom, int depth)
{
    if (depth > QTAtomLimits::maxDepth + 2)
        std::abort();
    (void)atom->describe();
    if (const auto* container = dynamic_cast<const QTAtomContainer*>(atom))
        for (int i = 0; i < container->childCount(); ++i)
            describeAll(container->child(i), depth + 1);
    if (const auto* container = dynamic_cast<const QTAtomQTContainer*>(atom))
        for (int i = 0; i < container->childCount(); ++i)
            describeAll(container->child(i), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::silenceLog();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    QuickTimeVrObjectFile movie;
    const int result = movie.loadObjectMovieData(bytes);
    if (result != QuickTimeFile::Ok && result != QuickTimeFile::NoMovie && result != QuickTimeFile::NotObjectMovie)
        std::abort();
    describeAll(movie.root(), 0);
    if (result == QuickTimeFile::Ok) {
        const QTMediaDataAtom* media = movie.mediaData();
        if (!media || qint64(media->samples().size()) > QuickTimeFile::maxIndexedSamples)
            std::abort();
        qint64 total = 0;
        for (const auto& sample : media->samples())
            total += sample->bytes.size();
        if (total > bytes.size())
            std::abort();
        for (const QTAtomQTContainer* sample : {movie.qtvrSample(), movie.objectSample(), movie.vrWorld()})
            if (sample)
                describeAll(sample, 0);
        for (const QTAtomTrackContainer* track : movie.tracks()) {
            (void)movie.sampleBytes(track->trackId(), 0);
            if (const QTImageDescriptionAtom* description = track->imageDescription())
                (void)description->describe();
        }

        // Written out (no file) and read again: the same tracks. A track none of whose atoms could
        // be read is written as an empty atom, and an 8-byte atom at the end of its container is
        // not read: such a track is not counted.
        int tracks = 0;
        for (const QTAtomTrackContainer* track : movie.tracks())
            tracks += track->childCount() > 0 ? 1 : 0;
        if (movie.save(QString()) != QuickTimeFile::NoFileName)
            std::abort();
        QuickTimeFile again;
        if (again.loadData(movie.fileBytes()) != QuickTimeFile::Ok)
            std::abort();
        int tracksAgain = 0;
        for (const QTAtomTrackContainer* track : again.tracks())
            tracksAgain += track->childCount() > 0 ? 1 : 0;
        if (tracksAgain != tracks)
            std::abort();
    }

    // The same bytes as the QT atom container of a sample.
    std::unique_ptr<QTAtomQTContainer> container(QuickTimeVrObjectFile::parseAtomContainer(bytes));
    describeAll(container.get(), 0);
    (void)container->serialize();
    return 0;
}
