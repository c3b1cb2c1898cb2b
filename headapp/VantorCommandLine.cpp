/*
 * Decides from the arguments and the environment whether a window can be opened, before any
 * application object exists. RunProgram parses the arguments first; help, version, usage errors
 * and a missing display are answered under a QCoreApplication, which needs no display but lets the
 * texts be translated. Otherwise it builds the QApplication with a temporary message handler in
 * place, which turns a fatal platform failure into a short message, and then runs the program.
 */
#include "headapp/VantorCommandLine.h"

#include "headapp/VantorModularApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#ifndef VANTORMODULAR_VERSION
#error "VANTORMODULAR_VERSION must give the program's version"
#endif

namespace vantormodular {

namespace {

// The same context is repeated as a literal in each QT_TRANSLATE_NOOP, because the extraction tool
// reads the source text; the two must match or the lookup finds no translation.
const char* const kContext = "CommandLine";

QString Translated(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

void Print(std::FILE* to, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    // StartingPlatformHandler leaves through std::_Exit, which need not flush the streams, so the
    // text is flushed here.
    std::fflush(to);
}

// While the platform starts: a display that cannot be reached, or a platform that does not load,
// ends the program with a message of ours and status 1 instead of an abort.
QtMessageHandler g_previousHandler = nullptr;
QByteArray g_program;

// Passes everything but fatal messages to the previous handler. Of a fatal one it shows the first
// line only.
void StartingPlatformHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    // No application object exists yet, so no translation either.
    const QString text = QStringLiteral("%1: the window cannot be shown: %2\n")
                             .arg(QString::fromLocal8Bit(g_program), message.section(QLatin1Char('\n'), 0, 0));
    Print(stderr, text);
    // Returning from a fatal message would let Qt abort. _Exit also skips the static destructors,
    // as the application object is only half built here.
    std::_Exit(1);
}

}  // namespace

// The first argument decides and the rest are not looked at: "-h foo" gives Help, "foo -h" gives
// UsageError with "foo" as offending. An empty list keeps the default, Window.
CommandLine CommandLine::Parse(const QStringList& arguments)
{
    CommandLine line;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            line.action = Action::Help;
            return line;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            line.action = Action::Version;
            return line;
        }
        line.action = Action::UsageError;
        line.offending = argument;
        return line;
    }
    return line;
}

QString CommandLine::ErrorText() const
{
    // "-x" is reported as an unknown option, "a.txt" as an unexpected argument.
    if (offending.startsWith(QLatin1Char('-')))
        return Translated(QT_TRANSLATE_NOOP("CommandLine", "unknown option \"%1\"")).arg(offending);
    return Translated(QT_TRANSLATE_NOOP("CommandLine", "unexpected argument \"%1\": the program opens no files"))
        .arg(offending);
}

QString HelpText(const QString& program)
{
    return Translated(QT_TRANSLATE_NOOP("CommandLine",
                                        "Usage: %1 [--help | --version]\n"
                                        "Controls a modular motorised panoramic head from its window.\n"
                                        "\n"
                                        "  -h, --help     show this help and end\n"
                                        "  -v, --version  show the version and end\n"
                                        "\n"
                                        "Settings, assembly descriptions and scripts are kept in the folder\n"
                                        "VANTORmodular of your Documents folder. The window needs a display\n"
                                        "(DISPLAY or WAYLAND_DISPLAY, or a platform in QT_QPA_PLATFORM).\n"))
        .arg(program);
}

QString VersionText()
{
    return QStringLiteral("VANTORmodular %1\n").arg(QStringLiteral(VANTORMODULAR_VERSION));
}

QString NoDisplayText(const QString& program)
{
    return Translated(QT_TRANSLATE_NOOP("CommandLine",
                                        "%1: the window needs a display, and none is set (DISPLAY and "
                                        "WAYLAND_DISPLAY are empty). Start the program on the desktop.\n"))
        .arg(program);
}

bool DisplayNamed()
{
    // A variable that is set but empty counts as not set.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int RunProgram(int argc, char** argv)
{
    // The arguments as the application object would decode them, which needs the locale set.
    std::setlocale(LC_ALL, "");
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Messages name the program without its folder: "/usr/bin/vantormodular" becomes
    // "vantormodular". The fixed name serves when argc is 0.
    const QString program = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "vantormodular")).fileName();
    const CommandLine line = CommandLine::Parse(arguments);

    // Window gets in here only when no display is named. Each case returns, so this application
    // object is gone and never meets the QApplication below.
    if (line.action != CommandLine::Action::Window || !DisplayNamed()) {
        // Answered without a window: an application object without a platform, for the texts.
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("VANTORmodular"));
        CVantorModularApp::InstallTranslations();
        switch (line.action) {
        case CommandLine::Action::Help:
            Print(stdout, HelpText(program));
            return 0;
        case CommandLine::Action::Version:
            Print(stdout, VersionText());
            return 0;
        case CommandLine::Action::UsageError:
            // Both texts go in with one arg call, so a "%2" inside the program's name isn't taken
            // for a placeholder.
            Print(stderr, QStringLiteral("%1: %2\n").arg(program, line.ErrorText()));
            Print(stderr, Translated(QT_TRANSLATE_NOOP("CommandLine", "Try \"%1 --help\" for more information.\n"))
                              .arg(program));
            return 2;
        case CommandLine::Action::Window:
            Print(stderr, NoDisplayText(program));
            return 1;
        }
    }

    // The handler reads g_program, so it is filled before the handler is installed.
    g_program = program.toLocal8Bit();
    g_previousHandler = qInstallMessageHandler(StartingPlatformHandler);
    QApplication application(argc, argv);
    // Put back as soon as the platform is up; a later fatal message would otherwise be reported as
    // a window that cannot be shown.
    qInstallMessageHandler(g_previousHandler);
    QApplication::setApplicationName(QStringLiteral("VANTORmodular"));
    // Declared after the application object, so it is destroyed before it.
    CVantorModularApp vantor;
    return vantor.Run();
}

}  // namespace vantormodular
