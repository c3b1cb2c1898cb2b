/*
 * Fetches a release feed over http or https, picks the newest build for the running system and
 * offers it in a dialog with release notes. checkForUpdates starts one request and a timer; the
 * reply's signals gather m_answer up to a size bound, and replyFinished hands over to
 * checkUpdateDone, which parses the feed and reports through finish. Timeouts and oversized
 * answers go through abortRequest, which leaves the reason in m_abortOutcome for checkUpdateDone
 * to read. An open dialog outlives the check and loads its notes in a second request, so with
 * m_autoDelete set the object is deleted only once the dialog is gone.
 */
#include "spindora/core/update/TwAutoUpdater.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QTextCodec>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

// Holds the build number written by skipVersion. Only checks that are not interactive read it, so
// a check the user asks for still shows a skipped release.
const char skipVersionKey[] = "versioncheck/skipversion";

// The document of the release notes: it never loads anything the text names (images, style
// sheets). QTextDocument's own loader falls back to reading local files, so a page that names
// file:///dev/zero would be read until memory runs out.
class ReleaseNotesDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// Links go to linkClicked instead of being followed.
class ReleaseNotesView : public QTextBrowser {
public:
    explicit ReleaseNotesView(QWidget* parent)
        : QTextBrowser(parent)
    {
        setDocument(new ReleaseNotesDocument(this));
        // With openLinks off a click does not navigate, but anchorClicked is still emitted;
        // showUpdateDialog connects it to linkClicked.
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    // QTextBrowser has a loader of its own that can read local files, so the view needs this
    // override as well as the document's.
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// Parses strictly. QUrl lowercases the scheme, so "HTTPS" passes too, while an address without a
// host fails.
bool isHttpsUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Child elements are folded into the text; by default readElementText raises an error on them,
// which would make parseFeed reject the whole feed. The reader is left on the end tag, where
// readNextStartElement can go on.
QString elementText(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

// Expects the reader on the start tag of an item and leaves it on the matching end tag. Each
// branch has to consume its element completely, or the loop would take nested elements for
// children of the item.
TwAutoUpdater::Release readItem(QXmlStreamReader& xml)
{
    TwAutoUpdater::Release release;
    const QString os = TwAutoUpdater::osName();
    while (xml.readNextStartElement()) {
        const QStringRef name = xml.qualifiedName();
        if (name == QLatin1String("title")) {
            release.title = elementText(xml);
        } else if (name == QLatin1String("description")) {
            release.description = elementText(xml);
        } else if (name == QLatin1String("sparkle:releaseNotesLink")) {
            release.releaseNotesLink = elementText(xml);
        } else if (name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // The system name must match exactly, so an enclosure without sparkle:os is passed
            // over. toInt gives 0 for text that is not a whole number, such as "1.2".
            if (attributes.value(QLatin1String("sparkle:os")) == os) {
                // The last matching enclosure counts as a whole.
                release.version = attributes.value(QLatin1String("sparkle:version")).toInt();
                release.displayVersion = attributes.value(QLatin1String("sparkle:shortVersionString")).toString();
                release.downloadUrl = attributes.value(QLatin1String("url")).toString();
            }
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    return release;
}

// Works like readItem one level up: starts on the channel's start tag, ends on its end tag, and
// keeps the items in feed order.
QList<TwAutoUpdater::Release> readChannel(QXmlStreamReader& xml)
{
    QList<TwAutoUpdater::Release> releases;
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() == QLatin1String("item"))
            releases.append(readItem(xml));
        else
            xml.skipCurrentElement();
    }
    return releases;
}

// codecForHtml looks for a byte order mark or a charset named in the page's head; UTF-8 is used
// when it finds neither.
QString decodedHtml(const QByteArray& bytes)
{
    return QTextCodec::codecForHtml(bytes, QTextCodec::codecForName("UTF-8"))->toUnicode(bytes);
}

} // namespace

AutoUpdater::~AutoUpdater() = default;

TwAutoUpdater::TwAutoUpdater(const QString& feedUrl, const QString& version)
    : QObject(nullptr)
    , m_feedUrl(feedAddress(feedUrl))
    , m_currentBuild(buildNumber(version))
{
    m_network = new QNetworkAccessManager(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TwAutoUpdater::requestTimedOut);
}

TwAutoUpdater::~TwAutoUpdater()
{
    // The dialog has no parent; it must not call into a deleted checker.
    if (m_dialog) {
        // Deleting the dialog emits destroyed, whose handler uses m_notesReply and may call
        // deleteLater, so the connection is cut first.
        m_dialog->disconnect(this);
        delete m_dialog.data();
    }
}

// The same word is sent in the request's query and compared with sparkle:os in readItem, so both
// sides have to agree on it. Systems other than Windows and macOS count as "linux".
QString TwAutoUpdater::osName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("mac");
#else
    return QStringLiteral("linux");
#endif
}

QString TwAutoUpdater::defaultFeedUrl(bool beta)
{
    return beta ? QStringLiteral("https://update.spindora.example/appcast-beta.xml")
                : QStringLiteral("https://update.spindora.example/appcast.xml");
}

// Drops every m and s in either case and reads the rest as decimal: "1234M" gives 1234. Anything
// else left over, as in "1200:1234", gives 0, and then every positive build in the feed counts as
// newer.
uint TwAutoUpdater::buildNumber(const QString& version)
{
    QString text = version.toLower();
    text.remove(QLatin1Char('m'));
    text.remove(QLatin1Char('s'));
    bool ok = false;
    const uint build = text.toUInt(&ok, 10);
    return ok ? build : 0;
}

// Text without "://" is taken as a host and path and gets https. Another scheme is kept as
// written; requestUrl decides later whether it can be used.
QUrl TwAutoUpdater::feedAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(QLatin1String("://")))
        return QUrl(QStringLiteral("https://") + trimmed, QUrl::TolerantMode);
    return QUrl(trimmed, QUrl::TolerantMode);
}

