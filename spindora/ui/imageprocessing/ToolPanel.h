// The common base of the tool panels of the image-processing window: the panel's project and the
// switch of its correction. The panels show their controls in the issue that builds them; until
// then each panel carries its signals and slots and an enable switch bound to its node.
#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;
class QVBoxLayout;
class TwConfigNode;
class TwObjectProject;

// The corrections in the order of the overview panel.
enum class Correction { Crop = 0, Levels = 1, Sharpen = 2, Masks = 3, Transform = 4 };
// The node of a correction under the project's image processing; null without configuration.
TwConfigNode* correctionNode(TwObjectProject* project, Correction correction);

class ToolPanel : public QWidget {
    Q_OBJECT
public:
    ToolPanel(TwObjectProject* project, Correction correction, const QString& enableText, QWidget* parent);

    QCheckBox* enableBox() const { return m_enable; }

protected:
    TwConfigNode* node() const;
    // The switch changed by the user: written into the node, then announced.
    virtual void enableChanged() = 0;
    // The switch brought in line with the node without announcing it.
    void syncEnable();
    // Lays the panel out anew, starting with a row of the switch and a reset button that says
    // resetTip; returns the panel's layout and, in reset, the button.
    QVBoxLayout* startLayoutWithReset(const QString& resetTip, QPushButton** reset);

    TwObjectProject* m_project;

private:
    Correction m_correction;
    QCheckBox* m_enable = nullptr;
};
