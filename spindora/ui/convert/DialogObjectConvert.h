// "Convert": writes every picture of the project, fully processed, into a folder of image files
// named by a file-name pattern, with the cells' area-hotspot masks, and optionally a new project
// over those pictures that the project window can open (openNewProject). The form is built here;
// the work is TwProjectConverter's (see there for what counts as failure). Before anything is
// written every name is checked; failed cells are reported by name at the end; Cancel in the
// progress window stops after the current cell. Modeless, deleted when closed; GUI thread only.
#pragma once

#include "spindora/core/widgets/TwDialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class TwFileLineEdit;
class TwObjectProject;

class DialogObjectConvert : public TwDialog {
    Q_OBJECT
public:
    DialogObjectConvert(TwObjectProject* project, QWidget* parent = nullptr);
    ~DialogObjectConvert() override;

    // The pattern the dialog starts with, for this project and the stored default format.
    QString defaultPattern() const;
    // Where the help's "documentation" link leads.
    static QString patternDocumentationAddress();

    QComboBox* formatCombo = nullptr;
    QSpinBox* qualitySpinBox = nullptr;
    QSlider* qualitySlider = nullptr;
    QLineEdit* patternEdit = nullptr;
    QLabel* patternHelpLabel = nullptr;
    TwFileLineEdit* imageDirectoryEdit = nullptr;
    QCheckBox* createProjectCheck = nullptr;
    QLineEdit* projectNameEdit = nullptr;
    QCheckBox* openProjectCheck = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // What the last accept() reported to the user (empty after a clean run).
    QString lastMessage() const { return m_lastMessage; }

signals:
    void openNewProject(const QString& fn);

public slots:
    void outputFormatChanged(int index);
    void updateSequenceLabel();
    void createProjectChanged(int state);
    void saveAsDefault();
    void accept() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void report(const QString& title, const QString& message);

    TwObjectProject* m_project;
    QLabel* m_qualityLabel = nullptr;
    QLabel* m_lowLabel = nullptr;
    QLabel* m_highLabel = nullptr;
    QLabel* m_projectNameLabel = nullptr;
    QLabel* m_openProjectLabel = nullptr;
    QString m_lastMessage;
};
