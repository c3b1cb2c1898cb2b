/*
 * Turns an HTML template into two scripts, one that writes a page and one that works on a form,
 * and runs them through TwScriptHost. Loading splits the text into literal parts, which become
 * write calls, and code blocks, which are copied as they are. It also records the template line
 * behind each script line, so that a failure can be traced back to the template. Loading has to
 * come before either run, because both read the scripts and line tables it leaves in the object.
 * The free functions find the template folder and copy the built-in templates into it, remembering
 * which names were already handled.
 */
#include "spindora/outputbase/template/HtmlTemplate.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/TwConfigNode.h"
#include "spindora/core/TwException.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/script/TwScriptHost.h"
#include "spindora/outputbase/OutputLogging.h"
#include "spindora/outputbase/template/HtmlTemplateDocument.h"
#include "spindora/project/TwProject.h"

#include <QFile>
#include <QFileInfo>
#include <QScriptEngine>
#include <QSettings>

#include <memory>

// The shipped templates are compiled into the static library; referencing the initialiser keeps the
// linker from dropping them. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initShippedTemplates()
{
    Q_INIT_RESOURCE(templates);
}

namespace {

// Record kept inside a template folder: the names already handled there, one per line.
const QString shippedList = QStringLiteral(".shipped-templates");

} // namespace

// The kind becomes part of a resource path, so one with a slash or a leading dot, such as "..", is
// refused and gives an empty list.
QStringList shippedTemplates(const QString& kind)
{
    initShippedTemplates();
    if (kind.isEmpty() || kind.contains(QLatin1Char('/')) || kind.startsWith(QLatin1Char('.')))
        return {};
    return QDir(QStringLiteral(":/templates/") + kind).entryList({QStringLiteral("*.twt")}, QDir::Files, QDir::Name);
}

// Handles each shipped name once per folder and returns those copied by this call. A template the
// user deletes later stays deleted, because its name remains in the record. A folder that does not
// exist is not created.
QStringList installShippedTemplates(const QString& kind, const QDir& folder)
{
    const QStringList shipped = shippedTemplates(kind);
    if (shipped.isEmpty() || !folder.exists())
        return {};
    QStringList known;
    QFile list(folder.filePath(shippedList));
    if (list.open(QIODevice::ReadOnly))
        known = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    list.close();

    QStringList installed;
    bool listChanged = false;
    for (const QString& name : shipped) {
        if (known.contains(name))
            continue;
        // Recorded before the copy, so that a name whose file already exists is remembered too.
        known << name;
        listChanged = true;
        // exists() follows links and is false for a dangling one, hence the separate link test
        // below.
        const QString target = folder.filePath(name);
        // A file (or link) of that name is the user's.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QFile source(QStringLiteral(":/templates/%1/%2").arg(kind, name));
        CheckedSaveFile file(target);
        const bool read = source.open(QIODevice::ReadOnly);
        if (!read || !file.open() || !file.write(source.readAll()) || !file.commit()) {
            qCWarning(lcOutput, "The template %s cannot be installed in %s: %s", qPrintable(name),
                      qPrintable(folder.absolutePath()),
                      qPrintable(read ? file.reason() : source.errorString()));
            // The failed name is still the last entry, so this removes exactly that one and the
            // next call tries it again.
            known.removeLast();
            continue;
        }
        installed << name;
    }
    if (listChanged) {
        // The closing newline leaves an empty last piece, which SkipEmptyParts drops when the
        // record is read. If writing fails, the next call finds the copied files in place and
        // leaves them alone.
        const QByteArray bytes = (known.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        QString problem;
        if (!CheckedSaveFile::writeFile(list.fileName(), bytes, &problem))
            qCWarning(lcOutput, "The list of installed templates cannot be written: %s", qPrintable(problem));
    }
    if (!installed.isEmpty())
        qCInfo(lcOutput, "Installed the templates %s in %s", qPrintable(installed.join(QStringLiteral(", "))),
               qPrintable(folder.absolutePath()));
    return installed;
}

// A configured folder takes precedence and is never created here; if it lacks the subfolder, the
// configured folder itself is returned. Otherwise the default path is built level by level below
// the application data folder.
QDir htmlTemplateDir(const QString& subfolder)
{
    const QString configured = QSettings().value(QStringLiteral("general/html/dir")).toString();
    if (!configured.isEmpty()) {
        QDir folder(configured);
        // Only a kind's own folder gets the shipped templates.
        if (!subfolder.isEmpty() && folder.cd(subfolder))
            installShippedTemplates(subfolder, folder);
        return folder;
    }
    QDir folder = applicationDataDir();
    QStringList levels = {QStringLiteral("TarnwellSoftware"), QStringLiteral("Rotavue"),
                          QStringLiteral("HtmlTemplates")};
    if (!subfolder.isEmpty())
        levels << subfolder;
    for (const QString& level : levels) {
        if (!folder.exists(level))
            folder.mkdir(level);
        folder.cd(level);
    }
    // cd() leaves the folder unchanged when it fails, so the name is checked to avoid copying
    // templates into a parent level.
    if (!subfolder.isEmpty() && folder.dirName() == subfolder)
        installShippedTemplates(subfolder, folder);
    return folder;
}

// Returns 0 on success and 1 if the file cannot be opened or read. After a failure fileName
// already holds the new name, while the scripts and line tables are still those from before.
int HtmlTemplate::load(const QString& name)
{
    fileName = name;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcOutput, "The output template %s cannot be read: %s", qPrintable(name),
                  qPrintable(file.errorString()));
        return 1;
    }
    QByteArray bytes = file.readAll();
    // readAll() returns just the bytes and has no way to signal a failure, so the error state is
    // asked for separately.
    if (file.error() != QFileDevice::NoError)
        return 1;
    // The template ends at the first NUL byte; whatever follows is dropped.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    bytes.replace("\r", "");
    convertTemplate(QString::fromUtf8(bytes));
    return 0;
}

