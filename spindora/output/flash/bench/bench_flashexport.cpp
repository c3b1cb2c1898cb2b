// The Flash exports timed: a project of N frames (default 36) of W x H pixels (default 2000 x
// 1500) exported as Flash 9/10, as Flash 8 and, in the same run, as HTML5 through the export
// dispatch. Prints each export's time and the ratio of each Flash export to the HTML5 one (the aim:
// no more than 1).
//
// Usage: bench_flashexport [--frames N] [--width W] [--height H] [--work DIR]
//   --work  folder of the frames and the exports (default /tmp/bench_flashexport_work); the
//           frames are made once and kept there, the exports are written anew.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputItem.h"
#include "spindora/core/TwProgress.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/output/flash/ExportFlash8.h"
#include "spindora/output/flash/TwFlashAS3Object.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Collects messages so that timed can also reject an export that returns 0 but reported an error
// on the way.
class ErrorProgress : public TwProgress {
public:
    QStringList errors;
    void error(const QString& message) override { errors.append(message); }
};

// The size is part of the folder name, so frames of different sizes never mix. Index 7 at 2000 x
// 1500 gives "frames_2000x1500/frame_007.jpg"; an index above 999 simply gets more digits.
QString framePath(const QString& work, int index, const QSize& size)
{
    return QDir(work).filePath(QStringLiteral("frames_%1x%2/frame_%3.jpg")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(index, 3, 10, QLatin1Char('0')));
}

// The frames, a turning pattern with detail for the encoders, made once.
bool makeFrames(const QString& work, int count, const QSize& size)
{
    for (int i = 0; i < count; ++i) {
        const QString path = framePath(work, i, size);
        // Only the path decides whether a frame is drawn. The frame count is not part of it, so a
        // frame drawn in a run with another count is used as it is.
        if (QFile::exists(path))
            continue;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage frame(size, QImage::Format_RGB32);
        QPainter painter(&frame);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(40, 60, 90));
        gradient.setColorAt(1, QColor(220, 200, 160));
        painter.fillRect(frame.rect(), gradient);
        painter.translate(size.width() / 2.0, size.height() / 2.0);
        // All frames together make one full turn: of 36 frames, number 9 stands at 90 degrees. The
        // origin was moved to the middle first, so the pattern turns about the centre of the
        // picture.
        painter.rotate(360.0 * i / count);
        // The ellipses move outwards from the centre, up to 590 pixels at a width of 2000, and
        // their hue shifts by 6 degrees from one to the next and by 10 from frame to frame.
        // Neighbouring frames thus differ in colour as well as position.
        for (int k = 0; k < 60; ++k) {
            painter.setPen(QPen(QColor::fromHsv((k * 6 + i * 10) % 360, 200, 220), 3));
            painter.drawEllipse(QPointF(k * size.width() / 200.0, 0), size.height() / 8.0, size.height() / 16.0);
        }
        // Painting is ended before the picture is saved, so that everything drawn is in it.
        painter.end();
        if (!frame.save(path, "JPEG", 90))
            return false;
    }
    return true;
}

// Writes a minimal project file with one row, one state and the given output, loads it, and then
// attaches the frames. Returns null when the file cannot be written or loaded.
std::unique_ptr<TwObjectProject> makeProject(const QString& folder, const QString& work, int count, const QSize& size,
                                             const QString& outputXml)
{
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                       "<rows>1</rows><states>1</states></input><output>%2</output></object>"
                                       "</rotavueconfig>")
                            .arg(count)
                            .arg(outputXml);
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("bench.rtvr"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml.toUtf8()) < 0)
        return nullptr;
    // Closing flushes the buffered text to the disk; load opens the same file by name straight
    // afterwards.
    out.close();
    auto project = std::make_unique<TwObjectProject>();
    if (project->load(file, nullptr) != 0)
        return nullptr;
    // The frame files are set on the loaded project in memory only; the project file does not
    // mention them.
    for (int c = 0; c < count; ++c)
        project->image(c, 0, 0)->setFileName(framePath(work, c, size));
    return project;
}

