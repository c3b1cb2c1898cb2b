// JPEG speed of TwImage against libjpeg-turbo used directly, for the same output format.
//
// Makes a 24-megapixel picture (6000 x 4000, gradients, a pattern and noise) and has cjpeg encode
// it twice, with its default chroma subsampling and with none (our own writer when cjpeg is not
// installed); each file is labelled with the sampling its header really holds. Then, for each
// file, both sides start from the file's bytes in memory:
// - decode: TwImage's reader decodes into an 8-bit RGBA picture; libjpeg-turbo decodes into RGBA
//   (JCS_EXT_RGBA) rows of one buffer, the same format. Once into a fresh buffer every run (a new
//   picture: the first touch of its pages is paid, and measured beside the table), once into a
//   buffer in use (ours through the buffer pool, libjpeg-turbo into the same buffer again). The
//   line "libjpeg-turbo RGB" decodes to packed RGB, a smaller format, for reference only.
// - encode: the decoded picture at the file's quality and sampling, ours from the RGBA picture,
//   libjpeg-turbo from the RGBA buffer (JCS_EXT_RGBX); into a fresh output buffer, and into one in
//   use.
// Both sides run on one thread (JPEG coding is serial). Prints the best of several runs and the
// speed of TwImage relative to libjpeg-turbo: libjpeg-turbo time / our time (1.0 = as fast; the
// goal is at least 0.95).
//
// Usage: bench_jpeg [runs] [quality]
#include "TwBenchSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwPixelBufferPool.h"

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
#include <memory>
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
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(benchWidth) + ' '
                     + QByteArray::number(benchHeight) + "\n255\n";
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
std::pair<double, double> best(int runs, const std::function<void()>& ours,
                               const std::function<void()>& theirs)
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

// What the header of a JPEG file says: size, sampling ("4:2:0 (2x2,1x1,1x1)") and whether the
// sampling is subsampled at all.
struct JpegLayout {
    int width = 0;
    int height = 0;
    QByteArray sampling;
    bool subsampled = false;
};

JpegLayout readLayout(const QByteArray& jpeg)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    JpegLayout layout;
    layout.width = int(cinfo.image_width);
    layout.height = int(cinfo.image_height);
    QByteArray factors;
    for (int c = 0; c < cinfo.num_components; ++c) {
        if (c > 0)
            factors += ',';
        factors += QByteArray::number(cinfo.comp_info[c].h_samp_factor) + 'x'
                   + QByteArray::number(cinfo.comp_info[c].v_samp_factor);
    }
    const int h = cinfo.comp_info[0].h_samp_factor;
    const int v = cinfo.comp_info[0].v_samp_factor;
    const bool chromaFull = cinfo.num_components < 3
                            || (cinfo.comp_info[1].h_samp_factor == h
                                && cinfo.comp_info[1].v_samp_factor == v);
    layout.subsampled = !chromaFull;
    QByteArray name = "other";
    if (chromaFull)
        name = "4:4:4";
    else if (h == 2 && v == 2)
        name = "4:2:0";
    else if (h == 2 && v == 1)
        name = "4:2:2";
    else if (h == 1 && v == 2)
        name = "4:4:0";
    layout.sampling = name + " (" + factors + ")";
    jpeg_destroy_decompress(&cinfo);
    return layout;
}

