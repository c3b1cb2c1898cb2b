// turntablerun: runs a turntable script without the program's windows. The script is loaded into
// the turntable host offscreen, its panels into two grid layouts, then the host's slots named on
// the command line are called in order; every log line of the host and every result is printed.
//
// The run fails (exit status 1, with a line saying why) when the script cannot be read, when it
// reports an error while it loads (a syntax error, an exception, a table it cannot reach), and
// when a call fails: a command answers false or the script reports an error meanwhile. The
// questions isConnected and isMultirow answer either way without failing.
//
// With --simulated-table the table is tools/simhead's simulated turntable (control module on 0,
// drive on 1, no loopback, status after reset) on a pseudo-terminal that the COM-number map names
// COM99, and the script's port setting points there; the head control library under the "vantor"
// script finds it there by its own settings and port search. The script's settings go to the
// runner's own settings file (DrHaldor/turntablerun.conf), never to the program's.
#include "platform/portmap.h"
#include "spindora/capture/TwTurntableControl.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned kSimulatedCom = 99;  // no default device: free for the simulated table

void printLine(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: turntablerun [--simulated-table] [--setting KEY=VALUE]... [--com N=PATH]...\n"
                 "                    SCRIPT [CALL]...\n"
                 "Loads a turntable script offscreen, calls the host's slots in order and prints\n"
                 "the log.\n"
                 "  --simulated-table  a simulated turntable on COM%u, chosen as the script's port\n"
                 "  --setting K=V      the script setting \"turntable/settings/K\" before the load\n"
                 "  --com N=PATH       COM<N> stands for the device PATH\n"
                 "Calls: connectPort, disconnectPort, close, isConnected, isMultirow, step,\n"
                 "moveTo:COLUMN,ROW, startSequence:COLUMNS,ROWS, quickShoot:COLUMNS,ROWS,\n"
                 "triggerCamera, abort, unloadScript, wait:MS (events run meanwhile).\n"
                 "Exit code: 0 when the script loaded and every call succeeded, 1 when the script\n"
                 "cannot be read or reported an error, or a call failed, 2 for a wrong command line.\n",
                 kSimulatedCom);
}

// Two numbers after "name:", as "24,1"; false when they are not there.
bool twoNumbers(const QString& text, int* first, int* second)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool ok1 = false;
    bool ok2 = false;
    if (parts.size() == 2) {
        *first = parts.at(0).trimmed().toInt(&ok1);
        *second = parts.at(1).trimmed().toInt(&ok2);
    }
    return ok1 && ok2;
}

enum class Call { Unknown, Succeeded, Failed };

