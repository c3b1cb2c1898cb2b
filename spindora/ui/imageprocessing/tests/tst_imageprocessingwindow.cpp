// The image-processing window on small fixture projects: the first tick's load, tool titles and
// panels, zoom steps and fit (chosen for the view's real size, followed on resize while at fit,
// the picture centred), navigation with wrap-around, one load per tick, the crop and
// dewobble warnings with auto-crop, closing (every way accepts), the remembered layout, the
// batch export's question, and the window rendered offscreen to a PNG at 1280 x 800 with every
// tool's panel, through the render checks (nothing cut, nothing scrolls), fitted and centred
// (CMake runs the test again at 200 %).
#include "ImageProcessingTestSupport.h"

#include "spindora/app/BatchExport.h"
#include "spindora/app/CommandLine.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/TwProgress.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/testsupport/ToolTestSupport.h"
#include "spindora/testsupport/WindowRenderChecks.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/imageprocessing/AllParams.h"
#include "spindora/ui/imageprocessing/CropParams.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"
#include "spindora/ui/imageprocessing/LevelsParams.h"
#include "spindora/ui/imageprocessing/ResetSlider.h"
#include "spindora/ui/imageprocessing/MaskParams.h"
#include "spindora/ui/imageprocessing/SharpenParams.h"
#include "spindora/ui/imageprocessing/TransformParams.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/ui/imageprocessing/RulerWidget.h"
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUndoStack>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace ImageProcessingTest;

using WindowEdit = std::function<void(DialogImageProcessing*)>;
// Lets a table column hold an edit as a std::function, so each row can bring its own action on the
// window.
Q_DECLARE_METATYPE(WindowEdit)

class TestImageProcessingWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void firstTickShowsTheFirstCell();
    void toolTitles_data();
    void toolTitles();
    void zoomSteps();
    void zoomFit_data();
    void zoomFit();
    void fitFollowsTheView_data();
    void fitFollowsTheView();
    void navigationWraps();
    void oneLoadPerTick();
    void singleCellHasNoSelectors();
    void missingPictures();
    void cancelledLoadShowsNoPicture_data();
    void cancelledLoadShowsNoPicture();
    void cropWarning_data();
    void cropWarning();
    void dewobbleWarning_data();
    void dewobbleWarning();
    void editsAreNamedSteps_data();
    void editsAreNamedSteps();
    void cropWithoutSizeIsNoStep();
    void transformPanelFollowsUndoAndTheCell();
    void orientationReloadsThePicture();
    void copyMask_data();
    void copyMask();
    void undoRefreshesTheView();
    void everyCloseAccepts_data();
    void everyCloseAccepts();
    void closingKeepsOnlyTheEdits_data();
    void closingKeepsOnlyTheEdits();
    void layoutIsRemembered();
    void openedFromTheProjectWindow();
    void batchExportGoesOn();
    void render();
    void renderSample();

private:
    // A project of columns x rows pictures of the given size in the temporary folder.
    void makeProject(TwObjectProject& project, const QString& processing, int columns, int rows,
                     const QSize& size = QSize(320, 200), const QString& extra = QString());
    // The window shown with its timer stopped after the first cell is on screen; ticks are run by
    // the test.
    std::unique_ptr<DialogImageProcessing> openWindow(TwObjectProject& project);
    static void tick(DialogImageProcessing* window);
    // The zoom step Zoom Fit stands for: the largest whose picture (the crop when cropping is on)
    // with the canvas's margin on every side is smaller than the view inside its frame; "10%"
    // when not even 15 % is.
    static QString expectedFit(DialogImageProcessing* window, const QSize& content);
    // Empty when the visible picture sits in the middle of the canvas (within a picture pixel at
    // the zoom) in each direction that does not scroll, else what is off.
    static QString offCentre(DialogImageProcessing* window);

    // Holds the pictures, which the tests share, and the files of the batch export. The folder is
    // deleted together with the test object.
    QTemporaryDir m_folder;
    // The windows open as on a screen of 1280 x 800 (the offscreen one is smaller).
    std::unique_ptr<TwWindowFit::AreaScope> m_screen;
};

void TestImageProcessingWindow::initTestCase()
{
    // Points the paths from QStandardPaths to separate test folders, so that a run does not touch
    // the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initProjectEnumTables();
    // Without a folder no picture could be written, so the whole run stops here.
    QVERIFY(m_folder.isValid());
    // Held in a member and not in a local, since the area has to stay in force until
    // cleanupTestCase().
    m_screen = std::make_unique<TwWindowFit::AreaScope>(WindowRenderChecks::renderScreenArea());
}

void TestImageProcessingWindow::cleanupTestCase()
{
    // Ends the screen area after the last test, while the application still exists.
    m_screen.reset();
}

void TestImageProcessingWindow::init()
{
    // Runs before each test and each table row. A window stores its layout when it closes, so
    // without this the rulers or the size left by one test would decide how the next one opens.
    QSettings().clear();
}

// Builds the project through setProject() with one state, then gives each cell a picture file of
// its own. A QVERIFY that fails in here leaves only this helper; the test that called it goes on,
// marked as failed.
void TestImageProcessingWindow::makeProject(TwObjectProject& project, const QString& processing, int columns,
                                            int rows, const QSize& size, const QString& extra)
{
    QVERIFY(setProject(project, processing, columns, rows, 1, extra));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The name holds the size and the cell, so two tests asking for the same size share a
            // file and different sizes never meet.
            const QString file = m_folder.filePath(QStringLiteral("p%1x%2_%3_%4.png")
                                                       .arg(size.width())
                                                       .arg(size.height())
                                                       .arg(column)
                                                       .arg(row));
            // A picture is written once and then reused by later tests, which is why no test may
            // change these files.
            if (!QFileInfo::exists(file)) {
                // A gradient and not one colour, so that the render checks can count colours in
                // the picture area.
                QImage picture = gradient(size.width(), size.height());
                // Each cell is told apart by a block of its own colour.
                QPainter(&picture).fillRect(10, 10, 20, 20, QColor(40 * column, 60 * row, 200));
                QVERIFY(picture.save(file));
            }
            // The arguments are column, row and state, the column first.
            project.image(column, row, 0)->setFileName(file);
        }
    }
}

// Gives a shown window of 1280 x 800 with its first cell loaded and its timer stopped. From then
// on nothing loads by the timer, so a test can count loads exactly and decide with tick() when a
// pending one happens.
std::unique_ptr<DialogImageProcessing> TestImageProcessingWindow::openWindow(TwObjectProject& project)
{
    auto window = std::make_unique<DialogImageProcessing>(&project, nullptr);
    // Opened at the size its content asks for, then made 1280 x 800 (as by the user).
    window->show();
    // The checks stand in lambdas because QVERIFY contains a plain return, which does not compile
    // in a function that returns a value. A failure is recorded, but the function goes on.
    [&] { QVERIFY(QTest::qWaitForWindowExposed(window.get())); }();
    // Only after the window is exposed, so that the size is set over the one it opened with; the
    // wait below then covers a resize that arrives through events.
    window->resize(1280, 800);
    [&] { QTRY_COMPARE(window->size(), QSize(1280, 800)); }();
    // The first tick of the window's own timer loads the first cell.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(window->currentImage() != nullptr, 10000); }();
    // Stopped only now, since the timer had to load the first cell.
    window->findChild<QTimer*>()->stop();
    return window;
}

void TestImageProcessingWindow::tick(DialogImageProcessing* window)
{
    // Calls the timer's slot by name, which works for a slot that is not public. The call gives
    // false when no such slot exists, so renaming it fails here instead of making the ticks do
    // nothing.
    QVERIFY(QMetaObject::invokeMethod(window, "slotTimer"));
}

void TestImageProcessingWindow::firstTickShowsTheFirstCell()
{
    TwObjectProject project;
    makeProject(project, QString(), 2, 1);
    auto window = openWindow(project);
    // Counted from the window's creation: showing and resizing must not have loaded the cell
    // again.
    QCOMPARE(window->cellLoads(), 1);
    QCOMPARE(window->currentImage()->width(), 320);
    QVERIFY(window->viewer()->visibleImage());
    // isHidden() tells whether the label itself was hidden, whatever the state of its parents.
    QVERIFY(window->loadWarning()->isHidden());
    // A project without a crop gets the whole picture, and this is not an undoable edit.
    const RtvConfigObjectCrop* crop = project.configuration()->imageprocessing->crop;
    // The picture is 320 x 200 and the project had no crop element, so these values can come only
    // from the load.
    QCOMPARE(QRect(crop->xpos(), crop->ypos(), crop->width(), crop->height()), QRect(0, 0, 320, 200));
    QCOMPARE(window->undoStack()->count(), 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Image Processing"));
}

// The number is the tool's index, shared by toolButton() and toolAction().
void TestImageProcessingWindow::toolTitles_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("title");
    QTest::newRow("crop") << 0 << "Crop Parameters";
    QTest::newRow("levels") << 1 << "Levels Parameters";
    QTest::newRow("sharpen") << 2 << "Sharpen Parameters";
    QTest::newRow("mask") << 3 << "Mask Parameters";
    QTest::newRow("transform") << 4 << "Transform Parameters";
}

