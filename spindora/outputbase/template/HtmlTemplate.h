// An output template (.twt): the page an output writes beside its player files, and optionally a
// settings form. A template is UTF-8 text with embedded script blocks: "<?tws ... ?>" holds
// document script, "<?twf ... ?>" form script, any other "<?tw" block is dropped; the literal
// text between blocks becomes document.write / document.writeln calls. convertTemplate turns the
// text into the two scripts, runDocument runs the document script against an HtmlTemplateDocument
// (HtmlTemplateDocument.h), and HtmlTemplateOutput.h writes what the document collected.
//
// Scripts run on the script host (spindora/core/script/TwScriptHost.h): a fresh engine per run, a
// watchdog that stops a template that runs longer than timeoutMs, and "alert" shown through the
// GUI's alert handler or logged in batch runs.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <functional>

class HtmlTemplateDocument;
class TwProject;

// The template folder of one output kind ("html5", "flash", "qtvr"): the folder the setting
// "general/html/dir" names (entering the subfolder when it exists), else
// <application data>/TarnwellSoftware/Rotavue/HtmlTemplates/<subfolder>, created level by level.
// The kind's folder gets the templates that come with the program (installShippedTemplates).
QDir htmlTemplateDir(const QString& subfolder);

// The templates that come with the program for an output kind: their file names among the
// resources (":/templates/<kind>/"), sorted; none for an unknown kind.
QStringList shippedTemplates(const QString& kind);

// Copies the shipped templates of kind into folder, each once: a template is copied when the
// folder lacks a file of its name and it was not copied there before, so a template the user
// changed is never replaced and one the user deleted does not come back. The folder remembers
// what it got in the hidden file ".shipped-templates". The names copied now.
QStringList installShippedTemplates(const QString& kind, const QDir& folder);

class HtmlTemplate {
    Q_DECLARE_TR_FUNCTIONS(HtmlTemplate)

public:
    // How long a template script may run by default; a page template does its work in
    // milliseconds, so this only stops one that never ends.
    static constexpr int defaultTimeoutMs = 10000;

    // Stores fileName, reads the file (text mode: carriage returns dropped, nothing after a NUL)
    // and converts it. 0; 1 when the file cannot be read, leaving the scripts as they were.
    int load(const QString& fileName);
    // Sets both scripts from the template text.
    void convertTemplate(const QString& text);

    // Runs the document script with the globals document, alert, config, output, formvalue,
    // outputfile and outputbase, and returns the document, which the caller owns. Throws
    // TwException with "Template script:\nException: <text>\nin line\n<script line>" when the
    // script fails to parse, throws, or is stopped by the watchdog; errorLine() then says which
    // line of the template failed.
    HtmlTemplateDocument* runDocument(const QVariantMap& formValues, TwProject* project, QObject* config,
                                      QObject* outputItem, const QString& outputFile);
    // Runs the form script with the globals form, alert, config (when given) and output. The form
    // object is the caller's (the settings dialog builds its widgets). Throws TwException with
    // "Template form:\nException: ..." as runDocument does.
    void runForm(QObject* form, TwProject* project, QObject* config, QObject* outputItem);

    // The template line (from 1) of the last failure of runDocument or runForm; 0 when unknown.
    int errorLine() const { return m_errorLine; }

    // The message's script line for an engine line number, which may lie outside the script (0
    // for instance): the nearest line of the script, empty for an empty script.
    static QString scriptLine(const QString& script, int lineNumber);

    QString documentScript;
    QString formScript;
    QString fileName;
    // The template line of each line of the two scripts, for error messages.
    QVector<int> documentLines;
    QVector<int> formLines;
    int timeoutMs = defaultTimeoutMs;

private:
    void runScript(bool document, const std::function<void(class QScriptEngine&)>& globals);

    int m_errorLine = 0;
    // The last run's worker did not stop and still holds what the run gave it.
    bool m_abandoned = false;
};
