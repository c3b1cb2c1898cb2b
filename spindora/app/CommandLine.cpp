/*
 * Turns the program's arguments into a CommandLine holding flags, a project path, a list of files
 * and at most one problem. parse walks the arguments once from left to right, so the place of -x
 * decides what a folder means. A problem does not stop it; the first one is kept, and error
 * translates it on request. settleEmptyBatch works on the finished result, because it looks at the
 * files, the problem and the help and version switches together.
 */
#include "spindora/app/CommandLine.h"

#include "spindora/app/AppLogging.h"

#include <QDir>
#include <QFileInfo>

QStringList CommandLine::folderFilters()
{
    // Camera files are often named in capitals ("DSC_0001.JPG"): both spellings are matched.
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"), QStringLiteral("*.tif"),
            QStringLiteral("*.tiff"), QStringLiteral("*.mov"), QStringLiteral("*.rtvr")};
}

// The problem is stored as a literal marked by QT_TR_NOOP and translated only here, so a
// translator installed after parse still applies. An empty answer means that there is no problem.
QString CommandLine::error() const
{
    return m_problem ? tr(m_problem).arg(m_problemArgument) : QString();
}

// Expects the arguments without the program's name, since the first one is already read as an
// option or a file.
CommandLine CommandLine::parse(const QStringList& arguments, const std::function<void()>& onDebug)
{
    CommandLine line;
    // Stores the pointer and not a copy of the text, so problem has to be a string literal or live
    // as long as the result.
    const auto failed = [&line](const char* problem, const QString& argument) {
        if (!line.m_problem) {
            line.m_problem = problem;
            line.m_problemArgument = argument;
        }
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        qCDebug(lcApp) << "arg" << argument;
        // A lone - is too short for an option and is taken as a file name.
        if (argument.startsWith(QLatin1Char('-')) && argument.size() >= 2) {
            const QChar second = argument.at(1);
            if (second == QLatin1Char('-')) {
                // Long options match in either case: --NoOutput works like --nooutput.
                const QString word = argument.mid(2).toLower();
                if (word == QLatin1String("swf")) {
                    if (i + 1 >= arguments.size())
                        failed(QT_TR_NOOP("The option %1 needs a value."), argument);
                    // Steps over the value, which would otherwise be listed as a file; at the end
                    // of the arguments the step merely ends the loop.
                    ++i;
                } else if (word == QLatin1String("askprocess")) {
                    line.flags |= BatchFlags::AskProcess;
                } else if (word == QLatin1String("askvp")) {
                    line.flags |= BatchFlags::AskViewingParameters;
                } else if (word == QLatin1String("askud")) {
                    line.flags |= BatchFlags::AskUserData;
                } else if (word == QLatin1String("createprojectfile")) {
                    line.flags |= BatchFlags::CreateProjectFile;
                } else if (word == QLatin1String("nooutput")) {
                    line.flags |= BatchFlags::NoOutput;
                } else if (word == QLatin1String("quiet")) {
                    line.quiet = true;
                } else if (word == QLatin1String("debug")) {
                    // Called at once and not after the loop, so what it sets up already covers the
                    // arguments that follow.
                    if (onDebug)
                        onDebug();
                } else if (word == QLatin1String("help")) {
                    line.help = true;
                } else if (word == QLatin1String("version")) {
                    line.version = true;
                } else if (word != QLatin1String("foreground")) {
                    // The word foreground is accepted without effect and does not come here. A
                    // bare -- has an empty word and is reported as unknown.
                    failed(QT_TR_NOOP("Unknown option: %1"), argument);
                }
                continue;
            }
            if (second == QLatin1Char('x')) {
                line.batch = true;
            } else if (second == QLatin1Char('t')) {
                // The next argument is taken as the path without being read as an option; a second
                // -t replaces the first path.
                ++i;
                if (i < arguments.size())
                    line.projectPath = arguments.at(i);
                else
                    failed(QT_TR_NOOP("The option %1 needs a project file."), argument);
            } else if (argument == QLatin1String("-h")) {
                line.help = true;
            } else if (argument == QLatin1String("-v")) {
                line.version = true;
            } else {
                failed(QT_TR_NOOP("Unknown option: %1"), argument);
            }
            continue;
        }
        const QFileInfo info(argument);
        // After -x a folder stays a single entry, to be the picture source of one export. A path
        // that does not exist is no folder, so it is listed as it was given.
        if (!info.isDir() || line.batch) {
            line.files.append(argument);
            continue;
        }
        QDir folder(argument);
        folder.setNameFilters(folderFilters());
        // Takes files only, without going into subfolders. As QDir::CaseSensitive is not set, the
        // patterns match either case, so *.jpg also finds DSC_0001.JPG.
        folder.setFilter(QDir::Files);
        folder.setSorting(QDir::Unsorted);
        const QFileInfoList found = folder.entryInfoList();
        // Absolute paths stay valid if the working folder changes later. A folder without a match
        // adds nothing.
        for (const QFileInfo& file : found)
            line.files.append(file.absoluteFilePath());
    }
    return line;
}

// Settles a batch run that has nothing to export, and has to be called after parse, when the list
// of files is complete.
void CommandLine::settleEmptyBatch(bool windowCanShow)
{
    // An earlier problem, help or version goes before the missing entries, so their message does
    // not cover it.
    if (!batch || !files.isEmpty() || m_problem || help || version)
        return;
    if (windowCanShow) {
        // Turns a lone -x into a normal start with a window; without one it becomes an error
        // naming -x.
        batch = false;
        return;
    }
    m_problem = QT_TR_NOOP("The option %1 needs the projects, pictures or folders to export.");
    m_problemArgument = QStringLiteral("-x");
}

// The single arg call fills in both usage lines, because it replaces every %1 in the text.
QString CommandLine::helpText(const QString& program)
{
    return tr("Usage: %1 [options] [files or folders]\n"
              "       %1 -x [options] [-t project.rtvr] projects, pictures or folders\n"
              "\n"
              "Opens object projects (.rtvr, .obp), skins (.twsk) and packages (.twpkg) in a window,\n"
              "or with -x exports them without a window and ends.\n"
              "\n"
              "Options:\n"
              "  -x                    batch export: export every project given, or with -t\n"
              "                        the project over each folder of pictures given\n"
              "  -t PROJECT            the project whose settings a batch export of folders uses\n"
              "  --askprocess          ask for the image processing before a batch export\n"
              "  --askvp               ask for the viewing parameters before a batch export\n"
              "  --askud               ask for the user data before a batch export\n"
              "  --createprojectfile   save the project file before a batch export\n"
              "  --nooutput            create no output in a batch export\n"
              "  --quiet               show no progress in a batch export, only the failures\n"
              "  --debug               write the debug log to ./rotavue.log\n"
              "  -h, --help            show this help and end\n"
              "  -v, --version         show the version and end\n"
              "\n"
              "A folder given before -x stands for its pictures, movies and projects; after -x\n"
              "it is the picture folder of the project given with -t. A batch export names each\n"
              "page it writes on standard output and shows its progress and failures on standard\n"
              "error. Its exit status is 0 only when every entry was exported, 1 when one failed,\n"
              "and 2 for a command line that cannot be used.\n")
        .arg(program);
}
