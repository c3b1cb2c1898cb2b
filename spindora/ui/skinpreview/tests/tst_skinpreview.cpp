// The live preview window, offscreen, with the web engine: the folder and the page, the page's
// document after loading, edits arriving after the next tick, coalesced requests, links leaving
// for the desktop's handler, the titles, two previews and their folders, a folder that cannot be
// made; and the same page and folder in headless Chromium.
#include "SkinBrowserTest.h"
#include "SkinTestSupport.h"

#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwWindowFit.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skinpreview/SkinPreview.h"
#include "spindora/ui/skinpreview/TwWebPage.h"
#include "spindora/ui/skinpreview/UpdatePreviewWorker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace SkinTest;

// The container's content; empty while a reload has not built it yet (the test's own script must
// not fail then: its errors would count as the page's).
static const QString containerHtml =
    QStringLiteral("(function(){var c=document.getElementById('container');return c?c.innerHTML:'';})()");

// Receives what the page hands to the desktop.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestSkinPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageText();
    void folderAndDocument();
    void editShowsAfterNextTick();
    void tenEditsOneUpdate();
    void linkGoesToTheDesktop();
    void titles();
    void largeSkinOpensAsLargeAsTheScreenAllows_data();
    void largeSkinOpensAsLargeAsTheScreenAllows();
    void twoPreviewsTwoFolders();
    void folderCannotBeMade();
    void renderProcessEnds();
    void sameFolderInChromium();

private:
    // Opens a preview of m_skin and waits until its first page has loaded.
    SkinPreview* openLoaded();
    QVariant evaluate(SkinPreview* preview, const QString& script);
    QList<QString> consoleErrors;

    std::unique_ptr<Skin> m_skin;
    SkinElementText* m_text = nullptr;
    QPointer<SkinPreview> m_preview;
};

void TestSkinPreview::initTestCase()
{
    QSettings().clear();
}

void TestSkinPreview::init()
{
    m_skin.reset(new Skin);
    m_skin->setWidth(320);
    m_skin->setHeight(200);
    auto* image = addElement<SkinElementImage>(*m_skin, m_skin->rootElement(), QStringLiteral("picture"));
    image->setImage(pattern(16, 12));
    auto* svg = addElement<SkinElementSvg>(*m_skin, m_skin->rootElement(), QStringLiteral("vector"));
    svg->setSvgNormal(blueCircleSvg());
    m_text = addElement<SkinElementText>(*m_skin, m_skin->rootElement(), QStringLiteral("caption"));
    m_text->setText(QStringLiteral("first words"));
    consoleErrors.clear();
}

void TestSkinPreview::cleanup()
{
    delete m_preview.data();
    m_skin.reset();
}

SkinPreview* TestSkinPreview::openLoaded()
{
    m_preview = new SkinPreview(QString(), m_skin.get(), nullptr);
    connect(m_preview->page(), &TwWebPage::consoleMessage, this, [this](int level, const QString& text) {
        if (level == QWebEnginePage::ErrorMessageLevel)
            consoleErrors << text;
    });
    QSignalSpy loaded(m_preview->page(), &QWebEnginePage::loadFinished);
    m_preview->show();
    if (!QTest::qWaitForWindowExposed(m_preview))
        return nullptr;
    if (!loaded.wait(60000) || !loaded.first().first().toBool())
        return nullptr;
    return m_preview;
}

QVariant TestSkinPreview::evaluate(SkinPreview* preview, const QString& script)
{
    QVariant result;
    bool done = false;
    preview->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, 30000))
        return QStringLiteral("no answer");
    return result;
}

void TestSkinPreview::pageText()
{
    // The page's pieces; the folder's address percent-encoded.
    const QString page = SkinPreview::pageText(QStringLiteral("/tmp/a b"), 320, 200);
    const QStringList pieces{
        "<html><head><title>Preview</title><style>body {font-family: Arial, Helvetica, sans-serif;}</style></head>",
        "<body><script type=\"text/javascript\" src='qrc:///resources/rotavue_player_gc.js'></script>",
        "<script type=\"text/javascript\" src=\"file:///tmp/a%20b/skin.js\"></script>",
        "<div id=\"container\" style=\"width:320px;height:200px;\">container element</div>",
        "<script type=\"text/javascript\">object=new rotavuePlayer(\"container\");",
        "skin=new rotavueSkin(object, \"file:///tmp/a%20b/\");",
        "object.readConfigString(\"<vrobject></vrobject>\");</script></body></html>"};
    QCOMPARE(page, pieces.join(QString()));
}

