// The project window: one object project, opened from a file, with its outputs listed and
// exported. Builds itself with a new project from the template; deletes itself when closed.
// Lives on the user-interface thread.
#pragma once

#include <QMainWindow>

#include <memory>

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

private:
    // The build number written to "install/version" when the user's folders were seeded.
    static constexpr char installBuild[] = "10618";

    // Copies the data shipped inside the program (the turntable scripts) into the user's folders
    // on the first start of a build, or when such a folder is empty.
    void seedUserFolders();
    void refresh();
    void showError(const QString& title, const QString& message);

    std::unique_ptr<TwObjectProject> m_project;
    QLabel* m_summary = nullptr;
    QListWidget* m_outputs = nullptr;
};
