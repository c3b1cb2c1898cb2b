// Draws the capture window's pictures into the folder given on the command line: the connect and
// disconnect plugs, the run buttons, the preview tool bar's actions and the display modes, and
// the detach and attach signs. Run by hand when a picture changes; the results are checked in
// under capture/images.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Outline and highlight colours shared by several pictures. The single-step picture in main writes
// accent's values out again, so a change here does not reach it.
const QColor ink(45, 45, 45);
const QColor accent(40, 120, 200);

// Paints one square picture and saves it as folder/name. The paint callbacks work on a 32 by 32
// grid whatever the size: at size 64 the scale would be 2, and a point at 16 would land on pixel
// 32. False means the file could not be saved.
bool draw(const QString& folder, const char* name, int size, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the background has to be cleared before
    // painting.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved. Each picture gets a new
        // painter, so no pen or brush carries over from the one before.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        paint(p);
    }
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The flag gives the state drawn, not the button's action: connect.png shows the plug apart,
// disconnect.png shows it joined.
void plug(QPainter& p, bool joined)
{
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(joined ? QColor(60, 160, 60) : QColor(200, 70, 50));
    // Each half moves outwards by gap. Joined, the prongs end at 17, where the right body begins;
    // apart, they end at 13 and that body begins at 21, leaving 8 units open.
    const qreal gap = joined ? 0 : 4;
    p.drawRoundedRect(QRectF(4 - gap, 11, 10, 10), 2, 2);
    p.drawLine(QPointF(14 - gap, 13.5), QPointF(17 - gap, 13.5));
    p.drawLine(QPointF(14 - gap, 18.5), QPointF(17 - gap, 18.5));
    p.drawRoundedRect(QRectF(17 + gap, 11, 10, 10), 2, 2);
    p.drawLine(QPointF(1, 16), QPointF(4 - gap, 16));
    p.drawLine(QPointF(27 + gap, 16), QPointF(31, 16));
}

void camera(QPainter& p)
{
    p.setPen(QPen(ink, 2));
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
    p.drawRect(QRectF(11, 5, 10, 4));
    p.setBrush(accent);
    p.drawEllipse(QPointF(16, 18), 6, 6);
}

// Both arrows cross the window's upper right corner, and the order of points decides which end
// carries the head: attach has its tip inside at (17, 15), detach outside at (28, 4).
void window(QPainter& p, bool attach)
{
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 9, 18, 18));
    p.setBrush(accent);
    p.drawRect(QRectF(3, 9, 18, 4));
    p.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap));
    if (attach) {
        p.drawLine(QPointF(29, 3), QPointF(17, 15));
        p.drawLine(QPointF(17, 15), QPointF(17, 8));
        p.drawLine(QPointF(17, 15), QPointF(24, 15));
    } else {
        p.drawLine(QPointF(15, 17), QPointF(28, 4));
        p.drawLine(QPointF(28, 4), QPointF(21, 4));
        p.drawLine(QPointF(28, 4), QPointF(28, 11));
    }
}

void displayMode(QPainter& p, int mode)
{
    p.setPen(QPen(ink, 1.5));
    // The ramp's ends match the rectangle's sides, 4 and 28, so both must move together. Mode 1
    // covers the bright end (21 to 28), mode 2 the dark end (4 to 11), and other values leave the
    // plain ramp.
    QLinearGradient ramp(QPointF(4, 0), QPointF(28, 0));
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    p.setBrush(ramp);
    p.drawRect(QRectF(4, 8, 24, 16));
    if (mode == 1) {
        p.setBrush(QColor(230, 40, 40));
        p.drawRect(QRectF(21, 8, 7, 16));
    } else if (mode == 2) {
        p.setBrush(QColor(40, 80, 230));
        p.drawRect(QRectF(4, 8, 7, 16));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // QGuiApplication takes Qt's own options, such as -platform, out of argc and argv, so the
    // count below must come after it.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_capture_icons FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    // With &= draw runs even after an earlier failure, so one unwritable picture does not stop the
    // others; the exit status is then 1.
    ok &= draw(folder, "connect.png", 32, [](QPainter& p) { plug(p, false); });
    ok &= draw(folder, "disconnect.png", 32, [](QPainter& p) { plug(p, true); });
    ok &= draw(folder, "capture_start.png", 32, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 150, 60));
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(27, 16), QPointF(8, 27)}));
    });
    ok &= draw(folder, "capture_quick.png", 32, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 150, 60));
        // The first tip reaches 16 and the second triangle starts at 15, so the two overlap
        // slightly.
        p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(16, 16), QPointF(3, 26)}));
        p.drawPolygon(QPolygonF({QPointF(15, 6), QPointF(29, 16), QPointF(15, 26)}));
    });
    ok &= draw(folder, "capture_pause.png", 32, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 150, 30));
        p.drawRect(QRectF(8, 6, 6, 20));
        p.drawRect(QRectF(18, 6, 6, 20));
    });
    ok &= draw(folder, "capture_singlestep.png", 32, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 120, 200));
        p.drawPolygon(QPolygonF({QPointF(6, 6), QPointF(20, 16), QPointF(6, 26)}));
        p.drawRect(QRectF(22, 6, 4, 20));
    });
    ok &= draw(folder, "capture_abort.png", 32, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 50, 40));
        p.drawRoundedRect(QRectF(7, 7, 18, 18), 2, 2);
    });
    ok &= draw(folder, "capture.png", 32, [](QPainter& p) { camera(p); });
    ok &= draw(folder, "liveview.png", 32, [](QPainter& p) {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::white);
        QPainterPath eye;
        eye.moveTo(2, 16);
        // A quadratic curve passes halfway to its control point: the lids reach y 9 and 23, which
        // leaves room for the pupil from 11 to 21.
        eye.quadTo(16, 2, 30, 16);
        eye.quadTo(16, 30, 2, 16);
        p.drawPath(eye);
        p.setBrush(accent);
        p.drawEllipse(QPointF(16, 16), 5, 5);
    });
    ok &= draw(folder, "reshoot.png", 32, [](QPainter& p) {
        camera(p);
        p.setPen(QPen(QColor(60, 160, 60), 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock:
        // this runs from 30 to 300 degrees and leaves a quarter open at the lower right.
        p.drawArc(QRectF(18, 1, 12, 12), 30 * 16, 270 * 16);
    });
    ok &= draw(folder, "displaymode_normal.png", 32, [](QPainter& p) { displayMode(p, 0); });
    ok &= draw(folder, "displaymode_highlights.png", 32, [](QPainter& p) { displayMode(p, 1); });
    ok &= draw(folder, "displaymode_shadows.png", 32, [](QPainter& p) { displayMode(p, 2); });
    ok &= draw(folder, "detach_window.png", 32, [](QPainter& p) { window(p, false); });
    ok &= draw(folder, "attach_window.png", 32, [](QPainter& p) { window(p, true); });
    return ok ? 0 : 1;
}