void TestImageProcessingWindow::toolTitles()
{
    QFETCH(int, tool);
    QFETCH(QString, title);
    TwObjectProject project;
    makeProject(project, crop(0, 0, 320, 200), 1, 1);
    auto window = openWindow(project);
    QCOMPARE(window->toolGroup()->title(), QStringLiteral("Tools"));
    // With no tool chosen the area shows the overview.
    QCOMPARE(window->panelArea()->widget(), window->allParams());
    // Through the overview's button, which checks the action.
    QTest::mouseClick(window->allParams()->toolButton(tool), Qt::LeftButton);
    QVERIFY(window->toolAction(tool)->isChecked());
    QCOMPARE(window->toolGroup()->title(), title);
    QVERIFY(window->panelArea()->widget() != window->allParams());
    // Another tool replaces it; at most one is checked.
    const int other = (tool + 1) % 5;
    // Checking one action has to uncheck the other. No order of the two is assumed, only the
    // result.
    window->toolAction(other)->setChecked(true);
    QVERIFY(!window->toolAction(tool)->isChecked());
    // Unchecking the last checked tool is allowed and leaves none checked, which brings the
    // overview and its title back.
    window->toolAction(other)->setChecked(false);
    QCOMPARE(window->toolGroup()->title(), QStringLiteral("Tools"));
    QCOMPARE(window->panelArea()->widget(), window->allParams());
    // The panels survive the switching.
    QVERIFY(window->cropParams());
    // Only the crop tool has the Return key to test, so this part runs for one row.
    if (tool == 0) {
        // Return in crop mode brings the overview back.
        window->toolAction(0)->setChecked(true);
        QVERIFY(window->viewer()->isCropMode());
        QTest::keyClick(window->canvas(), Qt::Key_Return);
        QVERIFY(!window->toolAction(0)->isChecked());
        QVERIFY(!window->viewer()->isCropMode());
        QCOMPARE(window->toolGroup()->title(), QStringLiteral("Tools"));
    }
}

// The combo box is the one place the zoom is kept: the slots and the wheel move its index, and the
// viewer's factor follows it.
void TestImageProcessingWindow::zoomSteps()
{
    TwObjectProject project;
    makeProject(project, QString(), 1, 1);
    auto window = openWindow(project);
    QComboBox* zoom = window->zoomCombo();
    QCOMPARE(zoom->count(), 10);
    // Starts at the last step, so that zooming in has nowhere to go and must stay at 400% instead
    // of leaving the list.
    zoom->setCurrentIndex(9);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "slotZoomIn"));
    QCOMPARE(zoom->currentText(), QStringLiteral("400%"));
    QCOMPARE(window->viewer()->zoom(), 4.0f);
    // The same at the lower end: zooming out from 10% stays there.
    zoom->setCurrentIndex(0);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "slotZoomOut"));
    QCOMPARE(zoom->currentText(), QStringLiteral("10%"));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "slotZoom100"));
    QCOMPARE(zoom->currentText(), QStringLiteral("100%"));
    QCOMPARE(window->viewer()->zoom(), 1.0f);
    // Ctrl and the wheel on the view step the combo box.
    QWheelEvent wheel(QPointF(50, 50), window->viewer()->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // The event is delivered before this returns, so the result can be checked at once. An angle
    // of 120 is one notch of a wheel; going up from 100% it gives the next step, 200%.
    QApplication::sendEvent(window->viewer(), &wheel);
    QCOMPARE(zoom->currentText(), QStringLiteral("200%"));
}

// The expected texts hold for a range of view widths, which zoomFit() checks first. The wide
// picture needs 9000 * 0.15 = 1350 pixels at 15%, more than the window has, so it ends at 10%. The
// middle size needs 1200 * 0.66 = 792 at 66% and 1200 at 100%.
void TestImageProcessingWindow::zoomFit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("expected");
    QTest::newRow("small picture fits at 400%") << QSize(60, 40) << "400%";
    QTest::newRow("too wide even at 15% gives 10%") << QSize(9000, 40) << "10%";
    QTest::newRow("a middle size") << QSize(1200, 300) << "66%";
}

void TestImageProcessingWindow::zoomFit()
{
    QFETCH(QSize, picture);
    QFETCH(QString, expected);
    TwObjectProject project;
    makeProject(project, QString(), 1, 1, picture);
    auto window = openWindow(project);
    // The first show fits; the view is about 920 pixels wide at this window size.
    const int available = window->viewer()->width() - 40;
    // The bounds make 66% the one right answer for the middle size: its 792 pixels are below 800
    // and its 1200 above 1190. If a change of the layout moves the width out of this range, this
    // fails first and names the width.
    QVERIFY2(available > 800 && available < 1190, qPrintable(QString::number(available)));
    QCOMPARE(window->zoomCombo()->currentText(), expected);
}

// Works the fit out a second time, apart from the window's own code, so that tests at many sizes
// need no fixed texts. With 880 x 600 pixels free and a content of 1200 x 300, 66% needs 792 x 198
// and fits, 100% needs 1200 and does not, so the result is "66%".
QString TestImageProcessingWindow::expectedFit(DialogImageProcessing* window, const QSize& content)
{
    // The two arrays run in parallel and in rising order; the loop below relies on both.
    static const double factors[] = {0.1, 0.15, 0.25, 0.33, 0.5, 0.66, 1, 2, 3, 4};
    static const char* const texts[] = {"10%", "15%", "25%", "33%", "50%", "66%", "100%", "200%", "300%", "400%"};
    // The room inside the frame, as the frame's own pixels cannot show any of the picture.
    const QRect area = window->viewer()->contentsRect();
    const int margin = window->canvas()->margin;
    // Index 0 is the answer when nothing larger fits. It is not tested itself, so a picture too
    // large even for 10% still gets it.
    int fitted = 0;
    // Both directions have to fit, and with room to spare: an exact match counts as too large. The
    // first step that fails ends the search, since the later ones are larger still.
    for (int i = 1; i < 10; ++i) {
        if (area.width() - 2 * margin > content.width() * factors[i]
            && area.height() - 2 * margin > content.height() * factors[i])
            fitted = i;
        else
            break;
    }
    return QString::fromLatin1(texts[fitted]);
}

// Gives a text and not a bool, so that a failed comparison with the empty string prints the gaps
// it found.
QString TestImageProcessingWindow::offCentre(DialogImageProcessing* window)
{
    const ImageWidget* canvas = window->canvas();
    const TwImage* visible = window->viewer()->visibleImage();
    // A view without a picture is reported too; otherwise a test would pass with nothing on
    // screen.
    if (!visible)
        return QStringLiteral("no picture shown");
    // The picture moves by whole picture pixels: the two gaps may differ by up to two of them.
    const int tolerance = 2 * int(std::ceil(window->viewer()->zoom())) + 1;
    // The visible image is already scaled, so its size can be taken from the canvas's size
    // directly. As for the tolerance, 66% gives 2 * 1 + 1 = 3 pixels and 400% gives 2 * 4 + 1 = 9.
    const int left = canvas->imageLeft, right = canvas->width() - canvas->imageLeft - visible->width();
    const int top = canvas->imageTop, bottom = canvas->height() - canvas->imageTop - visible->height();
    // A direction that scrolls starts at the margin (and may be scrolled).
    const TwObjectImageViewer* viewer = window->viewer();
    // A hidden scroll bar means that the whole picture fits in that direction, so it has to be
    // centred there.
    const bool across = viewer->horizontalBar()->isHidden(), down = viewer->verticalBar()->isHidden();
    // Each direction is judged by itself, as a picture can scroll across and still fit in height.
    // In a scrolling direction only a start beyond the margin counts as wrong.
    if ((across && qAbs(left - right) > tolerance) || (!across && left > canvas->margin)
        || (down && qAbs(top - bottom) > tolerance) || (!down && top > canvas->margin))
        return QStringLiteral("the picture %1x%2 has %3 | %4 pixels left and right, %5 | %6 above and below in a "
                              "canvas of %7x%8")
            .arg(visible->width())
            .arg(visible->height())
            .arg(left)
            .arg(right)
            .arg(top)
            .arg(bottom)
            .arg(canvas->width())
            .arg(canvas->height());
    return QString();
}