namespace {

// Literal text as the inside of a double-quoted script string: backslashes and quotes escaped,
// and the line and paragraph separators (U+2028, U+2029) written as escapes, since the script
// engine ends a line at them and a string literal must not hold a line end.
QString escapeLiteral(const QString& text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QChar(0x2028) || c == QChar(0x2029)) {
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16);
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

} // namespace

// Code blocks run from "<?tw" plus a kind letter to "?>": "s" goes to the document script, "f" to
// the form script, other kinds are dropped. For example, the line `Hi <?tws x(); ?>!` gives three
// script lines: document.write("Hi "); then x(); then document.writeln("!"); and all three map to
// that one template line.
void HtmlTemplate::convertTemplate(const QString& source)
{
    QString text = source;
    // CR LF, LF CR and a lone CR each end one line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    // Has to come after the pairs are replaced, or a CR LF would count as two lines and shift the
    // line numbers.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QStringList document;
    QStringList form;
    // The tables run parallel to the scripts: entry n - 1 is the template line of script line n.
    // Each piece added comes from a single line and holds no newline, which keeps the two in step.
    documentLines.clear();
    formLines.clear();
    const auto addDocument = [&](const QString& line, int templateLine) {
        document << line;
        documentLines << templateLine;
    };

    // Both survive the change of line, so a block may span several lines; one that is never closed
    // runs to the end of the text.
    bool inBlock = false;
    QChar kind;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines.at(index);
        const int templateLine = index + 1;
        int pos = 0;
        while (true) {
            if (inBlock) {
                const int end = line.indexOf(QLatin1String("?>"), pos);
                const QString part = line.mid(pos, end < 0 ? -1 : end - pos);
                if (!part.isEmpty()) {
                    if (kind == QLatin1Char('s')) {
                        addDocument(part, templateLine);
                    } else if (kind == QLatin1Char('f')) {
                        form << part;
                        formLines << templateLine;
                    }
                }
                if (end < 0)
                    break;
                inBlock = false;
                pos = end + 2;
                continue;
            }
            const int open = line.indexOf(QLatin1String("<?tw"), pos);
            if (open < 0) {
                const QString rest = line.mid(pos);
                // Nothing is written for a blank line or one that ends with "?>", so these add no
                // line end to the page.
                if (!rest.isEmpty())
                    addDocument(QStringLiteral("document.writeln(\"%1\");").arg(escapeLiteral(rest)), templateLine);
                break;
            }
            const QString before = line.mid(pos, open - pos);
            if (!before.isEmpty())
                addDocument(QStringLiteral("document.write(\"%1\");").arg(escapeLiteral(before)), templateLine);
            // The kind letter is always taken; at the end of a line there is none, and the block
            // is dropped.
            kind = open + 4 < line.size() ? line.at(open + 4) : QChar();
            inBlock = true;
            // Skips the marker and its kind letter; the limit applies when the line ends right
            // after "<?tw".
            pos = qMin(open + 5, line.size());
        }
    }
    documentScript = document.join(QLatin1Char('\n'));
    formScript = form.join(QLatin1Char('\n'));
}

QString HtmlTemplate::scriptLine(const QString& script, int lineNumber)
{
    if (script.isEmpty())
        return QString();
    const QStringList lines = script.split(QLatin1Char('\n'));
    return lines.at(qBound(1, lineNumber, lines.size()) - 1);
}

namespace {

// What one run hands back from the worker.
struct ScriptRun {
    TwScriptEvaluation result;
};

// How the objects of the program appear to a template: the configuration's properties, its named
// child nodes, and new properties that a script assigns; never deleteLater.
constexpr QScriptEngine::QObjectWrapOptions configWrap =
    QScriptEngine::AutoCreateDynamicProperties | QScriptEngine::ExcludeDeleteLater;

// The project's configuration and the output item as the globals "config" and "output", where
// given.
void setConfigurationGlobals(QScriptEngine& engine, QObject* config, QObject* outputItem)
{
    QScriptValue global = engine.globalObject();
    if (config)
        global.setProperty(QStringLiteral("config"), engine.newQObject(config, QScriptEngine::QtOwnership, configWrap));
    if (outputItem)
        global.setProperty(QStringLiteral("output"),
                           engine.newQObject(outputItem, QScriptEngine::QtOwnership, configWrap));
}

} // namespace

