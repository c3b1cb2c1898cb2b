// Speed and memory of the area hotspot page on 24-megapixel pictures, against Python PIL in the
// same run.
//
// The input: two pictures of 6000 x 4000 pixels (gradients and rings) written once as JPEG by the
// toolkit into the cache folder, cells 0 and 1 of a project of two columns, and an area mask beside
// picture 1 (three hotspots in rectangles and a ring).
//
// Rows, each the best of the runs:
// - switch: what leaving a picture and showing the next costs on the area page: the left mask
//   written (HotspotMasks::saveMask, its 8-bit buffer kept from switch to switch), the painter's picture let go, the next picture decoded and
//   converted into the painter's picture memory (TwObjectImage::loadDisplayImage), its mask read (HotspotMasks::loadMask),
//   handed to the painter and the blend recomposed once; with each part on its own line;
// - commit: one rectangle of 4000 x 3000 picture pixels drawn with the mouse and committed into
//   the mask, and the blend recomposed;
// - peak memory of each switch (VmHWM reset before it): it must stay flat, since only the shown
//   cell's pictures are held (the mask's and blend's memory of the picture left is filled again
//   for the next one instead of being given back and taken anew).
// PIL (Debian python3-pil, run as a child process by the first python3 that imports it) decodes
// the same JPEG, writes the same 8-bit palette mask as PNG and reads it back.
//
// Usage: bench_hotspotarea [--cache DIR] [--runs R] [--switches N]
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/bench/TwBenchSupport.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/hotspots/HotspotMasks.h"
#include "spindora/ui/hotspots/HotspotPainter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int pictureWidth = 6000, pictureHeight = 4000;

const char* kPilScript = R"PY(
import sys, time
from PIL import Image
jpeg, mask, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def best(work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1000)
    return min(times)
def decode():
    with Image.open(jpeg) as im:
        im.load()
with Image.open(mask) as m:
    m.load()
    palette_mask = m.copy()
assert palette_mask.mode == 'P'
def write():
    palette_mask.save(out, 'PNG')
def read():
    with Image.open(out) as im:
        im.load()
print('%.1f %.1f %.1f' % (best(decode), best(write), best(read)))
)PY";

bool writePicture(const QString& file, int seed)
{
    QImage picture(pictureWidth, pictureHeight, QImage::Format_RGB32);
    for (int y = 0; y < pictureHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < pictureWidth; ++x) {
            const int dx = x - pictureWidth / 2, dy = y - pictureHeight / 2;
            const int ring = int(std::sqrt(double(dx * dx + dy * dy)) / 40.0 + seed) % 2 ? 60 : 0;
            line[x] = qRgb((x * 255 / pictureWidth + ring) & 255, (y * 255 / pictureHeight) & 255, (seed * 80 + ring) & 255);
        }
    }
    return picture.save(file, "JPEG", 90);
}

QImage sampleMask()
{
    QImage mask = HotspotPainter::blankMask(QSize(pictureWidth, pictureHeight));
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    const int indices[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(QColor::fromRgb(HotspotMasks::maskPixel(indices[i])));
        painter.drawRect(300 + i * 1800, 400, 1500, 1200);
    }
    painter.setBrush(QColor::fromRgb(HotspotMasks::maskPixel(9)));
    painter.drawEllipse(QPoint(3000, 2800), 900, 900);
    painter.setBrush(QColor::fromRgb(HotspotMasks::maskPixel(0)));
    painter.drawEllipse(QPoint(3000, 2800), 500, 500);
    return mask;
}

double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct SwitchTimes {
    double save = 1e300, picture = 1e300, mask = 1e300, compose = 1e300, total = 1e300;
    void keepBest(const SwitchTimes& t)
    {
        save = std::min(save, t.save);
        picture = std::min(picture, t.picture);
        mask = std::min(mask, t.mask);
        compose = std::min(compose, t.compose);
        total = std::min(total, t.total);
    }
};

