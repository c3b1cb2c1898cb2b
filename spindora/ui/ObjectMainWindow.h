// The project window: one object project, opened from a file, with its outputs listed and
// exported. Builds itself with a new project from the template; deletes itself when closed.
// Lives on the user-interface thread.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class DialogImageProcessing;
class DialogObjectConvert;
class DialogObjectInput;
class DialogObjectLightTable;
class DialogObjectUserdata;
class DialogObjectViewingParameter;
class QLabel;
class QListWidget;
class TwObjectProject;

class ObjectMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ObjectMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~ObjectMainWindow() override;

    TwObjectProject* project() const { return m_project.get(); }
    bool isModified() const;
    // By the lower-case suffix: "rtvr" loads the project, "obp" imports it, "twsk" opens it in a new
    // skin editor; "twpkg" waits for the preview; anything else does nothing.
    void openFileBySuffix(const QString& fileName, bool asTemplate);

    // True after construction and File New; false from the start of every load on.
    bool freshProject = true;

signals:
    void projectOpened(const QString& fileName);

public slots:
    void newProject();
    void openProject();
    bool saveProject();
    // Exports every output of the project, as the batch export does; false when one failed.
    bool exportAllOutputs();
    // The input window (one at a time, shown without blocking, deleted when closed). On OK the
    // grid is rebuilt from the configuration and the thumbnails reloaded.
    void openInput();
    void openInputAccept();
    void openInputClosed();
    // The light-table window (one at a time, shown without blocking, deleted when closed), over the
    // grid written into the configuration first. On OK the grid is written into the
    // configuration; on Cancel a project of individual images gets its grid back from there.
    void openLightTable();
    void openLightTableAccept();
    void openLightTableReject();
    void openLightTableClosed();

    // The project dialogs (ObjectMainWindowDialogs.cpp). User data, viewing parameters and
    // convert: one of each at a time, shown without blocking (an open one is only activated),
    // deleted when closed. The preferences run modally; then the labels are refreshed.
    void openUserdata();
    void openUserdataClosed();
    void openViewingParameter();
    void openViewingParameterClosed();
    void openConvert();
    void openConvertClosed();
    void openSettings();
    void openNewProject(const QString& fileName);
    void updateLabels();

public:
    // The open user-data, viewing-parameters and convert dialogs, or null.
    DialogObjectUserdata* userDataDialog() const;
    DialogObjectViewingParameter* viewingParameterDialog() const;
    DialogObjectConvert* convertDialog() const;

private:
    // The project dialogs go before the project does.
    void closeDialogWindows();
    QPointer<DialogObjectUserdata> m_userDataDialog;
    QPointer<DialogObjectViewingParameter> m_viewingParameterDialog;
    QPointer<DialogObjectConvert> m_convertDialog;

public:
    // The open input and light-table windows, or null.
    DialogObjectInput* inputDialog() const;
    DialogObjectLightTable* lightTableDialog() const;

    // --- Image processing (ObjectMainWindowImages.cpp) ---------------------------------------------
public slots:
    // The image-processing window (one at a time, shown without blocking, deleted when closed).
    void openImageProcessing();
    // Its closing: the thumbnails are recomputed and the cached output pictures forgotten.
    void openImageProcessingClosed();

public:
    DialogImageProcessing* imageProcessingDialog() const;

private:
    // Deletes the window at once without the closing work: its project is about to go.
    void closeImageProcessing();
    QPointer<DialogImageProcessing> m_imageProcessingDialog;
    // --- end of image processing --------------------------------------------------------------

private:
    // The build number written to "install/version" when the user's folders were seeded.
    static constexpr char installBuild[] = "10618";

    // Copies the data shipped inside the program (the turntable scripts) into the user's folders
    // on the first start of a build, or when such a folder is empty.
    void seedUserFolders();
    void refresh();
    void showError(const QString& title, const QString& message);
    // Rebuilds the grid from the configuration and reloads the thumbnails under a progress window.
    void reloadGrid(const QString& text);
    // The windows over the project go before the project does.
    void closeProjectWindows();

    std::unique_ptr<TwObjectProject> m_project;
    QLabel* m_summary = nullptr;
    QListWidget* m_outputs = nullptr;
    QPointer<DialogObjectInput> m_inputDialog;
    QPointer<DialogObjectLightTable> m_lightTableDialog;
};
