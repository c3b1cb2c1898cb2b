// The skin editor rendered offscreen to PNG files at 1280 x 800, which the test then checks: a
// valid PNG (pngcheck reads it), the window's full size at the screen's scale, not one flat
// colour, the three panes there, drawn and inside the window, no two visible widgets of one
// parent on top of each other, nothing cut and no scroll bar (but on a canvas the test zooms in).
// The editor also opens as the program opens it, on a screen of 1280 x 800: at the size its
// content asks for, the canvas whole, the tree wider than its minimum. CMake runs the program
// twice: as it is, and with QT_SCALE_FACTOR=2 (200 %). The pictures are left in
// "skineditor-screens" in the working folder.
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"
#include "ToolTestSupport.h"
#include "spindora/testsupport/WindowRenderChecks.h"

#include "spindora/ui/skineditor/FloatingDialog.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinTree.h"
#include "spindora/ui/skineditor/TextBoxEdit.h"
#include "spindora/ui/skinpreview/SkinPreview.h"
#include "spindora/ui/skinpreview/TwWebPage.h"

#include <QAbstractScrollArea>
#include <QFileInfo>
#include <QGroupBox>
#include <QScrollBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>

using namespace SkinEditorTest;
using namespace WindowRenderChecks;

namespace {

// The kitchen sink at the skin's default size, 640 x 480.
void buildSkin(Skin& skin)
{
    SkinTest::buildKitchenSink(skin);
    skin.setWidth(640);
    skin.setHeight(480);
}

// Shows window as the program opens it on a screen of 1280 x 800, then at 1280 x 800.
bool showAt1280(QWidget* window)
{
    {
        const TwWindowFit::AreaScope screen(renderScreenArea());
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
    }
    window->resize(1280, 800);
    return QTest::qWaitFor([window] { return window->size() == QSize(1280, 800); }, 5000);
}

} // namespace

class TestSkinEditorScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void render_data();
    void render();
    void renderWithPreview();
    void opensWhole_data();
    void opensWhole();
    void largerSkinOnALargerScreen();

private:
    // Saves the window's picture, checks it as a PNG file and as a picture, and returns it.
    QImage shoot(QWidget* window, const QString& name);
    void checkPane(QWidget* window, const QImage& shot, const QString& title);
};

void TestSkinEditorScreens::initTestCase()
{
    QSettings().clear();
    QVERIFY(QDir().mkpath(QStringLiteral("skineditor-screens")));
}

