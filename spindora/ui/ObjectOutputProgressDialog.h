// The progress window of the output commands. The writers report their failures through the
// progress line; this window keeps those messages instead of stopping the export with a box for
// each, so that the command can name the output in one box of its own once the writer returned
// (and Create All can go on with the next output and list every failure at the end).
#pragma once

#include "spindora/core/widgets/TwProgressDialog.h"

#include <QStringList>

class ObjectOutputProgressDialog : public TwProgressDialog {
    Q_OBJECT
public:
    explicit ObjectOutputProgressDialog(QWidget* parent);
    ~ObjectOutputProgressDialog() override;

    // Keeps the message; nothing is shown.
    void showError(const QString& message) override;
    // The messages kept since the last call, in order, each once.
    QStringList takeErrors();

    // The text of one failed output: its file name, then the writer's messages and its error
    // string (each once); "The reason is unknown." when there is neither.
    static QString failureText(const QString& output, QStringList messages, const QString& errorString);
    // Why Create All or an output's Create starts nothing while another export of the project runs
    // (TwOutputExport::isRunning): Escape hid its window, and it goes on.
    static QString exportRunningText();

private:
    QStringList m_errors;
};
