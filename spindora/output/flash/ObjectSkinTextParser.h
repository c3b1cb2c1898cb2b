// The evaluator that the Flash 9/10 writer installs in its skin: the text of a Text element whose
// textExec flag is set runs as a script, with the project's configuration ("config"), its user data
// ("userdata"), the output node ("output") and the output file relative to the HTML page
// ("outputfile") in reach, and the script's value is shown in its place. A skin can so show the
// title of the project it is published with.
//
// Scripts run on the script host (spindora/core/script/TwScriptHost.h) like the output templates:
// a fresh engine per text, a watchdog that stops a text running longer than timeoutMs, and "alert"
// shown through the GUI's handler or only logged in batch runs.
//
// The scripts see copies of the nodes, made at the first text and kept for the parser's life: a
// skin text cannot change the project (its output file name, say) while the project is written,
// yet a property that one text assigns is seen by the texts after it.
#pragma once

#include "spindora/outputbase/SkinTextParser.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

class RtvConfigObjectOutputFlash;
class TwObjectProject;

class ObjectSkinTextParser : public SkinTextParser {
    Q_DECLARE_TR_FUNCTIONS(ObjectSkinTextParser)
public:
    // A skin text does its work in milliseconds; this only stops one that never ends.
    static constexpr int defaultTimeoutMs = 5000;

    // Both must outlive the parser; neither is changed by it.
    ObjectSkinTextParser(TwObjectProject* project, RtvConfigObjectOutputFlash* output);
    ~ObjectSkinTextParser() override;

    // The script's value as text. A text that throws gives the exception's text ("ReferenceError:
    // ..."), one that the watchdog stopped the reason; either is noted in errorString().
    QString parse(const QString& text) override;

    // Why the first text that failed failed (with the text), empty while every text ran through.
    QString errorString() const { return m_error; }

    int timeoutMs = defaultTimeoutMs;

    struct Nodes;

private:
    std::shared_ptr<Nodes> nodes();

    TwObjectProject* m_project = nullptr;
    RtvConfigObjectOutputFlash* m_output = nullptr;
    QString m_outputFile;
    std::shared_ptr<Nodes> m_nodes;
    QString m_error;
};
