// Speed and memory of the image view of the image-processing window against libvips.
//
// The input: a picture of 6000 x 4000 pixels (24 megapixels; gradients and rings) written once as
// a JPEG by the toolkit and as a tiled TIFF (256 x 256 tiles, by the vips command) into a cache
// folder. The project crops 5600 x 3800 at (200, 100), levels (black 10, gamma 1.2, white 245),
// sharpens (amount 60, radius 1.2) and applies one mask polygon feathered by 40 pixels.
// The view is a TwObjectImageViewer of 1600 x 1000 pixels.
//
// Rows, each the best of the runs:
// - first show: the picture loaded, the zoom that fits, the processed visible image;
// - regeneration at fit zoom and at 100 %: the visible image made again after an edit;
// - crop drag: one step of a crop drag, the overlays repainted without processing;
// - for the 100 % regeneration also a picture of 96 megapixels (12000 x 8000, made in memory):
//   only the visible part is processed, so its time should not grow with the picture.
// libvips (libvips.so.42 opened at run time, no headers needed) does the same region at the same
// scale with crop, levels and sharpening in the same process and thread count; its side leaves
// out the mask, so its time is a lower bound and the ratios are on the safe side. The tiled TIFF
// runs with the tile cache ("general/usetiledimage").
//
// Edits: one edit of each kind (levels, sharpen, mask feather, individual offset) as the window
// makes it: its undo command pushed (which writes the configuration), then the view's refresh of
// that kind, at fit zoom and at 100 %. Each row also gives how many regenerations of the visible
// part one edit cost (the aim is one, and no reload of the picture) and the edit's time against
// one regeneration.
//
// Histogram: HistogramWidget::setImage of the whole picture against vips_hist_find.
//
// Usage: bench_imageview [--cache DIR] [--runs R] [--no-96]
#include "spindora/core/TwSettingsStore.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/bench/TwBenchSupport.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/imageprocessing/HistogramWidget.h"
#include "spindora/ui/imageprocessing/ImageProcessingCommands.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUndoStack>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int pictureWidth = 6000, pictureHeight = 4000;
const QSize viewSize(1600, 1000);

QString projectXml()
{
    return QStringLiteral(
        "<rotavueconfig><object><input><type>images</type></input><imageprocessing>"
        "<crop><enable>1</enable><xpos>200</xpos><ypos>100</ypos><width>5600</width><height>3800</height></crop>"
        "<levels><enable>1</enable><blackpoint>10</blackpoint><gamma>1.2</gamma><whitepoint>245</whitepoint></levels>"
        "<sharpen><enable>1</enable><amount>60</amount><radius>1.2</radius></sharpen>"
        "<masks><enable>1</enable><feather>40</feather><maskpoly><id>{m}</id><polygon>(300,200)(2000,250)"
        "(1500,1800)(400,1500)</polygon></maskpoly></masks></imageprocessing></object></rotavueconfig>");
}

bool preparePictures(const QString& cache, QString* jpeg, QString* tiff)
{
    QDir().mkpath(cache);
    *jpeg = QDir(cache).filePath(QStringLiteral("view24.jpg"));
    *tiff = QDir(cache).filePath(QStringLiteral("view24_tiled.tif"));
    if (!QFileInfo::exists(*jpeg)) {
        QImage picture(pictureWidth, pictureHeight, QImage::Format_RGB32);
        for (int y = 0; y < pictureHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < pictureWidth; ++x) {
                const double r = std::hypot(x - 3000.0, y - 2000.0);
                line[x] = qRgb(x * 255 / pictureWidth, y * 255 / pictureHeight, int(128 + 120 * std::sin(r / 40)));
            }
        }
        if (!picture.save(*jpeg, "JPEG", 90))
            return false;
    }
    if (!QFileInfo::exists(*tiff)) {
        const int result = QProcess::execute(QStringLiteral("vips"),
                                             {QStringLiteral("copy"), *jpeg,
                                              *tiff + QStringLiteral("[tile,tile-width=256,tile-height=256]")});
        if (result != 0)
            std::printf("vips could not write the tiled TIFF: the TIFF rows are left out\n");
    }
    return true;
}

