// Memory and time of loading project files: a large realistic project written by our own save
// code, and files made to sit at the load limits of TwObjectProject. Each load runs in a child
// process whose peak resident memory (ru_maxrss of wait4) is reported, so that one load's memory
// does not hide another's.
//
// The realistic project: 72 columns x 18 rows x 4 states (5184 pictures of image input), 40
// hotspots each placed on every second cell (point items) plus one polygon on every eighth cell,
// an individual offset for every cell, a dewobble offset per row and state, 200 mask polygons,
// user data and three outputs. That is far beyond a usual turntable series; a project file
// should never need more.
//
// Each file is loaded and then saved again (when it loaded) in a child process; the table gives
// the load's result and time, the save's result and time, the grid's cells and the error.
//
// The files at the limits, each just inside them (the size limit holds for the file and for the
// text it would be written back as, with its indentation):
// - "tiny elements": empty elements below "object", up to the node limit;
// - "deep and wide": elements nested to the depth limit, repeated up to the size limit;
// - "big texts": a few elements with texts filling the file up to the size limit;
// - "both limits": tiny elements up to the node limit and texts up to the size limit;
// - "list items": empty guides, each also a node of the configuration tree, up to the node limit;
// - "outputs": empty Flash outputs, which the tree completes with fixed parts, likewise.
//
// Usage: bench_projectload [--keep] [--folder DIR] [--only NAME]
// Child mode: bench_projectload --load <file>
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectMasks.h"
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

QString writeRealisticProject(const QString& path)
{
    TwObjectProject project;
    if (project.load(QStringLiteral(":/resources/new_project.rtvr"), nullptr) != 0)
        return QStringLiteral("cannot load the template");
    const int columns = 72;
    const int rows = 18;
    const int states = 4;
    project.setDimensions(columns, rows, states, 1);
    for (int i = 0; i < project.imageCount(); ++i) {
        const QString number = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        project.imageAt(i)->setFileName(QStringLiteral("/studio/shoots/teapot/pictures/IMG_%1.JPG").arg(number));
    }
    RtvConfigObject* config = project.configuration();
    RtvConfigObjectUserdata* userdata = config->userdata;
    userdata->setTitle(QStringLiteral("Teapot, blue glaze"));
    userdata->setDescription(QString(2000, QLatin1Char('d')));
    userdata->setAuthor(QStringLiteral("Studio"));

    RtvConfigObjectTransform* transform = config->imageprocessing->transform;
    transform->setEnable(true);
    for (int s = 0; s < states; ++s) {
        for (int r = 0; r < rows; ++r) {
            RtvConfigObjectTransformDewobble* dewobble = transform->addDewobbleTransform(r, s);
            dewobble->setMajorOffX(r + s);
            dewobble->setMinorOffY(-r);
            for (int c = 0; c < columns; ++c) {
                RtvConfigObjectTransformIndividual* offset = transform->addIndividualTransform(r, c, s);
                offset->setOffX(c % 7 - 3);
                offset->setOffY(r % 5 - 2);
            }
        }
    }
    RtvConfigObjectMasks* masks = config->imageprocessing->masks;
    for (int m = 0; m < 200; ++m) {
        RtvConfigObjectMaskPoly* poly = masks->addMaskPoly();
        poly->setId(QStringLiteral("mask%1").arg(m));
        poly->setColumn(m % columns);
        poly->setRow(m % rows);
        poly->setPolygon(QStringLiteral("(10,20)(3000,20)(3000,1800)(1500,2400)(10,1800)"));
    }

    RtvConfigObjectHotspots* hotspots = config->hotspots;
    hotspots->setEnabled(true);
    for (int h = 0; h < 40; ++h) {
        RtvConfigObjectHotspotItem* hotspot = hotspots->addHotspot();
        hotspot->setId(QString::number(h));
        hotspot->setTitle(QStringLiteral("Detail %1 of the glaze").arg(h));
        hotspot->setUrl(QStringLiteral("https://example.com/teapot/detail%1.html").arg(h));
        hotspot->setItemType(h % 2 ? 1 : 2);
        int cell = 0;
        for (int s = 0; s < states; ++s) {
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c, ++cell) {
                    if ((cell + h) % 2 == 0) {
                        RtvConfigObjectHotspotPointItem* point = hotspot->addPointItem();
                        point->setColumn(c);
                        point->setRow(r);
                        point->setState(s);
                        point->setXPos(100 + 37 * c);
                        point->setYPos(200 + 11 * r);
                    }
                    if ((cell + h) % 8 == 0) {
                        RtvConfigObjectHotspotPolyItem* poly = hotspot->addPolyItem();
                        poly->setColumn(c);
                        poly->setRow(r);
                        poly->setState(s);
                        poly->setPolygons({QStringLiteral("(100,100)(180,100)(180,160)(100,160)")});
                    }
                }
            }
        }
    }
    if (project.save(path, nullptr) != 0)
        return project.errorString();
    return QString();
}

