// How an object movie starts and reacts to the viewer: the control type, wrapping, reversing and
// swapping of the axes, and the default view (start column, row and state), bound to the
// project's control node. Beside the form a TwObjectPreview turns the object with the chosen
// control settings; its current view can be taken as the default view. OK writes the form (after
// asking whether to take the preview's view when it left the default view); Cancel and the close
// box write nothing. GUI thread only.
#pragma once

#include "spindora/core/widgets/TwDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
class TwObjectPreview;
class TwObjectProject;

class DialogObjectViewingParameter : public TwDialog {
    Q_OBJECT
public:
    DialogObjectViewingParameter(TwObjectProject* project, QWidget* parent = nullptr);
    ~DialogObjectViewingParameter() override;

    TwObjectPreview* preview() const { return m_preview; }
    QComboBox* typeCombo() const { return m_typeCombo; }
    // The five control boxes in the order wrap, reverse horizontally, wrap, reverse vertically,
    // swap.
    QList<QCheckBox*> controlChecks() const { return m_checks; }
    QSpinBox* columnSpin() const { return m_columnSpin; }
    QSpinBox* rowSpin() const { return m_rowSpin; }
    // Null when the project has a single state.
    QSpinBox* stateSpin() const { return m_stateSpin; }
    QLabel* currentColumnLabel() const { return m_currentColumn; }
    QLabel* currentRowLabel() const { return m_currentRow; }
    QLabel* currentStateLabel() const { return m_currentState; }
    QToolButton* resetButton() const { return m_resetButton; }
    QToolButton* gotoButton() const { return m_gotoButton; }
    QToolButton* setButton() const { return m_setButton; }

public slots:
    void accept() override;
    void updateObjectPreviewControl();
    void gotoStart();
    void resetStart();
    void copyStart();
    void updateDefault();

private:
    // Whether the spin boxes show the preview's cell.
    bool previewAtDefault() const;
    QToolButton* makeToolButton(const QString& text, const QString& toolTip);

    TwObjectProject* m_project;
    TwObjectPreview* m_preview = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QList<QCheckBox*> m_checks;
    QSpinBox* m_columnSpin = nullptr;
    QSpinBox* m_rowSpin = nullptr;
    QSpinBox* m_stateSpin = nullptr;
    QLabel* m_currentColumn = nullptr;
    QLabel* m_currentRow = nullptr;
    QLabel* m_currentState = nullptr;
    QToolButton* m_resetButton = nullptr;
    QToolButton* m_gotoButton = nullptr;
    QToolButton* m_setButton = nullptr;
};