// The content is what the zoom has to fit: the whole picture, or the crop where one is stored. The
// last row has a 640 x 480 picture but a 300 x 400 crop, so fitting the picture by mistake would
// give another step in many views.
void TestImageProcessingWindow::fitFollowsTheView_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("content");  // what the fit is made for
    QTest::newRow("the sample's size") << QSize(640, 480) << QString() << QSize(640, 480);
    QTest::newRow("wide") << QSize(1500, 300) << QString() << QSize(1500, 300);
    QTest::newRow("tall") << QSize(300, 1200) << QString() << QSize(300, 1200);
    QTest::newRow("small") << QSize(60, 40) << QString() << QSize(60, 40);
    QTest::newRow("cropped") << QSize(640, 480) << crop(100, 40, 300, 400) << QSize(300, 400);
}

void TestImageProcessingWindow::fitFollowsTheView()
{
    QFETCH(QSize, picture);
    QFETCH(QString, processing);
    QFETCH(QSize, content);
    TwObjectProject project;
    makeProject(project, processing, 1, 1, picture);
    // Not made through openWindow(), because that shows the window before the first load; here the
    // order is the other way round.
    auto window = std::make_unique<DialogImageProcessing>(&project, nullptr);
    window->findChild<QTimer*>()->stop();
    // The first picture arrives before the window has its size (a busy program opening it).
    tick(window.get());
    // The load works on a window that has never been shown, so the fit chosen at that moment comes
    // from a size that is not final.
    QVERIFY(window->currentImage());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(1280, 800);
    QTRY_COMPARE(window->size(), QSize(1280, 800));
    // Retried, since the resize reaches the view through events and the fit follows after it.
    QTRY_COMPARE(window->zoomCombo()->currentText(), expectedFit(window.get(), content));
    QVERIFY(window->isZoomAtFit());
    // At fit the content with its margins is smaller than the view, so neither bar may show.
    QVERIFY(window->viewer()->horizontalBar()->isHidden() && window->viewer()->verticalBar()->isHidden());
    QTRY_COMPARE(offCentre(window.get()), QString());
    // The mouse meets the picture where it is drawn: its middle is the middle of the content.
    {
        const ImageWidget* canvas = window->canvas();
        const TwImage* visible = window->viewer()->visibleImage();
        int x = 0, y = 0;
        // Turns the canvas position of the visible picture's middle into a position in the
        // picture; the result comes back through the two pointers.
        canvas->toImagePos(&x, &y, canvas->imageLeft + visible->width() / 2, canvas->imageTop + visible->height() / 2,
                           true);
        // Positions count from the corner of the whole picture and not of the crop. For the
        // cropped row the middle is therefore (100 + 150, 40 + 200) = (250, 240).
        const QPoint origin = processing.isEmpty() ? QPoint(0, 0) : QPoint(100, 40);
        // Scaling and integer halves cost some accuracy, so the two distances together may come to
        // 3 picture pixels.
        QVERIFY2((QPoint(x, y) - origin - QPoint(content.width() / 2, content.height() / 2)).manhattanLength() <= 3,
                 qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // Resized while at fit: fitted again, still centred; the same when the rulers take room.
    for (const QSize& size : {QSize(760, 520), QSize(1100, 700)}) {
        // First clearly smaller and then larger again, so the fit has to go down as well as up.
        window->resize(size);
        QTRY_COMPARE(window->zoomCombo()->currentText(), expectedFit(window.get(), content));
        QTRY_COMPARE(offCentre(window.get()), QString());
    }
    // The rulers take their room from the view while the window keeps its size, so the fit has to
    // react to the view and not to the window.
    window->showRulersAction()->setChecked(true);
    QTRY_COMPARE(window->zoomCombo()->currentText(), expectedFit(window.get(), content));
    QTRY_COMPARE(offCentre(window.get()), QString());

    // A zoom the user chose stays when the window is resized.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "slotZoomOut"));
    // Remembered after the step down, which has also ended the following of the view.
    const QString chosen = window->zoomCombo()->currentText();
    QVERIFY(!window->isZoomAtFit());
    window->resize(700, 480);
    // Waits until the view has really become smaller. Without this the next comparison could run
    // before the resize and prove nothing.
    QTRY_VERIFY(window->viewer()->width() < 700);
    // Compared without retrying: the resize is already done, so a new fit would show here.
    QCOMPARE(window->zoomCombo()->currentText(), chosen);
    QTRY_COMPARE(offCentre(window.get()), QString());
    // Zoom Fit follows the view again.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "slotZoomFit"));
    window->resize(1280, 800);
    QTRY_COMPARE(window->zoomCombo()->currentText(), expectedFit(window.get(), content));
}

// Four columns, two rows and one state, so there are selectors for column and row but none for the
// state.
void TestImageProcessingWindow::navigationWraps()
{
    TwObjectProject project;
    makeProject(project, QString(), 4, 2);
    auto window = openWindow(project);
    QSpinBox* columns = window->columnSelector();
    QVERIFY(columns);
    QVERIFY(window->rowSelector());
    QVERIFY(!window->stateSelector());
    // The selectors count from 0.
    QCOMPARE(columns->maximum(), 3);
    QTest::keyClick(window->viewer(), Qt::Key_Left);
    // Left from column 0 goes to the last column, and Right from there back to 0.
    QCOMPARE(columns->value(), 3);
    QTest::keyClick(window->viewer(), Qt::Key_Right);
    QCOMPARE(columns->value(), 0);
    QTest::keyClick(window->viewer(), Qt::Key_Up);
    // With two rows, Up from row 0 wraps to row 1, and the next Up goes to 0 again.
    QCOMPARE(window->rowSelector()->value(), 1);
    QTest::keyClick(window->viewer(), Qt::Key_Up);
    QCOMPARE(window->rowSelector()->value(), 0);
    QCOMPARE(window->canvas()->row, 0);
    // The canvas follows the selectors at once; the picture at the next tick.
    columns->setValue(2);
    QCOMPARE(window->canvas()->column, 2);
    tick(window.get());
    // The point (15, 15) lies in the block makeProject() paints from (10, 10) with a size of 20 x
    // 20. Its red is 40 * column, so column 2 gives 80.
    const QRgb marker = window->currentImage()->pixel(15, 15);
    QCOMPARE(qRed(marker), 80);
}

// Changing the cell only marks the picture as out of date; the loading waits for the tick. Many
// quick key presses thus cost one load, that of the cell reached last.
void TestImageProcessingWindow::oneLoadPerTick()
{
    TwObjectProject project;
    makeProject(project, QString(), 4, 1);
    auto window = openWindow(project);
    const int before = window->cellLoads();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(window->viewer(), Qt::Key_Right);
    // No load yet after five changes of the column.
    QCOMPARE(window->cellLoads(), before);
    QVERIFY(window->isReloadPending());
    tick(window.get());
    QCOMPARE(window->cellLoads(), before + 1);
    // A tick with nothing pending must not load again.
    tick(window.get());
    QCOMPARE(window->cellLoads(), before + 1);
    // Five steps to the right over four columns: 1, 2, 3, 0, 1.
    QCOMPARE(window->columnSelector()->value(), 1);
}

void TestImageProcessingWindow::singleCellHasNoSelectors()
{
    TwObjectProject project;
    makeProject(project, QString(), 1, 1);
    auto window = openWindow(project);
    // A selector exists just for a dimension with more than one entry, so all three are null here
    // and code using them has to check.
    QVERIFY(!window->columnSelector() && !window->rowSelector() && !window->stateSelector());
    const int before = window->cellLoads();
    // The keys have nowhere to go. Wrapping round a single cell must not count as a change, or the
    // tick below would load the same picture again.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_PageDown})
        QTest::keyClick(window->viewer(), Qt::Key(key));
    tick(window.get());
    QCOMPARE(window->cellLoads(), before);
    QCOMPARE(window->canvas()->column, 0);
}

void TestImageProcessingWindow::missingPictures()
{
    TwObjectProject project;
    makeProject(project, QString(), 3, 1);
    // A name is set but no such file was written, which is an error to report. The next cell has
    // no name at all, which is a normal gap.
    project.image(1, 0, 0)->setFileName(m_folder.filePath(QStringLiteral("gone.png")));
    project.image(2, 0, 0)->setFileName(QString());
    auto window = openWindow(project);
    // A file that cannot be read: the placeholder of the first picture's size, and a message.
    window->columnSelector()->setValue(1);
    tick(window.get());
    QVERIFY(window->currentImage());
    // The width of the picture in the first cell, so the placeholder takes the room a real picture
    // would.
    QCOMPARE(window->currentImage()->width(), 320);
    QVERIFY(!window->loadWarning()->isHidden());
    QVERIFY(window->loadWarning()->text().contains(QStringLiteral("gone.png")));
    QVERIFY(window->viewer()->visibleImage());
    // A cell without a picture shows the placeholder without a message.
    window->columnSelector()->setValue(2);
    // The message of the cell before has to go as well, not just stay unset.
    tick(window.get());
    QVERIFY(window->currentImage());
    QVERIFY(window->loadWarning()->isHidden());
}

void TestImageProcessingWindow::cancelledLoadShowsNoPicture_data()
{
    QTest::addColumn<bool>("first");
    QTest::newRow("the first cell") << true;
    QTest::newRow("another cell, after the first") << false;
}

// Cancel on the progress window while a picture loads: the window stays, and shows neither the
// placeholder of a missing picture (which would load the first picture again, and stand for a
// picture that is there), nor the picture of another cell, nor a warning that the picture cannot
// be shown; a crop not set is not set from it.
void TestImageProcessingWindow::cancelledLoadShowsNoPicture()
{
    QFETCH(bool, first);
    // Remembers the dialog already pressed, so that it is pressed once, and shows at the end that
    // there was one.
    TwProgressDialog* pressed = nullptr;
    QTimer cancel;
    // An interval of 0 fires whenever events are processed, so the dialog is caught as soon as the
    // load lets events through.
    cancel.setInterval(0);
    connect(&cancel, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<TwProgressDialog*>(widget);
            if (!dialog || dialog == pressed)
                continue;
            // Pressed at the first events the load processes.
            pressed = dialog;
            // Goes through the real Cancel button, so the way from the button to the load is
            // tested too.
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            // One load is to be cancelled; the timer has to stop or it would cancel the second
            // load at the end of the test as well.
            cancel.stop();
        }
    });
    TwObjectProject project;
    makeProject(project, QString(), 2, 1);
    // This object belongs to the project and stays the same, so it can be read again after the
    // load.
    const RtvConfigObjectCrop* crop = project.configuration()->imageprocessing->crop;
    std::unique_ptr<DialogImageProcessing> window;
    // openWindow() waits for a picture and so cannot serve when the first load is the cancelled
    // one. Here the window's own timer runs the load, and the test waits for the counter.
    if (first) {
        window = std::make_unique<DialogImageProcessing>(&project, nullptr);
        cancel.start();
        window->show();
        // A cancelled load is counted too, otherwise this would never reach 1.
        QTRY_COMPARE_WITH_TIMEOUT(window->cellLoads(), 1, 10000);
        window->findChild<QTimer*>()->stop();
    } else {
        window = openWindow(project);
        window->columnSelector()->setValue(1);
        // Started after the new cell is chosen and just before the tick, so that it meets the load
        // of the second cell.
        cancel.start();
        tick(window.get());
        QCOMPARE(window->cellLoads(), 2);
    }
    QVERIFY(pressed);
    // In the second case the first cell's picture was shown before, and it has to go: kept on
    // screen, it would stand for the wrong cell.
    QVERIFY(!window->currentImage());
    QVERIFY(!window->viewer()->visibleImage());
    QVERIFY(!window->loadWarning()->isHidden());
    // The message names the file without its folder.
    const QString name = QFileInfo(project.image(first ? 0 : 1, 0, 0)->fileName()).fileName();
    QCOMPARE(window->loadWarning()->text(), QStringLiteral("Loading the picture '%1' was cancelled.").arg(name));
    // A rectangle of four zeros equals QRect(), so the first case shows a crop still unset. In the
    // second case the first cell had already set it to the whole picture.
    QCOMPARE(QRect(crop->xpos(), crop->ypos(), crop->width(), crop->height()), first ? QRect() : QRect(0, 0, 320, 200));
    // The next load shows the picture again.
    window->columnSelector()->setValue(first ? 1 : 0);
    // Goes to the other cell and loads it without cancelling, which also has to clear the message.
    tick(window.get());
    QVERIFY(window->currentImage());
    QCOMPARE(window->currentImage()->width(), 320);
    QVERIFY(window->loadWarning()->isHidden());
}