QImage TestSkinEditorScreens::shoot(QWidget* window, const QString& name)
{
    const qreal scale = window->devicePixelRatioF();
    const QString file = QStringLiteral("skineditor-screens/%1-%2.png").arg(name).arg(qRound(scale * 100));
    const QPixmap pixmap = window->grab();
    if (!pixmap.save(file, "PNG")) {
        qWarning("The picture %s was not written", qPrintable(file));
        return QImage();
    }
    if (ToolTest::has(QStringLiteral("pngcheck"))) {
        if (ToolTest::run(ToolTest::find(QStringLiteral("pngcheck")), {QStringLiteral("-q"), file}) != 0) {
            qWarning("pngcheck does not accept %s", qPrintable(file));
            return QImage();
        }
    } else if (ToolTest::inContinuousIntegration()) {
        qWarning("pngcheck is missing (see tools/install-deps.sh)");
        return QImage();
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

void TestSkinEditorScreens::checkPane(QWidget* window, const QImage& shot, const QString& title)
{
    QGroupBox* found = nullptr;
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        if (group->title() == title)
            found = group;
    }
    QVERIFY2(found && found->isVisible(), qPrintable(title));
    const QRect area(found->mapTo(window, QPoint(0, 0)), found->size());
    QVERIFY2(window->rect().contains(area), qPrintable(title));
    QVERIFY2(area.width() > 100 && area.height() > 100, qPrintable(title));
    const qreal scale = window->devicePixelRatioF();
    const QRect pixels(QPoint(int(area.left() * scale), int(area.top() * scale)),
                       QPoint(int(area.right() * scale), int(area.bottom() * scale)));
    QVERIFY2(distinctColours(shot, pixels) >= 3, qPrintable(title));
}

void TestSkinEditorScreens::render_data()
{
    QTest::addColumn<bool>("floating");
    QTest::addColumn<bool>("textEditor");
    // The kitchen sink, or the skin file given.
    QTest::addColumn<QString>("skin");
    QTest::newRow("docked") << false << false << QString();
    QTest::newRow("panes floating") << true << false << QString();
    QTest::newRow("text edited in place") << false << true << QString();
    QTest::newRow("sample skin") << false << false << QStringLiteral(SAMPLE_SKIN);
}

void TestSkinEditorScreens::render()
{
    QFETCH(bool, floating);
    QFETCH(bool, textEditor);
    QFETCH(QString, skin);
    QSettings().clear();
    PromptRecorder prompts;
    DialogSkin2 window;
    if (skin.isEmpty()) {
        buildSkin(*window.model());
        emit window.model()->changed();
    } else {
        if (!QFileInfo::exists(skin))
            QSKIP("The sample project has not been rendered (target spindora_sample_project)");
        QVERIFY(window.openSkinFile(skin));
    }
    QVERIFY(showAt1280(&window));
    QList<QWidget*> windows{&window};
    if (floating) {
        const TwWindowFit::AreaScope screen(renderScreenArea());
        findAction(&window, QStringLiteral("Detach Tree View"))->trigger();
        findAction(&window, QStringLiteral("Detach Properties View"))->trigger();
        for (FloatingDialog* dialog : window.findChildren<FloatingDialog*>()) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            windows << dialog;
        }
        QCOMPARE(windows.size(), 3);
    }
    SkinElementText* text = nullptr;
    if (textEditor) {
        text = SkinTest::addElement<SkinElementText>(*window.model(), window.model()->rootElement(),
                                                     QStringLiteral("in place"));
        text->setText(QStringLiteral("Edited in place\nsecond line"));
        text->setTextColor(Qt::black);
        text->setBackgroundColor(QColor(255, 255, 160));
        text->setX(40);
        text->setY(200);
        text->setWidth(160);
        text->setHeight(60);
        window.canvas()->setZoom(2);
        window.model()->selectedElements = {text};
        window.model()->setCurrentElement(text);
        window.canvas()->openTextBoxEdit(text);
        QVERIFY(window.canvas()->textBoxEdit);
    }
    QCoreApplication::processEvents();

    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QImage shot = shoot(&window, QStringLiteral("editor-") + row);
    QVERIFY(!shot.isNull());
    const qreal scale = window.devicePixelRatioF();
    QCOMPARE(shot.size(), QSize(qRound(1280 * scale), qRound(800 * scale)));
    QVERIFY(distinctColours(shot, shot.rect()) >= 8);
    checkPane(&window, shot, QStringLiteral("Editor"));
    // The canvas inside it, painted: white, grid, margins and the elements' colours.
    SkinEditor2* canvas = window.canvas();
    QVERIFY(canvas->isVisible());
    QWidget* viewport = canvas->parentWidget();
    const QRect canvasArea = QRect(canvas->mapTo(&window, QPoint(0, 0)), canvas->size())
                                 .intersected(QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size()));
    QVERIFY(canvasArea.width() > 100 && canvasArea.height() > 100);
    const QRect canvasPixels(QPoint(int(canvasArea.left() * scale), int(canvasArea.top() * scale)),
                             QPoint(int(canvasArea.right() * scale), int(canvasArea.bottom() * scale)));
    QVERIFY(distinctColours(shot, canvasPixels) >= 6);
    if (textEditor) {
        // The editor lies over its element at the zoom, shows the text and stays in the canvas.
        QWidget* editor = window.canvas()->textBoxEdit;
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->geometry(), QRect(text->absoluteX() * 2, text->absoluteY() * 2, text->width() * 2,
                                           text->height() * 2));
        QVERIFY(canvas->rect().contains(editor->geometry()));
        const QRect area = QRect(editor->mapTo(&window, QPoint(0, 0)), editor->size()).intersected(canvasArea);
        QVERIFY(!area.isEmpty());
        const QRect pixels(QPoint(int(area.left() * scale), int(area.top() * scale)),
                           QPoint(int(area.right() * scale), int(area.bottom() * scale)));
        QVERIFY(distinctColours(shot, pixels) >= 2);
    }
    if (floating) {
        for (int i = 1; i < windows.size(); ++i) {
            auto* dialog = static_cast<FloatingDialog*>(windows.at(i));
            const QImage paneShot = shoot(dialog, QStringLiteral("pane%1-").arg(dialog->kind) + row);
            QVERIFY(!paneShot.isNull());
            checkPane(dialog, paneShot, dialog->kind == FloatingDialog::TreeWindow ? QStringLiteral("Tree")
                                                                                   : QStringLiteral("Properties"));
        }
    } else {
        checkPane(&window, shot, QStringLiteral("Tree"));
        checkPane(&window, shot, QStringLiteral("Properties"));
    }
    RenderOptions options;
    // The text row zooms the canvas to 200 %: 1280 x 960 is larger than the pane.
    if (textEditor)
        options.scrollingAllowed << QStringLiteral("canvasArea");
    // The kitchen sink's tree, with the text row's element, has more rows than the pane of a
    // window as tall as the screen holds.
    auto* treeArea = window.findChild<QAbstractScrollArea*>(QStringLiteral("treeArea"));
    QVERIFY(treeArea);
    if (window.skinTree()->appliedHeight() > treeArea->viewport()->height())
        options.scrollingAllowed << QStringLiteral("treeArea");
    for (QWidget* each : qAsConst(windows)) {
        QImage read;
        checkRenderedWindow(each,
                            QStringLiteral("skineditor-screens/checked-%1-%2-%3.png")
                                .arg(row)
                                .arg(windows.indexOf(each))
                                .arg(qRound(renderScale() * 100)),
                            renderScale(), &read, options);
        if (QTest::currentTestFailed())
            return;
    }
    // The canvas shows whole, unless zoomed in.
    if (!textEditor)
        QVERIFY(canvas->visibleRegion().boundingRect() == canvas->rect());
    // Icon-only buttons say what they are.
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
        if (button->isVisible() && button->toolButtonStyle() == Qt::ToolButtonIconOnly &&
            !button->icon().isNull() && button->text().isEmpty()) {
            QVERIFY2(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty(),
                     qPrintable(button->objectName()));
        }
    }
}

