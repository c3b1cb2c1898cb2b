// Feeds arbitrary answers to the update check's feed parser. Text that is not a well-formed feed
// gives no release; what the parser reads from a feed, written again as a feed, reads back the same;
// and the release offered is one of the feed's, newer than the current build, with an https
// download address and a version to show.
#include "spindora/core/fuzz/TwFuzzLog.h"
#include "spindora/core/update/TwAutoUpdater.h"

#include "FeedWriter.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "\n*** %s\n", what);
    std::abort();
}

bool same(const TwAutoUpdater::Release& a, const TwAutoUpdater::Release& b)
{
    return a.version == b.version && a.displayVersion == b.displayVersion && a.downloadUrl == b.downloadUrl
        && a.releaseNotesLink == b.releaseNotesLink && a.description == b.description && a.title == b.title;
}

bool isTrimmed(const QString& text)
{
    return text == text.trimmed();
}

bool isHttps(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// The offer for a program of build currentBuild: the newest release above it (and above 0) with an
// https download address, or none when there is no such release.
void checkOffer(const QList<TwAutoUpdater::Release>& releases, int currentBuild)
{
    const TwAutoUpdater::Release newest = TwAutoUpdater::newestRelease(releases, currentBuild);
    const int floor = qMax(currentBuild, newest.version > 0 ? newest.version : 0);
    bool found = false;
    for (const TwAutoUpdater::Release& release : releases) {
        if (release.version > floor && isHttps(release.downloadUrl))
            fail("a newer release with an https download address was passed over");
        found = found || (same(release, newest) || (release.version == newest.version && release.displayVersion.isEmpty()
                                                       && release.downloadUrl == newest.downloadUrl));
    }
    if (newest.version == 0)
        return;
    if (newest.version <= currentBuild || newest.displayVersion.isEmpty() || !isHttps(newest.downloadUrl))
        fail("the release offered is not newer, has no version to show or no https download address");
    if (!found)
        fail("the release offered is not one of the feed's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::silenceLog();
    // The checker never keeps a longer answer.
    if (qint64(size) > TwAutoUpdater::maximumFeedSize)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));

    bool wellFormed = false;
    const QList<TwAutoUpdater::Release> releases = TwAutoUpdater::parseFeed(bytes, &wellFormed);
    if (!wellFormed) {
        if (!releases.isEmpty())
            fail("text that is not a well-formed feed gives releases");
        return 0;
    }
    for (const TwAutoUpdater::Release& release : releases) {
        if (!isTrimmed(release.title) || !isTrimmed(release.description) || !isTrimmed(release.releaseNotesLink))
            fail("a text of an item is not trimmed");
    }
    checkOffer(releases, 10618);
    checkOffer(releases, 0);
    checkOffer(releases, -1);

    // The XML reader passes unpaired surrogates of a UTF-16 document on; no XML text can hold them,
    // so such releases cannot be written again.
    for (const TwAutoUpdater::Release& release : releases) {
        for (const QString& text : {release.displayVersion, release.downloadUrl, release.releaseNotesLink,
                                    release.description, release.title}) {
            if (!text.isValidUtf16())
                return 0;
        }
    }
    const QByteArray again = FeedWriter::write(FeedWriter::itemsOf(releases));
    bool againWellFormed = false;
    const QList<TwAutoUpdater::Release> read = TwAutoUpdater::parseFeed(again, &againWellFormed);
    if (!againWellFormed || read.size() != releases.size())
        fail("the releases written as a feed do not read back");
    for (int i = 0; i < read.size(); ++i) {
        if (!same(read.at(i), releases.at(i)))
            fail("a release written as a feed reads back differently");
    }
    return 0;
}
