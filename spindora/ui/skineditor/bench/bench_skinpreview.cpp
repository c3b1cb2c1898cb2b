// The cost of one live-preview update against a plain generation of the same skin, in the same
// run, on a skin of several hundred elements with pictures and SVG.
//
// Lines (milliseconds, the median of the runs):
//   generate + writeImages   SkinHtml5Generator on the skin itself, prepareCodeIds first, the
//                            pictures and skin.js written: what an export of the skin script costs
//   preview copy             SkinHtml5Generator::copySkinForGeneration: what the user-interface
//                            thread pays per update
//   preview generation       the worker's generation and writing from that copy
//   preview update           copy + generation
// "ratio" is the preview update over the plain generation (1.00: an update costs no more than
// generating); "UI share" is the copy's part of an update, the part that holds up editing.
//
// Usage: bench_skinpreview [runs] (default 9).
#include "spindora/core/CheckedSaveFile.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinHtml5Generator.h"
#include "spindora/ui/skinpreview/UpdatePreviewWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QImage picture(int size, int seed)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, qRgba((x * 7 + seed) % 256, (y * 11 + seed) % 256, (x ^ y) % 256, 200 + (x % 56)));
    return image;
}

QByteArray svg(int seed)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
                          "<circle cx=\"24\" cy=\"24\" r=\"%1\" fill=\"#%2\"/></svg>")
        .arg(8 + seed % 16)
        .arg(seed * 97 % 0xffffff, 6, 16, QLatin1Char('0'))
        .toUtf8();
}

// 20 containers, each with 8 pictures, 4 buttons, 3 SVG, 5 texts and 5 rectangles: 520 elements.
void buildSkin(Skin& skin)
{
    skin.setWidth(1024);
    skin.setHeight(768);
    int n = 0;
    for (int c = 0; c < 20; ++c) {
        auto* container = new SkinElementContainer(&skin);
        container->setId(QStringLiteral("group %1").arg(c));
        skin.rootElement()->appendChild(container);
        auto add = [&](SkinElement* element) {
            element->setId(QStringLiteral("e%1").arg(n++));
            element->setX(n % 900);
            element->setY(n % 700);
            container->appendChild(element);
        };
        for (int i = 0; i < 8; ++i) {
            auto* image = new SkinElementImage(&skin);
            image->setImage(picture(64, n));
            add(image);
        }
        for (int i = 0; i < 4; ++i) {
            auto* button = new SkinElementButton(&skin);
            button->setImage(picture(48, n));
            button->setOverImage(picture(48, n + 1));
            add(button);
        }
        for (int i = 0; i < 3; ++i) {
            auto* vector = new SkinElementSvg(&skin);
            vector->setSvgNormal(svg(n));
            vector->setWidth(48);
            vector->setHeight(48);
            add(vector);
        }
        for (int i = 0; i < 5; ++i) {
            auto* text = new SkinElementText(&skin);
            text->setText(QStringLiteral("Text number %1 with <b>markup</b>").arg(n));
            add(text);
        }
        for (int i = 0; i < 5; ++i)
            add(new SkinElementRectangle(&skin));
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool plainGeneration(Skin* skin, const QString& folder)
{
    skin->prepareCodeIds();
    SkinHtml5Generator generator(QStringLiteral("images"));
    generator.svgToPng = false;
    const QStringList lines = generator.generate(skin);
    bool written = generator.writeImages(folder, nullptr);
    written = CheckedSaveFile::writeFile(folder + QStringLiteral("/skin.js"), lines.join(QLatin1Char('\n')).toUtf8()) &&
              written;
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int runs = 9;
    if (argc > 1) {
        bool ok = false;
        runs = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || runs < 1) {
            std::fprintf(stderr, "usage: bench_skinpreview [runs]\n");
            return 2;
        }
    }
    Skin skin;
    buildSkin(skin);
    QTemporaryDir plainFolder;
    QTemporaryDir previewFolder;
    if (!plainFolder.isValid() || !previewFolder.isValid()) {
        std::fprintf(stderr, "bench_skinpreview: no temporary folder\n");
        return 1;
    }
    std::vector<double> plain, copy, generation, update;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!plainGeneration(&skin, plainFolder.path())) {
            std::fprintf(stderr, "bench_skinpreview: the plain generation failed\n");
            return 1;
        }
        plain.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        std::unique_ptr<Skin> copied = SkinHtml5Generator::copySkinForGeneration(&skin);
        const double copyMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        QString problem;
        if (!SkinPreviewFiles::write(copied.get(), previewFolder.path(), &problem)) {
            std::fprintf(stderr, "bench_skinpreview: the preview generation failed: %s\n", qPrintable(problem));
            return 1;
        }
        const double generationMs = timer.nsecsElapsed() / 1e6;
        copy.push_back(copyMs);
        generation.push_back(generationMs);
        update.push_back(copyMs + generationMs);
    }
    const double plainMs = median(plain);
    const double updateMs = median(update);
    const double copyMs = median(copy);
    std::printf("skin: %d elements below the root, %d runs\n", 20 * 25 + 20, runs);
    std::printf("generate + writeImages   %8.2f ms\n", plainMs);
    std::printf("preview copy (UI thread) %8.2f ms\n", copyMs);
    std::printf("preview generation       %8.2f ms\n", median(generation));
    std::printf("preview update           %8.2f ms\n", updateMs);
    std::printf("ratio (update / plain)   %8.2f\n", updateMs / plainMs);
    std::printf("UI share of an update    %7.1f %%\n", 100.0 * copyMs / updateMs);
    return 0;
}
