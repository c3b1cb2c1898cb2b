// capturerun: a capture without the program's windows. An object project of the given grid is
// captured with the simulated Nikon-style camera (tools/simcamera) on the simulated turntable
// (tools/simhead, as "simhead --table" plays it) that the shipped direct turntable script drives;
// the pictures go into a folder. Each picture shows a mark at the angle the simulated drive stood
// at. Every row and state is captured in a run of its own, row by row, as the capture window does
// for a table of one row. The sequence's log lines and every file written are printed; at the end
// the project is saved beside the pictures.
//
// The run fails (exit status 1, with a line saying why) when the table cannot be reached, when a
// run is aborted (a failed write, a rename pattern that leaves the folder) and when a cell has no
// picture at the end. A wrong command line is exit status 2.
#include "platform/portmap.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/project/TwObjectProject.h"
#include "tools/simcamera/simulatedcameracontrol.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSettings>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned kSimulatedCom = 98;  // no default device: free for the simulated table
constexpr int kStepsPerTurn = 4800;
constexpr int kRunTimeoutMs = 10 * 60 * 1000;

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
        "written. Exit code: 0 when every cell got its picture, 1 when a run failed or a picture is\n"
        "missing, 2 for a wrong command line."));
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
    parser.addOptions({grid, rename, pause, script});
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
    bool pauseOk = false;
    const int pauseMs = parser.value(pause).toInt(&pauseOk);
    if (!pauseOk || pauseMs < 0 || pauseMs > 600000)
        return usageError(QStringLiteral("\"%1\" is no pause in milliseconds").arg(parser.value(pause)));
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

    int exitCode = 0;
    for (int state = 0; state < states && exitCode == 0; ++state) {
        for (int row = 0; row < rows && exitCode == 0; ++row) {
            printLine(QStringLiteral("run: row %1, state %2").arg(row + 1).arg(state + 1));
            TwTurntableSequence sequence(&project, &camera, &host);
            sequence.preTriggerPause = pauseMs;
            sequence.postTriggerPause = pauseMs;
            sequence.downloadFolder = folder;
            sequence.renameImages = parser.isSet(rename);
            sequence.setRenamePattern(parser.value(rename));
            sequence.setCounts(columns, 1, 1);
            sequence.setStartPosition(0, row, state);
            bool finished = false;
            bool aborted = false;
            QObject::connect(&sequence, &TwTurntableSequence::messageLog, [](const QString& line) { printLine(QStringLiteral("message: ") + line); });
            QObject::connect(&sequence, &TwTurntableSequence::errorLog, [](const QString& line) { printLine(QStringLiteral("error: ") + line); });
            QObject::connect(&sequence, &TwTurntableSequence::debugLog, [](const QString& line) { printLine(QStringLiteral("debug: ") + line); });
            QObject::connect(&sequence, &TwTurntableSequence::finished, [&finished] { finished = true; });
            QObject::connect(&sequence, &TwTurntableSequence::aborted, [&aborted] { aborted = true; });
            QObject::connect(&sequence, qOverload<QByteArray, QString, int, int, int>(&TwTurntableSequence::newImage),
                             [&project](const QByteArray&, const QString&, int c, int r, int s) {
                                 if (const TwObjectImagePtr cell = project.image(c, r, s))
                                     printLine(QStringLiteral("written: ") + cell->fileName());
                             });
            sequence.start();
            QElapsedTimer clock;
            clock.start();
            while (!finished && !aborted && clock.elapsed() < kRunTimeoutMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            if (aborted)
                exitCode = failure(QStringLiteral("the run of row %1, state %2 was aborted").arg(row + 1).arg(state + 1));
            else if (!finished)
                exitCode = failure(QStringLiteral("the run of row %1, state %2 did not end in time").arg(row + 1).arg(state + 1));
        }
    }

    int captured = 0;
    for (const TwObjectImagePtr& cell : project.images())
        captured += QFileInfo(cell->absoluteFilename()).isFile() ? 1 : 0;
    if (exitCode == 0) {
        const QString projectFile = folder + QStringLiteral("/capture.rtvr");
        if (project.save(projectFile, nullptr) != 0)
            exitCode = failure(QStringLiteral("cannot save the project \"%1\": %2").arg(projectFile, project.errorString()));
        else
            printLine(QStringLiteral("project: ") + projectFile);
    }
    if (exitCode == 0 && captured != project.imageCount())
        exitCode = failure(QStringLiteral("%1 of %2 cells have no picture").arg(project.imageCount() - captured).arg(project.imageCount()));
    if (exitCode == 0)
        printLine(QStringLiteral("captured %1 pictures into %2").arg(captured).arg(folder));
    host.unloadScript();
    platform::UnregisterSerialPortPath(kSimulatedCom);
    return exitCode;
}