void TestSkinEditorScreens::renderWithPreview()
{
    // The complete editor: tree, canvas and properties, and the live preview of its skin, with
    // the player's page loaded.
    QSettings().clear();
    PromptRecorder prompts;
    DialogSkin2 window;
    buildSkin(*window.model());
    emit window.model()->changed();
    QVERIFY(showAt1280(&window));
    findAction(&window, QStringLiteral("Live Preview"))->trigger();
    auto* preview = window.findChild<SkinPreview*>();
    QVERIFY(preview);
    QSignalSpy loaded(preview->page(), &QWebEnginePage::loadFinished);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QVERIFY(loaded.wait(60000));
    QCoreApplication::processEvents();

    const QImage shot = shoot(&window, QStringLiteral("editor-with-preview"));
    QVERIFY(!shot.isNull());
    const qreal scale = window.devicePixelRatioF();
    QCOMPARE(shot.size(), QSize(qRound(1280 * scale), qRound(800 * scale)));
    for (const char* pane : {"Tree", "Editor", "Properties"})
        checkPane(&window, shot, QLatin1String(pane));
    const QImage previewShot = shoot(preview, QStringLiteral("preview"));
    QVERIFY(!previewShot.isNull());
    QCOMPARE(previewShot.size(), preview->size() * preview->devicePixelRatioF());
    QVERIFY(distinctColours(previewShot, previewShot.rect()) >= 2);
    for (QWidget* each : {static_cast<QWidget*>(&window), static_cast<QWidget*>(preview)}) {
        const QString overlap = firstOverlap(each);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    }
}