// The area page's switch to cell, as the editor does it (without its dialogs).
SwitchTimes switchTo(HotspotPainter* painter, TwObjectImage* left, TwObjectImage* cell, QImage* indexedMask)
{
    SwitchTimes t;
    QElapsedTimer all, step;
    all.start();
    step.start();
    if (left)
        HotspotMasks::saveMask(painter->maskImage(), left->hotspotFilename(), nullptr, indexedMask);
    t.save = ms(step);
    QImage source = painter->takeSourceForReuse();
    QImage maskBuffer = painter->takeMaskForReuse();
    step.restart();
    source = cell->loadDisplayImage(nullptr, std::move(source));
    t.picture = ms(step);
    step.restart();
    const QImage mask = HotspotMasks::loadMask(cell, source.size(), nullptr, nullptr, std::move(maskBuffer), indexedMask);
    t.mask = ms(step);
    step.restart();
    if (!painter->setImages(source, mask))
        std::fprintf(stderr, "no memory for the painter's pictures\n");
    (void)painter->grab(QRect(0, 0, 8, 8)); // the blend is rebuilt at the first paint
    t.compose = ms(step);
    t.total = ms(all);
    return t;
}

void mouse(HotspotPainter* painter, QEvent::Type type, QPoint pos)
{
    QMouseEvent event(type, pos, painter->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(painter, &event);
}

// The first python3 that has PIL: the one on the path, else Debian's.
QString pythonWithPil()
{
    for (const QString& python : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import PIL")});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qInstallMessageHandler(TwBench::quietMessages);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_hotspotarea"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the area hotspot page on 24-megapixel pictures against Python PIL."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption cacheOption(QStringLiteral("cache"), QStringLiteral("Folder for the pictures."), QStringLiteral("dir"),
                                        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("hotspotarea")));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each row (best counts)."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption switchesOption(QStringLiteral("switches"), QStringLiteral("Picture switches for the memory check."), QStringLiteral("n"), QStringLiteral("6"));
    parser.addOptions({cacheOption, runsOption, switchesOption});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    bool runsOk = false, switchesOk = false;
    const int runs = parser.value(runsOption).toInt(&runsOk);
    const int switches = parser.value(switchesOption).toInt(&switchesOk);
    if (!runsOk || runs < 1 || !switchesOk || switches < 2 || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "bench_hotspotarea: --runs takes a number from 1, --switches from 2, and nothing else is taken\n");
        return 2;
    }

    const QString python = pythonWithPil();
    if (python.isEmpty()) {
        std::fprintf(stderr, "bench_hotspotarea: no python3 with PIL (Debian python3-pil; tools/install-deps.sh installs it)\n");
        return 1;
    }

    const QString cache = parser.value(cacheOption);
    QDir().mkpath(cache);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "bench_hotspotarea: no temporary folder\n");
        return 1;
    }
    QStringList pictures;
    for (int i = 0; i < 2; ++i) {
        const QString cached = QDir(cache).filePath(QStringLiteral("area24_%1.jpg").arg(i));
        if (!QFileInfo::exists(cached) && !writePicture(cached, i)) {
            std::fprintf(stderr, "bench_hotspotarea: cannot write %s\n", qPrintable(cached));
            return 1;
        }
        // The masks are written beside the pictures: the pictures are copied into the work folder.
        const QString copy = QDir(work.path()).filePath(QStringLiteral("cell%1.jpg").arg(i));
        if (!QFile::copy(cached, copy)) {
            std::fprintf(stderr, "bench_hotspotarea: cannot copy %s\n", qPrintable(cached));
            return 1;
        }
        pictures << copy;
    }
    TwObjectProject project;
    project.setDimensions(2, 1, 1, 1);
    for (int i = 0; i < 2; ++i)
        project.imageAt(i)->setFileName(pictures.at(i));
    TwObjectImage* cells[2] = {project.imageAt(0).data(), project.imageAt(1).data()};
    QString error;
    if (HotspotMasks::saveMask(sampleMask(), cells[1]->hotspotFilename(), &error) != HotspotMasks::SaveResult::Written) {
        std::fprintf(stderr, "bench_hotspotarea: %s\n", qPrintable(error));
        return 1;
    }

    TwBench::printMachine(1, "PIL", 1);
    std::printf("pictures: 2 of %d x %d (JPEG), masks 8-bit palette PNG; best of %d runs\n", pictureWidth, pictureHeight, runs);

    HotspotPainter painter;
    painter.setZoom(0.1f);
    painter.setTool(HotspotPainter::Rectangle);
    painter.setColorIndex(5);
    QImage indexedMask; // kept from switch to switch, as the editor does
    switchTo(&painter, nullptr, cells[0], &indexedMask);
    SwitchTimes best;
    double commit = 1e300;
    QList<long> peaks;
    int shown = 0;
    for (int i = 0; i < std::max(switches, 2 * runs); ++i) {
        // A rectangle on every picture, so that every switch writes a mask.
        QElapsedTimer timer;
        timer.start();
        mouse(&painter, QEvent::MouseButtonPress, QPoint(100, 50));
        mouse(&painter, QEvent::MouseMove, QPoint(300, 200));
        mouse(&painter, QEvent::MouseButtonRelease, QPoint(500, 350));
        (void)painter.grab(QRect(0, 0, 8, 8));
        commit = std::min(commit, ms(timer));
        resetPeak();
        const int next = 1 - shown;
        best.keepBest(switchTo(&painter, cells[shown], cells[next], &indexedMask));
        shown = next;
        peaks << TwBench::peakResidentKb();
    }

    const QString out = QDir(work.path()).filePath(QStringLiteral("pil_hs.png"));
    QProcess pil;
    pil.start(python, {QStringLiteral("-c"), QString::fromLatin1(kPilScript), pictures.at(1), cells[1]->hotspotFilename(), out, QString::number(runs)});
    if (!pil.waitForFinished(600000) || pil.exitStatus() != QProcess::NormalExit || pil.exitCode() != 0) {
        std::fprintf(stderr, "bench_hotspotarea: PIL failed: %s\n", pil.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> pilTimes = pil.readAllStandardOutput().trimmed().split(' ');
    if (pilTimes.size() != 3) {
        std::fprintf(stderr, "bench_hotspotarea: PIL printed nothing usable\n");
        return 1;
    }
    const double pilDecode = pilTimes[0].toDouble(), pilWrite = pilTimes[1].toDouble(), pilRead = pilTimes[2].toDouble();

    std::printf("%-44s %10s %10s %7s\n", "row", "ours ms", "PIL ms", "ratio");
    auto row = [](const char* name, double ours, double theirs) {
        if (theirs > 0)
            std::printf("%-44s %10.1f %10.1f %7.2f\n", name, ours, theirs, ours / theirs);
        else
            std::printf("%-44s %10.1f %10s %7s\n", name, ours, "-", "-");
    };
    row("switch: write the left mask", best.save, pilWrite);
    row("switch: decode the next picture", best.picture, pilDecode);
    row("switch: read its mask", best.mask, pilRead);
    row("switch: painter pictures and blend", best.compose, 0);
    row("switch: whole", best.total, pilWrite + pilDecode + pilRead);
    row("commit a 4000 x 3000 rectangle and blend", commit, 0);
    std::printf("peak memory of each switch (MB):");
    for (long kb : qAsConst(peaks))
        std::printf(" %ld", kb / 1024);
    std::printf("\n");
    // Flat: no switch after the first two needs more than 5 % over the highest of those two.
    const long settled = std::max(peaks.value(0), peaks.value(1));
    const bool flat = std::all_of(peaks.cbegin(), peaks.cend(), [&](long kb) { return kb <= settled + settled / 20; });
    std::printf("memory while switching: %s\n", flat ? "flat" : "GROWING");
    return flat ? 0 : 1;
}
