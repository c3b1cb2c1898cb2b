// The settings dialog of a Flash output ("flash"): the movie's format (Flash 8 or 9), images,
// stage, zoom, auto play, skin (Flash 9) or external controller (Flash 8), download preview,
// control, context menu, hotspots, the multiresolution level tiles, the loading screen of Flash 8
// movies (a tab shown only while "Flash 8" is chosen), and through the base the movie file and
// the HTML page. OK writes every value into the node and its children; Cancel writes nothing, and
// levels added or removed reach the node only on OK (OutputLevelTable). GUI thread only.
#pragma once

#include "spindora/ui/outputdialogs/DialogObjectOutput.h"

class OutputLevelTable;
class QLineEdit;
class RtvConfigObjectOutputFlash;

class DialogObjectOutputFlash : public DialogObjectOutput {
    Q_OBJECT
public:
    DialogObjectOutputFlash(QWidget* parent, TwObjectProject* project, RtvConfigObjectOutputItem* item);
    ~DialogObjectOutputFlash() override;

    void setOutputItem(RtvConfigObjectOutputItem* item) override;
    void addOutputRows(QGridLayout* grid, int& row) override;
    void updateSkinList() override;

    QComboBox* versionBox() const { return m_versionBox; }
    QComboBox* controllerBox() const { return m_controllerBox; }
    QComboBox* stageScalingBox() const { return m_stageScalingBox; }
    QComboBox* imageScalingBox() const { return m_imageScalingBox; }
    QSpinBox* imageWidthBox() const { return m_imageWidthBox; }
    QWidget* loadingPage() const { return m_loadingPage; }
    bool loadingPageShown() const { return m_loadingShown; }
    // The widgets that only a Flash 9 movie uses, and those only a Flash 8 movie uses.
    QList<QWidget*> flash9Controls() const { return m_flash9Controls; }
    QList<QWidget*> flash8Controls() const { return m_flash8Controls; }
    QLineEdit* loadImageField() const { return m_loadImageField; }
    OutputLevelTable* levels() const { return m_levels; }

public slots:
    void updateDataToUI() override;
    void updateUIToData() override;
    void openFileOutput() override;
    void updateControls();
    void openLoadImageFile();
    void addLevel();
    void removeLevel();
    void levelEnabledToggled(bool on);

private:
    QGroupBox* createImageGroup();
    QGroupBox* createDisplayGroup();
    QGroupBox* createZoomGroup();
    QGroupBox* createLoadingGroup();
    QGroupBox* createSkinGroup();
    QGroupBox* createPreviewGroup();
    QGroupBox* createControlGroup();
    QGroupBox* createLevelAdvancedGroup();
    QGroupBox* createContextMenuGroup();

    RtvConfigObjectOutputFlash* m_flash = nullptr;
    QComboBox* m_versionBox = nullptr;
    QComboBox* m_controllerBox = nullptr;
    QComboBox* m_stageScalingBox = nullptr;
    QComboBox* m_imageScalingBox = nullptr;
    QLabel* m_imageScalingLabel = nullptr;
    QSpinBox* m_imageWidthBox = nullptr;
    QWidget* m_loadingPage = nullptr;
    bool m_loadingShown = false;
    QList<QWidget*> m_flash9Controls;
    QList<QWidget*> m_flash8Controls;
    QLineEdit* m_loadImageField = nullptr;
    OutputLevelTable* m_levels = nullptr;
    QGroupBox* m_levelAdvancedGroup = nullptr;
};