// Calls one slot. A command that answers false has failed; a question's answer is no failure.
Call call(TwTurntableControl& host, const QString& text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? text : text.left(colon);
    const QString arguments = colon < 0 ? QString() : text.mid(colon + 1);
    Call outcome = Call::Succeeded;
    const auto result = [&](bool value) {
        printLine(QStringLiteral("%1 -> %2").arg(text, value ? "true" : "false"));
        const bool question = name == QLatin1String("isConnected") || name == QLatin1String("isMultirow");
        if (!value && !question)
            outcome = Call::Failed;
    };
    int a = 0;
    int b = 0;
    if (colon < 0) {
        if (name == QLatin1String("connectPort")) result(host.connectPort());
        else if (name == QLatin1String("disconnectPort")) result(host.disconnectPort());
        else if (name == QLatin1String("close")) result(host.close());
        else if (name == QLatin1String("isConnected")) result(host.isConnected());
        else if (name == QLatin1String("isMultirow")) result(host.isMultirow());
        else if (name == QLatin1String("step")) result(host.step());
        else if (name == QLatin1String("triggerCamera")) result(host.triggerCamera());
        else if (name == QLatin1String("abort")) result(host.abort());
        else if (name == QLatin1String("unloadScript")) { host.unloadScript(); printLine(text); }
        else return Call::Unknown;
        return outcome;
    }
    if (name == QLatin1String("wait")) {
        bool ok = false;
        const int ms = arguments.toInt(&ok);
        if (!ok || ms < 0)
            return Call::Unknown;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(ms - clock.elapsed()));
        printLine(text);
        return outcome;
    }
    if (!twoNumbers(arguments, &a, &b))
        return Call::Unknown;
    if (name == QLatin1String("moveTo")) result(host.moveTo(a, b));
    else if (name == QLatin1String("startSequence")) result(host.startSequence(a, b));
    else if (name == QLatin1String("quickShoot")) result(host.quickShoot(a, b));
    else return Call::Unknown;
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("DrHaldor"));
    QCoreApplication::setApplicationName(QStringLiteral("turntablerun"));

    bool simulated = false;
    QString script;
    QStringList calls;
    QList<QPair<QString, QString>> settings;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!script.isEmpty()) {
            calls << argument;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            printUsage(stdout);
            return 0;
        } else if (argument == QLatin1String("--simulated-table")) {
            simulated = true;
        } else if ((argument == QLatin1String("--setting") || argument == QLatin1String("--com")) && i + 1 < arguments.size()) {
            const QString value = arguments.at(++i);
            const int equals = value.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                std::fprintf(stderr, "turntablerun: \"%s\" is not KEY=VALUE\n", qPrintable(value));
                return 2;
            }
            if (argument == QLatin1String("--setting")) {
                settings.append({value.left(equals), value.mid(equals + 1)});
            } else {
                bool ok = false;
                const uint number = value.left(equals).toUInt(&ok);
                if (!ok || number < platform::kFirstComNumber || number > platform::kLastComNumber) {
                    std::fprintf(stderr, "turntablerun: \"%s\" is no COM number\n", qPrintable(value.left(equals)));
                    return 2;
                }
                platform::RegisterSerialPortPath(number, value.mid(equals + 1).toStdString());
            }
        } else if (argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "turntablerun: unexpected argument \"%s\"\n", qPrintable(argument));
            printUsage(stderr);
            return 2;
        } else {
            script = argument;
        }
    }
    if (script.isEmpty()) {
        std::fprintf(stderr, "turntablerun: no script given\n");
        printUsage(stderr);
        return 2;
    }

    std::unique_ptr<simhead::SimulatedHead> table;
    if (simulated) {
        table = std::make_unique<simhead::SimulatedHead>();
        std::string error;
        if (!simhead::ConfigureTurntable(*table, &error) || !table->Start(&error)) {
            std::fprintf(stderr, "turntablerun: %s\n", error.c_str());
            return 1;
        }
        platform::RegisterSerialPortPath(kSimulatedCom, table->PortPath());
        settings.prepend({QStringLiteral("port"), QStringLiteral("COM%1").arg(kSimulatedCom)});
    }
    {
        QSettings store;
        for (const auto& setting : settings)
            store.setValue(QStringLiteral("turntable/settings/") + setting.first, setting.second);
    }

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* setupLayout = new QGridLayout;
    auto* controlLayout = new QGridLayout;
    layout->addLayout(setupLayout);
    layout->addLayout(controlLayout);

    TwTurntableControl host;
    host.setupLayout = setupLayout;
    host.controlLayout = controlLayout;
    QObject::connect(&host, &TwTurntableControl::debugLog, [](const QString& line) { printLine(QStringLiteral("debug: ") + line); });
    QObject::connect(&host, &TwTurntableControl::messageLog, [](const QString& line) { printLine(QStringLiteral("message: ") + line); });
    int errors = 0;
    QObject::connect(&host, &TwTurntableControl::errorLog, [&errors](const QString& line) {
        printLine(QStringLiteral("error: ") + line);
        ++errors;
    });
    QObject::connect(&host, &TwTurntableControl::connected,
                     [](bool status) { printLine(QStringLiteral("connected: ") + (status ? "true" : "false")); });
    QObject::connect(&host, &TwTurntableControl::currentTableChanged, [](int column, int row, int state) {
        printLine(QStringLiteral("table: %1,%2,%3").arg(column).arg(row).arg(state));
    });

    if (!host.loadScript(script)) {
        std::fprintf(stderr, "turntablerun: cannot read the script \"%s\"\n", qPrintable(script));
        return 1;
    }
    if (errors > 0) {
        // The calls would only fail one after the other.
        std::fprintf(stderr, "turntablerun: the script \"%s\" reported an error while it loaded (see above); "
                             "no call was made\n", qPrintable(script));
        host.unloadScript();
        return 1;
    }
    printLine(QStringLiteral("loaded %1: %2 setup and %3 control widgets placed")
                  .arg(script).arg(setupLayout->count()).arg(controlLayout->count()));
    int exitCode = 0;
    int failed = 0;
    for (const QString& text : calls) {
        const int errorsBefore = errors;
        const Call outcome = call(host, text);
        if (outcome == Call::Unknown) {
            std::fprintf(stderr, "turntablerun: unknown call \"%s\"\n", qPrintable(text));
            exitCode = 2;
            break;
        }
        if (outcome == Call::Failed || errors > errorsBefore)
            ++failed;
    }
    if (exitCode == 0 && failed > 0) {
        std::fprintf(stderr, "turntablerun: %d of %d calls failed\n", failed, int(calls.size()));
        exitCode = 1;
    }
    host.unloadScript();
    if (table)
        platform::UnregisterSerialPortPath(kSimulatedCom);
    return exitCode;
}
