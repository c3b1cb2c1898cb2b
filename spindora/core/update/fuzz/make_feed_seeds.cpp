// Writes the seed corpus of the update feed fuzzer: feeds from our feed writer (several builds,
// release notes links, other operating systems and download addresses that are not https, texts in
// Latin-1, UTF-16 and as character references), plus what the writer never makes but feeds hold:
// several enclosures in one item, CDATA and markup in descriptions, a second channel, comments,
// another document element and a document type declaration.
#include "FeedWriter.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>

namespace {

using Release = TwAutoUpdater::Release;

FeedWriter::Item item(int version, const QString& description = QStringLiteral("Better exports."))
{
    FeedWriter::Item item;
    item.release.version = version;
    item.release.title = QStringLiteral("Build %1").arg(version);
    item.release.description = description;
    item.release.downloadUrl = QStringLiteral("https://downloads.example/spindora-%1.tar.gz").arg(version);
    return item;
}

bool writeSeed(const QString& folder, int index, const QByteArray& bytes)
{
    QFile file(folder + QStringLiteral("/seed%1.xml").arg(index));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_feed_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    QList<QByteArray> seeds;
    FeedWriter::Item named = item(10700, QStringLiteral("<b>Faster</b> export &amp; <a href=\"more.html\">more</a>"));
    named.release.displayVersion = QStringLiteral("2.1 \"final\"");
    named.release.releaseNotesLink = QStringLiteral("https://update.example/notes/10700.html?lang=en&x=1");
    seeds << FeedWriter::write({item(10500), named, item(10650)});

    FeedWriter::Item windows = item(20000);
    windows.os = QStringLiteral("windows");
    FeedWriter::Item plain = item(20001);
    plain.release.downloadUrl = QStringLiteral("http://downloads.example/spindora.tar.gz");
    FeedWriter::Item relative = item(20002);
    relative.release.downloadUrl = QStringLiteral("/spindora.tar.gz");
    FeedWriter::Item negative = item(-3);
    seeds << FeedWriter::write({windows, plain, relative, negative, item(10619)});

    seeds << FeedWriter::write({item(11000, QStringLiteral("Caf\u00e9 cr\u00e8me, \u00bd price"))}, "ISO-8859-1");
    seeds << FeedWriter::write({item(11001, QStringLiteral("Gr\u00fc\u00dfe \u2603 \U0001F600\tand\r\na tab"))},
                               "UTF-16");
    FeedWriter::Item references = item(11002, QStringLiteral("\u20ac \U0001F600 line\rend"));
    references.release.displayVersion = QStringLiteral("3.0\t\u03b2");
    seeds << FeedWriter::write({references}, "UTF-8", true, QStringLiteral("Spindora \u00e9t\u00e9"));
    seeds << FeedWriter::write({});

    seeds << QByteArray("<?xml version=\"1.0\"?>\n<!-- the newest build -->\n<rss><channel>"
                        "<item><title>a</title><description><![CDATA[<p>notes</p>]]> and <i>more</i></description>"
                        "<enclosure sparkle:os=\"linux\" sparkle:version=\"30000\" url=\"https://a.example/x\"/>"
                        "<enclosure sparkle:os=\"mac\" sparkle:version=\"40000\" url=\"https://a.example/y\"/>"
                        "<enclosure sparkle:os=\"linux\" sparkle:version=\"10900\" "
                        "sparkle:shortVersionString=\"1.9\" url=\"https://a.example/z\"/>"
                        "<?ignore me?><unknown><item/></unknown></item></channel>"
                        "<channel><item><enclosure sparkle:os=\"linux\" sparkle:version=\"99999\" "
                        "url=\"https://a.example/w\"/></item></channel></rss>\n");
    seeds << QByteArray("<feed><channel><item><enclosure sparkle:os=\"linux\" sparkle:version=\"12000\" "
                        "url=\"https://a.example/x\"/></item></channel></feed>");
    seeds << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss><channel><item>"
                        "<description>&a;</description></item></channel></rss>");
    seeds << QByteArray("<rss xmlns:s=\"x\"><channel><item><s:version>1</s:version><enclosure s:os=\"linux\" "
                        "sparkle:os=\"linux\" sparkle:version=\" 10800 \" url=\"https://a.example/&#x61;\"/>"
                        "</item></channel></rss>");

    int index = 0;
    for (const QByteArray& seed : seeds) {
        if (seed.isEmpty() || !writeSeed(folder, index++, seed)) {
            std::fprintf(stderr, "make_feed_seeds: cannot write seed %d into %s\n", index, argv[1]);
            return 1;
        }
    }
    return 0;
}
