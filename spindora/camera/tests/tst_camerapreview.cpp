// The camera preview offscreen: its sizes at each zoom, the histogram's counts and picture, the
// clipping views pixel for pixel on small fixtures, the histogram's hit area, the context menu's
// entries and what they change, and the arrow keys' signals.
#include "spindora/camera/widgets/TwCameraPreview.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QImage filled(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QList<QAction*> entries(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->menu()->actions();
    return {};
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (const QAction* action : actions)
        result << action->text();
    return result;
}

} // namespace

class TestCameraPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sizes_data();
    void sizes();
    void emptyPreviewPaintsGuidesOverTheWidget();
    void orientationKeepsTheSize();
    void histogram();
    void clippingViews_data();
    void clippingViews();
    void histogramHitArea();
    void menu();
    void keys_data();
    void keys();
};

void TestCameraPreview::initTestCase()
{
    qRegisterMetaType<TwCameraPreview::DisplayMode>();
}

void TestCameraPreview::sizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::newRow("4000 x 3000 at 0.1") << QSize(4000, 3000) << 0.1 << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("640 x 480 at 0.25") << QSize(640, 480) << 0.25 << QSize(160, 120) << QSize(160, 120);
    QTest::newRow("odd size rounds") << QSize(101, 33) << 0.5 << QSize(51, 17) << QSize(51, 17);
    QTest::newRow("fit") << QSize(320, 240) << 0.0 << QSize(100, 100) << QSize(1280, 960);
}

void TestCameraPreview::sizes()
{
    QFETCH(QSize, picture);
    QFETCH(double, zoom);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    TwCameraPreview preview;
    QCOMPARE(preview.size(), QSize(640, 480));
    QCOMPARE(preview.focusPolicy(), Qt::WheelFocus);
    QSignalSpy zoomed(&preview, &TwCameraPreview::changeZoom);
    preview.setZoom(zoom);
    QCOMPARE(zoomed.size(), zoom == 0 ? 0 : 1);   // no change, no signal
    QSignalSpy review(&preview, &TwCameraPreview::isReviewImage);
    preview.setImage(filled(picture.width(), picture.height(), qRgb(10, 20, 30)), 3, 2, 1);
    QCOMPARE(review.value(0), (QList<QVariant>{3, 2, 1}));
    QCOMPARE(preview.minimumSize(), minimum);
    QCOMPARE(preview.maximumSize(), maximum);
}

