// Frames per second of the camera preview's setImage against libjpeg-turbo decoding the same
// bytes, in the same run: for 640 x 480 live-view frames and a 24 MP picture (6000 x 4000).
//
// A frame through the preview costs the decode (QImage::fromData, as the capture window turns a
// live-view answer into a picture), the histogram, the displayed picture and, in the clipping
// modes, the clipping view. Lines:
//   libjpeg-turbo      decode only, into 32-bit BGRX rows (the layout of QImage's RGB32) of a
//                      buffer in use
//   libjpeg-turbo fresh   the same into a new buffer per frame, as every QImage is: on some
//                      machines the first touch of fresh pages costs more than the decode
//   decode             QImage::fromData alone
//   setImage normal    decode and setImage in display mode 0
//   setImage highlights / shadows   decode and setImage with the clipping view
// "vs turbo" is the preview's rate divided by libjpeg-turbo's (1.00: as fast as decoding alone).
// The preview is not shown, so no frame is painted; painting scales the display image only.
#include "spindora/camera/widgets/TwCameraPreview.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace {

// A picture with smooth gradients, fine noise and a few bright and dark patches, so that the
// histogram and both clipping views have work; as a JPEG of quality 90.
QByteArray makeJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = qBound(0, 255 * x / width + noise(random), 255);
            const int g = qBound(0, 255 * y / height + noise(random), 255);
            const int b = qBound(0, 128 + noise(random), 255);
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter painter(&image);
    painter.fillRect(QRect(width / 10, height / 10, width / 5, height / 5), Qt::white);
    painter.fillRect(QRect(width / 2, height / 2, width / 5, height / 5), Qt::black);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

bool turboDecode(const QByteArray& jpeg, std::vector<unsigned char>& out)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    out.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Frames per second of work, repeated until at least minimumMs passed and minimumRuns ran.
double framesPerSecond(const std::function<void()>& work, int minimumRuns, int minimumMs)
{
    work();   // warm up
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    while (runs < minimumRuns || clock.elapsed() < minimumMs) {
        work();
        ++runs;
    }
    return runs * 1000.0 / qMax<qint64>(1, clock.elapsed());
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_preview: load average %s\n", loadAverage().constData());
    std::printf("%-22s %-22s %10s %9s\n", "picture", "work", "frames/s", "vs turbo");

    struct Case {
        const char* name;
        int width, height, runs, ms;
    };
    const Case cases[] = {{"live view 640x480", 640, 480, 50, 1000}, {"24 MP 6000x4000", 6000, 4000, 3, 2000}};
    for (const Case& c : cases) {
        const QByteArray jpeg = makeJpeg(c.width, c.height);
        std::vector<unsigned char> pixels;
        if (!turboDecode(jpeg, pixels)) {
            std::fprintf(stderr, "libjpeg-turbo cannot decode the test picture\n");
            return 1;
        }
        const double turbo = framesPerSecond([&] { turboDecode(jpeg, pixels); }, c.runs, c.ms);
        const double fresh = framesPerSecond([&] {
            std::vector<unsigned char> buffer;
            turboDecode(jpeg, buffer);
        }, c.runs, c.ms);
        const double decode = framesPerSecond([&] { QImage::fromData(jpeg, "JPEG"); }, c.runs, c.ms);
        std::printf("%-22s %-22s %10.2f %9.2f\n", c.name, "libjpeg-turbo", turbo, 1.0);
        std::printf("%-22s %-22s %10.2f %9.2f\n", c.name, "libjpeg-turbo fresh", fresh, fresh / turbo);
        std::printf("%-22s %-22s %10.2f %9.2f\n", c.name, "decode", decode, decode / turbo);
        const struct {
            const char* name;
            TwCameraPreview::DisplayMode mode;
        } modes[] = {{"setImage normal", TwCameraPreview::Normal},
                     {"setImage highlights", TwCameraPreview::Highlights},
                     {"setImage shadows", TwCameraPreview::Shadows}};
        for (const auto& m : modes) {
            TwCameraPreview preview;
            preview.setDisplayMode(m.mode);
            const double rate = framesPerSecond([&] { preview.setImage(QImage::fromData(jpeg, "JPEG"), 0, 0, 0); }, c.runs, c.ms);
            if (preview.sourceImage().size() != QSize(c.width, c.height)) {
                std::fprintf(stderr, "the preview did not receive the picture\n");
                return 1;
            }
            std::printf("%-22s %-22s %10.2f %9.2f\n", c.name, m.name, rate, rate / turbo);
        }
    }
    return 0;
}
