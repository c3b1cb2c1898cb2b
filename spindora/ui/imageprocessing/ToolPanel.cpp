/*
 * Finds the configuration node of a correction and gives a tool panel a switch bound to that node.
 * The constructor shows the stored state first and connects the switch afterwards; from then on a
 * toggle writes "enable" and calls the subclass's enableChanged(). The node is looked up anew at
 * each use, so the panel keeps no pointer to it.
 */
#include "spindora/ui/imageprocessing/ToolPanel.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/project/TwObjectProject.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TwConfigNode* correctionNode(TwObjectProject* project, Correction correction)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    if (!configuration)
        return nullptr;
    // Only the project and the configuration are checked for null; a configuration is taken to
    // have its imageprocessing object.
    RtvConfigObjectImageProcessing* ip = configuration->imageprocessing;
    switch (correction) {
    case Correction::Crop:
        return ip->crop;
    case Correction::Levels:
        return ip->levels;
    case Correction::Sharpen:
        return ip->sharpen;
    case Correction::Masks:
        return ip->masks;
    case Correction::Transform:
        break;
    }
    return ip->transform;
}

ToolPanel::ToolPanel(TwObjectProject* project, Correction correction, const QString& enableText, QWidget* parent)
    : QWidget(parent), m_project(project), m_correction(correction)
{
    auto* layout = new QVBoxLayout(this);
    m_enable = new QCheckBox(enableText, this);
    layout->addWidget(m_enable);
    layout->addStretch();
    syncEnable();
    connect(m_enable, &QCheckBox::toggled, this, [this](bool on) {
        // Without a node the box still changes on screen, but nothing is written or announced.
        if (TwConfigNode* n = this->node()) {
            n->setProperty("enable", on);
            enableChanged();
        }
    });
}

TwConfigNode* ToolPanel::node() const
{
    return correctionNode(m_project, m_correction);
}

void ToolPanel::syncEnable()
{
    // Unblocked, the toggled handler would write the value back and announce it.
    const QSignalBlocker blocker(m_enable);
    TwConfigNode* n = node();
    m_enable->setChecked(n && n->property("enable").toBool());
}

QVBoxLayout* ToolPanel::startLayoutWithReset(const QString& resetTip, QPushButton** reset)
{
    // The constructor laid out the switch alone: the panel's own rows replace that layout's items.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Only the layout items are deleted; the switch is a child of the panel and goes into the new
    // row.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    auto* top = new QHBoxLayout;
    top->addWidget(enableBox());
    top->addStretch();
    *reset = new QPushButton(QIcon(QStringLiteral(":/images/reset.png")), QString(), this);
    (*reset)->setToolTip(resetTip);
    (*reset)->setAccessibleName(resetTip);
    (*reset)->setDefault(false);
    (*reset)->setAutoDefault(false);
    top->addWidget(*reset);
    layout->addLayout(top);
    return layout;
}