// The export's time in milliseconds, -1 when it failed.
qint64 timed(const char* name, const std::function<int(TwObjectProject*, RtvConfigObjectOutputItem*, TwProgress*)>& run,
             TwObjectProject* project)
{
    ErrorProgress progress;
    // Each bench project holds a single output node, so the first item is the one to export.
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    QElapsedTimer clock;
    clock.start();
    // Only the export lies between start and elapsed; writing and loading the project happen
    // before the clock runs.
    const int result = run(project, item, &progress);
    const qint64 ms = clock.elapsed();
    // A reported error counts as a failure even with a result of 0, which keeps the time of an
    // incomplete export out of the comparison.
    if (result != 0 || !progress.errors.isEmpty()) {
        std::fprintf(stderr, "the %s export failed (%d): %s\n", name, result,
                     qPrintable(progress.errors.join(QLatin1String("; "))));
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int frames = 36;
    QSize size(2000, 1500);
    QString work = QStringLiteral("/tmp/bench_flashexport_work");
    const QStringList args = app.arguments();
    const char* usage = "usage: bench_flashexport [--frames N] [--width W] [--height H] [--work DIR]\n";
    // An option takes the next argument as its value and skips it through ++i. One that stands
    // last without a value falls through to the usage text and exit code 2, like an unknown
    // option.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help")) {
            std::printf("%s", usage);
            return 0;
        } else if (a == QLatin1String("--frames") && hasValue) {
            frames = args.at(++i).toInt();
        } else if (a == QLatin1String("--width") && hasValue) {
            size.setWidth(args.at(++i).toInt());
        } else if (a == QLatin1String("--height") && hasValue) {
            size.setHeight(args.at(++i).toInt());
        } else if (a == QLatin1String("--work") && hasValue) {
            work = QDir(args.at(++i)).absolutePath();
        } else {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    // toInt gives 0 for text that is not a number, so such values are caught here too. The lower
    // bound also keeps the division by the width below from dividing by zero.
    if (frames < 1 || size.width() < 16 || size.height() < 16) {
        std::fprintf(stderr, "frames, width and height must be positive (width and height at least 16)\n");
        return 2;
    }
    if (!makeFrames(work, frames, size)) {
        std::fprintf(stderr, "cannot write the frames into %s\n", qPrintable(work));
        return 1;
    }
    // The same window for every output: 750 pixels wide, the frames' aspect.
    const QString window = QStringLiteral("<windowwidth>750</windowwidth><windowheight>%1</windowheight>")
                               .arg(750 * size.height() / size.width());
    // For the default frames the window is 750 x 562, as 750 * 1500 / 2000 = 562.5 loses its
    // fraction. Both Flash runs use this same output node.
    const QString flash = QStringLiteral("<flash><filename>movie.swf</filename>%1</flash>").arg(window);
    const QString html5 = QStringLiteral("<htmlcss><filename>movie/movie.xml</filename>%1</htmlcss>").arg(window);

    // The name labels the result and, shortened, names the folder. The HTML5 entry must stay
    // first, because the ratios at the end divide by the time of runs[0].
    struct Run {
        const char* name;
        QString outputXml;
        std::function<int(TwObjectProject*, RtvConfigObjectOutputItem*, TwProgress*)> run;
        qint64 ms = -1;
    } runs[] = {
        {"HTML5", html5,
         [](TwObjectProject* p, RtvConfigObjectOutputItem* item, TwProgress* progress) {
             item->html->setFilename(QStringLiteral("movie.html"));
             return TwOutputExport(p).createOutput(item, progress);
         }},
        {"Flash 9/10", flash,
         [](TwObjectProject* p, RtvConfigObjectOutputItem* item, TwProgress* progress) {
             // The cast gives null for an item of another class, a case that the writer's
             // createOutput tests for.
             return exportFlashAS3(p, qobject_cast<RtvConfigObjectOutputFlash*>(item), progress, nullptr);
         }},
        {"Flash 8", flash,
         [](TwObjectProject* p, RtvConfigObjectOutputItem* item, TwProgress* progress) {
             return exportFlash8(p, qobject_cast<RtvConfigObjectOutputFlash*>(item), progress);
         }},
    };
    for (Run& run : runs) {
        // "Flash 9/10" becomes "Flash910"; left in, the slash would make a folder within a folder.
        const QString folder = QDir(work).filePath(QString::fromLatin1(run.name).remove(QLatin1Char(' ')).remove(QLatin1Char('/')));
        // Removes the results of an earlier run. The frames lie in a folder beside this one and
        // survive.
        QDir(folder).removeRecursively();
        // Each export gets a newly loaded project, so pictures that one run has cached in its
        // project cannot shorten the next.
        auto project = makeProject(folder, work, frames, size, run.outputXml);
        if (!project) {
            std::fprintf(stderr, "cannot make the %s project in %s\n", run.name, qPrintable(folder));
            return 1;
        }
        run.ms = timed(run.name, run.run, project.get());
        // One failed export ends the bench before the table is printed, so no partial comparison
        // appears.
        if (run.ms < 0)
            return 1;
    }
    std::printf("%d frames of %d x %d pixels\n", frames, size.width(), size.height());
    // Raised to at least 1 ms so that the ratio never divides by zero. With 4000 ms for HTML5, a
    // Flash export of 3000 ms shows 0.75.
    const double html5Ms = double(std::max<qint64>(1, runs[0].ms));
    for (const Run& run : runs)
        std::printf("  %-12s %9.2f s   ratio to HTML5 %5.2f\n", run.name, run.ms / 1000.0, run.ms / html5Ms);
    return 0;
}
