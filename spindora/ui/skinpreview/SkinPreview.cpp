#include "spindora/ui/skinpreview/SkinPreview.h"

#include "spindora/output/html5/TwHtmlPlayerScript.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinHtml5Generator.h"
#include "spindora/ui/skinpreview/SkinPreviewFolder.h"
#include "spindora/ui/skinpreview/SkinPreviewLogging.h"
#include "spindora/ui/skinpreview/TwWebPage.h"
#include "spindora/ui/skinpreview/UpdatePreviewWorker.h"

#include <QGroupBox>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The folder as an encoded file address, without a final "/".
QString folderAddress(const QString& folder)
{
    return QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded());
}

const int tickMs = 200;

} // namespace

SkinPreview::SkinPreview(const QString& name, Skin* skin, QWidget* parent)
    : TwDialog(parent)
    , name(name)
    , skin(skin)
    , m_folder(new SkinPreviewFolder)
{
    setAttribute(Qt::WA_DeleteOnClose);
    loadSettings(QStringLiteral("skineditor/livepreview"));
    // Registers the player script's resource.
    TwHtmlPlayerScript::defaultSource();

    auto* layout = new QVBoxLayout(this);
    m_group = new QGroupBox(tr("Preview"));
    auto* groupLayout = new QVBoxLayout(m_group);
    // A profile without an HTTP cache: every reload reads the files just written.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_view = new QWebEngineView;
    m_view->resize(skin->width(), skin->height());
    m_page = new TwWebPage(m_profile, m_view);
    m_view->setPage(m_page);
    m_view->installEventFilter(this);
    groupLayout->addWidget(m_view);
    layout->addWidget(m_group);

    m_worker = new UpdatePreviewWorker(m_folder->path());
    thread = new QThread(this);
    connect(this, &SkinPreview::signalUpdateFiles, m_worker, &UpdatePreviewWorker::generatePreviewFiles);
    connect(m_worker, &UpdatePreviewWorker::signalFilesUpdated, this, &SkinPreview::reloadPage);
    m_worker->moveToThread(thread);
    // At the priority of the creating thread.
    thread->start(QThread::InheritPriority);

    resize(skin->width() + m_group->sizeHint().width() - m_view->sizeHint().width() + 50,
           skin->height() + m_group->sizeHint().height() - m_view->sizeHint().height() + 50);

    if (m_folder->path().isEmpty()) {
        m_page->loadPreview(QStringLiteral("<html><body><p>%1</p></body></html>")
                                .arg(tr("The preview folder cannot be created: %1")
                                         .arg(m_folder->errorString().toHtmlEscaped())),
                            QUrl(QStringLiteral("about:blank")));
    }

    dirty = true;
    busy = false;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &SkinPreview::slotTimer);
    m_timer->start(tickMs);
    setPreviewTitle(name);
}

SkinPreview::~SkinPreview()
{
    saveSettings();
    m_timer->stop();
    // The worker may be writing: the thread ends after the running generation, and only then
    // are the worker and the thread deleted, and the folder removed.
    thread->quit();
    thread->wait();
    delete m_worker;
    m_worker = nullptr;
    delete thread;
    thread = nullptr;
    // The page goes before its profile.
    m_view->removeEventFilter(this);
    delete m_view;
    m_view = nullptr;
    m_page = nullptr;
    m_folder.reset();
}

QString SkinPreview::previewFolder() const
{
    return m_folder->path();
}

void SkinPreview::setPreviewTitle(const QString& text)
{
    name = text;
    applyTitle(text);
}

void SkinPreview::applyTitle(const QString& text)
{
    setWindowTitle(text.isEmpty() ? tr("Live Preview") : tr("Live Preview") + QStringLiteral(" - ") + text);
}

void SkinPreview::resizeEvent(QResizeEvent* event)
{
    TwDialog::resizeEvent(event);
    showViewSize();
}

bool SkinPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The layout resizes the view after the window's own resize event: the title follows the view.
    if (watched == m_view && event->type() == QEvent::Resize)
        showViewSize();
    return TwDialog::eventFilter(watched, event);
}

void SkinPreview::showViewSize()
{
    if (m_view)
        applyTitle(QStringLiteral("%1 (%2x%3)").arg(name).arg(m_view->width()).arg(m_view->height()));
}

void SkinPreview::slotTimer()
{
    if (busy)
        return;
    busy = true;
    if (dirty && !m_folder->path().isEmpty()) {
        // The copy is taken here, on the thread that edits the skin; the worker reads only it.
        m_worker->setPendingSkin(SkinHtml5Generator::copySkinForGeneration(skin));
        emit signalUpdateFiles();
        dirty = false;
    }
    busy = false;
}

QString SkinPreview::pageText(const QString& folder, int width, int height)
{
    const QString address = folderAddress(folder);
    QString page;
    page += QStringLiteral("<html><head><title>Preview</title>");
    page += QStringLiteral("<style>body {font-family: Arial, Helvetica, sans-serif;}</style>");
    page += QStringLiteral("</head>");
    page += QStringLiteral("<body>");
    page += QStringLiteral("<script type=\"text/javascript\" src='qrc:///resources/rotavue_player_gc.js'>");
    page += QStringLiteral("</script>");
    page += QStringLiteral("<script type=\"text/javascript\" src=\"") + address + QStringLiteral("/skin.js\">");
    page += QStringLiteral("</script>");
    page += QStringLiteral("<div id=\"container\" style=\"width:") + QString::number(width) +
            QStringLiteral("px;height:") + QString::number(height) + QStringLiteral("px;\">");
    page += QStringLiteral("container element");
    page += QStringLiteral("</div>");
    page += QStringLiteral("<script type=\"text/javascript\">");
    page += QStringLiteral("object=new rotavuePlayer(\"container\");");
    page += QStringLiteral("skin=new rotavueSkin(object, \"") + address + QStringLiteral("/\");");
    page += QStringLiteral("object.readConfigString(\"") + QStringLiteral("<vrobject>") +
            QStringLiteral("</vrobject>") + QStringLiteral("\");");
    page += QStringLiteral("</script>");
    page += QStringLiteral("</body></html>");
    return page;
}

void SkinPreview::reloadPage()
{
    const QString folder = m_folder->path();
    if (folder.isEmpty() || !m_page)
        return;
    // The folder's address as base: an empty base gives a data: origin that cannot read skin.js.
    m_page->loadPreview(pageText(folder, skin->width(), skin->height()),
                        QUrl::fromLocalFile(folder + QLatin1Char('/')));
    ++m_reloads;
    emit pageReloaded();
}
