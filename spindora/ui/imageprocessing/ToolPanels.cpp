/*
 * Builds the transform panel as the base's enable switch with its own label.
 */
#include "spindora/ui/imageprocessing/TransformParams.h"

TransformParams::TransformParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Transform, tr("Apply the offsets"), parent)
{
}