// Elements below <rotavueconfig><object>, written straight as text so that nothing but the file
// decides the load's memory.
QString writeFile(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write("<?xml version='1.0' encoding='UTF-8'?>\n<rotavueconfig><object>");
    file.write(body);
    file.write("</object></rotavueconfig>\n");
    return file.error() == QFile::NoError ? QString() : file.errorString();
}

// Nodes and characters the limits leave for the body: the document element, "object", the
// elements the configuration tree adds while loading and the frame stay well below these margins.
constexpr qint64 nodeMargin = 1000;
constexpr qint64 sizeMargin = 8192;

// The length of an element at depth (the document element is at 1) without content once written
// back with its indentation, as the load's check counts it: its tags, and an indent and a line end
// before each of them.
qint64 writtenLength(const QByteArray& tags, int depth)
{
    return tags.size() + 4 * qint64(depth - 1) + 2;
}

// As many empty elements below "object" as the node limit and the written length allow, given
// the written length left for the rest.
qint64 tinyElementCount(qint64 reserved)
{
    const qint64 bySize = (TwObjectProject::maximumFileSize - sizeMargin - reserved) / writtenLength("<a/>", 3);
    return std::min(TwObjectProject::maximumNodes - nodeMargin, bySize);
}

QString writeTinyElements(const QString& path)
{
    return writeFile(path, QByteArray("<a/>").repeated(int(tinyElementCount(0))));
}

QString writeDeepAndWide(const QString& path)
{
    const int depth = TwObjectProject::maximumDepth - 2;   // below <rotavueconfig><object>
    QByteArray nest;
    qint64 chainLength = 0;
    for (int i = 0; i < depth; ++i) {
        nest += "<d>";
        chainLength += writtenLength("<d></d>", 3 + i);
    }
    for (int i = 0; i < depth; ++i)
        nest += "</d>";
    const qint64 count = std::min((TwObjectProject::maximumNodes - nodeMargin) / depth,
                                  (TwObjectProject::maximumFileSize - sizeMargin) / chainLength);
    return writeFile(path, nest.repeated(int(count)));
}

// count texts of equal length below "object", filling the written length left after reserved.
QByteArray bigTexts(int count, qint64 reserved)
{
    const qint64 length = (TwObjectProject::maximumFileSize - sizeMargin - reserved) / count;
    const int content = int(length - writtenLength("<t></t>", 3));
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += "<t>" + QByteArray(content, 'x') + "</t>";
    return body;
}

QString writeBigTexts(const QString& path)
{
    return writeFile(path, bigTexts(8, 0));
}

// Empty list items (guides), each a node of the configuration tree as well as an element: up to
// the node limit, which counts both.
QString writeListItems(const QString& path)
{
    const qint64 count = (TwObjectProject::maximumNodes - nodeMargin) / 2;
    return writeFile(path, "<imageprocessing>" + QByteArray("<guide/>").repeated(int(count)) + "</imageprocessing>");
}

// Empty Flash outputs, each of which the configuration tree completes with eight elements and
// nine nodes: up to the node limit, which counts them.
QString writeOutputs(const QString& path)
{
    const qint64 count = (TwObjectProject::maximumNodes - nodeMargin) / 18;
    return writeFile(path, "<output>" + QByteArray("<flash/>").repeated(int(count)) + "</output>");
}