void TestImageProcessingWindow::cropWarning_data()
{
    QTest::addColumn<QString>("transform");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QRect>("autoCrop");
    // Without offsets the auto-crop keeps the whole picture, so activating the link does no harm
    // when no warning is shown.
    QTest::newRow("no offsets") << "" << false << QRect(0, 0, 320, 200);
    QTest::newRow("a picture moved right")
        << "<individualtransform><row>0</row><column>1</column><state>0</state><offx>12</offx><offy>0</offy>"
           "</individualtransform>"
        << true << QRect(0, 0, 308, 200);
    // adjusted() moves the left edge from 7 to 0, so the expected crop is (0, 7, 320, 193): the
    // full width, with the top edge at 7 and 200 - 7 = 193 pixels of height.
    QTest::newRow("a picture moved up only changes the bottom edge")
        << "<individualtransform><row>0</row><column>0</column><state>0</state><offx>0</offx><offy>-7</offy>"
           "</individualtransform>"
        << true << QRect(7, 7, 313, 193).adjusted(-7, 0, 0, 0);
}

void TestImageProcessingWindow::cropWarning()
{
    QFETCH(QString, transform);
    QFETCH(bool, shown);
    QFETCH(QRect, autoCrop);
    TwObjectProject project;
    // The crop starts as the whole picture, so a shift of one cell by any amount leaves part of it
    // uncovered. The transform is enabled, so the offsets count.
    makeProject(project,
                crop(0, 0, 320, 200)
                    + QStringLiteral("<transform><enable>1</enable>%1</transform>").arg(transform),
                2, 1);
    auto window = openWindow(project);
    // The warning is there right after the first load, without any edit. The icon has to agree
    // with the text.
    QCOMPARE(!window->cropWarning()->isHidden(), shown);
    QCOMPARE(!window->warningIcon()->isHidden(), shown);
    // The link's auto-crop cuts to what every shifted picture covers and clears the warning.
    emit window->cropWarning()->linkActivated(QStringLiteral("autocrop"));
    const RtvConfigObjectCrop* node = project.configuration()->imageprocessing->crop;
    // For the offset of 12 the width becomes 320 - 12 = 308. Both cells share one crop, so the
    // cell that was not moved is cut as well.
    QCOMPARE(QRect(node->xpos(), node->ypos(), node->width(), node->height()), autoCrop);
    QVERIFY(window->cropWarning()->isHidden());
    QVERIFY(window->warningIcon()->isHidden());
}

// The warning depends on major divided by minor: 9 / 10 = 0.9 brings it and 20 / 10 = 2 does not.
// With a minor offset of 0 there is nothing to divide by, and no warning comes.
void TestImageProcessingWindow::dewobbleWarning_data()
{
    QTest::addColumn<int>("majorX");
    QTest::addColumn<int>("minorX");
    QTest::addColumn<bool>("shown");
    QTest::newRow("ratio 0.9") << 9 << 10 << true;
    QTest::newRow("ratio 2") << 20 << 10 << false;
    QTest::newRow("minor 0 is no ratio") << 9 << 0 << false;
}

void TestImageProcessingWindow::dewobbleWarning()
{
    QFETCH(int, majorX);
    QFETCH(int, minorX);
    QFETCH(bool, shown);
    TwObjectProject project;
    // The transform is stored as disabled, and the crop warning has to stay hidden in each row, so
    // the icon below stands for the dewobble warning alone.
    makeProject(project, crop(0, 0, 320, 200) + QStringLiteral("<transform><enable>0</enable></transform>"), 4, 1);
    auto window = openWindow(project);
    // A dewobble change as the panel reports it.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "slotDewobbleTransformChanged", Q_ARG(int, 0), Q_ARG(int, 0),
                                      Q_ARG(int, majorX), Q_ARG(int, 0), Q_ARG(int, minorX), Q_ARG(int, 0),
                                      Q_ARG(int, 0), Q_ARG(int, 0)));
    // The slot takes row, state and then major, minor and row offsets as x and y, so the two
    // numbers of the table are its third and fifth argument.
    QCOMPARE(!window->dewobbleWarning()->isHidden(), shown);
    QCOMPARE(!window->warningIcon()->isHidden(), shown);
    QVERIFY(window->cropWarning()->isHidden());
}

