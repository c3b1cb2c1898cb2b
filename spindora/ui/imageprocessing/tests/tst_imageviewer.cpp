// The scroll frame around the canvas: placement, gaps and scroll bars, the visible image against
// the processing chain run on the whole crop then scaled, drags that repaint without processing,
// the highlight colours, and the keys and the wheel it turns into requests.
#include "ImageProcessingTestSupport.h"

#include "spindora/core/TwSettingsStore.h"
#include "spindora/testsupport/ToolTestSupport.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"

#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace ImageProcessingTest;

namespace {

// The largest difference of a colour channel between two pictures of one size; -1 for sizes that
// differ. Both pictures are saved beside the test when they differ by more than tolerance.
int largestDifference(TwImage* a, TwImage* b, int tolerance, const QString& name)
{
    const QImage left = a->toQImage(), right = b->toQImage();
    if (left.size() != right.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            // Alpha is left out of the comparison, so two pictures that differ in transparency
            // alone count as equal.
            largest = qMax(largest, qMax(qAbs(qRed(p) - qRed(q)),
                                         qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
        }
    }
    if (largest > tolerance) {
        left.save(name + QStringLiteral("-shown.png"));
        right.save(name + QStringLiteral("-expected.png"));
    }
    return largest;
}

} // namespace

class TestImageViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void smallPictureSitsAtTheMargin();
    void scrollToTheFarRight();
    void visibleImageIsTheChain_data();
    void visibleImageIsTheChain();
    void dragsDoNotProcess();
    void tinyViewProcessesNothing();
    void highlights_data();
    void highlights();
    void keysAndWheel();
    void tiledPictureTakesTheSameRoad();

private:
    void makeViewer(const QString& processing, const QImage& picture, const QSize& size);
    // The viewer holds raw pointers to the project and the picture. Members are destroyed in
    // reverse order, so the viewer, declared last, goes before what it points at.
    std::unique_ptr<TwObjectProject> m_project;
    std::unique_ptr<TwImage> m_picture;
    std::unique_ptr<TwObjectImageViewer> m_viewer;
};

void TestImageViewer::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
}

void TestImageViewer::makeViewer(const QString& processing, const QImage& picture, const QSize& size)
{
    // A data-driven test calls this again for its next row, when the old viewer still points at
    // the old project and picture. It has to go before the lines below replace them.
    m_viewer.reset();
    m_project = std::make_unique<TwObjectProject>();
    QVERIFY(setProject(*m_project, processing));
    m_picture = std::make_unique<TwImage>(picture);
    m_viewer = std::make_unique<TwObjectImageViewer>(new ImageWidget(m_project.get(), nullptr), m_project.get(),
                                                     nullptr);
    m_viewer->resize(size);
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    m_viewer->setImage(m_picture.get());
}

void TestImageViewer::smallPictureSitsAtTheMargin()
{
    makeViewer(crop(10, 20, 200, 150), gradient(300, 240), QSize(800, 600));
    // The 200 x 150 crop with 20 pixels of margin on each side needs 240 x 190, which fits in 800
    // x 600, so neither bar is wanted.
    QVERIFY(m_viewer->horizontalBar()->isHidden());
    QVERIFY(m_viewer->verticalBar()->isHidden());
    ImageWidget* canvas = m_viewer->imageWidget();
    QCOMPARE(canvas->imageLeft, 20);
    QCOMPARE(canvas->imageTop, 20);
    QVERIFY(m_viewer->visibleImage());
    QCOMPARE(m_viewer->visibleImage()->width(), 200);
    QCOMPARE(m_viewer->visibleImage()->height(), 150);
    // The crop tool shows the whole picture.
    m_viewer->setCropMode(true);
    QCOMPARE(m_viewer->visibleImage()->width(), 300);
    QCOMPARE(m_viewer->contentWidth(), 340);
}

void TestImageViewer::scrollToTheFarRight()
{
    makeViewer(crop(0, 0, 2000, 300, false), gradient(2000, 300), QSize(800, 600));
    QScrollBar* bar = m_viewer->horizontalBar();
    QVERIFY(!bar->isHidden());
    QVERIFY(m_viewer->verticalBar()->isHidden());
    const int width = m_viewer->imageWidget()->width();
    QCOMPARE(bar->maximum(), 2040 - width);
    // Created after the viewer is set up, so the entries come from the scroll below and not from
    // loading the picture.
    QSignalSpy limits(m_viewer.get(), &TwObjectImageViewer::signalRulerLimitsHor);
    bar->setValue(bar->maximum());
    QCOMPARE(m_viewer->scrollX(), bar->maximum());
    // The last margin stays visible: the picture ends 20 pixels before the view does.
    QCOMPARE(m_viewer->imageWidget()->imageLeft, 0);
    // At the maximum the view covers content columns 2040 - width to 2040, while the picture ends
    // at content column 2020, so width - 20 columns are left. With a canvas 780 wide the bar
    // stands at 1260, the first picture column shown is 1240, and 760 columns follow.
    QCOMPARE(m_viewer->visibleImage()->width(), width - 20);
    // The ruler counts from the crop's centre (1000): the shown part ends at the picture's end.
    QVERIFY(!limits.isEmpty());
    QCOMPARE(limits.last().at(1).toInt(), 1000);
}

