// The settings dialog of an HTML5 output ("htmlcss"): images, player window, zoom, auto play,
// skin, control, hotspot text box and polygon hotspots, the multiresolution level tiles, and
// through the base the configuration file and the HTML page. OK writes every value into the node;
// Cancel writes nothing, and levels added or removed while the dialog was open reach the node
// only on OK (OutputLevelTable). GUI thread only.
#pragma once

#include "spindora/ui/outputdialogs/DialogObjectOutput.h"

class OutputLevelTable;
class QButtonGroup;
class RtvConfigObjectOutputHtmlCss;

class DialogObjectOutputHtml : public DialogObjectOutput {
    Q_OBJECT
public:
    DialogObjectOutputHtml(QWidget* parent, TwObjectProject* project, RtvConfigObjectOutputItem* item);
    ~DialogObjectOutputHtml() override;

    void setOutputItem(RtvConfigObjectOutputItem* item) override;

    OutputLevelTable* levels() const { return m_levels; }

public slots:
    void updateDataToUI() override;
    void updateUIToData() override;
    void addLevel();
    void removeLevel();
    void levelEnabledToggled(bool on);

private:
    QGroupBox* createImageGroup();
    QGroupBox* createDisplayGroup();
    QGroupBox* createSkinGroup();
    QGroupBox* createControlGroup();
    QGroupBox* createLevelAdvancedGroup();

    RtvConfigObjectOutputHtmlCss* m_html = nullptr;
    OutputLevelTable* m_levels = nullptr;
    QGroupBox* m_levelAdvancedGroup = nullptr;
};
