// The project window with the sample project, with a new project and with an output of each
// kind, and the about box, rendered offscreen to PNG files that the test then checks: a valid PNG
// (pngcheck reads it), the window's full size at the screen's scale, more than a flat colour,
// every panel there, drawn and inside the window, no two visible widgets of one parent on top of
// each other, nothing cut and no scroll bar; icon-only buttons are named. The project window is
// shown at 1280 x 800 and as it opens on a screen of that size, the about box as it opens. CMake
// runs the program twice: as it is, and with QT_SCALE_FACTOR=2 (200 %). The pictures are left in
// "projectwindow-screens" in the working folder.
#include "ToolTestSupport.h"
#include "spindora/testsupport/WindowRenderChecks.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/DlgObjectAbout.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/ObjectOutputGroupBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QMargins>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QToolButton>
#include <QtTest>

using namespace WindowRenderChecks;

static void initResources()
{
    Q_INIT_RESOURCE(core);
    Q_INIT_RESOURCE(ui_images);
    Q_INIT_RESOURCE(skineditor);
    Q_INIT_RESOURCE(ui_legal);
}

class TestProjectWindowScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void projectWindow();
    void newProject();
    void openingSize();
    void outputList();
    void newOutputInView();
    void aboutBox();

private:
    QImage shoot(QWidget* window, const QString& name);
    // Shows window at 1280 x 800 (or, with atOpeningSize, as it opens on a screen of that size),
    // saves its picture as name and runs the render checks on it.
    QImage render(QWidget* window, const QString& name, bool atOpeningSize = false,
                  const RenderOptions& options = RenderOptions());
    void checkArea(QWidget* window, const QImage& shot, QWidget* part, const QString& what);
    // checkArea for each of the window's panels.
    void checkPanels(ObjectMainWindow* window, const QImage& shot);
};

void TestProjectWindowScreens::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initResources();
    initProjectEnumTables();
    QSettings().clear();
    TwPrompt::setHandler([](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Discard); });
    QVERIFY(QDir().mkpath(QStringLiteral("projectwindow-screens")));
}

QImage TestProjectWindowScreens::shoot(QWidget* window, const QString& name)
{
    const qreal scale = window->devicePixelRatioF();
    const QString file = QStringLiteral("projectwindow-screens/%1-%2.png").arg(name).arg(qRound(scale * 100));
    if (!window->grab().save(file, "PNG")) {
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

QImage TestProjectWindowScreens::render(QWidget* window, const QString& name, bool atOpeningSize,
                                       const RenderOptions& options)
{
    const qreal scale = renderScale();
    const QString file = QStringLiteral("projectwindow-screens/%1-%2.png").arg(name).arg(qRound(scale * 100));
    QImage read;
    if (atOpeningSize)
        renderAtOpeningSizeAndCheck(window, file, scale, &read, options);
    else
        renderWindowAndCheck(window, file, scale, &read, options);
    return QTest::currentTestFailed() ? QImage() : read.convertToFormat(QImage::Format_RGB32);
}

void TestProjectWindowScreens::checkArea(QWidget* window, const QImage& shot, QWidget* part, const QString& what)
{
    QVERIFY2(part && part->isVisible(), qPrintable(what));
    const QRect area(part->mapTo(window, QPoint(0, 0)), part->size());
    QVERIFY2(window->rect().contains(area), qPrintable(what));
    QVERIFY2(area.width() > 60 && area.height() > 40, qPrintable(what));
    const qreal scale = window->devicePixelRatioF();
    const QRect pixels(QPoint(int(area.left() * scale), int(area.top() * scale)),
                       QPoint(int(area.right() * scale), int(area.bottom() * scale)));
    QVERIFY2(distinctColours(shot, pixels) >= 3, qPrintable(what));
}

void TestProjectWindowScreens::checkPanels(ObjectMainWindow* window, const QImage& shot)
{
    for (QGroupBox* box : {window->inputBox, window->viewingParameterBox, window->userDataBox, window->hotspotBox,
                           window->outputBox})
        checkArea(window, shot, box, box->title());
}

void TestProjectWindowScreens::projectWindow()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(SAMPLE_PROJECT)), SAMPLE_PROJECT);
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    QCOMPARE(window->loadFile(QStringLiteral(SAMPLE_PROJECT), false), 0);
    const QImage shot = render(window, QStringLiteral("window"));
    QVERIFY(!shot.isNull());
    QVERIFY(distinctColours(shot) >= 8);
    checkPanels(window, shot);
    // The sample's start view and its output are shown.
    checkArea(window, shot, window->previewLabel, QStringLiteral("start view"));
    QVERIFY(!window->previewLabel->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(window->outputListLayout->count() > 1);
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
        if (button->isVisible() && !button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            QVERIFY2(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty(),
                     qPrintable(button->text()));
    }
    window->close();
    QTRY_VERIFY(!guard);
}

// A new project: no file, no picture, no output.
void TestProjectWindowScreens::newProject()
{
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    const QImage shot = render(window, QStringLiteral("new"));
    QVERIFY(!shot.isNull());
    checkPanels(window, shot);
    window->close();
    QTRY_VERIFY(!guard);
}

// The window as it opens the first time on a screen of 1280 x 800: the size its panels ask for.
void TestProjectWindowScreens::openingSize()
{
    const TwWindowFit::AreaScope screen(renderScreenArea());
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    QCOMPARE(window->loadFile(QStringLiteral(SAMPLE_PROJECT), false), 0);
    const QImage shot = render(window, QStringLiteral("opening"), true);
    QVERIFY(!shot.isNull());
    checkPanels(window, shot);
    window->close();
    QTRY_VERIFY(!guard);
}