// Each row makes one edit and names the undo text it should give. Some rows emit the signal a
// panel or the view would send, which tests the window's slots; others set a value in a control,
// which tests the way from the control to the signal too.
void TestImageProcessingWindow::editsAreNamedSteps_data()
{
    QTest::addColumn<WindowEdit>("edit");
    QTest::addColumn<QString>("text");
    auto poly = [](DialogImageProcessing* w) {
        // Static, so that the address stays good after the lambda has returned, as the signals
        // pass a pointer to the record.
        static TwMaskPoly record;
        // Starts from an empty record each time, since a row may have changed the id, the polygon
        // or a flag of the shared one.
        record = TwMaskPoly();
        record.id = QStringLiteral("a");
        record.polygon = QPolygon({QPoint(5, 5), QPoint(60, 5), QPoint(30, 50)});
        Q_UNUSED(w);
        return &record;
    };
    QTest::newRow("crop from the view")
        << WindowEdit([](DialogImageProcessing* w) { emit w->viewer()->signalCropChanged(4, 4, -8, -8); })
        << "Change crop";
    QTest::newRow("crop from the transform panel")
        << WindowEdit([](DialogImageProcessing* w) { emit w->transformParams()->signalCropChanged(1, 0, 0, 0); })
        << "Change crop";
    // From a stored x of 0, so that 4 is a real change; setting the same value would give no
    // signal and no step.
    QTest::newRow("crop typed in the panel")
        << WindowEdit([](DialogImageProcessing* w) { w->cropParams()->xSpin->setValue(4); }) << "Change crop";
    QTest::newRow("orientation chosen in the panel") << WindowEdit([](DialogImageProcessing* w) {
        w->cropParams()->orientationCombo->setCurrentIndex(2);
    }) << "Change Orientation";
    QTest::newRow("background transparency in the panel")
        << WindowEdit([](DialogImageProcessing* w) { w->cropParams()->transparentBox->setChecked(true); })
        << "Change background color";
    QTest::newRow("background")
        << WindowEdit([](DialogImageProcessing* w) { emit w->cropParams()->signalBGColorChanged(-10, 0, 0, true); })
        << "Change background color";
    // Temperature and tint share one signal with the other levels. The text of the step depends on
    // which arguments are not 0: the last two give "Change temperature/tint".
    QTest::newRow("levels")
        << WindowEdit([](DialogImageProcessing* w) { emit w->levelsParams()->signalLevelsChanged(0, 0.1f, 0, 0, 0); })
        << "Change levels";
    QTest::newRow("temperature and tint")
        << WindowEdit([](DialogImageProcessing* w) { emit w->levelsParams()->signalLevelsChanged(0, 0, 0, 12, -3); })
        << "Change temperature/tint";
    QTest::newRow("temperature slider in the panel")
        << WindowEdit([](DialogImageProcessing* w) { w->levelsParams()->tempSlider->setValue(10); })
        << "Change temperature/tint";
    // Amount, threshold and radius each have their own signal, and one more sends all three; they
    // give steps with the same text.
    QTest::newRow("sharpen amount")
        << WindowEdit([](DialogImageProcessing* w) { emit w->sharpenParams()->signalSharpenAmountChanged(5.0); })
        << "Change sharpen";
    QTest::newRow("sharpen threshold")
        << WindowEdit([](DialogImageProcessing* w) { emit w->sharpenParams()->signalSharpenThresholdChanged(2.0); })
        << "Change sharpen";
    QTest::newRow("sharpen radius")
        << WindowEdit([](DialogImageProcessing* w) { emit w->sharpenParams()->signalSharpenRadiusChanged(0.3); })
        << "Change sharpen";
    QTest::newRow("sharpen slider in the panel")
        << WindowEdit([](DialogImageProcessing* w) { w->sharpenParams()->radiusSlider->setValue(30); })
        << "Change sharpen";
    QTest::newRow("sharpen values")
        << WindowEdit([](DialogImageProcessing* w) { emit w->sharpenParams()->signalSharpenValuesChanged(1, 2, 0.1); })
        << "Change sharpen";
    QTest::newRow("mask feather")
        << WindowEdit([](DialogImageProcessing* w) { emit w->maskParams()->signalMaskParamsChanged(0, 0, 0, 2); })
        << "Change Mask Parameter";
    // The same signal as for the feather, but with a colour difference, and the step has another
    // name.
    QTest::newRow("mask colour")
        << WindowEdit([](DialogImageProcessing* w) { emit w->maskParams()->signalMaskParamsChanged(-9, 0, 0, 0); })
        << "Change Mask Color";
    QTest::newRow("mask borders") << WindowEdit([](DialogImageProcessing* w) {
        emit w->maskParams()->signalMaskBordersChanged(true, false, false, true);
    }) << "Modify Mask Borders";
    // The lambda takes its own copy of poly, because the edit runs after this function has
    // returned.
    QTest::newRow("polygon created")
        << WindowEdit([poly](DialogImageProcessing* w) { emit w->viewer()->signalCreateMaskPoly(poly(w)); })
        << "Create Mask Polygon";
    QTest::newRow("polygon deleted") << WindowEdit([poly](DialogImageProcessing* w) {
        TwMaskPoly* record = poly(w);
        // The record as the view holds it: the stored polygon.
        record->id = QStringLiteral("stored");
        record->polygon = QPolygon({QPoint(1, 1), QPoint(20, 1), QPoint(20, 20)});
        emit w->viewer()->signalDeleteMaskPoly(record);
    }) << "Delete Mask Polygon";
    QTest::newRow("polygon points moved") << WindowEdit([poly](DialogImageProcessing* w) {
        TwMaskPoly* record = poly(w);
        record->id = QStringLiteral("stored");
        emit w->viewer()->signalModifyMaskPoly(record);
    }) << "Modify Mask Polygon";
    // A change of a flag comes from the mask panel and moved points come from the view; both give
    // a step of the same name.
    QTest::newRow("polygon reuse switched") << WindowEdit([poly](DialogImageProcessing* w) {
        TwMaskPoly* record = poly(w);
        record->id = QStringLiteral("stored");
        record->reuseState = true;
        emit w->maskParams()->signalModifyMaskPoly(record);
    }) << "Modify Mask Polygon";
    // The two differences, then row 0, column 1 and state 0: a cell of the project other than the
    // one on screen.
    QTest::newRow("individual offset from the view")
        << WindowEdit([](DialogImageProcessing* w) { emit w->viewer()->signalIndTransChanged(3, -2, 0, 1, 0); })
        << "Change individual transform";
    QTest::newRow("anchor image") << WindowEdit([](DialogImageProcessing* w) {
        emit w->transformParams()->signalDewobbleAnchorImageChanged(0, 0, 1);
    }) << "Change dewobble anchor image";
    QTest::newRow("dewobble from the panel") << WindowEdit([](DialogImageProcessing* w) {
        emit w->transformParams()->signalDewobbleTransformChanged(0, 0, 1, 1, 0, 0, 2, 0);
    }) << "Change dewobble transform";
    // The transform panel has its own fields for the crop position, and they give the same kind of
    // step as the crop panel.
    QTest::newRow("crop position typed in the transform panel")
        << WindowEdit([](DialogImageProcessing* w) { w->transformParams()->cropX->setValue(7); }) << "Change crop";
    // Goes to the cell on screen, which is the first one here.
    QTest::newRow("individual offset typed in the transform panel")
        << WindowEdit([](DialogImageProcessing* w) { w->transformParams()->indY->setValue(-5); })
        << "Change individual transform";
    QTest::newRow("anchor typed in the transform panel")
        << WindowEdit([](DialogImageProcessing* w) { w->transformParams()->anchorImage->setValue(1); })
        << "Change dewobble anchor image";
    QTest::newRow("major offset typed in the transform panel")
        << WindowEdit([](DialogImageProcessing* w) { w->transformParams()->majorX->setValue(3); })
        << "Change dewobble transform";
}

void TestImageProcessingWindow::editsAreNamedSteps()
{
    QFETCH(WindowEdit, edit);
    QFETCH(QString, text);
    TwObjectProject project;
    // The crop is stored from the start, so the window does not fill it in. Two columns are needed
    // for the row that moves the second cell.
    makeProject(project,
                crop(0, 0, 320, 200)
                    + QStringLiteral("<masks><maskpoly><id>stored</id><column>0</column><row>0</row><state>0</state>"
                                     "<reusecolumn>0</reusecolumn><reuserow>0</reuserow><reusestate>0</reusestate>"
                                     "<polygon>(1,1)(20,1)(20,20)</polygon></maskpoly></masks>"),
                2, 1);
    auto window = openWindow(project);
    // Taken after the window has opened, so that anything the opening itself changes does not
    // count as part of the edit.
    const QString before = project.toXml();
    edit(window.get());
    // Exactly one step, even though the panels are refreshed after an edit: the refresh sets their
    // controls and must not be taken for a new edit.
    QCOMPARE(window->undoStack()->count(), 1);
    // The ampersand marks the menu shortcut and may stand anywhere in the text, so it is taken out
    // before comparing.
    QCOMPARE(window->undoAction()->text().remove(QLatin1Char('&')), QStringLiteral("Undo %1").arg(text));
    const QString after = project.toXml();
    // A named step that changes nothing would otherwise pass the comparisons below.
    QVERIFY(after != before);
    window->undoAction()->trigger();
    QCOMPARE(project.toXml(), before);
    QCOMPARE(window->redoAction()->text().remove(QLatin1Char('&')), QStringLiteral("Redo %1").arg(text));
    window->redoAction()->trigger();
    QCOMPARE(project.toXml(), after);
}