void TestCameraPreview::emptyPreviewPaintsGuidesOverTheWidget()
{
    TwCameraPreview preview;
    preview.setImage(QImage(), -1, -1, -1);
    QCOMPARE(preview.minimumSize(), QSize(100, 100));
    preview.resize(300, 200);
    QImage image(preview.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    preview.render(&image);
    QCOMPARE(preview.shownWidth(), 300);
    QCOMPARE(preview.shownHeight(), 200);
    // The red centre lines cross in the widget's middle.
    const QRgb centre = image.pixel(150, 37);
    QVERIFY2(qRed(centre) > qGreen(centre) + 60, qPrintable(QString::number(centre, 16)));
}

void TestCameraPreview::orientationKeepsTheSize()
{
    TwCameraPreview preview;
    preview.setZoom(0.5);
    QImage picture = filled(200, 100, qRgb(0, 0, 255));
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    preview.setImage(picture, 0, 0, 0);
    QCOMPARE(preview.size(), QSize(100, 50));
    const auto counts = preview.histogramCounts();
    preview.setOrientation(90);
    QCOMPARE(preview.size(), QSize(100, 50));
    QCOMPARE(preview.sourceImage().size(), QSize(100, 200));
    QCOMPARE(preview.displayImage().size(), QSize(100, 200));
    // A quarter turn clockwise: the top-left corner goes to the top right.
    QCOMPARE(qRed(preview.sourceImage().pixel(99, 0)), 255);
    QVERIFY(preview.histogramCounts() == counts);
    // The next picture sets the size again.
    preview.setImage(picture, 0, 0, 0);
    QCOMPARE(preview.size(), QSize(100, 50));
    preview.setZoom(1);
    QCOMPARE(preview.size(), QSize(200, 100));
}

void TestCameraPreview::histogram()
{
    // 20 pixels: 15 pure red, 5 gray 100; the luminance of red is (11 * 255) >> 5 = 87.
    QImage picture = filled(10, 2, qRgb(255, 0, 0));
    for (int x = 0; x < 5; ++x)
        picture.setPixel(x, 1, qRgb(100, 100, 100));
    TwCameraPreview preview;
    preview.setImage(picture, 0, 0, 0);
    const auto& counts = preview.histogramCounts();
    QCOMPARE(counts[0][255], 15u);
    QCOMPARE(counts[0][100], 5u);
    QCOMPARE(counts[1][0], 15u);
    QCOMPARE(counts[2][100], 5u);
    QCOMPARE(counts[3][87], 15u);
    QCOMPARE(counts[3][100], 5u);
    // Small: 128 x 64 at half-opaque black; bins of two values, heights up to 63 of the largest
    // bin capped at a tenth of the pixels (2): every non-empty bin is full height.
    const QImage small = preview.histogramImage();
    QCOMPARE(small.size(), QSize(128, 64));
    QCOMPARE(small.pixel(127, 0), 0x80FF0000u);   // red 255: bin 127, rows 0 to 62
    QCOMPARE(small.pixel(127, 62), 0x80FF0000u);
    QCOMPARE(small.pixel(127, 63), 0x80000000u);
    QCOMPARE(small.pixel(0, 30), 0x8000FFFFu);    // green and blue 0 mix to cyan
    QCOMPARE(small.pixel(50, 30), 0x80FFFFFFu);   // 100: all three, white
    QCOMPARE(small.pixel(10, 30), 0x80000000u);
    // A picture too small for a tenth of its pixels draws nothing.
    preview.setImage(filled(3, 3, qRgb(1, 2, 3)), 0, 0, 0);
    QCOMPARE(preview.histogramImage().pixel(0, 62), 0x80000000u);
}

void TestCameraPreview::clippingViews_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<uint>>("expected");
    // The fixture: nearly white, pure white, bright but one channel below 0xF0; nearly black,
    // pure black, dark but one channel at 0x10.
    QTest::newRow("normal") << 1 * 0 << QList<uint>{0xFFF5F7FF, 0xFFFFFFFF, 0xFFEFFFFF, 0xFF050A0F, 0xFF000000, 0xFF10000F};
    QTest::newRow("highlights") << 1 << QList<uint>{0xFFAA3B7F, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    QTest::newRow("shadows") << 2 << QList<uint>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFAA557F, 0xFF000000, 0xFFFFFFFF};
}

void TestCameraPreview::clippingViews()
{
    QFETCH(int, mode);
    QFETCH(QList<uint>, expected);
    QImage picture(6, 1, QImage::Format_RGB32);
    const QRgb pixels[6] = {qRgb(0xF5, 0xF7, 0xFF), qRgb(0xFF, 0xFF, 0xFF), qRgb(0xEF, 0xFF, 0xFF),
                            qRgb(0x05, 0x0A, 0x0F), qRgb(0, 0, 0), qRgb(0x10, 0x00, 0x0F)};
    for (int x = 0; x < 6; ++x)
        picture.setPixel(x, 0, pixels[x]);
    TwCameraPreview preview;
    preview.setDisplayMode(TwCameraPreview::DisplayMode(mode));
    preview.setImage(picture, 0, 0, 0);
    const QImage shown = preview.displayImage().convertToFormat(QImage::Format_RGB32);
    QList<uint> actual;
    for (int x = 0; x < 6; ++x)
        actual << shown.pixel(x, 0);
    QCOMPARE(actual, expected);
    // The histogram counts the picture as received, whatever is shown.
    QCOMPARE(preview.histogramCounts()[0][0xF5], 1u);
}

