// Writes update feeds in the form the update check reads (an RSS document in the style of a
// software appcast), for the feed fuzzer's seeds and for its round trip: what the checker read
// from a feed, written here, must read back the same.
#pragma once

#include "spindora/core/update/TwAutoUpdater.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextCodec>
#include <QVector>

namespace FeedWriter {

// One item of a feed: the release it stands for and the operating system its enclosure names.
struct Item {
    TwAutoUpdater::Release release;
    QString os = TwAutoUpdater::osName();
};

// Text as XML character data (inAttribute: as an attribute value in double quotes). Characters
// the reader would change are written as references: a "\r" becomes "\n" in text, and blanks in
// attribute values become spaces. With asciiOnly every character above 0x7F is a reference too.
inline QString escaped(const QString& text, bool inAttribute, bool asciiOnly)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // Code points by hand: QString::fromUcs4 would take a leading U+FEFF for a byte order mark.
        uint c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (c == '&')
            out += QLatin1String("&amp;");
        else if (c == '<')
            out += QLatin1String("&lt;");
        else if (c == '>')
            out += QLatin1String("&gt;");
        else if (c == '"' && inAttribute)
            out += QLatin1String("&quot;");
        else if (c < 0x20 && (inAttribute || (c != '\t' && c != '\n')))
            out += QStringLiteral("&#%1;").arg(c);
        else if (c > 0x7E && asciiOnly)
            out += QStringLiteral("&#%1;").arg(c);
        else if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// The feed of items, as a document in the named encoding (declared in its first line).
inline QByteArray write(const QList<Item>& items, const QByteArray& encoding = "UTF-8", bool asciiOnly = false,
                        const QString& channelTitle = QStringLiteral("Spindora"))
{
    const auto text = [asciiOnly](const QString& s) { return escaped(s, false, asciiOnly); };
    const auto attribute = [asciiOnly](const QString& s) { return escaped(s, true, asciiOnly); };
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QString::fromLatin1(encoding));
    xml += QLatin1String("<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                         "<channel>\n<title>")
        + text(channelTitle) + QLatin1String("</title>\n");
    for (const Item& item : items) {
        const TwAutoUpdater::Release& r = item.release;
        xml += QLatin1String("<item>\n<title>") + text(r.title) + QLatin1String("</title>\n<description>")
            + text(r.description) + QLatin1String("</description>\n<sparkle:releaseNotesLink>")
            + text(r.releaseNotesLink) + QLatin1String("</sparkle:releaseNotesLink>\n<enclosure sparkle:os=\"")
            + attribute(item.os) + QLatin1String("\" sparkle:version=\"") + QString::number(r.version)
            + QLatin1String("\" sparkle:shortVersionString=\"") + attribute(r.displayVersion)
            + QLatin1String("\" url=\"") + attribute(r.downloadUrl)
            + QLatin1String("\" length=\"1000\" type=\"application/octet-stream\"/>\n</item>\n");
    }
    xml += QLatin1String("</channel>\n</rss>\n");
    QTextCodec* codec = QTextCodec::codecForName(encoding);
    return codec ? codec->fromUnicode(xml) : QByteArray();
}

// The releases as items of this operating system.
inline QList<Item> itemsOf(const QList<TwAutoUpdater::Release>& releases)
{
    QList<Item> items;
    for (const TwAutoUpdater::Release& release : releases)
        items.append(Item{release});
    return items;
}

} // namespace FeedWriter