// An empty QUrl tells checkForUpdates that the address cannot be used. Otherwise any query in the
// configured address is replaced, on Linux by "os=linux&", and its fragment and user info are
// dropped from what is requested.
QUrl TwAutoUpdater::requestUrl(const QUrl& feedUrl)
{
    const QString scheme = feedUrl.scheme();
    if (!feedUrl.isValid() || feedUrl.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QUrl();
    QUrl url = feedUrl;
    url.setQuery(QStringLiteral("os=") + osName() + QLatin1Char('&'));
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url;
}

// Returns releases only from a complete, well-formed document; items read before an error are
// thrown away. wellFormed may be null.
QList<TwAutoUpdater::Release> TwAutoUpdater::parseFeed(const QByteArray& text, bool* wellFormed)
{
    QXmlStreamReader xml(text);
    // Elements and attributes are matched by their prefixed names as written, and without
    // namespace processing an undeclared sparkle prefix is not an error.
    xml.setNamespaceProcessing(false);
    QList<Release> releases;
    bool refused = false;

    // Up to the document element: a document type declaration is refused.
    while (!xml.atEnd() && !refused) {
        // The declaration comes before the root element, so the loop stops before any entity it
        // defines could be expanded in the content.
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            refused = true;
        else if (token == QXmlStreamReader::StartElement)
            break;
    }
    // Another root element gives an empty list but still counts as well-formed, so checkUpdateDone
    // then reports no update and not a malformed feed.
    if (!refused && xml.isStartElement() && xml.qualifiedName() == QLatin1String("rss")) {
        bool channelRead = false;
        while (xml.readNextStartElement()) {
            // Only the first channel is read; later ones are skipped.
            if (!channelRead && xml.qualifiedName() == QLatin1String("channel")) {
                channelRead = true;
                releases = readChannel(xml);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // The whole text must be well-formed, as the items are taken only from a complete feed.
    while (!refused && !xml.atEnd())
        xml.readNext();
    const bool ok = !refused && !xml.hasError();
    if (wellFormed)
        *wellFormed = ok;
    if (!ok)
        releases.clear();
    return releases;
}

// With build 100 and items 90, 120 and 110, 120 wins. If 130 has only an http download, it is
// passed over and 120 still wins. For equal versions the first in the feed stays, and without a
// match a default Release is returned.
TwAutoUpdater::Release TwAutoUpdater::newestRelease(const QList<Release>& releases, int currentBuild)
{
    Release newest;
    for (const Release& release : releases) {
        if (release.version > currentBuild && release.version > newest.version && isHttpsUrl(release.downloadUrl))
            newest = release;
    }
    if (newest.version > 0 && newest.displayVersion.isEmpty())
        newest.displayVersion = QString::number(newest.version);
    return newest;
}

void TwAutoUpdater::checkForUpdates()
{
    // A call during a running request is ignored, and the running one goes on undisturbed.
    if (m_reply)
        return;
    m_answer.clear();
    m_errorText.clear();
    // -1 stands for "not aborted". The slots test for >= 0, so Outcome must not contain negative
    // values.
    m_abortOutcome = -1;
    m_outcome = -1;
    m_newest = Release();

    const QUrl url = requestUrl(m_feedUrl);
    if (!url.isValid()) {
        m_abortOutcome = UnsupportedAddress;
        // Reported from the event loop like any other answer, so the caller is never re-entered.
        QMetaObject::invokeMethod(this, "checkUpdateDone", Qt::QueuedConnection, Q_ARG(bool, true));
        return;
    }
    QNetworkRequest request(url);
    // Redirects from http to https are followed, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2").arg(QCoreApplication::applicationName()).arg(m_currentBuild));
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &TwAutoUpdater::replyMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &TwAutoUpdater::replyReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TwAutoUpdater::replyFinished);
    // The timer is not restarted when data arrives, so it bounds the whole transfer. A timeout of
    // zero or less becomes 1 ms.
    m_timer->start(qMax(1, m_timeoutMs));
}

// Rejects by the announced length before the body is collected. Answers without a length are
// caught by the count in replyReadyRead.
void TwAutoUpdater::replyMetaDataChanged()
{
    if (!m_reply)
        return;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > maximumFeedSize)
        abortRequest(ResponseTooLarge);
}

void TwAutoUpdater::replyReadyRead()
{
    if (!m_reply || m_abortOutcome >= 0)
        return;
    // Never more than one byte beyond the bound is kept.
    m_answer += m_reply->read(maximumFeedSize + 1 - m_answer.size());
    // The read stops one byte past the bound, so an answer of exactly maximumFeedSize bytes is
    // accepted and a longer one is noticed without being stored whole.
    if (m_answer.size() > maximumFeedSize)
        abortRequest(ResponseTooLarge);
}

void TwAutoUpdater::requestTimedOut()
{
    abortRequest(TimedOut);
}

void TwAutoUpdater::abortRequest(Outcome outcome)
{
    if (!m_reply || m_abortOutcome >= 0)
        return;
    // Must be set before abort, which can emit finished at once; replyFinished then already needs
    // the reason. The check above makes the first reason win.
    m_abortOutcome = outcome;
    m_reply->abort();
    // abort normally finishes the reply at once; report here when it did not.
    if (m_reply)
        replyFinished();
}

void TwAutoUpdater::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_timer->stop();
    if (m_abortOutcome < 0)
        replyReadyRead();
    const bool error = m_abortOutcome >= 0 || reply->error() != QNetworkReply::NoError;
    if (error)
        m_errorText = reply->errorString();
    // Cleared before the result is reported, because checkForUpdates ignores calls while m_reply
    // is set.
    m_reply = nullptr;
    reply->disconnect(this);
    // This can run inside the reply's own signal, so the reply is deleted later from the event
    // loop.
    reply->deleteLater();
    checkUpdateDone(error);
}

// Turns the state left by the request into one Outcome. Message boxes appear only for interactive
// checks; the outcome goes to finish either way.
void TwAutoUpdater::checkUpdateDone(bool error)
{
    if (error) {
        const Outcome outcome = m_abortOutcome >= 0 ? Outcome(m_abortOutcome) : ConnectionError;
        if (interactive) {
            switch (outcome) {
            case TimedOut:
                // The division rounds up, so 1500 ms is shown as 2 seconds.
                showMessage(tr("Connection Error"),
                            tr("The update server did not answer within %1 seconds.").arg((m_timeoutMs + 999) / 1000));
                break;
            case ResponseTooLarge:
                showMessage(tr("The update information could not be read."),
                            tr("The answer of the update server is larger than %1 KB.").arg(maximumFeedSize / 1024));
                break;
            case UnsupportedAddress:
                showMessage(tr("Connection Error"),
                            tr("The address of the update feed is not an http or https address: %1")
                                .arg(m_feedUrl.toDisplayString()));
                break;
            default:
                showMessage(tr("Connection Error"), m_errorText);
                break;
            }
        }
        finish(outcome);
        return;
    }

    bool wellFormed = false;
    const QList<Release> releases = parseFeed(m_answer, &wellFormed);
    if (!wellFormed) {
        if (interactive)
            showMessage(tr("The update information could not be read."),
                        tr("The answer of the update server is not a valid update feed."));
        finish(MalformedFeed);
        return;
    }
    m_newest = newestRelease(releases, int(m_currentBuild));
    // With 120 stored, a silent check offers 121 but not 120 or anything older.
    const int skip = interactive ? 0 : QSettings().value(QLatin1String(skipVersionKey), 0).toInt();
    if (m_newest.version > skip) {
        // The dialog is created before finish, so that deleteWhenDone sees m_dialog and keeps the
        // object alive for the buttons.
        showUpdateDialog();
        finish(UpdateOffered);
        return;
    }
    if (interactive)
        showMessage(tr("No updates available."));
    finish(NoUpdate);
}

void TwAutoUpdater::finish(Outcome outcome)
{
    m_outcome = outcome;
    emit finished(outcome);
    deleteWhenDone();
}

// While the dialog is open its buttons and links still call this object; the dialog's destroyed
// handler then takes over the deletion.
void TwAutoUpdater::deleteWhenDone()
{
    if (m_autoDelete && !m_dialog)
        deleteLater();
}

void TwAutoUpdater::showMessage(const QString& text, const QString& detail)
{
    // Not modal: the answer arrives from the event loop at any moment, and the box needs nothing
    // of the checker.
    auto* box = new QMessageBox(QMessageBox::Information, tr("Software Update"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!detail.isEmpty())
        box->setInformativeText(detail);
    box->show();
}

void TwAutoUpdater::showUpdateDialog()
{
    auto* dialog = new QDialog(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Software Update"));
    m_dialog = dialog;
    // Closing the dialog ends a notes download still under way and, with m_autoDelete set, makes
    // up for the deletion that deleteWhenDone held back.
    connect(dialog, &QObject::destroyed, this, [this]() {
        if (m_notesReply)
            m_notesReply->abort();
        if (m_autoDelete)
            deleteLater();
    });

    auto* left = new QVBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    left->addWidget(icon);
    left->addStretch(10);

    const QString application = QCoreApplication::applicationName();
    auto* right = new QVBoxLayout;
    // The bold tag makes the label render its text as markup, so the application name has to be
    // escaped.
    auto* headline = new QLabel(tr("<b>There is a new version of %1 available!</b>").arg(application.toHtmlEscaped()),
                                dialog);
    headline->setObjectName(QStringLiteral("headline"));
    right->addWidget(headline);
    // The feed's text is shown as plain text, never as markup.
    auto* version = new QLabel(tr("%1 Version %2 is now available.").arg(application, m_newest.displayVersion), dialog);
    version->setTextFormat(Qt::PlainText);
    version->setObjectName(QStringLiteral("versionLabel"));
    right->addWidget(version);

    auto* notes = new ReleaseNotesView(dialog);
    notes->setObjectName(QStringLiteral("releaseNotes"));
    m_notesView = notes;
    notes->document()->setBaseUrl(m_feedUrl);
    notes->setHtml(QStringLiteral("<span style=\"font-family: helvetica, arial, sans-serif;\">") + m_newest.description
                   + QStringLiteral("</span>"));
    // The base address is looked up at the click, since fetchReleaseNotes changes it after this
    // connection is made.
    connect(notes, &QTextBrowser::anchorClicked, this,
            [this, notes](const QUrl& url) { linkClicked(notes->document()->baseUrl().resolved(url)); });
    right->addWidget(notes, 1);

    auto* buttons = new QDialogButtonBox(Qt::Horizontal, dialog);
    QPushButton* download = buttons->addButton(tr("Download Update"), QDialogButtonBox::YesRole);
    QPushButton* skip = buttons->addButton(tr("Skip This Version"), QDialogButtonBox::DestructiveRole);
    QPushButton* remind = buttons->addButton(tr("Remind Me Later"), QDialogButtonBox::RejectRole);
    download->setObjectName(QStringLiteral("downloadButton"));
    skip->setObjectName(QStringLiteral("skipButton"));
    remind->setObjectName(QStringLiteral("remindButton"));
    for (QPushButton* button : {download, skip, remind})
        button->setAutoDefault(false);
    // Enter therefore means "Remind Me Later" and neither opens the download nor skips the version
    // by accident.
    remind->setDefault(true);
    connect(download, &QPushButton::clicked, this, &TwAutoUpdater::downloadVersion);
    connect(skip, &QPushButton::clicked, this, &TwAutoUpdater::skipVersion);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    right->addWidget(buttons);

    auto* columns = new QHBoxLayout(dialog);
    columns->addLayout(left);
    columns->addLayout(right, 1);
    dialog->resize(600, 400);

    // The link may be relative to the feed. The dialog opens without waiting for the page and
    // shows the description meanwhile.
    if (!m_newest.releaseNotesLink.isEmpty())
        fetchReleaseNotes(m_feedUrl.resolved(QUrl(m_newest.releaseNotesLink)));
    dialog->show();
}

void TwAutoUpdater::fetchReleaseNotes(const QUrl& url)
{
    // Only over the feed's own scheme or https, so an https feed never leads to plain http.
    const bool allowed = url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == m_feedUrl.scheme());
    // An http feed may name notes over http or https, an https feed only over https. In other
    // cases the description simply stays.
    if (!allowed || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    if (m_notesView)
        m_notesView->document()->setBaseUrl(url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Unlike the feed's timer, this one runs out when no data moves for the given time, so a slow
    // but steady page can take longer.
    request.setTransferTimeout(qMax(1, m_timeoutMs));
    m_notes.clear();
    m_notesReply = m_network->get(request);
    connect(m_notesReply, &QNetworkReply::readyRead, this, [this]() {
        if (!m_notesReply)
            return;
        // Same bound as for the feed: one extra byte proves the page too large. The abort leads to
        // releaseNotesFinished, which then shows a link in place of the page.
        m_notes += m_notesReply->read(maximumReleaseNotesSize + 1 - m_notes.size());
        if (m_notes.size() > maximumReleaseNotesSize)
            m_notesReply->abort();
    });
    connect(m_notesReply, &QNetworkReply::finished, this, &TwAutoUpdater::releaseNotesFinished);
}

void TwAutoUpdater::releaseNotesFinished()
{
    QNetworkReply* reply = m_notesReply;
    if (!reply)
        return;
    m_notesReply = nullptr;
    const bool ok = reply->error() == QNetworkReply::NoError && m_notes.size() <= maximumReleaseNotesSize;
    // Fetches what readyRead has not delivered yet. The size was checked just before, so at least
    // one byte is asked for, and it is checked again below because this read can pass the bound.
    if (ok)
        m_notes += reply->read(maximumReleaseNotesSize + 1 - m_notes.size());
    reply->disconnect(this);
    reply->deleteLater();
    // Without a view there is nothing to fill, but the reply has already been released above.
    if (!m_notesView)
        return;
    if (ok && m_notes.size() <= maximumReleaseNotesSize) {
        m_notesView->setHtml(decodedHtml(m_notes));
    } else {
        // The description stays; the page is offered as a link.
        const QString link = reply->url().toString().toHtmlEscaped();
        // Both values go into a single arg call, so a "%2F" inside the address is not mistaken for
        // the second placeholder.
        m_notesView->append(QStringLiteral("<p><a href=\"%1\">%2</a></p>").arg(link, tr("Release notes")));
    }
    m_notes.clear();
}

// Nothing is downloaded here: the address goes to the desktop's handler for https. Afterwards all
// windows, this dialog included, are asked to close, and one that refuses stays open.
void TwAutoUpdater::downloadVersion()
{
    const QUrl url(m_newest.downloadUrl, QUrl::StrictMode);
    if (!isHttpsUrl(m_newest.downloadUrl))
        return;
    QDesktopServices::openUrl(url);
    QApplication::closeAllWindows();
}

void TwAutoUpdater::skipVersion()
{
    if (m_dialog)
        m_dialog->reject();
    // One number is kept, so skipping a later release overwrites the earlier one. Rejecting the
    // dialog deletes it only later from the event loop, so m_newest can still be read here.
    QSettings().setValue(QLatin1String(skipVersionKey), m_newest.version);
}

// Links come from the feed or the notes page, so other schemes, such as file, are ignored and
// never reach the desktop.
void TwAutoUpdater::linkClicked(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}
