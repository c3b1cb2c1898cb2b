// Draws the pictures of the camera widgets into the folder given on the command line: the battery
// levels, the focal-length and exposure-compensation signs, and the arrows of the quick combo
// box. Run by hand when a picture changes; the results are checked in under widgets/images.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

bool save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A battery lying on its side, 32 x 16, with level bars of four.
QImage battery(int bars)
{
    QImage image = canvas(32, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 3.5, 24, 10), 1.5, 1.5);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(26.5, 6.5, 2.5, 4));
    const QColor fill = bars <= 1 ? QColor(210, 40, 30) : QColor(60, 160, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    for (int i = 0; i < bars; ++i)
        p.drawRect(QRectF(4.5 + i * 5.5, 5.5, 4.5, 6));
    if (bars == 0) {
        p.setPen(QPen(QColor(210, 40, 30), 1.5));
        p.drawLine(QPointF(12, 5), QPointF(17, 12));
        p.drawLine(QPointF(17, 5), QPointF(12, 12));
    }
    return image;
}

// A lens seen from the side with the arrows of a zoom range, 32 x 16.
QImage focalLength()
{
    QImage image = canvas(32, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 4.5, 14, 8));
    p.drawRect(QRectF(18.5, 3.5, 5, 10));
    p.drawLine(QPointF(26, 8.5), QPointF(31, 8.5));
    p.drawLine(QPointF(28.5, 6), QPointF(31, 8.5));
    p.drawLine(QPointF(28.5, 11), QPointF(31, 8.5));
    return image;
}

// "+/-" in a square, 32 x 16.
QImage exposureCompensation()
{
    QImage image = canvas(32, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(8.5, 0.5, 15, 15));
    p.drawLine(QPointF(8.5, 15.5), QPointF(23.5, 0.5));
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.drawLine(QPointF(10.5, 5), QPointF(16, 5));
    p.drawLine(QPointF(13.25, 2.2), QPointF(13.25, 7.8));
    p.drawLine(QPointF(16.5, 11.5), QPointF(21.5, 11.5));
    return image;
}

// A filled triangle pointing right, 12 x 16.
QImage arrowRight(const QColor& color)
{
    QImage image = canvas(12, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(3, 3);
    path.lineTo(10, 8);
    path.lineTo(3, 13);
    path.closeSubpath();
    p.fillPath(path, color);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_widget_icons FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const char* batteries[] = {"battery_0.png", "battery_1.png", "battery_2.png", "battery_3.png", "battery_4.png"};
    bool ok = true;
    for (int bars = 0; bars <= 4; ++bars)
        ok = save(battery(bars), folder, batteries[bars]) && ok;
    ok = save(focalLength(), folder, "focal_length.png") && ok;
    ok = save(exposureCompensation(), folder, "exposure_compensation.png") && ok;
    ok = save(arrowRight(QColor(50, 50, 50)), folder, "arrow_right.png") && ok;
    ok = save(arrowRight(QColor(180, 180, 180)), folder, "arrow_right_disabled.png") && ok;
    return ok ? 0 : 1;
}
