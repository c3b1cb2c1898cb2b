// The settings dialog of an output item: the project window's output group boxes ask here for
// the dialog that fits their item, and the output list completes new output names with the same
// default suffix the dialogs add.
#pragma once

#include <QString>

class DialogObjectOutput;
class QWidget;
class RtvConfigObjectOutputItem;
class TwObjectProject;

// A new, hidden settings dialog for item (QuickTime VR, Flash or HTML5), parented to parent;
// null for an item of another kind (or none). The caller shows it and decides its lifetime.
DialogObjectOutput* createOutputDialog(QWidget* parent, TwObjectProject* project, RtvConfigObjectOutputItem* item);

// The suffix the item's dialog gives an output file name without one: "mov", "swf", "xml"; empty
// for another kind.
QString outputDefaultSuffix(const RtvConfigObjectOutputItem* item);