void TestImageViewer::visibleImageIsTheChain_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("tolerance");
    // The gamma bends the values, so applying it before or after pixels are merged gives slightly
    // different results. That is why 50 % may be off by 4 steps per channel, while 100 % and 200 %
    // must match exactly.
    QTest::newRow("100 %") << 1.0f << 0;
    QTest::newRow("50 %") << 0.5f << 4;
    QTest::newRow("200 %") << 2.0f << 0;
}

void TestImageViewer::visibleImageIsTheChain()
{
    QFETCH(float, zoom);
    QFETCH(int, tolerance);
    // Even at 200 % the crop takes 400 x 300, or 440 x 340 with its margins, and fits in 900 x
    // 700. The visible image is then the whole crop, so its size can equal that of the expected
    // picture.
    makeViewer(crop(10, 20, 200, 150)
                   + QStringLiteral("<levels><enable>1</enable><blackpoint>20</blackpoint><gamma>1.4</gamma>"
                                    "<whitepoint>230</whitepoint></levels>"),
               gradient(300, 240), QSize(900, 700));
    m_viewer->setZoom(zoom);
    TwImage* shown = m_viewer->visibleImage();
    QVERIFY(shown);
    // The chain on the whole crop at full size, then brought to the display scale.
    std::unique_ptr<TwImage> whole(m_project->processImage(m_picture.get(), QRect(), 1.0f, 0, 0, 0, QPointF()));
    QVERIFY(whole);
    QCOMPARE(whole->width(), 200);
    std::unique_ptr<TwImage> expected;
    if (zoom == 1.0f) {
        expected = std::move(whole);
    } else {
        expected = std::make_unique<TwImage>();
        const int width = qRound(200 * zoom), height = qRound(150 * zoom);
        QVERIFY(zoom > 1.0f ? expected->fastScale(whole.get(), nullptr, width, height)
                            : expected->scaled(whole.get(), nullptr, width, height));
    }
    const int difference = largestDifference(shown, expected.get(), tolerance,
                                             QStringLiteral("viewer-%1").arg(qRound(zoom * 100)));
    // The lower bound catches the -1 for unequal sizes, which the tolerance check alone would let
    // through.
    QVERIFY2(difference >= 0 && difference <= tolerance, qPrintable(QString::number(difference)));
}

void TestImageViewer::dragsDoNotProcess()
{
    makeViewer(crop(10, 20, 200, 150), gradient(300, 240), QSize(800, 600));
    m_viewer->setCropMode(true);
    // Read after entering the crop tool, since that switches the view from the crop to the whole
    // picture and gives a new visible image. An earlier reading would blame the drag for it.
    const int before = m_viewer->regenerations();
    QSignalSpy limits(m_viewer.get(), &TwObjectImageViewer::signalRulerLimitsHor);
    m_viewer->slotCropChanging(QRect(30, 20, 180, 150));
    m_viewer->slotIndTransChanging();
    QCOMPARE(m_viewer->regenerations(), before);
    // Each of the two slots announces the ruler limits once, so the rulers follow a drag although
    // nothing is processed.
    QCOMPARE(limits.count(), 2);
    QCOMPARE(m_viewer->cropRect(), QRect(30, 20, 180, 150));
}

void TestImageViewer::tinyViewProcessesNothing()
{
    // A 12 x 12 view is smaller than the 20-pixel margin, so before any scrolling no picture pixel
    // falls inside it.
    makeViewer(crop(0, 0, 3000, 2000, false), gradient(3000, 2000), QSize(12, 12));
    QCOMPARE(m_viewer->regenerations(), 0);
    QVERIFY(!m_viewer->visibleImage());
}

void TestImageViewer::highlights_data()
{
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<QRgb>("shown");
    // With d = value - 240, each channel is expected to become 8 * d + d / 2 in whole numbers, and
    // red gets 0x80 on top. 255, 250 and 241 give a d of 15, 10 and 1, hence 128 + 127 = 255, then
    // 85 and 8.
    QTest::newRow("clipped highlight") << qRgb(255, 250, 241) << qRgb(0x80 + 8 * 15 + 7, 8 * 10 + 5, 8 * 1 + 0);
    // By the same sum white would come out as (255, 127, 127), but it is expected to stay white.
    QTest::newRow("pure white") << qRgb(255, 255, 255) << qRgb(255, 255, 255);
    // One channel under 240 is enough to turn the whole pixel black, even with the other two at
    // 255.
    QTest::newRow("one channel below") << qRgb(239, 255, 255) << qRgb(0, 0, 0);
}

void TestImageViewer::highlights()
{
    QFETCH(QRgb, pixel);
    QFETCH(QRgb, shown);
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(pixel);
    makeViewer(crop(0, 0, 40, 30), picture, QSize(400, 300));
    m_viewer->setDisplayMode(TwObjectImageViewer::DisplayHighlights);
    QCOMPARE(m_viewer->visibleImage()->toQImage().pixel(5, 5) & 0xFFFFFF, shown & 0xFFFFFF);
    m_viewer->setDisplayMode(TwObjectImageViewer::DisplayNormal);
    QCOMPARE(m_viewer->visibleImage()->toQImage().pixel(5, 5) & 0xFFFFFF, pixel & 0xFFFFFF);
}

