// Feeds arbitrary bytes to the SWF reader. A movie it accepts must save as a movie it accepts
// again with the same tags, and embedding a data asset must leave a movie it accepts.
#include "spindora/core/fuzz/TwFuzzLog.h"
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/output/swf/SwfFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

// Order counts as well as content: the same tags in another sequence make two movies different.
// The sizes are compared first so that the loop can index both lists with one counter.
bool sameTags(const SwfFile& a, const SwfFile& b)
{
    if (a.tags.size() != b.tags.size())
        return false;
    for (int i = 0; i < a.tags.size(); ++i) {
        if (a.tags.at(i).code != b.tags.at(i).code || a.tags.at(i).body != b.tags.at(i).body)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::silenceLog();
    // fromRawData makes no copy, so bytes is valid only as long as the fuzzer's buffer, which
    // lasts for this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    SwfFile movie;
    if (!movie.setData(bytes)) {
        // A refused movie must explain itself and leave no half-read tags behind.
        if (movie.errorString().isEmpty() || !movie.tags.isEmpty())
            std::abort();
        return 0;
    }
    // The reader may accept a stage larger than this limit; such a movie is left out of the round
    // trip.
    if (movie.width > SwfFile::maximumStageSide || movie.height > SwfFile::maximumStageSide)
        return 0;
    for (bool compress : {false, true}) {
        const QByteArray written = movie.toBytes(compress);
        SwfFile again;
        if (written.isEmpty() || !again.setData(written) || !sameTags(movie, again) || again.version != movie.version
            || again.frameCount != movie.frameCount || again.width != movie.width || again.height != movie.height)
            std::abort();
    }

    SwfAssetList assets;
    assets.addBinaryData(QByteArray("payload"), QStringLiteral("data"), 0);
    assets.addBinaryData(QByteArray("later"), QStringLiteral("later"), 2);
    // Taken before the call, since a refused embedding must leave the tags exactly as they were.
    const QVector<SwfTag> before = movie.tags;
    if (movie.addAssetRepository(assets)) {
        SwfFile embedded;
        if (movie.frameCount <= 0xFFFF && !embedded.setData(movie.toBytes(false)))
            std::abort();
    } else if (!sameTags(movie, [&] { SwfFile copy; copy.tags = before; return copy; }())) {
        std::abort();
    }
    return 0;
}
