// The update check: asks the maker's update feed (an RSS document in the style of a software
// appcast) whether a newer build of the program exists, and offers it in a "Software Update"
// dialog with its release notes. The checker only ever offers to open the download address in
// the browser; it downloads and runs nothing.
//
// The request follows the feed address as given: its scheme (https when the address names none;
// only http and https are asked), host and port; the path is kept and the query becomes
// "os=<osName>&". Redirects are followed only when they do not lower the security (never from
// https to http). The answer is read asynchronously, bounded in size (maximumFeedSize) and in
// time (timeout, 30 s unless set).
//
// Feed items count only for this operating system (the enclosure's "sparkle:os" equals osName)
// and only with an https download address; the newest build above the current one is offered.
// An automatic check (interactive false) stays silent on errors and when there is no update, and
// does not offer a build the user skipped ("versioncheck/skipversion"); a check the user asked
// for reports every outcome in a message box and offers skipped builds again.
//
// Lifetime: the caller keeps no reference. Unless setAutoDelete(false) was called, the checker
// deletes itself once its answer is handled and the dialog it showed, if any, has closed.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QTimer;

// What the main window holds a checker by.
class AutoUpdater {
public:
    virtual ~AutoUpdater();
    virtual void checkForUpdates() = 0;
    // True: the user asked for the check (see the file comment).
    bool interactive = true;
};

class TwAutoUpdater : public QObject, public AutoUpdater {
    Q_OBJECT
public:
    // How a check ended; handed out by finished().
    enum Outcome {
        UpdateOffered,     // the update dialog is shown
        NoUpdate,          // nothing newer (or only a skipped build, automatically)
        ConnectionError,   // the server could not be reached or answered with an error
        TimedOut,          // no complete answer within the time-out
        ResponseTooLarge,  // the answer exceeded maximumFeedSize
        MalformedFeed,     // the answer is not well-formed XML, or holds a document type declaration
        UnsupportedAddress // the feed address is not an http or https address
    };
    Q_ENUM(Outcome)

    // One release of the feed, as far as it concerns this operating system.
    struct Release {
        int version = 0;
        QString displayVersion;
        QString downloadUrl;
        QString releaseNotesLink;
        QString description;
        QString title;
    };

    // Feeds are a few kilobytes; anything far beyond is not a feed.
    static constexpr qint64 maximumFeedSize = 1024 * 1024;
    // Release notes shown in the dialog are bounded the same way.
    static constexpr qint64 maximumReleaseNotesSize = 1024 * 1024;

    // feedUrl as the setting "versioncheck/url" holds it; version is the program's build number,
    // possibly followed by letters ("10618m").
    TwAutoUpdater(const QString& feedUrl, const QString& version);
    ~TwAutoUpdater() override;

    // Starts the request and returns at once.
    void checkForUpdates() override;

    // The operating-system word of feed enclosures for this build: "linux", "windows" or "mac".
    static QString osName();
    // The maker's feed addresses, stable and beta; the defaults of "versioncheck/url".
    static QString defaultFeedUrl(bool beta = false);
    // The build number in a version text: lower-cased, every "m" and then every "s" removed, read
    // as an unsigned decimal number; 0 when that fails.
    static uint buildNumber(const QString& version);
    // The address the check asks: see the file comment. Invalid when the feed address has
    // another scheme or no host.
    static QUrl requestUrl(const QUrl& feedUrl);
    // The feed address as given: with "https://" in front when it names no scheme.
    static QUrl feedAddress(const QString& text);
    // The releases of a feed for this operating system, in document order, without the https
    // rule. *wellFormed (when given) is false for text that is not well-formed XML or that has a
    // document type declaration (feeds have none; refusing it rules out entity expansion).
    static QList<Release> parseFeed(const QByteArray& text, bool* wellFormed = nullptr);
    // The release to offer: the newest of releases above currentBuild whose download address is
    // an https address; version 0 when there is none.
    static Release newestRelease(const QList<Release>& releases, int currentBuild);

    QUrl feedUrl() const { return m_feedUrl; }
    uint currentBuild() const { return m_currentBuild; }
    // The newest update found by the last answer (version 0 while none).
    Release newest() const { return m_newest; }
    // The outcome of the finished check, or -1 while it runs or before it started.
    int outcome() const { return m_outcome; }
    // The update dialog while it is shown, else null.
    QDialog* updateDialog() const { return m_dialog; }

    // Bound of the whole request in milliseconds (default 30000).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    void setAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }

signals:
    // Once per check, after the answer is handled (the dialog or a message box may be open).
    void finished(int outcome);

public slots:
    // Handles the answer kept by the request; error is true when the request failed.
    void checkUpdateDone(bool error);
    // Opens the download address in the browser, then closes all windows of the program.
    void downloadVersion();
    // Rejects the dialog and remembers the offered build as skipped.
    void skipVersion();
    // Opens an http, https or mailto link of the release notes in the browser; other links
    // (files, other programs' schemes) are not followed.
    void linkClicked(const QUrl& url);

private slots:
    void replyMetaDataChanged();
    void replyReadyRead();
    void replyFinished();
    void requestTimedOut();
    void releaseNotesFinished();

private:
    void showUpdateDialog();
    void fetchReleaseNotes(const QUrl& url);
    void abortRequest(Outcome outcome);
    void finish(Outcome outcome);
    void showMessage(const QString& text, const QString& detail = QString());
    void deleteWhenDone();

    QUrl m_feedUrl;
    uint m_currentBuild = 0;
    int m_timeoutMs = 30000;
    bool m_autoDelete = true;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QNetworkReply* m_notesReply = nullptr;
    QTimer* m_timer = nullptr;
    QByteArray m_answer;
    QByteArray m_notes;
    // The reason an aborted request ended, or -1; the error text of a failed one.
    int m_abortOutcome = -1;
    QString m_errorText;
    int m_outcome = -1;
    Release m_newest;
    QPointer<QDialog> m_dialog;
    QPointer<QTextBrowser> m_notesView;
};
