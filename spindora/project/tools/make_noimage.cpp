// Draws the placeholder tile shown for a missing picture (resources/noimage.jpg, 512 x 512).
// The tile is checked in; run this again only to change its look:
//   make_noimage spindora/project/resources/noimage.jpg
#include <QGuiApplication>
#include <cstdio>
#include <QImage>
#include <QPainter>
int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: make_noimage <output.jpg>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(214, 214, 214), 2));
    for (int i = -512; i < 512; i += 32)
        p.drawLine(i, 512, i + 512, 0);
    p.setPen(QPen(QColor(150, 150, 150), 6));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(QRectF(136, 176, 240, 160), 16, 16);
    p.drawEllipse(QPointF(256, 256), 44, 44);
    p.drawLine(150, 362, 362, 150);
    QFont font = p.font();
    font.setPixelSize(28);
    p.setFont(font);
    p.setPen(QColor(120, 120, 120));
    p.drawText(QRect(0, 380, 512, 60), Qt::AlignCenter, QStringLiteral("No image"));
    p.end();
    return image.save(argv[1], "JPEG", 85) ? 0 : 1;
}
