// The area hotspot painter driven by mouse and key events offscreen: the exact mask pixels each
// tool paints, Escape, the zoom mapping, erasing and the blend shown.
#include "spindora/ui/hotspots/HotspotMasks.h"
#include "spindora/ui/hotspots/HotspotPainter.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// What a model says of one pixel: it must be painted, must not be, or lies on the shape's edge
// where the rasteriser may decide either way.
enum Expect { MustNot = 0, Must = 1, Either = 2 };
using Model = std::function<Expect(int x, int y)>;

// Pixel centres strictly inside the shape are painted, nothing else (none of the shapes used
// below has a pixel centre on its edge).
Expect inside(bool in) { return in ? Must : MustNot; }

Model rectModel(int x0, int y0, int x1, int y1)
{
    return [=](int x, int y) { return inside(x >= x0 && x <= x1 && y >= y0 && y <= y1); };
}

// The ellipse inscribed in the pixels x0..x1, y0..y1.
Model ellipseModel(int x0, int y0, int x1, int y1)
{
    return [=](int x, int y) {
        const double cx = (x0 + x1 + 1) / 2.0, cy = (y0 + y1 + 1) / 2.0;
        const double rx = (x1 - x0 + 1) / 2.0, ry = (y1 - y0 + 1) / 2.0;
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        return inside(dx * dx + dy * dy < 1.0);
    };
}

// A pen stroke of width 2r from a to b with round ends (a == b: a dot).
Model capsuleModel(QPointF a, QPointF b, double r)
{
    return [=](int x, int y) {
        const QPointF p(x + 0.5, y + 0.5);
        const QPointF d = b - a;
        const double len2 = QPointF::dotProduct(d, d);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
        const QPointF q = a + t * d - p;
        return inside(QPointF::dotProduct(q, q) < r * r);
    };
}

// The triangle (10,10) (30,10) (10,30), outline included; the hypotenuse runs through pixel
// centres, so the band along it may go either way.
Expect triangleModel(int x, int y)
{
    if (x < 10 || y < 10 || x + y > 40)
        return MustNot;
    return x + y >= 39 ? Either : Must;
}

// The rounded rectangle over 10..49 x 5..34: the corners stay free, the cross through it is
// painted, the rounded edges may go either way.
Expect roundedModel(int x, int y)
{
    if (x < 10 || x > 49 || y < 5 || y > 34)
        return MustNot;
    if ((x == 10 || x == 49) && (y == 5 || y == 34))
        return MustNot;
    if ((x >= 16 && x <= 43) || (y >= 10 && y <= 29))
        return Must;
    return Either;
}

// Replays a gesture on the painter. Steps, positions in widget pixels: "P x,y" left press,
// "Q x,y" right press, "M x,y" move, "R x,y" left release, "S x,y" right release, "D x,y" the
// double-click event alone (a window system sends press, release, double click, release), "K" Escape.
void replay(HotspotPainter* painter, const QString& gesture)
{
    Qt::MouseButtons held;
    for (const QString& step : gesture.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString s = step.trimmed();
        const QChar kind = s.at(0);
        if (kind == QLatin1Char('K')) {
            QTest::keyClick(painter, Qt::Key_Escape);
            continue;
        }
        const QStringList xy = s.mid(1).trimmed().split(QLatin1Char(','));
        const QPoint pos(xy.at(0).toInt(), xy.at(1).toInt());
        QVERIFY2(!pos.isNull(), "QTest takes (0, 0) for the widget's centre");
        switch (kind.toLatin1()) {
        case 'P': QTest::mousePress(painter, Qt::LeftButton, {}, pos); held |= Qt::LeftButton; break;
        case 'Q': QTest::mousePress(painter, Qt::RightButton, {}, pos); held |= Qt::RightButton; break;
        case 'R': QTest::mouseRelease(painter, Qt::LeftButton, {}, pos); held &= ~Qt::LeftButton; break;
        case 'S': QTest::mouseRelease(painter, Qt::RightButton, {}, pos); held &= ~Qt::RightButton; break;
        case 'D': QTest::mouseDClick(painter, Qt::LeftButton, {}, pos); break;
        case 'M': {
            // QTest moves widgets' mice by moving the cursor, which offscreen reaches no widget.
            QMouseEvent move(QEvent::MouseMove, pos, painter->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
            QApplication::sendEvent(painter, &move);
            break;
        }
        default: QFAIL(qPrintable(QStringLiteral("unknown step ") + s));
        }
    }
}

QImage greyPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(100, 120, 140));
    return picture;
}

} // namespace