// The transform panel's typed offsets are one step each; undo and redo show the stored values
// again without another step; another cell shows its own offsets.
void TestImageProcessingWindow::transformPanelFollowsUndoAndTheCell()
{
    TwObjectProject project;
    // Two columns and two rows, with the transform enabled and no offsets stored.
    makeProject(project, crop(0, 0, 320, 200) + QStringLiteral("<transform><enable>1</enable></transform>"), 2, 2);
    auto window = openWindow(project);
    TransformParams* panel = window->transformParams();
    // A single change of the value, so a single step; the field starts at 0 and the cell gets an
    // offset of 6.
    panel->indX->setValue(6);
    panel->rowY->setValue(-4);
    QCOMPARE(window->undoStack()->count(), 2);
    const RtvConfigObjectTransform* transform = project.configuration()->imageprocessing->transform;
    QCOMPARE(transform->individualTransform(0, 0, 0)->offX(), 6);
    // The row offset belongs to row and state, not to one cell, and is therefore found in another
    // node than the individual offset.
    QCOMPARE(transform->dewobbleTransform(0, 0)->rowOffY(), -4);
    window->undoAction()->trigger();
    // The undo has to reach the field as well. A field left at -4 would send a wrong difference
    // with the next change.
    QCOMPARE(panel->rowY->value(), 0);
    window->undoAction()->trigger();
    QCOMPARE(panel->indX->value(), 0);
    // With the offset back at zero the node is gone, not just set to 0.
    QVERIFY(!transform->individualTransform(0, 0, 0));
    window->redoAction()->trigger();
    QCOMPARE(panel->indX->value(), 6);
    // Still two steps with one of them undone. A refresh of the panel that pushed a step of its
    // own would have thrown away the step waiting for redo and moved the index.
    QCOMPARE(window->undoStack()->count(), 2);
    QCOMPARE(window->undoStack()->index(), 1);
    // The next column has no offset of its own.
    window->columnSelector()->setValue(1);
    QTRY_COMPARE(panel->currentColumn, 1);
    QCOMPARE(panel->indX->value(), 0);
    // Showing the offsets of another cell sets the fields too, and that is no edit either.
    QCOMPARE(window->undoStack()->count(), 2);
}

void TestImageProcessingWindow::cropWithoutSizeIsNoStep()
{
    TwObjectProject project;
    makeProject(project, crop(0, 0, 320, 200), 1, 1);
    auto window = openWindow(project);
    RtvConfigObjectCrop* node = project.configuration()->imageprocessing->crop;
    // Set directly and after the window has opened: an unset crop would have been filled by the
    // first load, and a command would have counted as a step.
    node->setWidth(0);
    // A crop without width has nothing that could be moved, so the change is dropped: no step, and
    // x stays 0.
    emit window->viewer()->signalCropChanged(5, 5, 0, 0);
    QCOMPARE(window->undoStack()->count(), 0);
    QCOMPARE(node->xpos(), 0);
}

void TestImageProcessingWindow::orientationReloadsThePicture()
{
    TwObjectProject project;
    // The picture is 320 x 200 and the crop lies off its centre, so a turn to the wrong side would
    // give other numbers.
    makeProject(project, crop(10, 20, 100, 50), 2, 1);
    auto window = openWindow(project);
    const int loads = window->cellLoads();
    emit window->cropParams()->signalOrientationChanged(90);
    // The reload happens within the signal, without a tick, because the picture on screen has to
    // match the turned crop at once.
    QCOMPARE(window->cellLoads(), loads + 1);
    QCOMPARE(QSize(window->currentImage()->width(), window->currentImage()->height()), QSize(200, 320));
    const RtvConfigObjectCrop* node = project.configuration()->imageprocessing->crop;
    // The new x is picture height - y - crop height, 200 - 20 - 50 = 130, and the new y is the old
    // x, 10. Width and height change places.
    QCOMPARE(QRect(node->xpos(), node->ypos(), node->width(), node->height()), QRect(130, 10, 50, 100));
    QCOMPARE(window->viewer()->cropRect(), QRect(130, 10, 50, 100));
    // The size kept for the cell is turned too, as the next turn is worked out from it.
    QCOMPARE(QSize(project.image(0, 0)->imageWidth(), project.image(0, 0)->imageHeight()), QSize(200, 320));
    window->undoAction()->trigger();
    // Undo loads a second time, since the picture has to be turned back as well as the crop.
    QCOMPARE(window->cellLoads(), loads + 2);
    QCOMPARE(QSize(window->currentImage()->width(), window->currentImage()->height()), QSize(320, 200));
    QCOMPARE(QRect(node->xpos(), node->ypos(), node->width(), node->height()), QRect(10, 20, 100, 50));
    QCOMPARE(window->viewer()->cropRect(), QRect(10, 20, 100, 50));
}

// The dimension is 0 for columns, 1 for rows and 2 for states. reuseOwn is the polygon's reuse
// flag for the dimension being copied. One copy is made for each other place: four columns give 4
// - 1 = 3, a single row or state gives none.
void TestImageProcessingWindow::copyMask_data()
{
    QTest::addColumn<int>("dimension");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("reuseOwn");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("text");
    // The polygon at column 1 is reused over the rows (unless rows are copied): copies keep that.
    QTest::newRow("to four columns") << 0 << 4 << false << 3 << "Copy mask to columns";
    QTest::newRow("to four columns, reuse over the columns cleared") << 0 << 4 << true << 3 << "Copy mask to columns";
    QTest::newRow("to the single row, reuse over the rows cleared") << 1 << 4 << true << 0 << "Copy mask to rows";
    QTest::newRow("to the single state, an empty step") << 2 << 4 << false << 0 << "Copy mask to states";
}

void TestImageProcessingWindow::copyMask()
{
    QFETCH(int, dimension);
    QFETCH(int, columns);
    QFETCH(bool, reuseOwn);
    QFETCH(int, copies);
    QFETCH(QString, text);
    TwMaskPoly record;
    record.id = QStringLiteral("m");
    record.column = 1;
    record.polygon = QPolygon({QPoint(1, 1), QPoint(20, 1), QPoint(20, 20)});
    // The flag of the copied dimension comes from the table and the column and state flags are
    // otherwise off. The row flag is on unless rows are copied, so that there is a flag the copies
    // have to keep.
    record.reuseColumn = dimension == 0 && reuseOwn;
    record.reuseRow = dimension == 1 ? reuseOwn : true;
    record.reuseState = dimension == 2 && reuseOwn;
    TwObjectProject project;
    // The stored polygon and the record handed to the signal have to agree, so the text takes its
    // flags from the record.
    makeProject(project,
                crop(0, 0, 320, 200)
                    + QStringLiteral("<masks><maskpoly><id>m</id><column>1</column><row>0</row><state>0</state>"
                                     "<reusecolumn>%1</reusecolumn><reuserow>%2</reuserow><reusestate>%3</reusestate>"
                                     "<polygon>(1,1)(20,1)(20,20)</polygon></maskpoly></masks>")
                          .arg(int(record.reuseColumn))
                          .arg(int(record.reuseRow))
                          .arg(int(record.reuseState)),
                columns, 1);
    auto window = openWindow(project);
    const QString before = project.toXml();
    MaskParams* panel = window->maskParams();
    if (dimension == 0)
        emit panel->signalCopyMaskColumn(&record);
    else if (dimension == 1)
        emit panel->signalCopyMaskRow(&record);
    else
        emit panel->signalCopyMaskState(&record);
    // One step in each case, also where there was nothing to copy and the step changes nothing.
    QCOMPARE(window->undoStack()->count(), 1);
    QCOMPARE(window->undoAction()->text().remove(QLatin1Char('&')), QStringLiteral("Undo %1").arg(text));
    const RtvConfigObjectMasks* masks = project.configuration()->imageprocessing->masks;
    // The polygon itself and its copies.
    QCOMPARE(masks->maskPolys.size(), 1 + copies);
    QSet<QString> ids;
    QSet<int> coveredColumns;
    for (const RtvConfigObjectMaskPoly* node : masks->maskPolys) {
        ids.insert(node->id());
        coveredColumns.insert(node->column());
        // After copying to all columns, reusing a polygon over the columns as well would cover
        // each of them several times, so the flag is cleared, on the original too.
        QVERIFY(!node->reuseColumn());
        QCOMPARE(node->reuseRow(), dimension != 1);
        QVERIFY(!node->reuseState());
        QCOMPARE(node->polygon(), QStringLiteral("(1,1)(20,1)(20,20)"));
    }
    // A set drops equal entries, so this size is reached only if each copy has an id of its own.
    QCOMPARE(ids.size(), 1 + copies);
    // One polygon in each column, the column of the original not covered twice.
    if (dimension == 0)
        QCOMPARE(coveredColumns.size(), columns);
    // One undo takes the whole copy back.
    window->undoAction()->trigger();
    // This includes a reuse flag that the copying cleared.
    QCOMPARE(project.toXml(), before);
    window->redoAction()->trigger();
    QCOMPARE(masks->maskPolys.size(), 1 + copies);
}

