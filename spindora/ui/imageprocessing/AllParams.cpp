#include "spindora/ui/imageprocessing/AllParams.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/imageprocessing/ToolPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

AllParams::AllParams(TwObjectProject* project, QWidget* parent) : QWidget(parent), m_project(project)
{
    const char* const icons[RowCount] = {":/images/crop.png", ":/images/levels.png", ":/images/sharpen.png",
                                         ":/images/mask.png", ":/images/transform.png"};
    const QString names[RowCount] = {tr("Crop"), tr("Levels"), tr("Sharpen"), tr("Masks"), tr("Transform")};
    void (AllParams::*const clicks[RowCount])() = {&AllParams::slotCropClicked, &AllParams::slotLevelsClicked,
                                                   &AllParams::slotSharpenClicked, &AllParams::slotMasksClicked,
                                                   &AllParams::slotTransformClicked};
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < RowCount; ++i) {
        auto* row = new QHBoxLayout;
        m_enable[i] = new QCheckBox(this);
        m_enable[i]->setChecked(nodeEnabled(i));
        m_enable[i]->setAccessibleName(tr("Enable %1").arg(names[i]));
        connect(m_enable[i], &QCheckBox::stateChanged, this, &AllParams::slotEnableChanged);
        row->addWidget(m_enable[i]);
        row->addSpacing(10);
        m_buttons[i] = new QPushButton(QIcon(QString::fromLatin1(icons[i])), QString(), this);
        m_buttons[i]->setDefault(false);
        m_buttons[i]->setAutoDefault(false);
        m_buttons[i]->setToolTip(names[i]);
        m_buttons[i]->setAccessibleName(names[i]);
        m_buttons[i]->setFixedWidth(m_buttons[0]->sizeHint().width());
        connect(m_buttons[i], &QPushButton::released, this, clicks[i]);
        row->addWidget(m_buttons[i]);
        row->addWidget(new QLabel(names[i], this));
        row->addStretch();
        layout->addLayout(row);
    }
    layout->addStretch();
}

TwConfigNode* AllParams::node(int row) const
{
    return correctionNode(m_project, Correction(row));
}

bool AllParams::nodeEnabled(int row) const
{
    TwConfigNode* n = node(row);
    return n && n->property("enable").toBool();
}

void AllParams::updateCheckboxes()
{
    for (int i = 0; i < RowCount; ++i) {
        // Bringing the boxes in line is no change of the user's.
        const QSignalBlocker blocker(m_enable[i]);
        m_enable[i]->setChecked(nodeEnabled(i));
    }
}

void AllParams::slotCropClicked()
{
    emit signalCrop();
}

void AllParams::slotLevelsClicked()
{
    emit signalLevels();
}

void AllParams::slotSharpenClicked()
{
    emit signalSharpen();
}

void AllParams::slotMasksClicked()
{
    emit signalMasks();
}

void AllParams::slotTransformClicked()
{
    emit signalTransform();
}

void AllParams::slotEnableChanged()
{
    void (AllParams::*const enableSignals[RowCount])() = {
        &AllParams::signalEnableCropChanged, &AllParams::signalEnableLevelsChanged,
        &AllParams::signalEnableSharpenChanged, &AllParams::signalEnableMasksChanged,
        &AllParams::signalEnableTransformChanged};
    for (int i = 0; i < RowCount; ++i) {
        TwConfigNode* n = node(i);
        if (!n || m_enable[i]->isChecked() == nodeEnabled(i))
            continue;
        n->setProperty("enable", m_enable[i]->isChecked());
        emit(this->*enableSignals[i])();
        return;
    }
}
