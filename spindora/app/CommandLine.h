// The program's command line. The positional rules are the droplets' and the desktop's and are
// kept exactly, which QCommandLineParser cannot express, so the scan is by hand:
// - "--word" (the word lower-cased): askprocess, askvp, askud, createprojectfile and nooutput set
//   their flag; debug turns the file log on at that point; swf skips the next argument; foreground
//   (which droplets write) does nothing; quiet silences a batch run's progress (not its errors);
//   help and version ask for their text.
// - "-x..." (any argument whose second character is x) sets batch mode; "-t..." takes the next
//   argument as the project path.
// - Anything else is a file or folder. A folder before "-x" is expanded into its pictures,
//   movies and projects (in the order the file system lists them); a folder after "-x" is kept
//   whole, for the batch export to take as the image folder of the project given with "-t".
// Unknown switches and switches without their value are errors, reported before anything runs.
// "-x" without anything to export (a droplet double-clicked with nothing dropped on it) starts the
// window with the project given with "-t"; where no window can show, it is an error too. The scan needs no application object, so that it can decide
// before the platform starts whether the run needs a display at all.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

// Flag bits of the batch export.
namespace BatchFlags {
constexpr int AskProcess = 1;
constexpr int AskViewingParameters = 2;
constexpr int AskUserData = 4;
constexpr int CreateProjectFile = 8;
constexpr int NoOutput = 32;
} // namespace BatchFlags

struct CommandLine {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
public:
    int flags = 0;
    bool batch = false;
    bool help = false;
    bool version = false;
    bool quiet = false;
    QString projectPath;
    QStringList files;

    // Why the command line cannot be used, translated when it is asked for; empty when it can.
    QString error() const;

    // The extensions a folder given before "-x" is expanded to.
    static QStringList folderFilters();

    // Scans arguments (without the program itself). onDebug runs when "--debug" is met, so that
    // only later messages reach the log.
    static CommandLine parse(const QStringList& arguments, const std::function<void()>& onDebug = {});

    // Settles "-x" without anything to export: the window when windowCanShow, else an error.
    void settleEmptyBatch(bool windowCanShow);

    // The text of --help, for the program named program.
    static QString helpText(const QString& program);

private:
    // The first problem met: an untranslated text with %1 for the argument.
    const char* m_problem = nullptr;
    QString m_problemArgument;
};
