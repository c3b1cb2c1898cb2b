// The least form of the hotspot editor's opener until that editor joins the project window: it
// notes the request and refreshes the panels, as the window does when such a window closes.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/ui/UiLogging.h"

void ObjectMainWindow::openHotspot() { qCInfo(lcUi) << "No hotspot editor yet"; updateLabels(); }
