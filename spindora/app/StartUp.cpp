#include "spindora/app/StartUp.h"

#include "spindora/app/AppLogging.h"
#include "spindora/app/BatchExport.h"
#include "spindora/app/CommandLine.h"
#include "spindora/app/ConsoleProgress.h"
#include "spindora/app/MessageHandlers.h"
#include "spindora/app/RotavueApplication.h"
#include "spindora/camera/TwCameraList.h"
#include "spindora/camera/TwUsbDeviceWatcher.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/TwEscapeControls.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/script/TwScriptHost.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/output/quicktime/QuickTimeMovieInput.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/ui/DialogObjectUserdata.h"
#include "spindora/ui/DialogObjectViewingParameter.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <clocale>
#include <cstdio>

namespace {

// Translators live as long as the application; they are children of it.
bool installTranslator(const QString& name, const QString& folder)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void printOut(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Whether a display is there to open windows on (Wayland or X11).
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Whether a window would be seen: a display, and no platform chosen that draws nowhere.
bool windowCanShow()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !platform.isEmpty() || hasDisplay();
}

// Only the window needs a display: batch runs, --help, --version and a command line that cannot
// be used run on the offscreen platform (unless QT_QPA_PLATFORM names one), so that neither a
// missing nor an unreachable display stops them. A batch run that asks for dialogs (--askprocess,
// --askvp, --askud) keeps the display when there is one. So does the window; without a display it
// starts offscreen only to say that it needs one. Answers whether that is the case.
bool chooseHeadlessPlatform(const CommandLine& line)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    const bool asks = line.flags
        & (BatchFlags::AskProcess | BatchFlags::AskViewingParameters | BatchFlags::AskUserData);
    const bool window = !line.batch && !line.help && !line.version && line.error().isEmpty();
    if ((window || (line.batch && asks)) && hasDisplay())
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return window;
}

// The arguments as the application object will decode them (which needs the locale set).
QStringList commandLineArguments(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

void installBatchDialogs()
{
    BatchDialogs dialogs;
    dialogs.viewingParameters = [](TwObjectProject* project, const QString& title) {
        DialogObjectViewingParameter dialog(project, nullptr);
        dialog.setWindowTitle(title);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.userData = [](TwObjectProject* project, const QString& title) {
        DialogObjectUserdata dialog(project, nullptr);
        dialog.setWindowTitle(title);
        return dialog.exec() == QDialog::Accepted;
    };
    // --askprocess shows the image-processing window before the export.
    dialogs.imageProcessing = askImageProcessing;
    BatchExport::setDialogs(dialogs);
}

bool installTranslations(const QString& language, const QString& folder)
{
    if (!installTranslator(QStringLiteral("rotavue_") + language, folder)) {
        qCDebug(lcApp) << "Language not found in '" + folder + "'!";
        return false;
    }
    currentLanguage = language;
    installTranslator(QStringLiteral("common_") + language, folder);
    // The toolkit's own texts: from the folder when it ships them, else from the system's.
    if (!installTranslator(QStringLiteral("qt_") + language, folder))
        installTranslator(QStringLiteral("qt_") + language, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    return true;
}

void applyLayoutDirection()
{
    const QString direction = QCoreApplication::translate("CurrentLanguage", "LTR", "Writing direction : LTR or RTL");
    QGuiApplication::setLayoutDirection(direction == QLatin1String("RTL") ? Qt::RightToLeft : Qt::LeftToRight);
}

int runMain(int argc, char** argv)
{
    // The camera list exists before anything else of the program, as its drivers expect.
    TwCameraList::instance();
    // The command line is read before the platform starts, which needs a display for the window
    // only: --help, --version, a bad command line and a batch run need none. "--debug" turns the
    // log on where it stands, so that only later messages reach it.
    qInstallMessageHandler(quietMessageHandler);
    CommandLine line = CommandLine::parse(commandLineArguments(argc, argv),
                                          [] {
                                              qInstallMessageHandler(fileLogMessageHandler);
                                              enableDebugCategories();
                                          });
    line.settleEmptyBatch(windowCanShow());
    const bool windowWithoutDisplay = chooseHeadlessPlatform(line);
    // The skin editor's live preview (Qt WebEngine) needs shared GL contexts, set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RotavueApplication app(argc, argv);
    useSettingsFormat();
    QCoreApplication::setOrganizationName(QString::fromLatin1(settingsOrganizationName));
    QCoreApplication::setOrganizationDomain(QStringLiteral("drhaldor.de"));
    QCoreApplication::setApplicationName(QString::fromLatin1(settingsApplicationName));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3.0"));

    QSettings settings;
    // The toolkit's old generator, which older template and skin code may still draw from.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(QDateTime::currentSecsSinceEpoch()));
    QT_WARNING_POP
    currentLanguage = QStringLiteral("en");
    const QString language = settings.value(QStringLiteral("general/language"), QLocale::system().name()).toString();
    qCDebug(lcApp) << "Language" << language;
    const QString folder = translationDirectory();
    qCDebug(lcApp) << "Language path '" + folder + "'.";
    installTranslations(language, folder);
    applyLayoutDirection();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/spindora_icon_256.png")));

    initSkinKeywordTables();
    initProjectEnumTables();
    registerQuickTimeMovieInput();

    // --help, --version and a bad command line end here, and a batch run needs no window at all.
    if (line.help) {
        printOut(CommandLine::helpText(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        return 0;
    }
    if (line.version) {
        printOut(productNameAndVersion() + QLatin1Char('\n'));
        return 0;
    }
    if (!line.error().isEmpty()) {
        ConsoleProgress::writeLine(line.error());
        ConsoleProgress::writeLine(QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.")
                                       .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        return 2;
    }

    if (line.batch) {
        // Template scripts' alerts would wait for someone to close a box: a batch run logs them.
        TwScriptHost::setAlertHandler([](const QString& title, const QString& text) {
            ConsoleProgress::writeLine(QCoreApplication::translate("CommandLine", "%1: %2").arg(title, text));
        });
        installBatchDialogs();
        // A line per page for scripts to read: a control character in a page's name must not end
        // it and forge the next, so the path is escaped as on standard error.
        BatchExport::setPageReporter(
            [](const QString& page) { printOut(twEscapeControls(QDir::toNativeSeparators(page)) + QLatin1Char('\n')); });
        ConsoleProgress progress(ConsoleProgress::styleFor(line.quiet));
        // What the project, the skin or a writer could only warn about is shown too.
        setWarningSink(&ConsoleProgress::warning);
        const int status = BatchExport::run(line, &progress, progress.sub());
        setWarningSink(nullptr);
        return status;
    }
    if (windowWithoutDisplay) {
        ConsoleProgress::writeLine(QCoreApplication::translate(
            "CommandLine", "The window needs a display, and there is none (neither DISPLAY nor WAYLAND_DISPLAY is "
                           "set). A batch export (-x) needs none."));
        return 1;
    }

    // Cameras on USB, followed through hotplug; the capture window refreshes the list.
    installUsbCameras(TwCameraList::instance());

    TwScriptHost::setAlertHandler([](const QString& title, const QString& text) { TwPrompt::information(nullptr, title, text); });
    auto* first = new ObjectMainWindow(nullptr);
    app.setMainWindow(first);
    first->show();
    QCoreApplication::processEvents();
    if (!line.files.isEmpty())
        first->openFileBySuffix(line.files.first(), false);
    if (!line.projectPath.isEmpty() && first->freshProject) {
        first->show();
        first->openFileBySuffix(line.projectPath, false);
    }
    first->show();
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
    return app.exec();
}