// Both at once: tiny elements up to the node limit, texts up to the size limit.
QString writeBothLimits(const QString& path)
{
    const qint64 count = TwObjectProject::maximumNodes - nodeMargin;
    const QByteArray elements = QByteArray("<a/>").repeated(int(count));
    return writeFile(path, elements + bigTexts(8, count * writtenLength("<a/>", 3)));
}

// Loads the file and, when that worked, saves the project beside it: the peak covers both.
int loadChild(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    TwObjectProject project;
    const int result = project.load(path, nullptr);
    const qint64 loaded = timer.elapsed();
    int saveResult = 1;
    qint64 saved = 0;
    if (result == 0) {
        timer.restart();
        const QString copy = path + QStringLiteral(".saved");
        saveResult = project.save(copy, nullptr);
        saved = timer.elapsed();
        QFile::remove(copy);
    }
    std::printf("%d %lld %d %lld %d %s\n", result, qint64(loaded), saveResult, qint64(saved), project.imageCount(),
                qPrintable(project.errorString().replace(QLatin1Char('\n'), QLatin1Char(' '))));
    return 0;
}

struct ChildResult {
    QString line;
    long peakKiB = 0;
    double seconds = 0;
};

ChildResult runChild(const char* self, const QString& path)
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        const QByteArray file = QFile::encodeName(path);
        execl(self, self, "--load", file.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    QByteArray output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, int(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.seconds = timer.elapsed() / 1000.0;
    result.peakKiB = usage.ru_maxrss;
    result.line = QString::fromUtf8(output).trimmed();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result.line += QStringLiteral(" (child died, status %1)").arg(status);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(core);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--load"))
        return loadChild(args.at(2));

    QTemporaryDir temporary;
    QString folder = temporary.path();
    const int folderArg = args.indexOf(QStringLiteral("--folder"));
    if (folderArg > 0 && folderArg + 1 < args.size()) {
        folder = args.at(folderArg + 1);
        QDir().mkpath(folder);
    }
    if (args.contains(QStringLiteral("--keep")) || folderArg > 0)
        temporary.setAutoRemove(false);

    std::printf("Limits: file size %lld bytes, %lld nodes, depth %d\n", qint64(TwObjectProject::maximumFileSize),
                qint64(TwObjectProject::maximumNodes), TwObjectProject::maximumDepth);
    const struct {
        const char* name;
        QString (*write)(const QString&);
    } files[] = {
        {"realistic", writeRealisticProject},
        {"tiny-elements", writeTinyElements},
        {"deep-and-wide", writeDeepAndWide},
        {"big-texts", writeBigTexts},
        {"both-limits", writeBothLimits},
        {"list-items", writeListItems},
        {"outputs", writeOutputs},
    };
    std::printf("%-14s %12s %10s %8s %12s  %s\n", "file", "bytes", "nodes", "seconds", "peak MiB",
                "load ms, save ms, cells, error");
    const int onlyArg = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyArg > 0 && onlyArg + 1 < args.size() ? args.at(onlyArg + 1) : QString();
    for (const auto& entry : files) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        const QString path = folder + QLatin1Char('/') + QLatin1String(entry.name) + QLatin1String(".rtvr");
        const QString error = entry.write(path);
        if (!error.isEmpty()) {
            std::printf("%-14s cannot be written: %s\n", entry.name, qPrintable(error));
            continue;
        }
        QFile file(path);
        TwSafeXml::Limits unlimited;
        unlimited.maximumSize = unlimited.maximumNodes = std::numeric_limits<qint64>::max();
        unlimited.maximumDepth = std::numeric_limits<int>::max();
        TwSafeXml::ReadInfo info;
        if (file.open(QIODevice::ReadOnly))
            TwSafeXml::check(TwSafeXml::decode(file.readAll()), unlimited, nullptr, &info);
        const qint64 nodes = info.nodes;
        const ChildResult result = runChild(argv[0], path);
        std::printf("%-14s %12lld %10lld %8.2f %12.1f  %s\n", entry.name, qint64(QFileInfo(path).size()), nodes,
                    result.seconds, result.peakKiB / 1024.0, qPrintable(result.line));
    }
    if (!temporary.autoRemove())
        std::printf("Files kept in %s\n", qPrintable(folder));
    return 0;
}
