/*
 * Builds the HTML pages the web server makes up itself, as UTF-8 bytes without HTTP headers.
 * indexPage() serves both the list of registered prefixes and the listing of one folder, chosen by
 * whether a request path is given, and packagePlayerPage() writes a start page to suit the scripts
 * found in a package. Names and paths are percent-encoded for links and HTML-escaped for display
 * as the pages are put together. The style sheet, loaded on first use, is the one piece of state
 * kept between calls.
 */
#include "spindora/output/webserver/TwWebServerPages.h"

#include "spindora/core/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

// The style sheet is compiled into the static library; referencing its initialiser keeps the linker
// from dropping it. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initWebServerResources()
{
    Q_INIT_RESOURCE(webserver);
}

namespace {

// toHtmlEscaped() replaces <, >, & and the double quote but not the single quote, so attributes
// filled with this must stand in double quotes.
QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The style sheet, read once per process.
const QByteArray& styleSheet()
{
    // The initialisation of a local static runs once even if several worker threads get here
    // together. If the resource cannot be opened, the empty result is kept for the life of the
    // process.
    static const QByteArray css = [] {
        initWebServerResources();
        QFile file(QStringLiteral(":/resources/webserver.css"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return css;
}

// The heading and an empty list appear even without names. kind goes into the page unescaped and
// must be a plain class name.
void appendList(QByteArray& page, const QString& heading, const char* kind, const QString& requestPath,
                const QStringList& names)
{
    page += "<div class=\"toplist\">" + escaped(heading) + "</div>\n";
    page += QByteArray("<div class=\"") + kind + "\">\n";
    page += "<ul>\n";
    for (const QString& name : names)
        page += "<li><a href=\"" + escaped(TwWebServerPages::entryLink(requestPath, name)) + "\">" + escaped(name)
                + "</a></li>\n";
    page += "</ul>\n";
    page += "</div>\n";
}

} // namespace

QString TwWebServerPages::entryLink(const QString& requestPath, const QString& name)
{
    // cleanPath() merges the doubled slash when the request path already ends in one: "/pano/" and
    // "a b.jpg" give "/pano/a b.jpg", and finally "/pano/a%20b.jpg". The link starts at the root,
    // so it works with or without a trailing slash on the page's own address.
    const QString path = QDir::cleanPath(requestPath + QLatin1Char('/') + name);
    // Encoded piece by piece, because toPercentEncoding() would turn the slashes into %2F as well.
    // The empty first piece brings the leading slash back when joined.
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

QByteArray TwWebServerPages::indexPage(const QString& requestPath, const QString& localFolder,
                                       const QMap<QString, QString>& basePaths, bool showLocalPaths)
{
    // The local folder is shown only if the caller allows it, which the connection does for
    // clients on this machine; others see the path they asked for.
    const QString shownFolder = showLocalPaths ? localFolder : requestPath;
    QByteArray page;
    page += "<!DOCTYPE HTML>\n";
    page += "<html>\n";
    page += "<head>\n";
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    page += "<title>" + escaped(shownFolder) + "</title>\n";
    page += "<style type=\"text/css\">\n";
    page += styleSheet();
    page += "</style>\n";
    page += "</head>\n";
    page += "<body>\n";
    page += "<div class=\"head\">\n";
    page += "<div class=\"title\">Tarnwell Software - " + escaped(tr("Integrated Web Server")) + "</div>\n";
    page += "<div class=\"version\">Rotavue " + escaped(tr("Version %1").arg(QStringLiteral("3.0"))) + "</div>\n";
    page += "</div>\n";

    // An empty request path selects the list of prefixes, where localFolder is not read from disk;
    // otherwise basePaths plays no part.
    if (requestPath.isEmpty()) {
        if (basePaths.isEmpty()) {
            page += "No prefixes found.\n";
        } else {
            page += "<div class=\"toplist\">" + escaped(tr("List of prefixes for different base paths")) + "</div>\n";
            page += "<div class=\"directories\">\n";
            page += "<ul>\n";
            // QMap iterates in key order, so the prefixes come out sorted.
            for (auto it = basePaths.cbegin(); it != basePaths.cend(); ++it) {
                // Without permission to show local paths just the last part is given:
                // "/srv/site/pano" appears as "pano".
                const QString shown = showLocalPaths ? it.value() : QFileInfo(it.value()).fileName();
                const QByteArray prefix = escaped(it.key());
                // The slash at the end of the link matters: the connection finds a prefix by the
                // second slash, and "/pano" alone would lead back to this list.
                page += "<li><a href=\"/" + escaped(QString::fromLatin1(QUrl::toPercentEncoding(it.key()))) + "/\">"
                        + escaped(shown) + "</a> - (" + prefix + ")</li>\n";
            }
            page += "</ul>\n";
            page += "</div>\n";
        }
    } else {
        page += "<div class=\"current\">" + escaped(tr("Current Directory:")) + ' ' + escaped(shownFolder) + "</div>\n";
        // A folder that cannot be read gives empty lists, not an error.
        const QDir folder(localFolder);
        const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
        appendList(page, tr("Directories:"), "directories", requestPath,
                   folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, order));
        // Name filters ignore case by default, so "INDEX.HTM" is listed too. Files that fit
        // neither this list nor the images are left out of the page but can still be requested by
        // name.
        appendList(page, tr("HTML Files:"), "files", requestPath,
                   folder.entryList(QStringLiteral("*.htm;*.html").split(QLatin1Char(';')), QDir::Files, order));
        appendList(page, tr("Images:"), "images", requestPath,
                   folder.entryList(QStringLiteral("*.jpg;*.jpeg;*.png;*.svg").split(QLatin1Char(';')), QDir::Files,
                                    order));
    }
    page += "</body>\n";
    page += "</html>\n";
    return page;
}

QByteArray TwWebServerPages::packagePlayerPage(const ZipArchive* archive)
{
    // Names are looked up at the top level of the package. A null archive counts as having none of
    // them and ends in the "No player detected!" page.
    const bool panorama = archive && archive->indexOf(QStringLiteral("globara_player.js")) >= 0;
    const bool object = archive && archive->indexOf(QStringLiteral("rotavue_player.js")) >= 0;
    const bool skin = archive && archive->indexOf(QStringLiteral("skin.js")) >= 0;

    QByteArray page;
    QTextStream out(&page);
    // Set before anything is written, since the stream would otherwise encode in the locale's
    // codec while the page declares UTF-8.
    out.setCodec("UTF-8");
    out << "<!DOCTYPE html>\n"
        << "<html>\n"
        << "\t<head>\n"
        << "\t\t<meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\" />\n"
        << "\t\t<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />\n"
        << "\t\t<title>Park</title>\n"
        << "\t\t<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, minimum-scale=1.0, "
           "maximum-scale=1.0\" />\n"
        << "\t\t<meta name=\"apple-mobile-web-app-capable\" content=\"yes\" />\n"
        << "\t\t<meta name=\"apple-mobile-web-app-status-bar-style\" content=\"black\" />\n"
        << "\t\t<style type=\"text/css\" title=\"Default\">\n"
        << "\t\t\tbody, div, h1, h2, h3, span, p {\n"
        << "\t\t\t\tfont-family: Verdana,Arial,Helvetica,sans-serif;\n"
        << "\t\t\t\tcolor: #000000;\n"
        << "\t\t\t}\n"
        << "\t\t\thtml, body {\n"
        << "\t\t\t\theight: 100%;\n"
        << "\t\t\t}\n"
        << "\t\t\tbody {\n"
        << "\t\t\t\tmargin: 0px;\n"
        << "\t\t\t\toverflow: hidden;\n"
        << "\t\t\t\tfont-size: 10pt;\n"
        << "\t\t\t\tbackground: #ffffff;\n"
        << "\t\t\t}\n"
        << "\t\t\t::-webkit-scrollbar { background-color: rgba(0,0,0,0.5); width: 0.75em; }\n"
        << "\t\t\t::-webkit-scrollbar-thumb { background-color: rgba(255,255,255,0.5); }\n"
        << "\t\t</style>\n"
        << "\t</head>\n"
        << "\t<body>\n";
    // The script addresses are relative. They resolve inside the package because the connection
    // serves this page for a path ending in the slash after the prefix.
    if (panorama)
        out << "\t\t<script type=\"text/javascript\" src=\"globara_player.js\"></script>\n";
    if (object)
        out << "\t\t<script type=\"text/javascript\" src=\"rotavue_player.js\"></script>\n";
    if (skin)
        out << "\t\t<script type=\"text/javascript\" src=\"skin.js\"></script>\n";
    // The id must match the name passed to the player below, and the element comes before that
    // script so that it exists when the script runs.
    out << "\t\t<div id=\"container\" style=\"width:100%;height:100%;\">\n"
        << "\t\tThis content requires HTML5/CSS3.\n"
        << "\t\t</div>\n"
        << "\t\t<script type=\"text/javascript\">\n";
    // If both players are present both scripts are loaded, but the panorama is the one started.
    // The player is created first because the skin takes it as an argument, and the configuration
    // is read last.
    if (panorama) {
        out << "\t\t\tpano=new globaraPlayer(\"container\");\n";
        if (skin)
            out << "\t\t\tskin=new globaraSkin(pano);\n";
        out << "\t\t\tpano.readConfigUrl(\"pano.xml\");\n";
    } else if (object) {
        out << "\t\t\tobj=new rotavuePlayer(\"container\");\n";
        if (skin)
            out << "\t\t\tskin=new rotavueSkin(obj);\n";
        out << "\t\t\tobj.readConfigUrl(\"object.xml\");\n";
    } else {
        out << "\t\t\talert(\"No player detected!\");\n";
    }
    out << "\t\t</script>\n"
        << "\t\t<noscript>\n"
        << "\t\t\t<p><b>Please enable Javascript!</b></p>\n"
        << "\t\t</noscript>\n"
        << "\t</body>\n"
        << "</html>\n";
    // The stream buffers its output, so it has to be written into page before page is returned.
    out.flush();
    return page;
}
