// The overview panel of the image-processing window: one row per correction (crop, levels,
// sharpen, masks, transform) with its enable check box and a button that opens its tool.
// Switching a correction on or off is written into the project at once and is not undoable.
#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;
class TwConfigNode;
class TwObjectProject;

class AllParams : public QWidget {
    Q_OBJECT
public:
    static constexpr int RowCount = 5;

    AllParams(TwObjectProject* project, QWidget* parent);

    QCheckBox* enableBox(int row) const { return m_enable[row]; }
    QPushButton* toolButton(int row) const { return m_buttons[row]; }

signals:
    void signalCrop();
    void signalLevels();
    void signalSharpen();
    void signalMasks();
    void signalTransform();
    void signalEnableCropChanged();
    void signalEnableLevelsChanged();
    void signalEnableSharpenChanged();
    void signalEnableMasksChanged();
    void signalEnableTransformChanged();

public slots:
    void updateCheckboxes();

private slots:
    void slotCropClicked();
    void slotLevelsClicked();
    void slotSharpenClicked();
    void slotMasksClicked();
    void slotTransformClicked();
    void slotEnableChanged();

private:
    // The node of a row (crop, levels, sharpen, masks, transform), or null without configuration.
    TwConfigNode* node(int row) const;
    bool nodeEnabled(int row) const;

    TwObjectProject* m_project;
    QCheckBox* m_enable[RowCount] = {};
    QPushButton* m_buttons[RowCount] = {};
};