// Runs one of the two scripts after the callback has set its globals. Throws TwException if the
// host does not finish or the script fails; m_errorLine is then the template line, or 0 if none is
// known.
void HtmlTemplate::runScript(bool isDocument, const std::function<void(QScriptEngine&)>& globals)
{
    m_errorLine = 0;
    const QString script = isDocument ? documentScript : formScript;
    TwScriptHostOptions options;
    options.name = QFileInfo(fileName).fileName();
    options.evaluationTimeoutMs = timeoutMs;
    options.alertTitle = QStringLiteral("HTML");
    options.trackStoppedLine = true;
    // Shared with the callback, which also holds its own copies of the script and the globals
    // function, so a worker that outlives this call does not touch dead locals.
    auto run = std::make_shared<ScriptRun>();
    QString hostError;
    const TwScriptHost::Status status = TwScriptHost::run(
        options,
        [run, globals, script](TwScriptRun& scriptRun) {
            globals(scriptRun.engine());
            run->result = scriptRun.evaluate(script, QString(), 1);
        },
        &hostError);

    const QString prefix = isDocument ? QStringLiteral("Template script:\nException: ")
                                      : QStringLiteral("Template form:\nException: ");
    // Set before anything is thrown, because runDocument reads it while handling the exception.
    m_abandoned = status == TwScriptHost::Status::DidNotStop;
    if (status != TwScriptHost::Status::Finished)
        throw TwException(prefix + hostError);
    const TwScriptEvaluation& result = run->result;
    if (result.ok())
        return;
    // A script stopped by the timeout takes its line and message from other fields than one that
    // raised an error.
    const int line = result.timedOut ? result.stoppedLine : result.line;
    const QVector<int>& lines = isDocument ? documentLines : formLines;
    if (line >= 1 && line <= lines.size())
        m_errorLine = lines.at(line - 1);
    const QString text = result.timedOut ? result.error : result.text;
    qCWarning(lcOutput, "The output template %s failed at line %d: %s", qPrintable(fileName), m_errorLine,
              qPrintable(text));
    throw TwException(prefix + text + QStringLiteral("\nin line\n") + scriptLine(script, line));
}

// Runs the document script and hands the filled document over to the caller; throws TwException if
// the script fails.
HtmlTemplateDocument* HtmlTemplate::runDocument(const QVariantMap& formValues, TwProject* project, QObject* config,
                                                QObject* outputItem, const QString& outputFile)
{
    auto document = std::make_unique<HtmlTemplateDocument>(project, outputFile);
    document->setTemplateLines(documentLines);

    // The output item's own file (the "filename" setting) relative to the page's folder.
    QString outputItemFile;
    // The cast gives null for a missing item as well, and the path then stays empty. With the page
    // at /p/html/index.html and the item's file at /p/out/a.png, "outputfile" is "../out/a.png"
    // and "outputbase" is "../out".
    if (const auto* node = qobject_cast<const TwConfigNode*>(outputItem)) {
        const QString name = node->getString("filename");
        if (!name.isEmpty()) {
            const QString absolute = project ? project->absoluteFilePath(name, true) : name;
            outputItemFile = QDir::fromNativeSeparators(QFileInfo(outputFile).absoluteDir().relativeFilePath(absolute));
        }
    }
    const QString outputBase = QFileInfo(outputItemFile).path();
    // The callback must be copyable to fit in a std::function, which a captured unique_ptr would
    // prevent. It captures this plain pointer instead, and a copy of the form values.
    HtmlTemplateDocument* const documentObject = document.get();

    const auto globals = [=](QScriptEngine& engine) {
        QScriptValue global = engine.globalObject();
        global.setProperty(QStringLiteral("document"),
                           engine.newQObject(documentObject, QScriptEngine::QtOwnership,
                                             QScriptEngine::ExcludeSuperClassContents));
        setConfigurationGlobals(engine, config, outputItem);
        global.setProperty(QStringLiteral("formvalue"), engine.toScriptValue(formValues));
        global.setProperty(QStringLiteral("outputfile"), QScriptValue(outputItemFile));
        global.setProperty(QStringLiteral("outputbase"), QScriptValue(outputBase));
    };
    // After any other failure the unique_ptr deletes the document as the exception passes through.
    try {
        runScript(true, globals);
    } catch (const TwException&) {
        // A worker that did not stop may still call the document: it is left to it.
        if (m_abandoned)
            document.release();
        throw;
    }
    return document.release();
}

// Returns nothing: the script acts through the wrapped objects, of which the form shows just the
// members its own class declares. Failures throw as in runDocument.
void HtmlTemplate::runForm(QObject* form, TwProject* project, QObject* config, QObject* outputItem)
{
    Q_UNUSED(project)
    runScript(false, [=](QScriptEngine& engine) {
        QScriptValue global = engine.globalObject();
        if (form)
            global.setProperty(QStringLiteral("form"),
                               engine.newQObject(form, QScriptEngine::QtOwnership,
                                                 QScriptEngine::ExcludeSuperClassContents));
        setConfigurationGlobals(engine, config, outputItem);
    });
}