void TestSkinPreview::folderAndDocument()
{
    SkinPreview* preview = openLoaded();
    QVERIFY(preview);
    const QString folder = preview->previewFolder();
    QVERIFY(QFileInfo(folder).fileName().startsWith(QLatin1String("twsw_skinpreview_")));
    QVERIFY(QFileInfo(folder + QStringLiteral("/skin.js")).size() > 0);
    QVERIFY(QFileInfo(folder + QStringLiteral("/images")).isDir());
    // The player and the skin script ran: the skin's elements are in the container.
    QCOMPARE(evaluate(preview, QStringLiteral("typeof rotavuePlayer")).toString(), QStringLiteral("function"));
    QCOMPARE(evaluate(preview, QStringLiteral("typeof rotavueSkin")).toString(), QStringLiteral("function"));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(preview, containerHtml)
                                 .toString()
                                 .contains(QLatin1String("first words")),
                             20000);
    QVERIFY(evaluate(preview, QStringLiteral("document.getElementById('container').getElementsByTagName('img').length"))
                .toInt() >= 2);
    QVERIFY2(consoleErrors.isEmpty(), qPrintable(consoleErrors.join(QLatin1Char('\n'))));
    // The window follows the skin's size: the view has room for all of it.
    QVERIFY(preview->webView()->width() >= 320 && preview->webView()->height() >= 200);
}

void TestSkinPreview::editShowsAfterNextTick()
{
    SkinPreview* preview = openLoaded();
    QVERIFY(preview);
    QSignalSpy reloaded(preview, &SkinPreview::pageReloaded);
    m_text->setText(QStringLiteral("second words"));
    preview->markDirty();
    QVERIFY(reloaded.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(preview, containerHtml)
                                 .toString()
                                 .contains(QLatin1String("second words")),
                             20000);
    QVERIFY2(consoleErrors.isEmpty(), qPrintable(consoleErrors.join(QLatin1Char('\n'))));
}

void TestSkinPreview::tenEditsOneUpdate()
{
    SkinPreview* preview = openLoaded();
    QVERIFY(preview);
    const int generations = preview->worker()->generations();
    QSignalSpy requests(preview, &SkinPreview::signalUpdateFiles);
    QSignalSpy reloaded(preview, &SkinPreview::pageReloaded);
    for (int i = 0; i < 10; ++i) {
        m_text->setText(QStringLiteral("edit %1").arg(i));
        preview->markDirty();
    }
    // Three ticks: one request, for the last state.
    preview->slotTimer();
    preview->slotTimer();
    preview->slotTimer();
    QCOMPARE(requests.count(), 1);
    QVERIFY(reloaded.wait(20000));
    QCOMPARE(preview->worker()->generations(), generations + 1);
    QFile script(preview->previewFolder() + QStringLiteral("/skin.js"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QVERIFY(script.readAll().contains("edit 9"));
}

void TestSkinPreview::linkGoesToTheDesktop()
{
    SkinPreview* preview = openLoaded();
    QVERIFY(preview);
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &receiver, "open");
    const QUrl pageUrl = preview->page()->url();
    evaluate(preview, QStringLiteral("window.location.href='https://example.invalid/more'; 1"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.urls.size(), 1, 20000);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(receiver.urls.first(), QUrl(QStringLiteral("https://example.invalid/more")));
    // The preview stays.
    QCOMPARE(preview->page()->url(), pageUrl);
    QCOMPARE(evaluate(preview, QStringLiteral("typeof rotavueSkin")).toString(), QStringLiteral("function"));
}

void TestSkinPreview::titles()
{
    m_preview = new SkinPreview(QString(), m_skin.get(), nullptr);
    m_preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_preview));
    QCoreApplication::processEvents();
    const QSize view = m_preview->webView()->size();
    // A new skin: no name, then the size.
    QCOMPARE(m_preview->windowTitle(),
             QStringLiteral("Live Preview -  (%1x%2)").arg(view.width()).arg(view.height()));
    // After Save As the editor gives the new name; a resize keeps it.
    m_preview->setPreviewTitle(QStringLiteral("saved.twsk"));
    QCOMPARE(m_preview->windowTitle(), QStringLiteral("Live Preview - saved.twsk"));
    m_preview->resize(m_preview->width() + 40, m_preview->height() + 30);
    QTRY_VERIFY(m_preview->webView()->size() != view);
    const QSize bigger = m_preview->webView()->size();
    QCOMPARE(m_preview->windowTitle(),
             QStringLiteral("Live Preview - saved.twsk (%1x%2)").arg(bigger.width()).arg(bigger.height()));
}