void TestSkinEditorScreens::opensWhole_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("new skin") << QString();
    QTest::newRow("kitchen sink") << QStringLiteral("kitchen sink");
    QTest::newRow("sample skin") << QStringLiteral(SAMPLE_SKIN);
}

void TestSkinEditorScreens::opensWhole()
{
    QFETCH(QString, skin);
    QSettings().clear();
    PromptRecorder prompts;
    DialogSkin2 window;
    if (skin == QLatin1String("kitchen sink")) {
        buildSkin(*window.model());
        emit window.model()->changed();
    } else if (!skin.isEmpty()) {
        if (!QFileInfo::exists(skin))
            QSKIP("The sample project has not been rendered (target spindora_sample_project)");
        QVERIFY(window.openSkinFile(skin));
        QCOMPARE(window.model()->width(), 640);
    }
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QImage read;
    // The kitchen sink's tree may have more rows than the pane of a window as tall as the screen
    // holds with room for a tall title bar: then, and only then (below), it scrolls.
    RenderOptions options;
    options.scrollingAllowed << QStringLiteral("treeArea");
    renderAtOpeningSizeAndCheck(&window, QStringLiteral("skineditor-screens/opened-%1-%2.png")
                                             .arg(row)
                                             .arg(qRound(renderScale() * 100)),
                                renderScale(), &read, options);
    if (QTest::currentTestFailed())
        return;
    auto* treeArea = window.findChild<QAbstractScrollArea*>(QStringLiteral("treeArea"));
    QVERIFY(treeArea);
    if (treeArea->verticalScrollBar()->isVisible())
        QVERIFY2(window.skinTree()->appliedHeight() > treeArea->viewport()->height(),
                 qPrintable(QStringLiteral("the tree scrolls with rows %1 high in a view %2 high")
                                .arg(window.skinTree()->appliedHeight())
                                .arg(treeArea->viewport()->height())));
    // The canvas whole, and the tree with more than its minimum.
    SkinEditor2* canvas = window.canvas();
    QCOMPARE(canvas->size(), QSize(640, 480));
    QCOMPARE(canvas->visibleRegion().boundingRect(), canvas->rect());
    QGroupBox* tree = nullptr;
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        if (group->title() == QLatin1String("Tree"))
            tree = group;
    }
    QVERIFY(tree);
    QVERIFY2(tree->width() > 180, qPrintable(QString::number(tree->width())));
    // Each row shows its coordinates whole inside the tree.
    for (SkinElement* element : window.skinTree()->elementRows()) {
        const SkinTree::RowLabel label = window.skinTree()->rowLabel(element);
        QVERIFY2(label.coordinatesRect.right() <= window.skinTree()->width() - 6, qPrintable(element->id()));
    }
}

void TestSkinEditorScreens::largerSkinOnALargerScreen()
{
    // A skin of 800 x 600 loaded before the first showing, on a screen of 1920 x 1080: the window
    // opens with room for that canvas, not for the 640 x 480 it was built with.
    QSettings().clear();
    PromptRecorder prompts;
    DialogSkin2 window;
    SkinTest::buildKitchenSink(*window.model());
    emit window.model()->changed();
    {
        const TwWindowFit::AreaScope screen(QRect(0, 0, 1920, 1080));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    SkinEditor2* canvas = window.canvas();
    QCOMPARE(canvas->size(), QSize(800, 600));
    QCOMPARE(canvas->visibleRegion().boundingRect(), canvas->rect());
    QVERIFY(QRect(0, 0, 1920, 1080).contains(window.geometry()));
    const QString scrolling = firstScrollBar(&window);
    QVERIFY2(scrolling.isEmpty(), qPrintable(scrolling));
}

SKINEDITOR_TEST_MAIN(TestSkinEditorScreens)
#include "tst_skineditorscreens.moc"