// libjpeg-turbo on its own: decode into rows of pixelBytes (4: RGBA, 3: RGB) in out, which must
// hold width x height x pixelBytes.
bool turboDecode(const QByteArray& jpeg, JSAMPLE* out, int pixelBytes)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = pixelBytes == 4 ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * size_t(pixelBytes);
    // Sixteen rows a call, as our reader asks.
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = out + stride * (cinfo.output_scanline + i);
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// libjpeg-turbo on its own: encode RGBX rows at the quality and sampling given, into *out (of
// *size bytes; a larger buffer is allocated by the library when it does not fit, or when *out is
// null). Answers the size written.
unsigned long turboEncode(const JSAMPLE* pixels, int width, int height, int quality,
                          bool subsampling, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    if (!subsampling) {
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * 4;
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.image_height - cinfo.next_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPLE*>(pixels + stride * (cinfo.next_scanline + i));
        jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return *size;
}

void printRow(const char* name, const std::pair<double, double>& times, const char* note = "")
{
    std::printf("  %-34s %9.1f ms %13.1f ms %10.2f%s\n", name, times.first, times.second,
                times.second / times.first, note);
}

// Makes the test file with cjpeg (quality, and 4:4:4 when fullChroma), or with our writer.
bool makeTestFile(const QString& ppmPath, const QString& jpegPath, int quality, bool fullChroma,
                  QByteArray* madeBy)
{
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (!cjpeg.isEmpty()) {
        QStringList arguments = {QStringLiteral("-quality"), QString::number(quality)};
        if (fullChroma)
            arguments << QStringLiteral("-sample") << QStringLiteral("1x1");
        arguments << QStringLiteral("-outfile") << jpegPath << ppmPath;
        QProcess process;
        process.start(cjpeg, arguments);
        *madeBy = "cjpeg";
        return process.waitForFinished(120000) && process.exitCode() == 0;
    }
    *madeBy = "TwImage";
    TwImage source;
    // Our writer never subsamples at quality 90 or more.
    return source.load(ppmPath, nullptr)
           && source.save(jpegPath, nullptr, fullChroma ? std::max(quality, 90) : quality,
                          !fullChroma);
}

// The tables of one file; false when a side fails.
bool benchFile(const QByteArray& jpeg, int quality, int runs)
{
    const JpegLayout layout = readLayout(jpeg);
    const size_t rgbaBytes = size_t(layout.width) * size_t(layout.height) * 4;
    bool ok = true;

    std::printf("  %-34s %12s %16s %10s\n", "", "TwImage", "libjpeg-turbo", "relative");
    // Decoding into a fresh buffer: a new picture, a new buffer every run.
    const auto decodeFresh = best(
        runs,
        [&] {
            TwImage image;
            QBuffer buffer;
            buffer.setData(jpeg);
            buffer.open(QIODevice::ReadOnly);
            TwImageReaderWriterJpeg reader(&image);
            ok = reader.read(&buffer, nullptr) && ok;
        },
        [&] {
            std::unique_ptr<JSAMPLE[]> pixels(new JSAMPLE[rgbaBytes]);
            turboDecode(jpeg, pixels.get(), 4);
        });
    printRow("decode to RGBA, fresh buffer", decodeFresh);

    // Decoding into a buffer in use.
    TwImage decoded;
    std::unique_ptr<JSAMPLE[]> rgba(new JSAMPLE[rgbaBytes]);
    std::pair<double, double> decodeReused;
    {
        const TwPixelBufferReuse reuse;
        decodeReused = best(
            runs,
            [&] {
                QBuffer buffer;
                buffer.setData(jpeg);
                buffer.open(QIODevice::ReadOnly);
                TwImageReaderWriterJpeg reader(&decoded);
                ok = reader.read(&buffer, nullptr) && ok;
            },
            [&] { turboDecode(jpeg, rgba.get(), 4); });
    }
    printRow("decode to RGBA, buffer in use", decodeReused);
    if (!ok || decoded.width() != layout.width || decoded.height() != layout.height) {
        std::fprintf(stderr, "bench_jpeg: TwImage did not decode the test picture\n");
        return false;
    }
    // For reference: libjpeg-turbo into packed RGB, a format TwImage does not hold.
    const size_t rgbBytes = size_t(layout.width) * size_t(layout.height) * 3;
    const auto rgbFresh = best(
        runs,
        [&] {
            std::unique_ptr<JSAMPLE[]> pixels(new JSAMPLE[rgbaBytes]);
            turboDecode(jpeg, pixels.get(), 4);
        },
        [&] {
            std::unique_ptr<JSAMPLE[]> pixels(new JSAMPLE[rgbBytes]);
            turboDecode(jpeg, pixels.get(), 3);
        });
    std::printf("  %-34s %12s %13.1f ms %10s\n", "(libjpeg-turbo to RGB, fresh)", "",
                rgbFresh.second, "");

    // Encoding the decoded picture at the file's quality and sampling.
    const bool subsampling = layout.subsampled;
    // Our writer never subsamples at a constructor quality of 90 or more; the option "quality"
    // then gives the quality itself.
    const int ourQuality = subsampling ? std::min(quality, 89) : quality;
    decoded.setOption("quality", quality);
    qint64 ourSize = 0;
    unsigned long turboSize = 0;
    const auto encodeFresh = best(
        runs,
        [&] {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            TwImageReaderWriterJpeg writer(&decoded, ourQuality, subsampling);
            ok = writer.write(&buffer, nullptr) && ok;
            ourSize = buffer.size();
        },
        [&] {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            turboSize = turboEncode(rgba.get(), layout.width, layout.height, quality, subsampling,
                                    &out, &size);
            std::free(out);
        });
    printRow("encode from RGBA, fresh buffer", encodeFresh);

    QByteArray ourOutput;
    ourOutput.reserve(int(rgbaBytes / 2));
    std::vector<unsigned char> turboOutput(rgbaBytes / 2);
    const auto encodeReused = best(
        runs,
        [&] {
            ourOutput.resize(0);  // keeps the capacity
            QBuffer buffer(&ourOutput);
            buffer.open(QIODevice::WriteOnly);
            TwImageReaderWriterJpeg writer(&decoded, ourQuality, subsampling);
            ok = writer.write(&buffer, nullptr) && ok;
        },
        [&] {
            unsigned char* out = turboOutput.data();
            unsigned long size = static_cast<unsigned long>(turboOutput.size());
            turboEncode(rgba.get(), layout.width, layout.height, quality, subsampling, &out,
                        &size);
            if (out != turboOutput.data())
                std::free(out);  // it did not fit after all
        });
    printRow("encode from RGBA, buffer in use", encodeReused);
    std::printf("  (encoded sizes: TwImage %lld bytes, libjpeg-turbo %lu bytes)\n",
                static_cast<long long>(ourSize), turboSize);
    if (!ok) {
        std::fprintf(stderr, "bench_jpeg: TwImage did not encode the test picture\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(TwBench::quietMessages);
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("bench_jpeg"));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int quality = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 100) : 85;

    TwBench::printMachine(1, "libjpeg-turbo", 1);
    std::printf("JPEG coding is serial on both sides; best of %d runs\n", runs);

    QTemporaryDir dir;
    const QString ppmPath = dir.filePath(QStringLiteral("bench.ppm"));
    {
        QFile ppm(ppmPath);
        if (!ppm.open(QIODevice::WriteOnly) || ppm.write(makePpm()) < 0) {
            std::fprintf(stderr, "bench_jpeg: cannot write %s\n", qPrintable(ppmPath));
            return 1;
        }
    }
    for (bool fullChroma : {false, true}) {
        const QString jpegPath =
            dir.filePath(fullChroma ? QStringLiteral("full.jpg") : QStringLiteral("default.jpg"));
        QByteArray madeBy;
        if (!makeTestFile(ppmPath, jpegPath, quality, fullChroma, &madeBy)) {
            std::fprintf(stderr, "bench_jpeg: cannot make the test JPEG\n");
            return 1;
        }
        QFile file(jpegPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_jpeg: cannot read %s\n", qPrintable(jpegPath));
            return 1;
        }
        const QByteArray jpeg = file.readAll();
        const JpegLayout layout = readLayout(jpeg);
        std::printf("\n%d x %d, quality %d, sampling %s, %lld bytes, made by %s\n", layout.width,
                    layout.height, quality, layout.sampling.constData(),
                    static_cast<long long>(jpeg.size()), madeBy.constData());
        if (!benchFile(jpeg, quality, runs))
            return 1;
        std::fflush(stdout);
    }
    return 0;
}
