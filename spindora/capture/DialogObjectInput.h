// The input window: where a project's pictures come from. Individual images arranged on the light
// table, an image sequence whose file names a pattern gives (previewed for a few cells, and tested
// for every cell), or a QuickTime VR object movie. The widgets are bound to the project's
// configuration (TwDialog): filled when the window opens, written back on OK, untouched by Cancel;
// the main window then rebuilds the grid from the configuration.
//
// Patterns run on the pattern evaluator with its watchdog, so a pattern that loops is stopped
// instead of hanging the window; its results are shown as text, never as markup.
//
// GUI thread only.
#pragma once

#include "spindora/core/widgets/TwDialog.h"

class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TwObjectProject;

class DialogObjectInput : public TwDialog {
    Q_OBJECT
public:
    DialogObjectInput(TwObjectProject* project, QWidget* parent);
    ~DialogObjectInput() override;

    // The value of the chosen type entry: 0 individual images, 3 image sequence, 2 QuickTime VR;
    // 0 when no entry is chosen (a stored type the window does not offer).
    int inputType() const;

    QComboBox* typeComboBox() const { return m_type; }
    QLabel* previewLabel() const { return m_preview; }
    QLabel* hintLabel() const { return m_hint; }
    QPushButton* lightTableButton() const { return m_openLightTable; }
    QPushButton* testPatternButton() const { return m_testPattern; }
    QLineEdit* patternEdit() const { return m_pattern; }
    QLineEdit* basePathEdit() const { return m_basePath; }
    QLineEdit* movieFileEdit() const { return m_movieFile; }
    QSpinBox* columnsSpinBox() const { return m_columns; }
    QSpinBox* rowsSpinBox() const { return m_rows; }
    QSpinBox* statesSpinBox() const { return m_states; }
    QGroupBox* inputGroup() const { return m_inputGroup; }
    QGroupBox* movieGroup() const { return m_movieGroup; }
    QGroupBox* sequenceGroup() const { return m_sequenceGroup; }
    QGroupBox* locationGroup() const { return m_locationGroup; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

protected slots:
    // Writes every widget into the configuration, then closes as accepted.
    void accept() override;
    void updateControls();
    void updateSequenceLabel();
    void openInputPath();
    void openFilename();
    void testPattern();
    // Accepts first (the main window rebuilds the grid), then opens the main window's light table.
    void openLightTable();

private:
    // False, after a message, when the spin boxes ask for more cells than a project holds.
    bool checkGridSize();

    TwObjectProject* m_project;
    QDialogButtonBox* m_buttons = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_openLightTable = nullptr;
    QPushButton* m_testPattern = nullptr;
    QLineEdit* m_pattern = nullptr;
    QLineEdit* m_basePath = nullptr;
    QLineEdit* m_movieFile = nullptr;
    QSpinBox* m_columns = nullptr;
    QSpinBox* m_rows = nullptr;
    QSpinBox* m_states = nullptr;
    QGroupBox* m_inputGroup = nullptr;
    QGroupBox* m_movieGroup = nullptr;
    QGroupBox* m_sequenceGroup = nullptr;
    QGroupBox* m_locationGroup = nullptr;
};