Q_DECLARE_METATYPE(Model)
Q_DECLARE_METATYPE(QKeyEvent*)

class TestHotspotPainter : public QObject {
    Q_OBJECT
private slots:
    void strokes_data();
    void strokes();
    void polygonKeepsDrawingOnLeftRelease();
    void zoomSizesWidgetAndDropsStroke();
    void escapeIsNotForwardedOtherKeysAre();
    void blendColours();
    void maskOfAnotherSizeIsReplaced();
    void withoutPicturesNothingBreaks();
};

void TestHotspotPainter::strokes_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<Model>("model");

    QTest::newRow("pen click paints a dot 10 pixels across") << int(HotspotPainter::Pen) << 7 << 1.0
        << "P 30,20; R 30,20" << capsuleModel(QPointF(30, 20), QPointF(30, 20), 5);
    QTest::newRow("pen drag paints a line 10 pixels wide") << int(HotspotPainter::Pen) << 7 << 1.0
        << "P 10,20; M 25,20; M 40,20; R 40,20" << capsuleModel(QPointF(10, 20), QPointF(40, 20), 5);
    QTest::newRow("rectangle covers both corners") << int(HotspotPainter::Rectangle) << 7 << 1.0
        << "P 10,5; M 15,9; R 20,15" << rectModel(10, 5, 20, 15);
    QTest::newRow("rectangle dragged up and left") << int(HotspotPainter::Rectangle) << 9 << 1.0
        << "P 20,15; R 10,5" << rectModel(10, 5, 20, 15);
    QTest::newRow("rectangle click paints one pixel") << int(HotspotPainter::Rectangle) << 3 << 1.0
        << "P 12,13; R 12,13" << rectModel(12, 13, 12, 13);
    QTest::newRow("rounded rectangle leaves its corners") << int(HotspotPainter::RoundedRectangle) << 7 << 1.0
        << "P 10,5; R 49,34" << Model(roundedModel);
    QTest::newRow("ellipse inscribed in the corners") << int(HotspotPainter::Ellipse) << 200 << 1.0
        << "P 10,5; M 30,30; R 20,15" << ellipseModel(10, 5, 20, 15);
    QTest::newRow("polygon closed by a right click") << int(HotspotPainter::Polygon) << 7 << 1.0
        << "P 10,10; R 10,10; M 30,10; P 30,10; R 30,10; M 30,30; P 30,30; R 30,30; M 10,30; Q 10,30; S 10,30"
        << rectModel(10, 10, 30, 30);
    QTest::newRow("polygon closed by a double click") << int(HotspotPainter::Polygon) << 7 << 1.0
        << "P 10,10; R 10,10; P 30,10; R 30,10; P 10,30; R 10,30; D 10,30; R 10,30" << Model(triangleModel);
    QTest::newRow("escape while dragging paints nothing") << int(HotspotPainter::Rectangle) << 7 << 1.0
        << "P 10,5; M 20,15; K; R 20,15" << rectModel(1, 1, 0, 0);
    QTest::newRow("escape drops an open polygon") << int(HotspotPainter::Polygon) << 7 << 1.0
        << "P 10,10; R 10,10; P 30,10; R 30,10; K; Q 10,30; S 10,30" << rectModel(1, 1, 0, 0);
    QTest::newRow("zoom 0.5 maps (3, 3) to (6, 6)") << int(HotspotPainter::Rectangle) << 7 << 0.5
        << "P 3,3; R 10,10" << rectModel(6, 6, 20, 20);
    QTest::newRow("zoom 2 rounds to the nearest pixel") << int(HotspotPainter::Rectangle) << 7 << 2.0
        << "P 21,21; R 39,38" << rectModel(11, 11, 20, 19);
    QTest::newRow("no tool paints nothing") << int(HotspotPainter::None) << 7 << 1.0
        << "P 10,5; R 20,15" << rectModel(1, 1, 0, 0);
}

