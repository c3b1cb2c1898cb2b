// The export of a project's output items: the writer for the item's kind, then the item's page
// from its output template (HtmlTemplateOutput). The main window's output commands, the batch
// export and droplets call createOutput after the project was saved.
//
// Results: 0 on success; -1 for an item of no known kind and for a cancel; a writer's non-zero
// result is passed on;
// a template that cannot be found, read, run or written gives HtmlTemplateOutput::Failed. Every
// failure is reported through the progress (TwProgress::error) and kept in errorString(); the GUI
// shows it in a box titled "Template Error" or its own, a batch run logs it.
//
// Lives on the user-interface thread, like the project and the writers; one object may run any
// number of exports of its project, one at a time.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>

class RtvConfigObjectOutputFlash;
class RtvConfigObjectOutputHtmlCss;
class RtvConfigObjectOutputItem;
class RtvConfigObjectOutputQtvr;
class TwObjectProject;
class TwProgress;

class TwOutputExport {
    Q_DECLARE_TR_FUNCTIONS(TwOutputExport)
public:
    static constexpr int UnknownOutput = -1;

    explicit TwOutputExport(TwObjectProject* project);

    // The export for the item's kind: QuickTime VR, Flash or HTML5, tested in this order (the
    // kinds derive from each other's bases). progress may be null.
    int createOutput(RtvConfigObjectOutputItem* item, TwProgress* progress);
    int exportQuickTime(RtvConfigObjectOutputQtvr* item, TwProgress* progress);
    int exportFlash(RtvConfigObjectOutputFlash* item, TwProgress* progress);
    // The HTML5 writer (TwHtmlObject), whose written files become the item's list, then the page
    // from the "html5" templates.
    int exportHtml5(RtvConfigObjectOutputHtmlCss* item, TwProgress* progress);
    // The page of the item from its template in the template folder of kind ("qtvr", "flash",
    // "html5"), given the form values the writer filled; the values stored with the page take
    // precedence over the writer's of the same key. 0 without writing anything when the item's
    // page is switched off.
    int generateTemplateOutput(RtvConfigObjectOutputItem* item, const QString& kind, QVariantMap& formValues,
                               TwProgress* progress);

    // Why the last export failed; empty after a successful one.
    QString errorString() const { return m_errorString; }

private:
    // Notes message as the export's failure and reports it through progress.
    void fail(const QString& message, TwProgress* progress);
    // The Flash 8 movie's controller file from the controller folder, copied beside the movie
    // unless a file of that name is there already. Failures are only logged.
    void copyFlashController(RtvConfigObjectOutputFlash* item);

    TwObjectProject* m_project = nullptr;
    QString m_errorString;
};
