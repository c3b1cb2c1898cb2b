// Running the skin test page (browser/skintest.html with skin.js and the stand-in player
// beside it) in headless Chromium, for the skin tests and the output tests that put the real
// player in place of the stand-in. The page reports its outcome as JSON in <pre id="result">;
// Chromium's --dump-dom hands back the page after its timers ran (virtual time), so no browser
// driver is needed.
#pragma once

#include "spindora/testsupport/ToolAvailability.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace SkinBrowserTest {

// The folder of the test page and the stand-in player (set by the skin tests' CMake file).
inline QString browserFolder()
{
    return QStringLiteral(SKIN_BROWSER_TEST_DIR);
}

// Copies the test page and the stand-in player into folder (beside its skin.js).
inline bool copyTestPage(const QString& folder)
{
    bool copied = true;
    for (const char* name : {"skintest.html", "standin-player.js"}) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(target);
        copied = QFile::copy(browserFolder() + QLatin1Char('/') + QLatin1String(name), target) && copied;
    }
    return copied;
}

// Debian's chromium; empty when it is not installed.
inline QString chromium()
{
    for (const char* name : {"chromium", "chromium-browser"})
        if (ToolTest::has(QLatin1String(name)))
            return ToolTest::find(QLatin1String(name));
    return QString();
}

// Loads the test page of folder (or the page of that name there) in headless Chromium and answers
// the page's JSON outcome.
inline QJsonObject runInBrowser(const QString& browser, const QString& folder, QString* failure,
                                const QString& page = QStringLiteral("skintest.html"))
{
    QTemporaryDir profile;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(browser, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                            QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                            QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                            QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path(),
                            QStringLiteral("--allow-file-access-from-files"),
                            // No name resolves: addresses in a skin never reach the network.
                            QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"), QStringLiteral("--virtual-time-budget=3000"),
                            QStringLiteral("--dump-dom"),
                            QUrl::fromLocalFile(folder + QLatin1Char('/') + page).toString()});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        *failure = QStringLiteral("Chromium did not finish");
        return {};
    }
    const QString dom = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<pre id=\"result\">(.*?)</pre>"), QRegularExpression::DotMatchesEverythingOption).match(dom);
    if (!match.hasMatch()) {
        QStringList errors = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
        errors = errors.filter(QRegularExpression(QStringLiteral("^(?!.*dbus)")));
        *failure = QStringLiteral("no result in the page: ") + dom.left(2000) + errors.join(QLatin1Char('\n')).left(3000);
        return {};
    }
    QString json = match.captured(1);
    json.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    json.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (!document.isObject())
        *failure = QStringLiteral("result is no JSON: ") + json;
    return document.object();
}

} // namespace SkinBrowserTest
