/*
 * Evaluates one text at a time as a script and hands back a string in every case, either the
 * script's value or the reason there is none. The first call to parse clones the configuration and
 * output nodes into documents of their own, and later calls share that set. The function given to
 * TwScriptHost holds shared pointers and value copies and nothing of the parser itself. Its result
 * comes back in a shared TwScriptEvaluation, which parse reads only after the host reports
 * Finished. A caller learns of a failure from errorString(), because the returned string looks the
 * same either way.
 */
#include "spindora/output/flash/ObjectSkinTextParser.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/script/TwScriptHost.h"
#include "spindora/output/flash/FlashLogging.h"
#include "spindora/project/TwObjectProject.h"

#include <QDir>
#include <QFileInfo>
#include <QScriptEngine>

// The copies the scripts see. Held through a shared pointer: a run that the watchdog could not
// stop keeps using them after the parser has let go.
struct ObjectSkinTextParser::Nodes {
    // Members are destroyed in reverse order, so the two wrappers below go before the documents
    // they were built on.
    QDomDocument configDocument;
    QDomDocument outputDocument;
    std::unique_ptr<RtvConfigObject> config;
    std::unique_ptr<RtvConfigObjectOutputFlash> output;
};

namespace {

// As the output templates see the program's objects: properties, named child nodes, and new
// properties that a script assigns; never deleteLater.
constexpr QScriptEngine::QObjectWrapOptions nodeWrap =
    QScriptEngine::AutoCreateDynamicProperties | QScriptEngine::ExcludeDeleteLater;

} // namespace

ObjectSkinTextParser::ObjectSkinTextParser(TwObjectProject* project, RtvConfigObjectOutputFlash* output)
    : m_project(project), m_output(output)
{
    if (m_project && m_output) {
        const QString file = m_project->absoluteFilePath(m_output->filename(), true);
        const QString page =
            m_output->html ? m_project->absoluteFilePath(m_output->html->filename(), true) : QString();
        // A page /out/web/index.html and a movie /out/media/movie.swf give "../media/movie.swf".
        // With a null project or output the path stays empty.
        m_outputFile = QDir::fromNativeSeparators(QFileInfo(page).absoluteDir().relativeFilePath(file));
    }
}

ObjectSkinTextParser::~ObjectSkinTextParser() = default;

// Builds the set on first need. A null project, configuration or output leaves its part of the set
// null, which parse hands to the script as null.
std::shared_ptr<ObjectSkinTextParser::Nodes> ObjectSkinTextParser::nodes()
{
    if (m_nodes)
        return m_nodes;
    auto nodes = std::make_shared<Nodes>();
    if (m_project && m_project->configuration()) {
        // importNode with true clones the whole subtree. Appending the project's own node instead
        // would move it out of the project's tree.
        nodes->configDocument.appendChild(
            nodes->configDocument.importNode(m_project->configuration()->domNode(), true));
        nodes->config = std::make_unique<RtvConfigObject>(nodes->configDocument.documentElement());
    }
    if (m_output) {
        nodes->outputDocument.appendChild(nodes->outputDocument.importNode(m_output->domNode(), true));
        nodes->output = std::make_unique<RtvConfigObjectOutputFlash>(nodes->outputDocument.documentElement());
    }
    m_nodes = nodes;
    return nodes;
}

QString ObjectSkinTextParser::parse(const QString& text)
{
    const std::shared_ptr<Nodes> copies = nodes();
    TwScriptHostOptions options;
    options.name = QStringLiteral("skin text");
    options.evaluationTimeoutMs = timeoutMs;
    options.alertTitle = QStringLiteral("HTML");
    // Shared with the worker for the same reason as the copies: a run that did not stop may still
    // write its result after parse has returned.
    auto evaluation = std::make_shared<TwScriptEvaluation>();
    const QString outputFile = m_outputFile;
    QString hostError;
    const TwScriptHost::Status status = TwScriptHost::run(
        options,
        [copies, evaluation, text, outputFile](TwScriptRun& run) {
            QScriptEngine& engine = run.engine();
            QScriptValue global = engine.globalObject();
            QObject* config = copies->config.get();
            QObject* userdata = copies->config ? copies->config->userdata : nullptr;
            // QtOwnership keeps the engine from deleting objects that belong to the copies. A
            // missing object is set to null, since an undefined name would throw a ReferenceError
            // in the script.
            global.setProperty(QStringLiteral("config"),
                               config ? engine.newQObject(config, QScriptEngine::QtOwnership, nodeWrap)
                                      : engine.nullValue());
            global.setProperty(QStringLiteral("userdata"),
                               userdata ? engine.newQObject(userdata, QScriptEngine::QtOwnership, nodeWrap)
                                        : engine.nullValue());
            global.setProperty(QStringLiteral("output"),
                               copies->output
                                   ? engine.newQObject(copies->output.get(), QScriptEngine::QtOwnership, nodeWrap)
                                   : engine.nullValue());
            global.setProperty(QStringLiteral("outputfile"), QScriptValue(outputFile));
            *evaluation = run.evaluate(text, QString(), 1);
        },
        &hostError);

    QString value;
    QString failure;
    // The evaluation is left unread here, because the worker may not have finished writing it.
    if (status != TwScriptHost::Status::Finished) {
        // The worker may still hold the copies: the next text gets fresh ones.
        if (status == TwScriptHost::Status::DidNotStop)
            m_nodes.reset();
        value = hostError;
        failure = hostError;
    } else if (evaluation->timedOut) {
        value = evaluation->error;
        failure = value;
    } else {
        value = evaluation->text;
        if (evaluation->exception)
            failure = value;
    }
    if (!failure.isEmpty()) {
        qCDebug(lcFlash, "Skin text failed: %s", qPrintable(failure));
        // Only the first failure is kept. Both values go into one arg() call, so a "%2" inside the
        // skin text is not taken for the second placeholder.
        if (m_error.isEmpty())
            m_error = tr("The skin text \"%1\" cannot be evaluated: %2").arg(text.left(80), failure);
    }
    return value;
}