void TestCameraPreview::histogramHitArea()
{
    TwCameraPreview preview;
    preview.setImage(filled(640, 480, qRgb(90, 90, 90)), 0, 0, 0);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QTRY_COMPARE(preview.shownWidth(), 640);
    preview.setFocusSpace(64, 48);
    QSignalSpy focus(&preview, &TwCameraPreview::changeFocusPoint);
    // The histogram sits 7 pixels in from the top right: 128 x 64, then 256 x 128.
    QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(640 - 20, 20));
    QVERIFY(preview.isLargeHistogram());
    QCOMPARE(preview.histogramImage().size(), QSize(256, 128));
    QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(640 - 250, 120));
    QVERIFY(!preview.isLargeHistogram());
    QCOMPARE(preview.histogramImage().size(), QSize(128, 64));
    QVERIFY(focus.isEmpty());
    // Outside it, a click is a focus point in the focus space.
    QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(640 - 250, 120));
    QCOMPARE(focus.size(), 1);
    QCOMPARE(focus.at(0), (QList<QVariant>{(64 * 390) / 640, (120 * 48) / 480}));
    QTest::mouseClick(&preview, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(focus.size(), 1);
}

void TestCameraPreview::menu()
{
    TwCameraPreview preview;
    std::unique_ptr<QMenu> menu(preview.createContextMenu());
    const QList<QAction*> zooms = entries(menu.get(), QStringLiteral("Zoom"));
    QCOMPARE(texts(zooms), (QStringList{"Fit", "5%", "10%", "25%", "50%", "100%", "200%", "400%"}));
    for (QAction* action : zooms)
        QCOMPARE(action->isChecked(), action->data().toDouble() == 0);
    const QList<QAction*> modes = entries(menu.get(), QStringLiteral("Display mode"));
    QCOMPARE(texts(modes), (QStringList{"Normal", "Highlights", "Shadows"}));
    QVERIFY(modes.at(0)->isChecked() && !modes.at(1)->isChecked());

    QSignalSpy zoomed(&preview, &TwCameraPreview::changeZoom);
    QSignalSpy moded(&preview, &TwCameraPreview::changeDisplayMode);
    zooms.at(6)->trigger();
    QCOMPARE(preview.zoom(), 2.0);
    QCOMPARE(zoomed.value(0).value(0).toDouble(), 2.0);
    // The mode that is already current is still announced.
    modes.at(0)->trigger();
    QCOMPARE(moded.size(), 1);
    modes.at(2)->trigger();
    QCOMPARE(preview.displayMode(), TwCameraPreview::Shadows);
    QCOMPARE(moded.size(), 2);
    QCOMPARE(moded.at(1).at(0).value<TwCameraPreview::DisplayMode>(), TwCameraPreview::Shadows);

    // A new menu shows the new choices.
    std::unique_ptr<QMenu> again(preview.createContextMenu());
    QVERIFY(entries(again.get(), QStringLiteral("Zoom")).at(6)->isChecked());
    QVERIFY(entries(again.get(), QStringLiteral("Display mode")).at(2)->isChecked());
    // setDisplayMode itself says nothing.
    preview.setDisplayMode(TwCameraPreview::Normal);
    QCOMPARE(moded.size(), 2);
}

void TestCameraPreview::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("delta");   // empty: no signal
    QTest::newRow("left") << int(Qt::Key_Left) << QList<int>{-1, 0, 0};
    QTest::newRow("right") << int(Qt::Key_Right) << QList<int>{1, 0, 0};
    QTest::newRow("up") << int(Qt::Key_Up) << QList<int>{0, 1, 0};
    QTest::newRow("down") << int(Qt::Key_Down) << QList<int>{0, -1, 0};
    QTest::newRow("other") << int(Qt::Key_A) << QList<int>{};
}

void TestCameraPreview::keys()
{
    QFETCH(int, key);
    QFETCH(QList<int>, delta);
    TwCameraPreview preview;
    QSignalSpy asked(&preview, &TwCameraPreview::changeColumnRowState);
    QTest::keyClick(&preview, Qt::Key(key));
    if (delta.isEmpty()) {
        QVERIFY(asked.isEmpty());
    } else {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0), (QList<QVariant>{delta.at(0), delta.at(1), delta.at(2)}));
    }
}

QTEST_MAIN(TestCameraPreview)
#include "tst_camerapreview.moc"