// A skin larger than the screen leaves room around its view: the window opens as large as a
// screen of 1280 x 800 allows, its view showing as much of the skin as fits, also where a smaller
// preview stored its geometry before.
void TestSkinPreview::largeSkinOpensAsLargeAsTheScreenAllows_data()
{
    QTest::addColumn<QSize>("skinSize");
    QTest::addColumn<bool>("storedBefore");

    QTest::newRow("1024 x 768") << QSize(1024, 768) << false;
    QTest::newRow("1200 x 700") << QSize(1200, 700) << false;
    QTest::newRow("1024 x 768 after a small preview") << QSize(1024, 768) << true;
}

void TestSkinPreview::largeSkinOpensAsLargeAsTheScreenAllows()
{
    QFETCH(QSize, skinSize);
    QFETCH(bool, storedBefore);

    QSettings().remove(QStringLiteral("skineditor/livepreview"));
    const QRect screen(0, 0, 1280, 800);
    const TwWindowFit::AreaScope area(screen);
    if (storedBefore) {
        QPointer<SkinPreview> small = new SkinPreview(QString(), m_skin.get(), nullptr);
        small->show();
        QVERIFY(QTest::qWaitForWindowExposed(small));
        small->close();
        QTRY_VERIFY(small.isNull());
        QVERIFY(QSettings().contains(QStringLiteral("skineditor/livepreview/geometry")));
    }
    m_skin->setWidth(skinSize.width());
    m_skin->setHeight(skinSize.height());
    m_preview = new SkinPreview(QString(), m_skin.get(), nullptr);
    m_preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_preview));
    // The place of the view (or of the message where the engine cannot start) gets what the
    // screen leaves beside the group box, the window's margins and a title bar: all but 150
    // pixels across and 180 down.
    const auto* view = m_preview->findChild<QStackedWidget*>();
    QVERIFY(view);
    const QString sizes = QStringLiteral("window %1,%2 %3x%4, view %5x%6")
                              .arg(m_preview->x())
                              .arg(m_preview->y())
                              .arg(m_preview->width())
                              .arg(m_preview->height())
                              .arg(view->width())
                              .arg(view->height());
    QVERIFY2(view->width() >= qMin(skinSize.width(), screen.width() - 150), qPrintable(sizes));
    QVERIFY2(view->height() >= qMin(skinSize.height(), screen.height() - 180), qPrintable(sizes));
    // Frame and all on the screen (a small frame: a title bar of 20 pixels, borders of 2), also
    // where the window came back at its stored place.
    QVERIFY2(screen.contains(QRect(m_preview->pos(), m_preview->size() + QSize(4, 22))), qPrintable(sizes));
}

void TestSkinPreview::twoPreviewsTwoFolders()
{
    QPointer<SkinPreview> first = new SkinPreview(QString(), m_skin.get(), nullptr);
    QPointer<SkinPreview> second = new SkinPreview(QString(), m_skin.get(), nullptr);
    const QString firstFolder = first->previewFolder();
    const QString secondFolder = second->previewFolder();
    QVERIFY(!firstFolder.isEmpty());
    QVERIFY(firstFolder != secondFolder);
    QSignalSpy reloaded(second.data(), &SkinPreview::pageReloaded);
    QVERIFY(reloaded.wait(20000));
    // Closing deletes the window and its folder; the other stays.
    first->show();
    first->close();
    QTRY_VERIFY(first.isNull());
    QVERIFY(!QFileInfo::exists(firstFolder));
    QVERIFY(QFileInfo(secondFolder + QStringLiteral("/skin.js")).isFile());
    delete second.data();
    QVERIFY(!QFileInfo::exists(secondFolder));
}