double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The libvips side: the same region at the same scale with crop, levels and sharpening.
class VipsView {
public:
    explicit VipsView(TwBench::Vips& vips) : m_vips(vips)
    {
        newFromFile = reinterpret_cast<decltype(newFromFile)>(dlsym(RTLD_DEFAULT, "vips_image_new_from_file"));
        extractArea = reinterpret_cast<decltype(extractArea)>(dlsym(RTLD_DEFAULT, "vips_extract_area"));
    }
    bool ok() const { return m_vips.ok() && newFromFile && extractArea; }

    // Load (file given) or the picture in memory, the region (source pixels), scaled, levelled,
    // sharpened and computed into memory.
    bool run(const QString& file, TwBench::Vips::Image memory, const QRect& region, double scale)
    {
        TwBench::VipsImages keep(m_vips);
        TwBench::Vips::Image source = memory;
        if (!file.isEmpty()) {
            source = keep.keep(newFromFile(file.toLocal8Bit().constData(), nullptr));
            if (!source)
                return false;
        }
        TwBench::Vips::Image part = nullptr;
        if (extractArea(source, &part, region.x(), region.y(), region.width(), region.height(), nullptr) != 0)
            return false;
        keep.keep(part);
        if (scale != 1.0) {
            TwBench::Vips::Image scaled = nullptr;
            if (m_vips.resize(part, &scaled, scale, nullptr) != 0)
                return false;
            part = keep.keep(scaled);
        }
        // Levels: black 10, white 245, gamma 1.2, as (x - 10) / 235, to the power 1 / 1.2.
        TwBench::Vips::Image linear = nullptr, powered = nullptr, back = nullptr, bytes = nullptr;
        if (m_vips.linear1(part, &linear, 1.0 / 235.0, -10.0 / 235.0, nullptr) != 0)
            return false;
        keep.keep(linear);
        if (m_vips.powConst1(linear, &powered, 1.0 / 1.2, nullptr) != 0)
            return false;
        keep.keep(powered);
        if (m_vips.linear1(powered, &back, 255.0, 0.0, nullptr) != 0)
            return false;
        keep.keep(back);
        if (m_vips.cast(back, &bytes, int(TwBench::Vips::Uchar), nullptr) != 0)
            return false;
        keep.keep(bytes);
        TwBench::Vips::Image sharp = nullptr;
        if (m_vips.sharpen(bytes, &sharp, "sigma", 1.2, nullptr) != 0)
            return false;
        keep.keep(sharp);
        size_t size = 0;
        void* pixels = m_vips.writeToMemory(sharp, &size);
        if (!pixels)
            return false;
        m_vips.gfree(pixels);
        return true;
    }

private:
    TwBench::Vips& m_vips;
    TwBench::Vips::Image (*newFromFile)(const char*, ...) = nullptr;
    int (*extractArea)(TwBench::Vips::Image, TwBench::Vips::Image*, int, int, int, int, ...) = nullptr;
};

// The zoom factor of the window's steps that fits the crop into the view.
float fitZoom(const QSize& content)
{
    const double steps[] = {0.1, 0.15, 0.25, 0.33, 0.5, 0.66, 1, 2, 3, 4};
    double fitted = steps[0];
    for (int i = 1; i < 10; ++i) {
        if (viewSize.width() - 40 > content.width() * steps[i] && viewSize.height() - 40 > content.height() * steps[i])
            fitted = steps[i];
        else
            break;
    }
    return float(fitted);
}

void printRow(const char* name, double ours, double theirs)
{
    if (theirs > 0)
        std::printf("%-34s %10.1f ms %10.1f ms %8.2f\n", name, ours, theirs, theirs / ours);
    else
        std::printf("%-34s %10.1f ms %13s %8s\n", name, ours, "-", "-");
}