// Every mask pixel is exactly what the model says: the index as opaque grey where painted, the
// blank 0 elsewhere, never a blended value.
void TestHotspotPainter::strokes()
{
    QFETCH(int, tool);
    QFETCH(int, index);
    QFETCH(double, zoom);
    QFETCH(QString, gesture);
    QFETCH(Model, model);

    HotspotPainter painter;
    QVERIFY(painter.setImages(greyPicture(60, 40), QImage()));
    painter.setZoom(float(zoom));
    painter.setTool(tool);
    painter.setColorIndex(index);
    replay(&painter, gesture);
    if (QTest::currentTestFailed())
        return;

    const QImage mask = painter.maskImage();
    QCOMPARE(mask.format(), QImage::Format_ARGB32);
    QCOMPARE(mask.size(), QSize(60, 40));
    QString wrong;
    for (int y = 0; y < mask.height() && wrong.isEmpty(); ++y) {
        for (int x = 0; x < mask.width() && wrong.isEmpty(); ++x) {
            const QRgb value = mask.pixel(x, y);
            const Expect expect = model(x, y);
            const bool painted = value == HotspotMasks::maskPixel(index);
            if (!painted && value != 0)
                wrong = QStringLiteral("(%1, %2) holds %3").arg(x).arg(y).arg(value, 8, 16);
            else if ((expect == Must && !painted) || (expect == MustNot && painted))
                wrong = QStringLiteral("(%1, %2) is %3painted").arg(x).arg(y).arg(painted ? "" : "not ");
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(painter.strokePoints().isEmpty() || painter.isDrawing());
}

// Left clicks add vertices and keep the polygon open; nothing reaches the mask until it closes.
void TestHotspotPainter::polygonKeepsDrawingOnLeftRelease()
{
    HotspotPainter painter;
    QVERIFY(painter.setImages(greyPicture(40, 40), QImage()));
    painter.setTool(HotspotPainter::Polygon);
    painter.setColorIndex(4);
    replay(&painter, QStringLiteral("P 5,5; R 5,5; M 20,5; P 20,5; R 20,5; M 20,20"));
    QVERIFY(painter.isDrawing());
    // The first vertex, the one placed by the press, and the moving end under the mouse.
    QCOMPARE(painter.strokePoints(), QPolygon({QPoint(5, 5), QPoint(20, 5), QPoint(20, 20)}));
    QVERIFY(!HotspotMasks::isPainted(painter.maskImage()));
    // A new tool drops the open polygon without painting.
    painter.setTool(HotspotPainter::Rectangle);
    QVERIFY(!painter.isDrawing());
    QVERIFY(painter.strokePoints().isEmpty());
    QVERIFY(!HotspotMasks::isPainted(painter.maskImage()));
}

void TestHotspotPainter::zoomSizesWidgetAndDropsStroke()
{
    HotspotPainter painter;
    QCOMPARE(painter.size(), QSize(300, 300));
    QVERIFY(painter.setImages(greyPicture(1001, 801), QImage()));
    QCOMPARE(painter.size(), QSize(1001, 801));
    painter.setTool(HotspotPainter::Rectangle);
    painter.setColorIndex(2);
    replay(&painter, QStringLiteral("P 10,10; M 30,30"));
    QVERIFY(painter.isDrawing());
    painter.setZoom(1.0f); // unchanged: the stroke goes on
    QVERIFY(painter.isDrawing());
    painter.setZoom(0.5f);
    QVERIFY(!painter.isDrawing());
    QCOMPARE(painter.size(), QSize(501, 401));
    painter.setZoom(0.0f); // keeps the zoom
    QCOMPARE(painter.zoom(), 0.5f);
    QVERIFY(painter.setImages(greyPicture(99, 51), QImage()));
    QCOMPARE(painter.size(), QSize(50, 26));
    replay(&painter, QStringLiteral("R 30,30"));
    QVERIFY(!HotspotMasks::isPainted(painter.maskImage()));
}

void TestHotspotPainter::escapeIsNotForwardedOtherKeysAre()
{
    qRegisterMetaType<QKeyEvent*>();
    HotspotPainter painter;
    QVERIFY(painter.setImages(greyPicture(20, 20), QImage()));
    QSignalSpy keys(&painter, &HotspotPainter::keyPressed);
    QTest::keyClick(&painter, Qt::Key_Escape);
    QCOMPARE(keys.count(), 0);
    QTest::keyClick(&painter, Qt::Key_Right);
    QTest::keyClick(&painter, Qt::Key_PageDown);
    QCOMPARE(keys.count(), 2);
}

// The blend: the selected index red-tinted, others in their table colour (1 and 17 alike), 0 and
// erased pixels the plain picture.
void TestHotspotPainter::blendColours()
{
    QImage mask = HotspotPainter::blankMask(QSize(5, 1));
    mask.setPixel(0, 0, HotspotMasks::maskPixel(1));
    mask.setPixel(1, 0, HotspotMasks::maskPixel(17));
    mask.setPixel(2, 0, HotspotMasks::maskPixel(0));
    mask.setPixel(3, 0, HotspotMasks::maskPixel(14));
    HotspotPainter painter;
    QVERIFY(painter.setImages(greyPicture(5, 1), mask));
    painter.setColorIndex(0);
    painter.grab();
    const QImage shown = painter.compositeImage();
    const QRgb grey = qRgb(100, 120, 140);
    QCOMPARE(shown.pixel(0, 0), qRgb(50, 60, 70 + 127));
    QCOMPARE(shown.pixel(1, 0), shown.pixel(0, 0));
    QCOMPARE(shown.pixel(2, 0), grey);
    QCOMPARE(shown.pixel(3, 0), qRgb(50, 60 + 87, 70 + 87));
    QCOMPARE(shown.pixel(4, 0), grey);
    painter.setColorIndex(17);
    painter.grab();
    QCOMPARE(painter.compositeImage().pixel(1, 0), qRgb(50 + 127, 60, 70));
    QCOMPARE(painter.compositeImage().pixel(0, 0), qRgb(50, 60, 70 + 127));
}

void TestHotspotPainter::maskOfAnotherSizeIsReplaced()
{
    QImage mask(10, 10, QImage::Format_ARGB32);
    mask.fill(HotspotMasks::maskPixel(5));
    HotspotPainter painter;
    QVERIFY(painter.setImages(greyPicture(20, 10), mask));
    QCOMPARE(painter.maskImage().size(), QSize(20, 10));
    QVERIFY(!HotspotMasks::isPainted(painter.maskImage()));
}

// Before the first picture and while the next one loads (the mask handed out for reuse), strokes
// and repaints find no pictures to work on and must leave it at that.
void TestHotspotPainter::withoutPicturesNothingBreaks()
{
    HotspotPainter painter;
    painter.setTool(HotspotPainter::Rectangle);
    painter.setColorIndex(3);
    replay(&painter, QStringLiteral("P 10,10; R 20,20"));
    painter.grab();
    QVERIFY(painter.maskImage().isNull());

    QVERIFY(painter.setImages(greyPicture(30, 30), QImage()));
    replay(&painter, QStringLiteral("P 10,10; R 20,20"));
    const QImage mask = painter.takeMaskForReuse();
    QCOMPARE(mask.pixel(15, 15), HotspotMasks::maskPixel(3));
    QVERIFY(painter.maskImage().isNull());
    painter.setColorIndex(4);
    replay(&painter, QStringLiteral("P 10,10; R 20,20"));
    painter.grab();
    QVERIFY(painter.maskImage().isNull());
}

QTEST_MAIN(TestHotspotPainter)
#include "tst_hotspotpainter.moc"
