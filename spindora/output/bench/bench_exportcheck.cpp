// The export's check of the files it would write and of the pictures it reads, timed on a large
// project exported before: N cells (default 2000), each a small JPEG picture whose header the
// check reads, whose pictures an HTML5 output wrote into its image folder, and a Flash
// output whose level tiles (T per frame, default 25: 50,000 files) lie in a folder per frame
// ("tiles/t%c/l%r_%x_%y.jpg"). The check lists the folders of the numbered names and resolves every
// link it finds; it runs before every Create, Create All and batch export, so it must stay well
// below a second. Prints the fastest and the median of R runs (default 5) of checkFiles.
//
// Usage: bench_exportcheck [--cells N] [--tiles T] [--runs R] [--work DIR]
//   --work  folder of the project (default a temporary folder); emptied
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

bool touch(const QString& path, const QByteArray& bytes = QByteArray())
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small JPEG picture: the check reads the header of every picture the cells name.
QByteArray smallPicture()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The project, the pictures its cells read and the files of an earlier export of both outputs.
std::unique_ptr<TwObjectProject> makeProject(const QString& folder, int cells, int tiles)
{
    const QString xml =
        QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns><rows>1</rows>"
                       "<states>1</states></input><imageprocessing><crop><enable>1</enable><width>400</width>"
                       "<height>300</height></crop></imageprocessing><output>"
                       "<htmlcss><filename>out/a.xml</filename><windowwidth>400</windowwidth></htmlcss>"
                       "<flash><filename>out/b.swf</filename><leveltileenabled>1</leveltileenabled>"
                       "<leveltilesize>80</leveltilesize><leveltilefilename>tiles/t%c/l%r_%x_%y.jpg</leveltilefilename>"
                       "<leveltile><width>400</width></leveltile></flash>"
                       "</output></object></rotavueconfig>")
            .arg(cells);
    if (!QDir().mkpath(folder + QStringLiteral("/shots")) || !QDir().mkpath(folder + QStringLiteral("/out/images")))
        return nullptr;
    QFile file(folder + QStringLiteral("/p.rtvr"));
    if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
        return nullptr;
    file.close();
    const int columns = 5;
    const QByteArray shot = smallPicture();
    for (int c = 0; c < cells; ++c) {
        bool made = touch(folder + QStringLiteral("/shots/shot_%1.jpg").arg(c), shot)
                    && touch(folder + QStringLiteral("/out/images/img_0_0_%1.jpg").arg(c));
        const QString frame = folder + QStringLiteral("/out/tiles/t%1").arg(c);
        made = made && QDir().mkpath(frame);
        for (int t = 0; t < tiles && made; ++t)
            made = touch(frame + QStringLiteral("/l0_%1_%2.jpg").arg(t % columns).arg(t / columns));
        if (!made)
            return nullptr;
    }
    auto project = std::make_unique<TwObjectProject>();
    if (project->load(file.fileName(), nullptr) != 0)
        return nullptr;
    for (int c = 0; c < cells; ++c)
        project->image(c, 0, 0)->setFileName(QStringLiteral("shots/shot_%1.jpg").arg(c));
    for (RtvConfigObjectOutputItem* item : qAsConst(project->configuration()->output->items))
        item->html->setEnabled(false);
    return project;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int cells = 2000;
    int tiles = 25;
    int runs = 5;
    QString work;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--cells") && hasValue)
            cells = args.at(++i).toInt();
        else if (a == QLatin1String("--tiles") && hasValue)
            tiles = args.at(++i).toInt();
        else if (a == QLatin1String("--runs") && hasValue)
            runs = args.at(++i).toInt();
        else if (a == QLatin1String("--work") && hasValue)
            work = QDir(args.at(++i)).absolutePath();
        else {
            std::fprintf(stderr, "usage: bench_exportcheck [--cells N] [--tiles T] [--runs R] [--work DIR]\n");
            return 2;
        }
    }
    if (cells < 1 || tiles < 1 || tiles > 25 || runs < 1) {
        std::fprintf(stderr, "cells and runs must be positive, tiles from 1 to 25\n");
        return 2;
    }
    QTemporaryDir temporary;
    if (work.isEmpty())
        work = temporary.path();
    else if (!QDir(work).removeRecursively() && QDir(work).exists())
        return 1;
    const std::unique_ptr<TwObjectProject> project = makeProject(work, cells, tiles);
    if (!project) {
        std::fprintf(stderr, "the project could not be made in %s\n", qPrintable(work));
        return 1;
    }
    std::vector<qint64> times;
    for (int run = 0; run < runs; ++run) {
        TwOutputExport exporter(project.get());
        QElapsedTimer clock;
        clock.start();
        const bool passed = exporter.checkFiles(nullptr);
        times.push_back(clock.nsecsElapsed());
        if (!passed) {
            std::fprintf(stderr, "the check refused the project: %s\n", qPrintable(exporter.errorString()));
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("checkFiles, %d cells, %d pictures and %d tiles present: fastest %.1f ms, median %.1f ms (%d runs)\n",
                cells, cells, cells * tiles, times.front() / 1e6, times.at(times.size() / 2) / 1e6, runs);
    return 0;
}
