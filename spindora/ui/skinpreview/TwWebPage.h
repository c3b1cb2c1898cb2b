// The live preview's web page. The page's console messages go to the debug log as
// "%1 line %2: %3" (source, line, message) and to consoleMessage for whoever watches. The page
// loads only the text the preview gives it (loadPreview); every other navigation the skin
// starts (a link, a script opening an address) goes to the desktop's default handler and the
// page stays.
//
// GUI thread only.
#pragma once

#include <QWebEnginePage>

class TwWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    TwWebPage(QWebEngineProfile* profile, QObject* parent);

    // Sets the page text with baseUrl as its address; this load, and only it, passes the
    // navigation check.
    void loadPreview(const QString& html, const QUrl& baseUrl);

signals:
    void consoleMessage(int level, const QString& text);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool m_ownLoadPending = false;
};
