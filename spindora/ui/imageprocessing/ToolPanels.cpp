#include "spindora/ui/imageprocessing/LevelsParams.h"
#include "spindora/ui/imageprocessing/MaskParams.h"
#include "spindora/ui/imageprocessing/TransformParams.h"

LevelsParams::LevelsParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Levels, tr("Adjust the levels"), parent)
{
}

void LevelsParams::setSampledColor(QColor, QColor) {}

MaskParams::MaskParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Masks, tr("Apply the masks"), parent)
{
}

void MaskParams::setSampledColor(QColor, QColor) {}

TransformParams::TransformParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Transform, tr("Apply the offsets"), parent)
{
}