// The sample project with one output of each kind: every box drawn inside the window, its icon
// buttons named, and nothing on top of anything.
void TestProjectWindowScreens::outputList()
{
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    QCOMPARE(window->loadFile(QStringLiteral(SAMPLE_PROJECT), false), 0);
    const int before = window->outputBoxes.size();
    for (const char* kind : {"htmlcss", "flash", "qtvr"}) {
        window->formatCombo->setCurrentIndex(window->formatCombo->findData(QString::fromLatin1(kind)));
        window->addFormatClicked();
        // A settings dialog that "Add" opened is not part of this picture.
        if (QDialog* dialog = window->outputBoxes.last()->parameterDialogWindow())
            dialog->hide();
    }
    QCOMPARE(window->outputBoxes.size(), before + 3);
    const QImage shot = render(window, QStringLiteral("outputs"));
    QVERIFY(!shot.isNull());
    for (int i = before; i < window->outputBoxes.size(); ++i) {
        ObjectOutputGroupBox* box = window->outputBoxes.at(i);
        window->outputScrollArea->ensureWidgetVisible(box);
        QCoreApplication::processEvents();
        const QImage view = shoot(window, QStringLiteral("outputs-box%1").arg(i));
        QVERIFY(!view.isNull());
        checkArea(window, view, box, box->title());
        for (QPushButton* button : {box->parameterButton, box->createButton, box->openButton, box->removeButton}) {
            QVERIFY(button->text().isEmpty() && !button->icon().isNull());
            QVERIFY2(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty(), qPrintable(box->title()));
            QVERIFY(button->width() >= button->iconSize().width());
        }
    }
    // Closing asks about the unsaved outputs; the handler discards them.
    window->close();
    QTRY_VERIFY(!guard);
}

// "Add" in a window opened as on a screen of 1280 x 800: the window grows within the screen where
// the list needs room, and the new box is scrolled into view, the fourth and later ones too.
void TestProjectWindowScreens::newOutputInView()
{
    const QRect screen = renderScreenArea();
    const TwWindowFit::AreaScope area(screen);
    // A title bar and borders at their smallest: the window must fit the screen with its frame.
    const QMargins smallFrame(2, 20, 2, 2);
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    QCOMPARE(window->loadFile(QStringLiteral(SAMPLE_PROJECT), false), 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QScrollArea* list = window->outputScrollArea;
    for (int added = 0; window->outputBoxes.size() < 6; ++added) {
        window->formatCombo->setCurrentIndex(added % window->formatCombo->count());
        window->addFormatClicked();
        ObjectOutputGroupBox* box = window->outputBoxes.last();
        // The settings dialog that "Add" opened is not looked at here.
        if (QDialog* dialog = box->parameterDialogWindow())
            dialog->hide();
        const auto describe = [&] {
            const QPoint at = box->isVisible() ? box->mapTo(list->viewport(), QPoint(0, 0)) : QPoint();
            return QStringLiteral("output %1: window %2x%3 at %4,%5, box at %6,%7 %8x%9 in a view of %10x%11")
                .arg(window->outputBoxes.size())
                .arg(window->width())
                .arg(window->height())
                .arg(window->x())
                .arg(window->y())
                .arg(at.x())
                .arg(at.y())
                .arg(box->width())
                .arg(box->height())
                .arg(list->viewport()->width())
                .arg(list->viewport()->height());
        };
        // The list lays the new box out when the event loop turns.
        QCoreApplication::processEvents();
        QTRY_VERIFY2(box->isVisible() && list->viewport()->rect().contains(
                         QRect(box->mapTo(list->viewport(), QPoint(0, 0)), box->size())),
                     qPrintable(describe()));
        // Where the window lies is the window manager's part (tst_windowframes looks at that).
        const QSize framed = window->size().grownBy(smallFrame);
        QVERIFY2(framed.width() <= screen.width() && framed.height() <= screen.height(), qPrintable(describe()));
        // The list scrolls only once the window is as high as the screen allows.
        if (list->verticalScrollBar()->isVisible())
            QVERIFY2(window->height() >= screen.height() - 60, qPrintable(describe()));
    }
    window->close();
    QTRY_VERIFY(!guard);
}

// As the program opens it (a box without parent on a screen of 1280 x 800), each page; the legal
// page scrolls down through the licences, which are longer than any screen.
void TestProjectWindowScreens::aboutBox()
{
    DlgObjectAbout about;
    RenderOptions options;
    options.scrollingAllowed << QStringLiteral("legalPage");
    QSize opened;
    for (int page = 0; page < about.tabs()->count(); ++page) {
        about.tabs()->setCurrentIndex(page);
        QImage shot;
        if (page == 0) {
            shot = render(&about, QStringLiteral("about-page0"), true, options);
            opened = about.size();
        } else {
            QCoreApplication::processEvents();
            const QString file = QStringLiteral("projectwindow-screens/about-page%1-%2.png")
                                     .arg(page)
                                     .arg(qRound(renderScale() * 100));
            checkRenderedWindow(&about, file, renderScale(), &shot, options);
            QCOMPARE(about.size(), opened);
        }
        QVERIFY(!shot.isNull());
        checkArea(&about, shot.convertToFormat(QImage::Format_RGB32), about.tabs()->currentWidget(),
                  about.tabs()->tabText(page));
    }
    auto* legal = about.findChild<QScrollArea*>(QStringLiteral("legalPage"));
    QVERIFY(legal);
    QVERIFY(!legal->horizontalScrollBar()->isVisible());
}

QTEST_MAIN(TestProjectWindowScreens)
#include "tst_projectwindowscreens.moc"