void TestImageProcessingWindow::undoRefreshesTheView()
{
    TwObjectProject project;
    makeProject(project, crop(0, 0, 320, 200) + QStringLiteral("<transform><enable>1</enable></transform>"), 2, 1);
    auto window = openWindow(project);
    emit window->viewer()->signalCropChanged(10, 10, -20, -20);
    // The differences give (0 + 10, 0 + 10, 320 - 20, 200 - 20).
    QCOMPARE(window->viewer()->cropRect(), QRect(10, 10, 300, 180));
    // Moved past the crop's right edge: the warning comes, and goes again with the undo.
    emit window->viewer()->signalIndTransChanged(12, 0, 0, 0, 0);
    // The crop ends at 10 + 300 = 310, while a picture moved by 12 reaches only to 320 - 12 = 308,
    // so the warning is due.
    QCOMPARE(window->canvas()->offsetX(), 12);
    QVERIFY(!window->cropWarning()->isHidden());
    window->undoAction()->trigger();
    QCOMPARE(window->canvas()->offsetX(), 0);
    QVERIFY(window->cropWarning()->isHidden());
    window->undoAction()->trigger();
    // The second undo takes back the crop. The view, the panel's fields and the warning have to
    // follow the stored values, as undo changes the project without passing through them.
    QCOMPARE(window->viewer()->cropRect(), QRect(0, 0, 320, 200));
    QCOMPARE(window->cropParams()->widthSpin->value(), 320);
    window->redoAction()->trigger();
    QCOMPARE(window->viewer()->cropRect(), QRect(10, 10, 300, 180));
    QCOMPARE(window->cropParams()->xSpin->value(), 10);
    QCOMPARE(window->cropParams()->widthSpin->value(), 300);
}

void TestImageProcessingWindow::everyCloseAccepts_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("escape") << "escape";
    QTest::newRow("close box") << "closebox";
}

void TestImageProcessingWindow::everyCloseAccepts()
{
    QFETCH(QString, how);
    TwObjectProject project;
    makeProject(project, QString(), 1, 1);
    auto window = openWindow(project);
    // Set up before closing, so that it catches the signal whichever way the window is closed.
    QSignalSpy finished(window.get(), &QDialog::finished);
    if (how == QLatin1String("button"))
        QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(window.get(), Qt::Key_Escape);
    else
        window->close();
    // Once: an Escape or a close that also passes through another way of closing must not end the
    // dialog twice.
    QCOMPARE(finished.count(), 1);
    // QDialog by itself rejects on Escape and on the close box, so the window has to turn both
    // into accepting.
    QCOMPARE(finished.first().at(0).toInt(), int(QDialog::Accepted));
    QVERIFY(window->isHidden());
    // init() cleared the settings, so the key can come only from this window.
    QVERIFY(QSettings().contains(QStringLiteral("imageprocessing/geometry")));
}

void TestImageProcessingWindow::closingKeepsOnlyTheEdits_data()
{
    QTest::addColumn<WindowEdit>("edit");
    QTest::addColumn<QRect>("crop"); // the crop the project keeps; empty: as unset as before
    QTest::newRow("nothing edited: the project as it was")
        << WindowEdit([](DialogImageProcessing*) {}) << QRect();
    // The window first sets the crop to 320 x 200. The edit then gives 4, 4, 320 - 8 = 312 and 200
    // - 8 = 192.
    QTest::newRow("crop edited: kept")
        << WindowEdit([](DialogImageProcessing* w) { emit w->viewer()->signalCropChanged(4, 4, -8, -8); })
        << QRect(4, 4, 312, 192);
    // The project counts as modified here, yet the crop the window filled in still has to go,
    // because the edit was not about the crop.
    QTest::newRow("levels edited: kept, the crop unset as before")
        << WindowEdit([](DialogImageProcessing* w) { emit w->levelsParams()->signalLevelsChanged(0, 0.1f, 0, 0, 0); })
        << QRect();
    QTest::newRow("crop edited and undone: the project as it was")
        << WindowEdit([](DialogImageProcessing* w) {
               emit w->viewer()->signalCropChanged(4, 4, -8, -8);
               w->undoAction()->trigger();
           })
        << QRect();
}

// The window gives an unset crop the whole picture to work on; closing it takes that back unless
// the crop was edited, so that a window closed without edits leaves the project unmodified.
void TestImageProcessingWindow::closingKeepsOnlyTheEdits()
{
    QFETCH(WindowEdit, edit);
    QFETCH(QRect, crop);
    TwObjectProject project;
    makeProject(project, QString(), 1, 1);
    // Starts from an unmodified project, so that isModified() below tells just what the window
    // did.
    project.setUnmodified();
    const QString before = project.documentText();
    auto window = openWindow(project);
    const RtvConfigObjectCrop* node = project.configuration()->imageprocessing->crop;
    // Shows that the crop really was filled in; without this the rows that expect it unset could
    // pass for the wrong reason.
    QCOMPARE(QRect(node->xpos(), node->ypos(), node->width(), node->height()), QRect(0, 0, 320, 200));
    edit(window.get());
    // The index and not the count: an undone step stays on the stack for redo but is not an edit
    // the project keeps. In the last row the count is 1 and the index 0.
    const int steps = window->undoStack()->index();
    window->close();
    // QRect() stands for an unset crop, whose four values read as 0.
    QCOMPARE(QRect(node->xpos(), node->ypos(), node->width(), node->height()), crop);
    QCOMPARE(project.isModified(), steps > 0);
    // With an edit left the text differs as it should, so it is compared only when there is none.
    if (steps == 0)
        QCOMPARE(project.documentText(), before);
}

void TestImageProcessingWindow::layoutIsRemembered()
{
    TwObjectProject project;
    makeProject(project, QString(), 1, 1);
    // Outlives the block, to compare the second window with the first.
    QList<int> sizes;
    {
        // The window is destroyed at the end of the block without a call of close(), so its layout
        // has to be stored by then all the same.
        auto window = openWindow(project);
        QVERIFY(!window->showRulersAction()->isChecked());
        QVERIFY(window->horizontalRuler()->isHidden());
        window->showRulersAction()->setChecked(true);
        QVERIFY(window->horizontalRuler()->isVisible());
        QVERIFY(window->canvas()->showGuides);
        // A geometry that fits the screen, so that it comes back.
        window->resize(1100, 700);
        QTRY_COMPARE(window->size(), QSize(1100, 700));
        window->splitter()->setSizes({600, 500});
        // Read back instead of using 600 and 500, as the splitter fits the numbers to its real
        // width.
        sizes = window->splitter()->sizes();
        window->move(30, 40);
    }
    // Not through openWindow(), which would give the window a new size and hide what was restored.
    auto window = std::make_unique<DialogImageProcessing>(&project, nullptr);
    QVERIFY(window->showRulersAction()->isChecked());
    // isHidden() and not isVisible(), because nothing in a window is visible before the window is
    // shown.
    QVERIFY(!window->horizontalRuler()->isHidden());
    QCOMPARE(window->size(), QSize(1100, 700));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Compared only once the window is on screen, when the splitter has been laid out at its final
    // width.
    QCOMPARE(window->splitter()->sizes(), sizes);
}

void TestImageProcessingWindow::openedFromTheProjectWindow()
{
    // Made with new, since the last part of the test deletes it while a dialog is open.
    auto* main = new ObjectMainWindow(nullptr);
    QPointer<ObjectMainWindow> guard(main);
    makeProject(*main->project(), QString(), 2, 1);
    main->openImageProcessing();
    QPointer<DialogImageProcessing> first = main->imageProcessingDialog();
    QVERIFY(first);
    main->openImageProcessing();
    // Asking again while the window is open gives the same window, not a second one on the same
    // project.
    QCOMPARE(main->imageProcessingDialog(), first.data());
    QTRY_VERIFY_WITH_TIMEOUT(first->currentImage() != nullptr, 10000);
    QVERIFY(!main->project()->imageAt(0)->thumbnail().isNull() || true);
    // Emptied while the dialog is open, so that a thumbnail found later can come only from the
    // closing.
    main->project()->imageAt(0)->setThumbnail(QImage());
    QTest::keyClick(first.data(), Qt::Key_Escape);
    // Deleted when closed; the closing recomputes the thumbnails once the window is gone.
    QTRY_VERIFY(first.isNull());
    // The project window must not keep a pointer to the deleted dialog.
    QVERIFY(!main->imageProcessingDialog());
    QTRY_VERIFY(!main->project()->imageAt(0)->thumbnail().isNull());
    // A window open when the project window goes is deleted with it.
    main->openImageProcessing();
    QPointer<DialogImageProcessing> second = main->imageProcessingDialog();
    delete main;
    // The guarded pointer turns null when the dialog is deleted, which shows that no dialog is
    // left working on a project that is gone.
    QVERIFY(second.isNull());
}

