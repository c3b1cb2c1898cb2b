// The dialog that creates or edits a ruler guide: orientation (new guides only), position and
// unit, mirrored, project or global storage, locked. OK hands a new record to guideEdited; the
// receiver owns it.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
struct Guide;

class EditGuideDialog : public QDialog {
    Q_OBJECT
public:
    // guide null for a new guide.
    EditGuideDialog(Guide* guide, QWidget* parent);

    QRadioButton* horizontalButton() const { return m_horizontal; }
    QRadioButton* verticalButton() const { return m_vertical; }
    QDoubleSpinBox* positionBox() const { return m_position; }
    QComboBox* unitBox() const { return m_unit; }
    QCheckBox* mirroredBox() const { return m_mirrored; }
    QRadioButton* globalButton() const { return m_global; }
    QRadioButton* projectButton() const { return m_projectButton; }
    QCheckBox* lockedBox() const { return m_locked; }

signals:
    void guideEdited(Guide*);

private slots:
    void unitChanged();
    void accept() override;
    void reject() override;

private:
    Guide* m_guide;
    QRadioButton* m_horizontal = nullptr;
    QRadioButton* m_vertical = nullptr;
    QButtonGroup* m_orientationGroup = nullptr;
    QDoubleSpinBox* m_position = nullptr;
    QComboBox* m_unit = nullptr;
    QCheckBox* m_mirrored = nullptr;
    QRadioButton* m_global = nullptr;
    QRadioButton* m_projectButton = nullptr;
    QButtonGroup* m_storageGroup = nullptr;
    QCheckBox* m_locked = nullptr;
};
