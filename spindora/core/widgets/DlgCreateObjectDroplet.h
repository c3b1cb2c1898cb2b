// The dialog that makes a droplet: a launcher on the user's Desktop that starts the program in
// batch mode with a saved copy of the current project, so that image folders dropped on it are
// exported with that project's settings and outputs.
//
// Files written for a droplet named N:
// - the project copy "Droplet_N.rtvr" in the folder of the program's settings file;
// - the launcher "N.desktop" in the Desktop folder (created when missing), a freedesktop desktop
//   entry whose Exec line is: the program, the options of the checked boxes, -t, the project
//   copy, -x, and the dropped files and folders (%F). Its working folder is the temporary folder.
//   See DesktopEntry for the quoting and for what makes the launcher trusted.
// Existing files of those names are replaced.
//
// A name is refused, with a message and the dialog left open, when it is empty, begins with a
// dot (hidden files, "." and ".."), or holds "/", NUL or another control character; so a name
// never reaches outside the two folders. A project copy or launcher that cannot be written is
// reported the same way, instead of closing the dialog as if it had worked.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class TwObjectProject;

class DlgCreateObjectDroplet : public QDialog {
    Q_OBJECT
public:
    // Writes the project, as it stands with its unsaved changes, to the given file without
    // changing the project's own file name; answers 0 or, on failure, non-zero. The project class
    // provides this through its writeXml; until the dialog is built with a project that can do
    // so, the caller hands the writer in with setProjectWriter.
    using ProjectWriter = std::function<int(const QString& fileName)>;

    // project is not owned and may be null; then nothing is written before a writer is set.
    DlgCreateObjectDroplet(TwObjectProject* project, QWidget* parent = nullptr);
    ~DlgCreateObjectDroplet() override;

    void setProjectWriter(ProjectWriter writer);
    TwObjectProject* project() const { return m_project; }

    // The options of the checked boxes, each followed by a blank, later boxes first: with every
    // box checked "--foreground --nooutput --createprojectfile --askud --askvp --askprocess ".
    QString dropletOptions() const;

    // The name field and the six boxes, in layout order (Image Processing, Viewing Parameters,
    // User Data, Save values in project files, Don't generate output, Force Rotavue to
    // foreground).
    QLineEdit* nameField() const { return m_name; }
    QCheckBox* optionBox(int index) const;
    static constexpr int optionCount = 6;

    // Why name cannot be a droplet's name (translated), or an empty string when it can.
    static QString nameProblem(const QString& name);
    // Where the files of a droplet named name go.
    static QString projectCopyPath(const QString& name);
    static QString launcherPath(const QString& name);

    // The launcher's command: the program, the options, "-t", projectCopy and "-x"; the dropped
    // files follow as the field code %F.
    QStringList launcherArguments(const QString& projectCopy) const;

    // Checks the name, writes the project copy and the launcher. Answers 0, or -1 with a
    // translated message in *errorMessage; nothing is shown.
    int writeDroplet(QString* errorMessage);

public slots:
    // writeDroplet; closes the dialog as accepted when it worked, otherwise shows the message in
    // a warning box and leaves the dialog open so that the user can correct the name or close.
    void createDroplet();

private:
    TwObjectProject* m_project;
    ProjectWriter m_writer;
    QLineEdit* m_name = nullptr;
    std::array<QCheckBox*, optionCount> m_options {};
    QDialogButtonBox* m_buttons = nullptr;
};