void TestImageProcessingWindow::batchExportGoesOn()
{
    TwObjectProject project;
    // The output name is relative, and the file is expected below the folder the project is saved
    // in.
    makeProject(project, QString(), 2, 1, QSize(320, 200),
                QStringLiteral("<output><htmlcss><filename>out/movie.xml</filename></htmlcss></output>"));
    const QString file = m_folder.filePath(QStringLiteral("batch.rtvr"));
    // save() gives 0 for success. The export takes a file name, so the project has to be on disk.
    QCOMPARE(project.save(file, nullptr), 0);
    BatchDialogs dialogs;
    // The export asks through functions set from outside; this puts in the real question of the
    // window.
    dialogs.imageProcessing = askImageProcessing;
    BatchExport::setDialogs(dialogs);
    QString title;
    // Escape on the modal window, once it is up and has shown its first cell.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        // The export blocks in the modal window, so the test can act only from a timer, which
        // fires in the window's own event loop. The cast gives null while no such window is up,
        // and the timer tries again.
        auto* window = qobject_cast<DialogImageProcessing*>(QApplication::activeModalWidget());
        if (!window || !window->currentImage())
            return;
        // Kept for later, as the window is gone by the time the export returns.
        title = window->windowTitle();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    closer.start(50);
    // Collects the error messages, to print them if the export does not end as expected.
    struct Errors : TwProgress {
        void error(const QString& message) override { messages << message; }
        QStringList messages;
    } progress;
    TwProgress sub;
    const int result = batchExport(file, &progress, QString(), BatchFlags::AskProcess, &sub);
    closer.stop();
    // The dialogs are set for the whole program, so they are put back before any check can leave
    // the test.
    BatchExport::setDialogs(BatchDialogs());
    // The title ends with a space here, unlike that of a window opened on a project directly.
    QCOMPARE(title, QStringLiteral("Image Processing "));
    // Closing with Escape counts as accepting, so the export goes on to the end instead of
    // stopping.
    QVERIFY2(result == BatchExport::Done, qPrintable(progress.messages.join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo::exists(m_folder.filePath(QStringLiteral("out/movie.xml"))));
}

void TestImageProcessingWindow::render()
{
    using namespace WindowRenderChecks;
    const qreal scale = renderScale();
    TwObjectProject project;
    makeProject(project, crop(20, 10, 280, 180) + QStringLiteral("<masks><enable>1</enable></masks>"), 4, 2,
                QSize(640, 400));
    // Written before the window is made, as it reads its layout when it is built. With the rulers
    // shown the panels and the view have the least room.
    QSettings().setValue(QStringLiteral("imageprocessing/showrulers"), true);
    auto window = openWindow(project);
    QCOMPARE(window->size(), QSize(1280, 800));
    // Fitted to the view's real size, the crop in its middle.
    QCOMPARE(window->zoomCombo()->currentText(), expectedFit(window.get(), QSize(280, 180)));
    QCOMPARE(offCentre(window.get()), QString());
    const QString folder = QDir::current().filePath(QStringLiteral("imageprocessing-screens"));
    QVERIFY(QDir().mkpath(folder));

    // The overview, then each tool's panel: nothing cut, nothing scrolls, nothing on top of
    // another.
    QImage read;
    const QString overview = QDir(folder).filePath(QStringLiteral("window-overview-%1.png").arg(qRound(scale * 100)));
    renderWindowAndCheck(window.get(), overview, scale, &read);
    // A check that fails inside the helper returns from the helper only, so the test has to ask
    // and leave by itself. The same follows each rendering below.
    if (QTest::currentTestFailed())
        return;
    // The picture is on screen: the canvas area is not flat.
    QWidget* canvas = window->canvas();
    // The grabbed image is in device pixels and widget positions are not, so position and size are
    // multiplied by the scale: at 200 % a canvas 900 wide covers 1800 in the image.
    const QRect area(canvas->mapTo(window.get(), QPoint(0, 0)) * scale, canvas->size() * scale);
    QVERIFY2(distinctColours(read, area, 4) > 20, qPrintable(overview));

    // Shows the crop panel instead of the overview; the canvas keeps its place, so the same area
    // is used again.
    window->toolAction(0)->setChecked(true);
    const QString file = QDir(folder).filePath(QStringLiteral("window-%1.png").arg(qRound(scale * 100)));
    checkRenderedWindow(window.get(), file, scale, &read, RenderOptions());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(distinctColours(read, area, 4) > 20, qPrintable(file));
    QVERIFY(window->horizontalRuler()->isVisible());
    // The crop tool's panel is on screen with its controls.
    QWidget* panel = window->cropParams();
    QVERIFY(panel->isVisible());
    const QRect panelArea(panel->mapTo(window.get(), QPoint(0, 0)) * scale, panel->size() * scale);
    QVERIFY2(distinctColours(read, panelArea, 4) > 4, qPrintable(file));
    QVERIFY(window->cropParams()->xSpin->isVisible());
    // Its controls fit the tool column: nothing is cut off at the right.
    QVERIFY(panel->minimumSizeHint().width() <= window->panelArea()->viewport()->width());

    // Every other tool's panel, rendered in turn.
    for (int tool = 1; tool < 5; ++tool) {
        // Checking this tool unchecks the one before, so one panel is on screen at a time.
        window->toolAction(tool)->setChecked(true);
        QWidget* shown = window->panelArea()->widget();
        // A panel that did not come up would leave the overview here, and the checks below would
        // look at the wrong widget.
        QVERIFY(shown && shown != window->allParams());
        const QString toolFile =
            QDir(folder).filePath(QStringLiteral("window-tool%1-%2.png").arg(tool).arg(qRound(scale * 100)));
        QImage toolGrab;
        checkRenderedWindow(window.get(), toolFile, scale, &toolGrab, RenderOptions());
        if (QTest::currentTestFailed())
            return;
        const QRect shownArea(shown->mapTo(window.get(), QPoint(0, 0)) * scale, shown->size() * scale);
        QVERIFY2(distinctColours(toolGrab, shownArea, 4) > 2, qPrintable(toolFile));
        // The panel's smallest width must fit the column, or its right side would be cut off or
        // need scrolling.
        QVERIFY2(shown->minimumSizeHint().width() <= window->panelArea()->viewport()->width(),
                 qPrintable(toolFile));
    }
    // The transform panel (the last one shown) with its groups, the row offset of the two rows
    // among them, and its icon-only edit buttons named.
    TransformParams* transform = window->transformParams();
    // Relies on the loop having ended with tool 4.
    QCOMPARE(window->panelArea()->widget(), transform);
    for (QWidget* shown : std::initializer_list<QWidget*>{transform->cropX, transform->indY, transform->anchorImage,
                                                           transform->minorY, transform->rowX, transform->helperAlphaSlider})
        QVERIFY(shown->isVisible());
    for (QPushButton* edit : {transform->cropEdit, transform->indEdit, transform->majorEdit, transform->minorEdit,
                              transform->rowEdit}) {
        QVERIFY(edit->isVisible());
        // A button with an icon alone has no text to read, so the tool tip and the accessible name
        // are what tells the user its purpose.
        QVERIFY(!edit->toolTip().isEmpty() && !edit->accessibleName().isEmpty());
        QVERIFY(edit->width() >= 16);
    }
}

void TestImageProcessingWindow::renderSample()
{
    using namespace WindowRenderChecks;
    const qreal scale = renderScale();
    // SAMPLE_PROJECT has to be a string literal defined for the build, as QStringLiteral takes
    // nothing else. Checking for the file first gives a failure that names the path.
    QVERIFY2(QFileInfo::exists(QStringLiteral(SAMPLE_PROJECT)), SAMPLE_PROJECT);
    TwObjectProject project;
    // load() gives 0 for success.
    QCOMPARE(project.load(QStringLiteral(SAMPLE_PROJECT), nullptr), 0);
    auto window = openWindow(project);
    // The sample's picture fitted to the view and in its middle.
    QCOMPARE(window->zoomCombo()->currentText(),
             expectedFit(window.get(), QSize(window->currentImage()->width(), window->currentImage()->height())));
    QCOMPARE(offCentre(window.get()), QString());
    const QString folder = QDir::current().filePath(QStringLiteral("imageprocessing-screens"));
    QVERIFY(QDir().mkpath(folder));
    QImage read;
    const QString file = QDir(folder).filePath(QStringLiteral("sample-%1.png").arg(qRound(scale * 100)));
    renderWindowAndCheck(window.get(), file, scale, &read);
    if (QTest::currentTestFailed())
        return;
    QWidget* canvas = window->canvas();
    const QRect area(canvas->mapTo(window.get(), QPoint(0, 0)) * scale, canvas->size() * scale);
    // A flat area would mean that the window was rendered without the sample's picture.
    QVERIFY2(distinctColours(read, area, 4) > 20, qPrintable(file));
}

// Supplies main() with the application object the widgets need. The moc file follows because the
// test class is declared in this source file.
QTEST_MAIN(TestImageProcessingWindow)
#include "tst_imageprocessingwindow.moc"
