// The pages the local web server builds itself: the index of the registered prefixes, the
// browsing page of a registered folder, and the player page of an output package. Their texts
// are translated in the context "TwWebCientThread" (the name the connection class always had).
//
// Every name and path inserted is HTML-escaped, and links are percent-encoded. Clients on other
// machines (the server listens on every address) see no absolute path of this machine: the index
// lists each registered item by its file name only, and a folder page is titled with the request
// path instead of the local folder.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QString>

class ZipArchive;

class TwWebServerPages {
    Q_DECLARE_TR_FUNCTIONS(TwWebCientThread)

public:
    // The index of prefixes (basePaths: prefix to registered path) when requestPath is empty,
    // else the browsing page of localFolder, whose links go below requestPath. showLocalPaths is
    // false for clients on other machines.
    static QByteArray indexPage(const QString& requestPath, const QString& localFolder,
                                const QMap<QString, QString>& basePaths, bool showLocalPaths);
    // The page that starts whichever player the package holds.
    static QByteArray packagePlayerPage(const ZipArchive* archive);

    // The link of an entry of a folder page: requestPath + "/" + name, cleaned and
    // percent-encoded segment by segment.
    static QString entryLink(const QString& requestPath, const QString& name);
};
