// Running an output's template and writing what its document collected: the page beside the
// output, with its files, or one ZIP package (.twpkg) holding the page and the files.
//
// A template is outside input (it comes with the program, from the user, or named by a project
// file), so everything it names is confined:
// - the template name is a bare file name in the template folder of the output kind;
// - the files it takes over (addfile) lie inside the template folder;
// - the files it writes are relative paths inside the output folder, or entry names inside the
//   package, without "..".
// A symbolic link that leads out of its folder counts as leaving it. A name that leaves its
// folder, or a file to take over that does not exist, fails the whole output before anything is
// written. Files are written through CheckedSaveFile: a failed or cancelled output leaves the
// files that were there before; the page is written last, so a cancelled output writes no page.
//
// The page is written as UTF-8 with line feeds, plain and in the package alike.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class HtmlTemplateDocument;
class TwProgress;
class TwProject;

// One run of an output's template.
struct HtmlTemplateJob {
    // The template subfolder of the output kind: "html5", "flash" or "qtvr".
    QString kind;
    // The template's name as the project stores it: a bare file name in the template folder.
    QString templateName;
    // The template folder; empty for htmlTemplateDir(kind).
    QString templateFolder;
    QVariantMap formValues;
    TwProject* project = nullptr;
    QObject* config = nullptr;
    QObject* outputItem = nullptr;
    // The absolute path of the page or package to write.
    QString outputFile;
    // The files the output's writer wrote (absolute paths): besides the files of the template
    // folder, these are the only files the template may take over (addfile with the absolute
    // path, as document.expandOutputFilename gives it).
    QStringList outputFiles;
    // How long the template's script may run.
    int timeoutMs = 10000;
};

namespace HtmlTemplateOutput {

enum Result {
    Ok = 0,
    Cancelled = -1,  // cancelled through the progress; nothing of the page was written
    Failed = 1,      // the template could not be found, read or run, or its output not written
};

// Loads and runs the job's template and writes its output. progress may be null. On failure
// error says what went wrong, naming the template and, for a script error, its line; the GUI
// shows it in a box titled "Template Error", a batch run logs it.
int run(const HtmlTemplateJob& job, TwProgress* progress, QString* error);

// Writes what document collected; files named by records are taken from templateFolder, or are
// one of outputFiles named by its absolute path.
int write(const HtmlTemplateDocument& document, const QString& templateFolder, TwProgress* progress,
          QString* error, const QStringList& outputFiles = QStringList());

// The template file for name in folder: name must be a bare file name, and the file (after
// symbolic links) must lie in folder. Empty with error set otherwise.
QString templateFile(const QString& folder, const QString& name, QString* error);

// The file that src names in the template folder, when it exists there (after symbolic links).
QString sourceFile(const QString& templateFolder, const QString& src, QString* error);

// The path that dst names in the output folder, when it stays there: a relative path without
// "..", and no symbolic link on the way, or at the file itself, that linkFault refuses.
QString destinationFile(const QString& outputFolder, const QString& dst, QString* error);

// What a symbolic link on the way from the folder base (canonical) along the relative path, or at
// the file it names, does that a file kept in base must not be written through, as resolvePath
// follows it: lead out of base, lead to nothing (a dangling link is never written through), be
// part of a loop, or be more links than the system follows. *link (may be null) is then the link.
enum class LinkFault { None, LeadsOut, Dangling, Loop, TooMany };
LinkFault linkFault(const QString& base, const QString& relative, QString* link = nullptr);

} // namespace HtmlTemplateOutput
