// The settings dialog of a QuickTime VR output: the frames' image size and quality, the player
// window, the mouse-down state, zoom and auto play, the movie file, and the HTML page a template
// writes beside the movie. Every widget is bound to the QuickTime VR node, which the QuickTime VR
// export reads. GUI thread only.
#pragma once

#include "spindora/ui/outputdialogs/DialogObjectOutput.h"

class QComboBox;
class QDoubleSpinBox;
class RtvConfigObjectOutputQtvr;

class DialogObjectOutputQtvr : public DialogObjectOutput {
    Q_OBJECT
public:
    DialogObjectOutputQtvr(QWidget* parent, TwObjectProject* project, RtvConfigObjectOutputItem* item);
    ~DialogObjectOutputQtvr() override;

    void setOutputItem(RtvConfigObjectOutputItem* item) override;

    QSpinBox* imageWidthBox() const { return m_imageWidthBox; }
    QCheckBox* imageWidthAutoBox() const { return m_imageWidthAutoBox; }
    QSpinBox* qualityBox() const { return m_qualityBox; }
    // Null when the project has a single state.
    QComboBox* mouseDownStateBox() const { return m_mouseDownStateBox; }
    QCheckBox* zoomBox() const { return m_zoomBox; }
    QDoubleSpinBox* zoomDefaultBox() const { return m_zoomDefaultBox; }
    QDoubleSpinBox* zoomMaxBox() const { return m_zoomMaxBox; }
    QSpinBox* centerXBox() const { return m_centerXBox; }
    QSpinBox* centerYBox() const { return m_centerYBox; }
    QComboBox* autoPlayBox() const { return m_autoPlayBox; }
    QDoubleSpinBox* autoPlaySpeedBox() const { return m_autoPlaySpeedBox; }

public slots:
    void updateDataToUI() override;
    void updateUIToData() override;
    void openFileOutput() override;

private:
    void createImageGroup();
    void createDisplayGroup();
    void createZoomGroup();
    void createAutoPlayGroup();

    RtvConfigObjectOutputQtvr* m_qtvr = nullptr;
    QGroupBox* m_displayGroup = nullptr;
    QGroupBox* m_imageGroup = nullptr;
    QSpinBox* m_imageWidthBox = nullptr;
    QGroupBox* m_zoomGroup = nullptr;
    QGroupBox* m_autoPlayGroup = nullptr;
    QCheckBox* m_imageWidthAutoBox = nullptr;
    QSpinBox* m_qualityBox = nullptr;
    QComboBox* m_mouseDownStateBox = nullptr;
    QCheckBox* m_zoomBox = nullptr;
    QDoubleSpinBox* m_zoomDefaultBox = nullptr;
    QDoubleSpinBox* m_zoomMaxBox = nullptr;
    QSpinBox* m_centerXBox = nullptr;
    QSpinBox* m_centerYBox = nullptr;
    QComboBox* m_autoPlayBox = nullptr;
    QDoubleSpinBox* m_autoPlaySpeedBox = nullptr;
};
