#include "spindora/ui/imageprocessing/LevelsParams.h"
#include "spindora/ui/imageprocessing/TransformParams.h"

LevelsParams::LevelsParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Levels, tr("Adjust the levels"), parent)
{
}

void LevelsParams::setSampledColor(QColor, QColor) {}

TransformParams::TransformParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Transform, tr("Apply the offsets"), parent)
{
}
