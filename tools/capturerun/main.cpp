// capturerun: a capture without the program's windows. An object project of the given grid is
// captured with the simulated Nikon-style camera (tools/simcamera) on the simulated turntable
// (tools/simhead, as "simhead --table" plays it) that the shipped direct turntable script drives;
// the pictures go into a folder. Each picture shows a mark at the angle the simulated drive stood
// at. Every row and state is captured in a run of its own, row by row, as the capture window does
// for a table of one row. The sequence's log lines and every file written are printed; at the end
// the project is saved beside the pictures.
//
// With --watched the pictures come from a watched folder instead, as the capture window's image
// source "Watched Folder" takes them, in its mode Copy unless --mode names Link or Move: the camera
// is still released at each cell, but each cell's picture is the next file that another program
// writes into that folder, copied (or moved) into the folder of the pictures once it is a whole
// picture, or linked where it is. The whole grid is then one run (the table
// turns on through every row and state), so that the folder is watched from the first cell to the
// last and no file that comes between two rows is missed. What the files already in the folder
// hold is read first; "watching: " says when files count (a file there before that is written into
// afterwards is a new picture, one only touched is none). A
// file renamed within the folder is the same picture, taken once: a copy stored under its name
// (without --rename) takes its new name too, and a file renamed over a picture taken before (a
// picture saved again in place, as exiftool does) is no new picture.
//
// A file in the folder that the run did not write is never replaced: a picture whose name is taken
// there (by a user's file, or an earlier run's) is stored under a free name, "_1", "_2", ... before
// its suffix, with a "message: " line saying so; the project file too ("capture_1.rtvr").
//
// The run fails (exit status 1, with a line saying why) when the table cannot be reached, when what
// the files already in the watched folder hold is not read within the time-out, when a run cannot
// begin (at once: its start refused, with the sequence's reason as an "error: " line, as for a
// watched folder gone once its files were read), when a run is aborted (a failed write, a rename
// pattern that leaves the folder), when a run waits longer than its time-out for a picture and
// when a cell has no whole picture at the end: a cell counts only when the image engine reads all
// of its file's data as the program loads it (TwPictureProbe::readWhole), the rule the watched
// folder takes files by; "not whole: " names each one that does not. A wrong command line is exit
// status 2.
#include "platform/portmap.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/image/TwPictureProbe.h"
#include "spindora/project/TwObjectProject.h"
#include "tools/simcamera/simulatedcameracontrol.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QVector>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned kSimulatedCom = 98;  // no default device: free for the simulated table
constexpr int kStepsPerTurn = 4800;
constexpr int kMaximumMs = 24 * 60 * 60 * 1000;

void printLine(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usageError(const QString& message)
{
    QTextStream(stderr) << "capturerun: " << message << Qt::endl << "Try 'capturerun --help' for more information." << Qt::endl;
    return 2;
}

int failure(const QString& message)
{
    QTextStream(stderr) << "capturerun: " << message << Qt::endl;
    return 1;
}

// "C,R,S" with each at least 1.
bool parseGrid(const QString& text, int* columns, int* rows, int* states)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || values[i] < 1 || values[i] > 9999)
            return false;
    }
    *columns = values[0];
    *rows = values[1];
    *states = values[2];
    return qint64(values[0]) * values[1] * values[2] <= TwObjectProject::maximumCells;
}

// Milliseconds from 0 to maximum.
bool parseMilliseconds(const QString& text, int maximum, int* ms)
{
    bool ok = false;
    *ms = text.toInt(&ok);
    return ok && *ms >= 0 && *ms <= maximum;
}

