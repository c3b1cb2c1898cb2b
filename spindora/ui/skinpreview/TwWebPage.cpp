#include "spindora/ui/skinpreview/TwWebPage.h"

#include "spindora/ui/skinpreview/SkinPreviewLogging.h"

#include <QDesktopServices>

TwWebPage::TwWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

void TwWebPage::loadPreview(const QString& html, const QUrl& baseUrl)
{
    m_ownLoadPending = true;
    setHtml(html, baseUrl);
}

void TwWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                         int lineNumber, const QString& sourceID)
{
    const QString text = QStringLiteral("%1 line %2: %3").arg(sourceID).arg(lineNumber).arg(message);
    qCDebug(lcSkinPreview).noquote() << text;
    emit consoleMessage(int(level), text);
}

bool TwWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    // The engine asks for setHtml's own load too: that one stays in the page.
    if (isMainFrame && m_ownLoadPending) {
        m_ownLoadPending = false;
        return true;
    }
    QDesktopServices::openUrl(url);
    return false;
}
