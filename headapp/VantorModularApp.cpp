#include "headapp/VantorModularApp.h"

#include "devicebus/TrelixEnclosure.h"
#include "headapp/EditionSelectDlg.h"
#include "headapp/OwnerDrawnControls.h"
#include "headapp/PropPageAdd.h"
#include "headapp/PropPageHZ.h"
#include "headapp/PropPageVZ.h"
#include "headapp/VantorLogging.h"
#include "headapp/PropPageLaser.h"
#include "headapp/PropPageMain.h"
#include "headapp/PropPageRemote.h"
#include "headapp/PropPageZoom.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/ReplaceFile.h"
#include "headapp/VantorStrings.h"
#include "platform/folders.h"
#include "platform/stream.h"
#include "vantorsettings/VantorConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcVantorModular, "vantormodular")

#ifndef VANTORMODULAR_DATA_FROM_PROGRAM
#error "VANTORMODULAR_DATA_FROM_PROGRAM must give the data folder relative to the installed program"
#endif

static void InitVantorModularResources()
{
    Q_INIT_RESOURCE(vantormodular_art);
    Q_INIT_RESOURCE(vantormodular_translations);
}

namespace {

using vantormodular::VantorString;

QString Path(const std::string& path)
{
    return QString::fromUtf8(path.c_str(), static_cast<int>(path.size()));
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// An edition names a file in three folders: one that could leave them, or that holds a control
// character, names none.
bool IsUsableEdition(const std::string& edition)
{
    if (edition == "." || edition == ".." || edition.find('/') != std::string::npos)
        return false;
    for (const char c : edition) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

}  // namespace

CVantorModularApp::CVantorModularApp() = default;
CVantorModularApp::~CVantorModularApp() = default;

void CVantorModularApp::InstallTranslations()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    InitVantorModularResources();
    auto* translator = new QTranslator(QCoreApplication::instance());
    // English needs no file: the texts in the code are English.
    if (translator->load(QLocale::system(), QStringLiteral("vantormodular"), QStringLiteral("_"),
                         QStringLiteral(":/vantormodular/translations")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    // The toolkit's own texts (the buttons of dialogs and boxes), as the system ships them.
    auto* toolkit = new QTranslator(QCoreApplication::instance());
    if (toolkit->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkit);
    else
        delete toolkit;
}

void CVantorModularApp::ReportProblem(const QString& text)
{
    qCWarning(lcVantorModular).noquote() << text;
    if (m_showProblem)
        m_showProblem(text);
    else
        QMessageBox::warning(m_sheet, QStringLiteral("VANTORmodular"), text);
}

int CVantorModularApp::Run()
{
    InstallTranslations();

    // The pages in the order of construction, then the settings and the bus.
    auto autoPage = std::make_unique<CPropPageMain>();
    auto manPage = std::make_unique<CPropPageRemote>();
    auto manPage2 = std::make_unique<CPropPageRemote>();
    auto hPage = std::make_unique<CPropPageHZ>();
    auto vPage = std::make_unique<CPropPageVZ>();
    auto distoPage = std::make_unique<CPropPageLaser>();
    auto zPage = std::make_unique<CPropPageZoom>();
    auto extPage = std::make_unique<CPropPageAdd>();
    auto config = std::make_unique<CVantorConfig>();
    auto enclosure = std::make_unique<CTrelixEnclosure>();

    autoPage->m_enclosure = enclosure.get();
    autoPage->m_config = config.get();
    for (CPropPageRemote* page : {manPage.get(), manPage2.get()}) {
        page->m_enclosure = enclosure.get();
        page->m_config = config.get();
    }
    hPage->m_config = config.get();
    vPage->m_config = config.get();
    distoPage->m_enclosure = enclosure.get();
    distoPage->m_config = config.get();
    zPage->m_enclosure = enclosure.get();
    zPage->m_config = config.get();
    extPage->m_config = config.get();

    // Folders.
    const std::string systemFolder = m_systemFolder.isEmpty() ? platform::SystemFolder() : m_systemFolder.toStdString();
    const std::string profileFolder = platform::HeadSoftwareFolder(platform::DocumentsFolder(true));
    ::mkdir(profileFolder.c_str(), 0777);  // an existing folder is no error
    const std::string programFolder = m_programFolder.isEmpty() ? platform::ProgramFolder() : m_programFolder.toStdString();
    const std::string dataFolder = !m_dataFolder.isEmpty() ? m_dataFolder.toStdString()
        : programFolder.empty()                            ? std::string()
        : QDir::cleanPath(Path(platform::JoinPath(programFolder, VANTORMODULAR_DATA_FROM_PROGRAM))).toStdString();
    const std::string assemblyFolders[] = {programFolder, profileFolder, systemFolder, dataFolder};
    const std::string settingsFile = platform::JoinPath(profileFolder, "settings.cfg");
    const std::string scriptFile = platform::JoinPath(
        profileFolder, (VantorString(204) + QLatin1Char('.') + VantorString(218)).toStdString());

    // Settings: a file that cannot be read leaves the defaults, and is kept beside at exit. A
    // fresh home starts from the settings the installation brings, if any, but chooses its
    // device type itself.
    bool settingsUnreadable = false;
    config->edition.clear();
    const std::string installedSettings = platform::JoinPath(dataFolder, "settings.cfg");
    const bool fresh = !Exists(settingsFile);
    const std::string& settingsToRead = fresh ? installedSettings : settingsFile;
    if ((!fresh || !dataFolder.empty()) && Exists(settingsToRead)) {
        DynStream* stream = dyn_fopen(settingsToRead.c_str(), "r");
        if (!stream || !config->Load(stream)) {
            settingsUnreadable = !fresh;
            ReportProblem(tr("The settings file %1 cannot be read: %2. The program goes on with the default settings.")
                              .arg(Path(settingsToRead), stream ? QString::fromUtf8(config->LastError())
                                                                : QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (stream)
            dyn_fclose(stream);
        if (fresh)
            config->edition.clear();
    }
    // The head log: the recording's lines and, at level 3, the bus trace.
    if (!config->logFile.empty() && !config->OpenLogStream())
        ReportProblem(tr("The log file %1 cannot be opened: %2").arg(Path(config->logFile), QString::fromLocal8Bit(std::strerror(errno))));
    if (!IsUsableEdition(config->edition)) {
        qCWarning(lcVantorModular).noquote()
            << tr("The edition name \"%1\" is no file name; it is taken as none.").arg(Path(config->edition));
        config->edition.clear();
    }

    // Assembly description: the first of the folders that holds <edition>.asm, else the
    // device-type dialog.
    bool keepEdition = true;
    QStringList searched;
    for (const std::string& folder : assemblyFolders) {
        if (!folder.empty())
            searched << Path(folder);
    }
    for (;;) {
        DynStream* stream = nullptr;
        std::string found;
        for (const std::string& folder : assemblyFolders) {
            if (folder.empty())
                continue;
            found = platform::JoinPath(folder, config->edition + ".asm");
            stream = dyn_fopen(found.c_str(), "r");
            if (stream)
                break;
        }
        if (stream) {
            const bool loaded = config->assembly.Load(stream);
            dyn_fclose(stream);
            if (loaded)
                break;
            ReportProblem(tr("The assembly file %1 cannot be read: %2").arg(Path(found), QString::fromUtf8(config->assembly.LastError())));
        }
        CEditionSelectDlg dialog(nullptr, searched);
        const int result = m_runEditionDialog ? m_runEditionDialog(dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return 0;  // Cancel: the program ends without writing anything
        if (!dialog.HasEdition()) {
            // Nothing to choose from: the program cannot run, and says where it looked.
            ReportProblem(tr("No assembly description (*.asm) was found, and the program cannot run without one. "
                             "Folders searched:\n%1")
                              .arg(searched.join(QLatin1Char('\n'))));
            return 1;
        }
        if (!IsUsableEdition(dialog.Edition().toStdString()))
            return 0;
        config->edition = dialog.Edition().toStdString();
        keepEdition = dialog.m_bDoNotAskAgain;
    }
    if (!keepEdition)
        config->edition.clear();  // asked again at the next start

    autoPage->m_profileFolder = Path(profileFolder);

    // Last script: one that does not parse leaves an empty script, and is kept beside at exit.
    bool scriptUnreadable = false;
    if (Exists(scriptFile)) {
        DynStream* stream = dyn_fopen(scriptFile.c_str(), "r");
        config->script.ClearOps();
        if (!stream || !config->script.Load(stream)) {
            scriptUnreadable = true;
            config->script.ClearOps();
            ReportProblem(tr("The script file %1 cannot be read: %2. The program starts with an empty script.")
                              .arg(Path(scriptFile), stream ? QString::fromUtf8(config->script.LastError())
                                                            : QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (stream)
            dyn_fclose(stream);
    }

    // The sheet with the pages the assembly calls for.
    auto sheet = std::make_unique<CVantorModularSheet>(QStringLiteral("VANTORmodular"), nullptr, 0);
    m_sheet = sheet.get();
    const CVantorAssembly& assembly = config->assembly;
    sheet->AddPage(autoPage.get());
    manPage->m_horizontalBusId = assembly.busIdHorizontal;
    manPage->m_verticalBusId = assembly.busIdVertical;
    manPage->m_autoShotButton = autoPage->ShotButton();
    sheet->AddPage(manPage.get());
    if (assembly.busIdHorizontal2 != -1) {
        manPage2->m_horizontalBusId = assembly.busIdHorizontal2;
        sheet->AddPage(manPage2.get());
    }
    if (assembly.busIdLaser != -1)
        sheet->AddPage(distoPage.get());
    if (assembly.busIdZoom != -1) {
        zPage->m_lensFolder = Path(profileFolder);
        // A stored lens whose file is gone is reported like the other start-up problems.
        zPage->m_showError = [this](const QString& text) { ReportProblem(text); };
        if (!config->lensName.empty())
            zPage->SelectLens(Path(config->lensName));
        sheet->AddPage(zPage.get());
    }
    if (assembly.busIdHorizontal != -1 || assembly.busIdHorizontal2 != -1)
        sheet->AddPage(hPage.get());
    if (assembly.busIdVertical != -1)
        sheet->AddPage(vPage.get());
    sheet->AddPage(extPage.get());

    if (m_runSheet)
        m_runSheet(*sheet);
    else
        sheet->exec();

    // Shutdown: the bus is hibernated or parked, then the script and the settings are saved.
    // A hibernated recording resumes the script that was running, with its passed resume points:
    // that one is saved as it is. Otherwise the script is computed from the settings as they are
    // now.
    autoPage->ShutdownBus();
    if (!autoPage->ShutdownProblem().isEmpty())
        ReportProblem(autoPage->ShutdownProblem());
    autoPage->m_enclosure = nullptr;
    autoPage->m_config = nullptr;
    if (!config->hibernated)
        config->ComputeOps(config->script);
    int status = 0;
    const QString scriptProblem = vantormodular::ReplaceFile(
        scriptFile,
        [&](DynStream* stream, QString* problem) {
            if (config->script.Save(stream))
                return true;
            *problem = QString::fromUtf8(config->script.LastError());
            return false;
        },
        scriptUnreadable);
    if (!scriptProblem.isEmpty()) {
        status = 1;
        ReportProblem(tr("The script was not saved. %1").arg(scriptProblem));
    }
    const QString settingsProblem = vantormodular::ReplaceFile(
        settingsFile,
        [&](DynStream* stream, QString* problem) {
            if (config->Save(stream))
                return true;
            *problem = QString::fromUtf8(config->LastError());
            return false;
        },
        settingsUnreadable);
    if (!settingsProblem.isEmpty()) {
        status = 1;
        ReportProblem(tr("The settings were not saved. %1").arg(settingsProblem));
    }

    // Teardown: the sheet, the bus, the settings, then the pages in reverse order.
    m_sheet = nullptr;
    sheet.reset();
    enclosure.reset();
    config.reset();
    extPage.reset();
    zPage.reset();
    distoPage.reset();
    vPage.reset();
    hPage.reset();
    manPage2.reset();
    manPage.reset();
    autoPage.reset();
    return status;
}