// One run of the sequence: the block of rows and states it captures, from its first row and state.
struct Run {
    int row;
    int state;
    int rows;
    int states;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("DrHaldor"));
    QCoreApplication::setApplicationName(QStringLiteral("capturerun"));
    QCoreApplication::setApplicationVersion(productNameAndVersion());
    Q_INIT_RESOURCE(turntables);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Captures an object project's grid with the simulated camera on the simulated turntable,\n"
        "driven by the shipped direct turntable script, into FOLDER; prints the log and every file\n"
        "written. With --watched each cell's picture is the next file another program writes into\n"
        "DROP instead, copied into FOLDER (or moved there, or linked where it is: --mode) once it\n"
        "is a whole picture (not empty, no longer growing, closed, and all of its data read by the\n"
        "image engine as the program loads it; FIFOs, sockets and devices are passed over\n"
        "unopened); the whole grid is then one run, and files in DROP before \"watching:\" is\n"
        "printed do not count: what they hold is read first. A file renamed within DROP is the\n"
        "same picture, taken once: its copy, when stored under its name, takes the new name too,\n"
        "and a file renamed over a picture taken before (saved again in place) is no new one.\n"
        "A file in FOLDER that the run did not write is never replaced: a picture or the project\n"
        "whose name is taken there is stored under a free name (\"_1\", \"_2\", ... before its\n"
        "suffix), as the \"message:\" and \"project:\" lines say.\n"
        "Exit code: 0 when every cell got a whole picture, 1 when a run could not begin, failed,\n"
        "waited longer than --timeout for a picture or for what the files already in DROP hold\n"
        "to be read, or a picture is missing, 2 for a wrong command line."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption grid(QStringLiteral("grid"), QStringLiteral("The project's columns, rows and states (default 24,1,1)."),
                                  QStringLiteral("C,R,S"), QStringLiteral("24,1,1"));
    const QCommandLineOption rename(QStringLiteral("rename"), QStringLiteral("Store the pictures under this file-name pattern."),
                                    QStringLiteral("pattern"));
    const QCommandLineOption pause(QStringLiteral("pause"), QStringLiteral("The pauses before and after each picture (default 0)."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Another turntable script (default: the shipped vantor_direct.qs)."),
                                    QStringLiteral("path"), QStringLiteral(":/resources/turntables/vantor_direct.qs"));
    const QCommandLineOption watched(QStringLiteral("watched"),
                                     QStringLiteral("Take each cell's picture from the next file that appears in DROP, copied "
                                                    "into FOLDER, instead of the camera's (the camera is still released)."),
                                     QStringLiteral("DROP"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("How long a run may wait for its next picture before it fails, "
                                                    "and with --watched how long the reading of what the files "
                                                    "already in DROP hold may take (default 600000)."),
                                     QStringLiteral("ms"), QStringLiteral("600000"));
    const QCommandLineOption giveUp(QStringLiteral("give-up"),
                                    QStringLiteral("With --watched: how long a file in DROP that is empty or no picture may "
                                                   "stay unchanged before it is reported and passed over (default %1).")
                                        .arg(TwTurntableSequence::defaultUnusableFileTimeout),
                                    QStringLiteral("ms"), QString::number(TwTurntableSequence::defaultUnusableFileTimeout));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("With --watched: what becomes of each picture, as the capture window's Mode: "
                                                 "\"copy\" into FOLDER (the default), \"move\" into FOLDER, or \"link\" "
                                                 "(the cell shows the file where it is in DROP)."),
                                  QStringLiteral("link|copy|move"), QStringLiteral("copy"));
    parser.addOptions({grid, rename, pause, script, watched, timeout, giveUp, mode});
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Where the pictures and the project go."));
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(positional.isEmpty() ? QStringLiteral("no folder given")
                                               : QStringLiteral("unexpected argument \"%1\"").arg(positional.at(1)));
    int columns = 0;
    int rows = 0;
    int states = 0;
    if (!parseGrid(parser.value(grid), &columns, &rows, &states))
        return usageError(QStringLiteral("\"%1\" is no grid of columns,rows,states").arg(parser.value(grid)));
    int pauseMs = 0;
    if (!parseMilliseconds(parser.value(pause), 600000, &pauseMs))
        return usageError(QStringLiteral("\"%1\" is no pause in milliseconds").arg(parser.value(pause)));
    int timeoutMs = 0;
    if (!parseMilliseconds(parser.value(timeout), kMaximumMs, &timeoutMs) || timeoutMs < 1)
        return usageError(QStringLiteral("\"%1\" is no time-out in milliseconds").arg(parser.value(timeout)));
    int giveUpMs = 0;
    if (!parseMilliseconds(parser.value(giveUp), kMaximumMs, &giveUpMs))
        return usageError(QStringLiteral("\"%1\" is no time in milliseconds").arg(parser.value(giveUp)));
    const bool watching = parser.isSet(watched);
    if (parser.isSet(giveUp) && !watching)
        return usageError(QStringLiteral("--give-up needs --watched"));
    if (parser.isSet(mode) && !watching)
        return usageError(QStringLiteral("--mode needs --watched"));
    const QHash<QString, TwTurntableSequence::FolderMode> folderModes {
        {QStringLiteral("link"), TwTurntableSequence::FolderMode::Link},
        {QStringLiteral("copy"), TwTurntableSequence::FolderMode::Copy},
        {QStringLiteral("move"), TwTurntableSequence::FolderMode::Move}};
    if (!folderModes.contains(parser.value(mode)))
        return usageError(QStringLiteral("\"%1\" is no mode: link, copy or move").arg(parser.value(mode)));
    const TwTurntableSequence::FolderMode folderMode = folderModes.value(parser.value(mode));
    const QString drop = watching ? QDir(parser.value(watched)).absolutePath() : QString();
    if (watching && !QFileInfo(drop).isDir())
        return usageError(QStringLiteral("\"%1\" is no folder to watch").arg(parser.value(watched)));
    const QString folder = QDir(positional.first()).absolutePath();

    // The turntable, and the script's settings in the runner's own file pointing there.
    simhead::SimulatedHead head;
    std::string error;
    if (!simhead::ConfigureTurntable(head, &error))
        return failure(QString::fromStdString(error));
    auto* drive = head.FindModuleAs<simhead::DriveModule>(1);
    if (!drive)
        return failure(QStringLiteral("the simulated turntable has no drive"));
    drive->SetStepsPerRound(kStepsPerTurn);
    drive->SetMaxFrequency(9600);
    if (!head.Start(&error))
        return failure(QString::fromStdString(error));
    platform::RegisterSerialPortPath(kSimulatedCom, head.PortPath());
    {
        QSettings settings;
        settings.setValue(QStringLiteral("turntable/settings/port"), QStringLiteral("COM%1").arg(kSimulatedCom));
        settings.setValue(QStringLiteral("turntable/settings/speed"), 1);
    }

    // The camera, its mark following the drive (which counts the other way round).
    SimulatedCamera device(SimulatedCamera::Personality::Nikon);
    device.markAngleSource = [drive] {
        const int64_t steps = ((-drive->Counter()) % kStepsPerTurn + kStepsPerTurn) % kStepsPerTurn;
        return double(steps) * 360.0 / kStepsPerTurn;
    };
    SimulatedCameraControl camera(&device);
    camera.setPollInterval(10);
    camera.openSession();
    camera.getDeviceInfo();
    camera.updateProperties();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* setupLayout = new QGridLayout;
    auto* controlLayout = new QGridLayout;
    layout->addLayout(setupLayout);
    layout->addLayout(controlLayout);
    TwTurntableControl host;
    host.setupLayout = setupLayout;
    host.controlLayout = controlLayout;
    int tableErrors = 0;
    QObject::connect(&host, &TwTurntableControl::errorLog, [&tableErrors](const QString& line) {
        printLine(QStringLiteral("table error: ") + line);
        ++tableErrors;
    });
    QObject::connect(&host, &TwTurntableControl::messageLog, [](const QString& line) { printLine(QStringLiteral("table: ") + line); });
    if (!host.loadScript(parser.value(script)))
        return failure(QStringLiteral("cannot read the turntable script \"%1\"").arg(parser.value(script)));
    if (tableErrors > 0 || !host.isConnected()) {
        host.unloadScript();
        return failure(QStringLiteral("the turntable script did not connect the table (see above)"));
    }

    TwObjectProject project;
    if (project.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns><rows>%2</rows>"
                                      "<states>%3</states></input></object></rotavueconfig>")
                           .arg(columns).arg(rows).arg(states)) != 0)
        return failure(project.errorString());

    // Every row and state in a run of its own; a watched folder's files in one run over them all.
    QVector<Run> runs;
    if (watching) {
        runs.append({0, 0, rows, states});
    } else {
        for (int state = 0; state < states; ++state)
            for (int row = 0; row < rows; ++row)
                runs.append({row, state, 1, 1});
    }
    // Every file a cell is pointed at, once.
    QHash<int, QString> stored;
    const QMetaObject::Connection storing = QObject::connect(&project, &TwObjectProject::imagesUpdated, [&project, &stored] {
        for (int i = 0; i < project.imageCount(); ++i) {
            const TwObjectImagePtr cell = project.imageAt(i);
            if (cell && !cell->isEmpty() && stored.value(i) != cell->fileName()) {
                stored.insert(i, cell->fileName());
                printLine(QStringLiteral("written: ") + cell->fileName());
            }
        }
    });

    int exitCode = 0;
    for (const Run& run : runs) {
        if (exitCode != 0)
            break;
        if (run.rows == 1 && run.states == 1)
            printLine(QStringLiteral("run: row %1, state %2").arg(run.row + 1).arg(run.state + 1));
        else
            printLine(QStringLiteral("run: rows 1 to %1, states 1 to %2").arg(run.rows).arg(run.states));
        // The run's end, or its time-out: the wait for the next picture, started again by each
        // stored picture. The loop sleeps until one of them comes.
        QEventLoop waiting;
        QTimer timeoutTimer;
        timeoutTimer.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&timeoutTimer, &QTimer::timeout, [&timedOut, &waiting] {
            timedOut = true;
            waiting.quit();
        });
        TwTurntableSequence sequence(&project, &camera, &host);
        sequence.preTriggerPause = pauseMs;
        sequence.postTriggerPause = pauseMs;
        sequence.downloadFolder = folder;
        sequence.renameImages = parser.isSet(rename);
        sequence.setRenamePattern(parser.value(rename));
        sequence.setCounts(columns, run.rows, run.states);
        sequence.setStartPosition(0, run.row, run.state);
        bool finished = false;
        bool aborted = false;
        QObject::connect(&sequence, &TwTurntableSequence::messageLog, [](const QString& line) { printLine(QStringLiteral("message: ") + line); });
        QObject::connect(&sequence, &TwTurntableSequence::errorLog, [](const QString& line) { printLine(QStringLiteral("error: ") + line); });
        QObject::connect(&sequence, &TwTurntableSequence::debugLog, [](const QString& line) { printLine(QStringLiteral("debug: ") + line); });
        QObject::connect(&sequence, &TwTurntableSequence::finished, [&finished, &waiting] {
            finished = true;
            waiting.quit();
        });
        QObject::connect(&sequence, &TwTurntableSequence::aborted, [&aborted, &waiting] {
            aborted = true;
            waiting.quit();
        });
        // The wait is for the next picture: a stored one starts it again.
        QObject::connect(&sequence, &TwTurntableSequence::currentImageChanged, [&timeoutTimer, timeoutMs] {
            timeoutTimer.start(timeoutMs);
        });
        if (watching) {
            // As the capture window sets up its image source "Watched Folder" in the mode; the
            // trigger stays the camera's.
            sequence.imageSource = TwTurntableSequence::ImageSource::WatchedFolder;
            sequence.folderMode = folderMode;
            sequence.unusableFileTimeout = giveUpMs;
            sequence.setWatchedFolder(drop);
            // Files count once what those already there hold is known: a file there before is
            // judged against it.
            if (!sequence.knowsEarlierFiles()) {
                QEventLoop reading;
                QObject::connect(&sequence, &TwTurntableSequence::earlierFilesKnown, &reading, &QEventLoop::quit);
                QObject::connect(&timeoutTimer, &QTimer::timeout, &reading, &QEventLoop::quit);
                timeoutTimer.start(timeoutMs);
                if (!sequence.knowsEarlierFiles())
                    reading.exec();
                timeoutTimer.stop();
                if (!sequence.knowsEarlierFiles()) {
                    exitCode = failure(QStringLiteral("the files already in \"%1\" were not read within %2 ms").arg(drop).arg(timeoutMs));
                    break;
                }
            }
            printLine(QStringLiteral("watching: ") + drop);
        }
        timeoutTimer.start(timeoutMs);
        sequence.start();
        // A start refused (the watched folder gone since its files were read) leaves the sequence
        // idle and says why in its error log: no picture comes, so none is waited for.
        if (!finished && !aborted && !sequence.isRunning()) {
            exitCode = failure(QStringLiteral("the run of row %1, state %2 could not begin").arg(run.row + 1).arg(run.state + 1));
            break;
        }
        // The run may have ended inside start(): the loop is entered only for what is still to come.
        if (!finished && !aborted && !timedOut)
            waiting.exec();
        timeoutTimer.stop();
        const TwTurntablePosition& position = sequence.downloadPosition();
        if (aborted) {
            exitCode = failure(QStringLiteral("the run of row %1, state %2 was aborted").arg(run.row + 1).arg(run.state + 1));
        } else if (!finished && watching && !position.isFinished()) {
            exitCode = failure(QStringLiteral("the image (%1/%2/%3) got no whole picture from \"%4\" within %5 ms")
                                   .arg(position.column + 1).arg(run.row + position.row + 1).arg(run.state + position.state + 1)
                                   .arg(drop).arg(timeoutMs));
        } else if (!finished) {
            exitCode = failure(QStringLiteral("the run of row %1, state %2 did not end in time").arg(run.row + 1).arg(run.state + 1));
        }
    }

    QObject::disconnect(storing);

    // Read back whole as the program loads them: an empty, broken or cut-short file is no picture.
    int captured = 0;
    for (const TwObjectImagePtr& cell : project.images()) {
        if (cell->isEmpty())
            continue;
        TwPictureProbe::WholeReadOptions options;
        options.tiled = cell->pictureSource().tiled;
        const TwPictureProbe::WholeRead read = TwPictureProbe::readWhole(cell->absoluteFilename(), options);
        if (read.result == TwPictureProbe::Result::Picture)
            ++captured;
        else
            printLine(QStringLiteral("not whole: %1: %2")
                          .arg(cell->absoluteFilename(), read.reason.isEmpty() ? QStringLiteral("empty") : read.reason));
    }
    if (exitCode == 0) {
        const QString projectFile = freeFilePath(folder + QStringLiteral("/capture.rtvr"));
        if (project.save(projectFile, nullptr) != 0)
            exitCode = failure(QStringLiteral("cannot save the project \"%1\": %2").arg(projectFile, project.errorString()));
        else
            printLine(QStringLiteral("project: ") + projectFile);
    }
    if (exitCode == 0 && captured != project.imageCount())
        exitCode = failure(QStringLiteral("%1 of %2 cells have no whole picture").arg(project.imageCount() - captured).arg(project.imageCount()));
    if (exitCode == 0)
        printLine(QStringLiteral("captured %1 pictures into %2").arg(captured).arg(folder));
    host.unloadScript();
    platform::UnregisterSerialPortPath(kSimulatedCom);
    return exitCode;
}