void TestImageViewer::keysAndWheel()
{
    makeViewer(crop(0, 0, 40, 30), gradient(40, 30), QSize(400, 300));
    QSignalSpy rows(m_viewer.get(), &TwObjectImageViewer::signalRowChanged);
    QSignalSpy columns(m_viewer.get(), &TwObjectImageViewer::signalColumnChanged);
    QSignalSpy states(m_viewer.get(), &TwObjectImageViewer::signalStateChanged);
    QSignalSpy zoomIn(m_viewer.get(), &TwObjectImageViewer::signalZoomIn);
    QSignalSpy zoom100(m_viewer.get(), &TwObjectImageViewer::signalZoom100);
    // Keys reach the viewer through the canvas, which passes on what it does not use.
    ImageWidget* canvas = m_viewer->imageWidget();
    QTest::keyClick(canvas, Qt::Key_Down);
    QTest::keyClick(canvas, Qt::Key_Up);
    QTest::keyClick(canvas, Qt::Key_Left);
    QTest::keyClick(canvas, Qt::Key_PageDown);
    QTest::keyClick(canvas, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_0, Qt::ControlModifier);
    // Down gives -1 and Up gives 1, and the spy keeps them in the order the keys were sent. Left
    // gives -1 for the columns, and PageDown accounts for the single state change.
    QCOMPARE(rows.count(), 2);
    QCOMPARE(rows.at(0).at(0).toInt(), -1);
    QCOMPARE(rows.at(1).at(0).toInt(), 1);
    QCOMPARE(columns.count(), 1);
    QCOMPARE(columns.first().at(0).toInt(), -1);
    QCOMPARE(states.count(), 1);
    QCOMPARE(zoomIn.count(), 1);
    QCOMPARE(zoom100.count(), 1);
    // Ctrl and a wheel without a vertical turn is ignored and travels on.
    QWheelEvent none(QPointF(5, 5), m_viewer->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 0), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    // The event goes straight to the viewer and is handled before sendEvent() returns, so its
    // accepted flag can be read on the next line.
    QApplication::sendEvent(m_viewer.get(), &none);
    QVERIFY(!none.isAccepted());
    QCOMPARE(zoomIn.count(), 1);
}

void TestImageViewer::tiledPictureTakesTheSameRoad()
{
    if (!ToolTest::has(QStringLiteral("vips")))
        SKIP_WITHOUT_TOOL("vips is not installed: no tiled TIFF to read");
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("plain.png"));
    const QString tiff = folder.filePath(QStringLiteral("tiled.tif"));
    QVERIFY(gradient(600, 400).save(png));
    // The tiled TIFF is written by a tool of its own.
    QCOMPARE(ToolTest::run(QStringLiteral("vips"),
                           {QStringLiteral("copy"), png, tiff + QStringLiteral("[tile,tile-width=64,tile-height=64]")}),
             0);
    const QString processing = crop(50, 40, 400, 300)
        + QStringLiteral("<levels><enable>1</enable><gamma>1.3</gamma></levels>");
    std::unique_ptr<TwImage> shown[2];
    // The first pass reads the PNG with the setting off, the second the tiled TIFF with it on. The
    // setting is written before loadImage() runs, so that the load finds it.
    for (int tiled = 0; tiled < 2; ++tiled) {
        QSettings().setValue(QStringLiteral("general/usetiledimage"), tiled == 1);
        TwObjectProject project;
        QVERIFY(setProject(project, processing));
        project.image(0, 0)->setFileName(tiled ? tiff : png);
        std::unique_ptr<TwImage> picture(project.image(0, 0)->loadImage(nullptr));
        QVERIFY(picture);
        // Without this check both passes could take the plain road and the comparison at the end
        // would prove nothing.
        QCOMPARE(picture->isTiled(), tiled == 1);
        TwObjectImageViewer viewer(new ImageWidget(&project, nullptr), &project, nullptr);
        viewer.resize(300, 250);
        // At 50 % the 400 x 300 crop is 200 x 150, and 240 x 190 with its margins fits the 300 x
        // 250 view, so both passes show the whole crop.
        viewer.setZoom(0.5f);
        viewer.setImage(picture.get());
        QVERIFY(viewer.visibleImage());
        // The viewer, the picture and the project go out of scope at the end of the pass, so the
        // pixels are copied out for the comparison after the loop.
        shown[tiled] = std::make_unique<TwImage>(viewer.visibleImage()->toQImage());
    }
    // The stored setting would outlast this test, so it is removed again once both passes are
    // done.
    QSettings().remove(QStringLiteral("general/usetiledimage"));
    const int difference = largestDifference(shown[1].get(), shown[0].get(), 1, QStringLiteral("viewer-tiled"));
    QVERIFY2(difference >= 0 && difference <= 1, qPrintable(QString::number(difference)));
}

QTEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