void TestSkinPreview::folderCannotBeMade()
{
    // The temporary folder is a file: no preview folder, a message in the page, nothing written
    // or removed anywhere.
    QTemporaryDir place;
    const QString notAFolder = place.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    m_preview = new SkinPreview(QString(), m_skin.get(), nullptr);
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    QVERIFY(m_preview->previewFolder().isEmpty());
    QSignalSpy loaded(m_preview->page(), &QWebEnginePage::loadFinished);
    m_preview->show();
    QVERIFY(loaded.wait(60000));
    QVERIFY(evaluate(m_preview, QStringLiteral("document.body.innerText"))
                .toString()
                .startsWith(QLatin1String("The preview folder cannot be created")));
    QVERIFY(!m_preview->findChild<QTimer*>() || m_preview->worker()->generations() == 0);
    delete m_preview.data();
    QCOMPARE(QDir(place.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"file"});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void TestSkinPreview::renderProcessEnds()
{
    // The page's render process is killed: the page's place says so, and the next change loads
    // the page in a new process.
    SkinPreview* preview = openLoaded();
    QVERIFY(preview);
    QCOMPARE(preview->message(), QString());
    const qint64 pid = preview->page()->renderProcessPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->message().isEmpty(), 30000);
    QVERIFY2(preview->message().startsWith(QLatin1String("The preview's web engine process ")),
             qPrintable(preview->message()));
    QLabel* shown = nullptr;
    for (QLabel* label : preview->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == preview->message())
            shown = label;
    }
    QVERIFY(shown);
    QVERIFY(!preview->webView()->isVisible());

    QSignalSpy loaded(preview->page(), &QWebEnginePage::loadFinished);
    m_text->setText(QStringLiteral("after the end"));
    preview->markDirty();
    QVERIFY(loaded.wait(60000));
    QCOMPARE(preview->message(), QString());
    QVERIFY(preview->webView()->isVisible());
    QVERIFY(preview->page()->renderProcessPid() != pid);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(preview, containerHtml).toString().contains(QLatin1String("after the end")),
                             20000);
}

void TestSkinPreview::sameFolderInChromium()
{
    const QString browser = SkinBrowserTest::chromium();
    if (browser.isEmpty())
        QSKIP("chromium is missing");
    SkinPreview* preview = openLoaded();
    QVERIFY(preview);
    const QString folder = preview->previewFolder();
    // The same page, with the player beside it instead of in the program's resources, and a
    // report of what the container holds.
    QVERIFY(QFile::copy(QStringLiteral(PLAYER_SCRIPT), folder + QStringLiteral("/player.js")));
    QString page = SkinPreview::pageText(folder, m_skin->width(), m_skin->height());
    page.replace(QStringLiteral("qrc:///resources/rotavue_player_gc.js"), QStringLiteral("player.js"));
    page.replace(QStringLiteral("</body>"),
                 QStringLiteral("<pre id=\"result\"></pre><script>setTimeout(function(){"
                                "var c=document.getElementById('container');"
                                "document.getElementById('result').textContent=JSON.stringify({"
                                "images:c.getElementsByTagName('img').length,"
                                "text:c.innerHTML.indexOf('first words')>=0});},500);</script></body>"));
    page.prepend(QStringLiteral("<!DOCTYPE html>"));
    QFile file(folder + QStringLiteral("/preview.html"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(page.toUtf8());
    file.close();
    QString failure;
    const QJsonObject result = SkinBrowserTest::runInBrowser(browser, folder, &failure, QStringLiteral("preview.html"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(result.value(QStringLiteral("images")).toInt() >= 2);
    QVERIFY(result.value(QStringLiteral("text")).toBool());
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    useSettingsFormat();
    // The web engine shares its GL contexts; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("DrHaldor"));
    app.setApplicationName(QStringLiteral("TestSkinPreview"));
    QStandardPaths::setTestModeEnabled(true);
    TestSkinPreview test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skinpreview.moc"