// One edit of each kind through its undo command and the window's refresh of that kind; the
// deltas alternate in sign so that the configuration stays near its start.
void benchEdits(TwObjectImageViewer& viewer, TwObjectProject& project, int runs, double regeneration,
                const char* where)
{
    QUndoStack stack;
    int sign = 1;
    struct Edit {
        const char* name;
        std::function<QUndoCommand*(int)> command;
        bool offset;
    };
    const Edit edits[] = {
        {"levels", [&](int s) { return new LevelsUndoCommand(&project, 2 * s, 0.0f, 0, 0, 0); }, false},
        {"sharpen", [&](int s) { return new SharpenUndoCommand(&project, 5.0 * s, 0.0, 0.0); }, false},
        {"mask feather", [&](int s) { return new MaskParamsUndoCommand(&project, 0, 0, 0, 2 * s); }, false},
        {"individual offset", [&](int s) { return new IndTransUndoCommand(&project, 3 * s, 0, 0, 0, 0); }, true},
    };
    for (const Edit& edit : edits) {
        const int before = viewer.regenerations();
        int count = 0;
        const double time = bestOf(runs, [&] {
            stack.push(edit.command(sign));
            sign = -sign;
            if (edit.offset)
                viewer.slotIndTransChanged();
            else
                viewer.updateLayout();
            ++count;
        });
        const double perEdit = double(viewer.regenerations() - before) / std::max(1, count);
        char name[64];
        std::snprintf(name, sizeof name, "%s edit at %s", edit.name, where);
        std::printf("%-34s %10.1f ms %6.2f regenerations, %5.2f x one regeneration\n", name, time, perEdit,
                    regeneration > 0 ? time / regeneration : 0.0);
    }
}

