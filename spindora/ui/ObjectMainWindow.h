// The project window: one object project, opened from a file, with its outputs listed and
// exported. Builds itself with a new project from the template; deletes itself when closed.
// Lives on the user-interface thread.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class DialogObjectInput;
class DlgObjectControl;
class ObjectMainWindowCaptureOwner;
class DialogObjectLightTable;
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

public:
    // The open input and light-table windows, or null.
    DialogObjectInput* inputDialog() const;
    DialogObjectLightTable* lightTableDialog() const;

    // The capture window, one per process: made by the first project window that asks (its owner
    // and parent), shown and raised for every later request (ObjectMainWindowCapture.cpp).
public slots:
    void openControlWindow();
    void openUserdata();

public:
    static DlgObjectControl* captureWindow();
    bool maybeSave();
    void updateLabels();
    void updateOutputList();
    static QString defaultProjectFilePath();

private:
    // Lets the capture window go of the project before this window drops it.
    void releaseCaptureProject();
    ObjectMainWindowCaptureOwner* m_captureOwner = nullptr;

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
