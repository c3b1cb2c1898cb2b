// JPEG speed of TwImage against libjpeg-turbo used directly.
//
// Makes a 24-megapixel picture (6000 x 4000, gradients and noise), has cjpeg encode it to a file
// (our own writer when cjpeg is not installed), then decodes that file and encodes the decoded
// picture again, each through TwImage's JPEG reader and writer and through plain libjpeg-turbo
// API calls (memory source and destination, RGB rows into one buffer: what a program that only
// wants the pixels would do). Both sides start from the file's bytes in memory and allocate their
// output picture on every run. Prints the best of several runs and the speed of TwImage relative
// to libjpeg-turbo (1.0 = as fast; the goal is at least 0.9).
//
// Usage: bench_jpeg [runs] [quality]
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int benchWidth = 6000;
constexpr int benchHeight = 4000;

// A binary PPM of the test picture: gradients across and down, a coarse pattern, and noise that
// keeps the entropy coder honest.
QByteArray makePpm()
{
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(benchWidth) + ' ' + QByteArray::number(benchHeight) + "\n255\n";
    const int header = ppm.size();
    ppm.resize(header + benchWidth * benchHeight * 3);
    auto* p = reinterpret_cast<uchar*>(ppm.data() + header);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < benchHeight; ++y) {
        for (int x = 0; x < benchWidth; ++x) {
            const int pattern = ((x / 97 + y / 61) % 2) * 40;
            const int r = x * 255 / benchWidth;
            const int g = y * 255 / benchHeight;
            const int b = (255 - r + pattern) / 2;
            *p++ = uchar(std::clamp(r + noise(random), 0, 255));
            *p++ = uchar(std::clamp(g + noise(random), 0, 255));
            *p++ = uchar(std::clamp(b + noise(random), 0, 255));
        }
    }
    return ppm;
}

// The best times of runs of two pieces of work in milliseconds; the runs alternate, so that a
// busy moment of the machine does not favour either side.
std::pair<double, double> best(int runs, const std::function<void()>& ours, const std::function<void()>& theirs)
{
    double fastest[2] = {1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer timer;
            timer.start();
            (side == 0 ? ours : theirs)();
            fastest[side] = std::min(fastest[side], timer.nsecsElapsed() / 1e6);
        }
    }
    return {fastest[0], fastest[1]};
}

// libjpeg-turbo on its own: decode to packed RGB rows in one buffer.
std::vector<JSAMPLE> turboDecode(const QByteArray& jpeg, int* width, int* height)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    const size_t stride = size_t(cinfo.output_width) * 3;
    std::vector<JSAMPLE> pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// libjpeg-turbo on its own: encode packed RGB rows at the quality and sampling TwImage uses.
QByteArray turboEncode(const std::vector<JSAMPLE>& pixels, int width, int height, int quality, bool subsampling)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (!subsampling) {
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(pixels.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray result(reinterpret_cast<const char*>(out), int(size));
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int quality = argc > 2 ? std::atoi(argv[2]) : 85;
    const bool subsampling = quality < 90;  // TwImage's rule: 90 and above never subsample

    QTemporaryDir dir;
    const QString ppmPath = dir.filePath(QStringLiteral("bench.ppm"));
    const QString jpegPath = dir.filePath(QStringLiteral("bench.jpg"));
    {
        QFile ppm(ppmPath);
        if (!ppm.open(QIODevice::WriteOnly) || ppm.write(makePpm()) < 0) {
            std::fprintf(stderr, "bench_jpeg: cannot write %s\n", qPrintable(ppmPath));
            return 1;
        }
    }
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (!cjpeg.isEmpty()) {
        QProcess process;
        process.start(cjpeg, {QStringLiteral("-quality"), QString::number(quality), QStringLiteral("-outfile"), jpegPath, ppmPath});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::fprintf(stderr, "bench_jpeg: cjpeg failed\n");
            return 1;
        }
    } else {
        TwImage source;
        if (!source.load(ppmPath, nullptr) || !source.save(jpegPath, nullptr, quality, subsampling)) {
            std::fprintf(stderr, "bench_jpeg: cannot make the test JPEG without cjpeg\n");
            return 1;
        }
    }
    QFile file(jpegPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_jpeg: cannot read %s\n", qPrintable(jpegPath));
        return 1;
    }
    const QByteArray jpeg = file.readAll();
    std::printf("test picture: %d x %d, %s, quality %d, %lld bytes, best of %d runs\n", benchWidth, benchHeight,
                cjpeg.isEmpty() ? "made by TwImage" : "made by cjpeg", quality, static_cast<long long>(jpeg.size()), runs);

    // Decoding.
    TwImage image;
    bool ok = true;
    int width = 0;
    int height = 0;
    std::vector<JSAMPLE> rgb;
    const auto decoding = best(
        runs,
        [&] {
            QBuffer buffer;
            buffer.setData(jpeg);
            buffer.open(QIODevice::ReadOnly);
            TwImageReaderWriterJpeg reader(&image);
            ok = reader.read(&buffer, nullptr) && ok;
        },
        [&] { rgb = turboDecode(jpeg, &width, &height); });
    if (!ok || image.width() != width || image.height() != height) {
        std::fprintf(stderr, "bench_jpeg: TwImage did not decode the test picture\n");
        return 1;
    }

    // Encoding the decoded picture at the same quality and sampling.
    qint64 ourSize = 0;
    qint64 turboSize = 0;
    const auto encoding = best(
        runs,
        [&] {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            TwImageReaderWriterJpeg writer(&image, quality, subsampling);
            ok = writer.write(&buffer, nullptr) && ok;
            ourSize = buffer.size();
        },
        [&] { turboSize = turboEncode(rgb, width, height, quality, subsampling).size(); });
    if (!ok) {
        std::fprintf(stderr, "bench_jpeg: TwImage did not encode the test picture\n");
        return 1;
    }
    const double ourDecode = decoding.first;
    const double turboDecodeTime = decoding.second;
    const double ourEncode = encoding.first;
    const double turboEncodeTime = encoding.second;

    std::printf("%-8s %12s %16s %10s\n", "", "TwImage", "libjpeg-turbo", "relative");
    std::printf("%-8s %9.1f ms %13.1f ms %10.2f\n", "decode", ourDecode, turboDecodeTime, turboDecodeTime / ourDecode);
    std::printf("%-8s %9.1f ms %13.1f ms %10.2f   (%lld / %lld bytes)\n", "encode", ourEncode, turboEncodeTime,
                turboEncodeTime / ourEncode, static_cast<long long>(ourSize), static_cast<long long>(turboSize));
    return 0;
}