// The rows for one picture file; the visible region at 100 % is the view's top-left part of the
// crop.
void benchFile(const QString& label, const QString& file, bool tiled, int runs, TwBench::Vips& vips)
{
    QSettings().setValue(QStringLiteral("general/usetiledimage"), tiled);
    TwObjectProject project;
    if (project.setXml(projectXml()) != 0)
        return;
    project.image(0, 0)->setFileName(file);
    const QRect crop(200, 100, 5600, 3800);
    const float zoom = fitZoom(crop.size());
    VipsView vipsView(vips);
    std::printf("\n%s (%s), fit zoom %.2f\n", qPrintable(label), tiled ? "tile cache" : "in memory", zoom);
    std::printf("%-34s %13s %13s %8s\n", "", "ours", "libvips", "vips/ours");

    std::unique_ptr<TwImage> picture;
    TwObjectImageViewer viewer(new ImageWidget(&project, nullptr), &project, nullptr);
    viewer.resize(viewSize);
    viewer.show();
    const double firstShow = bestOf(runs, [&] {
        viewer.setImage(nullptr);
        picture.reset(project.image(0, 0)->loadImage(nullptr));
        viewer.setZoom(zoom);
        viewer.setImage(picture.get());
    });
    const double vipsFirst = vipsView.ok() ? bestOf(runs, [&] { vipsView.run(file, nullptr, crop, zoom); }) : -1;
    printRow("first show", firstShow, vipsFirst);

    // libvips' picture in memory, as ours is after the first show.
    QImage pixels = picture->toQImage().convertToFormat(QImage::Format_RGBA8888);
    TwBench::Vips::Image memory = vipsView.ok() ? vips.wrapRgba(pixels.constBits(), pixels.width(), pixels.height())
                                                : nullptr;
    {
        // The levels panel's histogram of the whole picture against libvips' hist_find on the
        // same pixels in memory (both count every band).
        HistogramWidget histogram(&project, nullptr);
        const double ours = bestOf(runs, [&] { histogram.setImage(picture.get()); });
        using HistFind = int (*)(TwBench::Vips::Image, TwBench::Vips::Image*, ...);
        const auto histFind = reinterpret_cast<HistFind>(dlsym(RTLD_DEFAULT, "vips_hist_find"));
        const double theirs = memory && histFind ? bestOf(runs, [&] {
            TwBench::Vips::Image counts = nullptr;
            if (histFind(memory, &counts, nullptr) == 0)
                vips.unref(counts);
        })
                                                 : -1;
        printRow("histogram of the picture", ours, theirs);
    }
    const double fit = bestOf(runs, [&] { viewer.generateVisibleImage(true); });
    const double vipsFit = memory ? bestOf(runs, [&] { vipsView.run(QString(), memory, crop, zoom); }) : -1;
    printRow("regeneration at fit zoom", fit, vipsFit);
    benchEdits(viewer, project, runs, fit, "fit");

    viewer.setZoom(1.0f);
    const QRect visible(crop.topLeft(), viewSize - QSize(40, 40));
    const double full = bestOf(runs, [&] { viewer.generateVisibleImage(true); });
    const double vipsFull = memory ? bestOf(runs, [&] { vipsView.run(QString(), memory, visible, 1.0); }) : -1;
    printRow("regeneration at 100 %", full, vipsFull);
    benchEdits(viewer, project, runs, full, "100 %");
    if (memory)
        vips.unref(memory);

    viewer.setZoom(zoom);
    viewer.setCropMode(true);
    int step = 0;
    const double drag = bestOf(runs * 5, [&] {
        viewer.slotCropChanging(crop.adjusted(++step, 0, 0, 0));
        // Rendered into a picture: the offscreen platform paints nothing for a plain repaint.
        const QPixmap shown = viewer.imageWidget()->grab();
        Q_UNUSED(shown)
    });
    printRow("crop drag step (repaint only)", drag, -1);
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(TwBench::quietMessages);
    // The offscreen platform's notes on window hints are no news here.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("bench_imageview"));
    useSettingsFormat();
    QString cache = QStringLiteral("/tmp/bench_imageview_pictures");
    int runs = 3;
    bool big = true;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--cache") && i + 1 < arguments.size()) {
            cache = arguments[++i];
        } else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--no-96")) {
            big = false;
        } else {
            std::fprintf(stderr, "usage: bench_imageview [--cache DIR] [--runs R] [--no-96]\n");
            return 2;
        }
    }
    const int threads = imageThreadCount();
    TwBench::Vips vips;
    if (vips.ok())
        vips.concurrencySet(threads);
    TwBench::printMachine(threads, vips.ok() ? "libvips" : nullptr, vips.ok() ? vips.concurrencyGet() : 0);

    QString jpeg, tiff;
    if (!preparePictures(cache, &jpeg, &tiff)) {
        std::fprintf(stderr, "The pictures could not be written to %s\n", qPrintable(cache));
        return 1;
    }
    benchFile(QStringLiteral("24 MP JPEG"), jpeg, false, runs, vips);
    if (QFileInfo::exists(tiff))
        benchFile(QStringLiteral("24 MP tiled TIFF"), tiff, true, runs, vips);
    std::printf("\npeak memory %ld MB\n", TwBench::peakResidentKb() / 1024);

    if (big) {
        // The 100 % regeneration does not depend on the picture's size.
        TwObjectProject project;
        project.setXml(projectXml());
        TwObjectImageViewer viewer(new ImageWidget(&project, nullptr), &project, nullptr);
        viewer.resize(viewSize);
        viewer.show();
        for (const QSize size : {QSize(6000, 4000), QSize(12000, 8000)}) {
            TwImage picture(size.width(), size.height(), 1, 0.4f, 0.5f, 0.6f, 1.0f);
            viewer.setZoom(1.0f);
            viewer.setImage(&picture);
            const double time = bestOf(runs, [&] { viewer.generateVisibleImage(true); });
            std::printf("regeneration at 100 %%, %2d MP: %8.1f ms\n", size.width() * size.height() / 1000000, time);
            viewer.setImage(nullptr);
        }
        std::printf("peak memory %ld MB\n", TwBench::peakResidentKb() / 1024);
    }
    return 0;
}
