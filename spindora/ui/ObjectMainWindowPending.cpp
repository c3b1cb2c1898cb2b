// Least forms of the openers whose windows join the project window from other branches (the
// capture window, the hotspot editor). Each only
// notes the request and refreshes the panels, as the window does when such a window closes.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/ui/UiLogging.h"

void ObjectMainWindow::openControlWindow() { qCInfo(lcUi) << "No capture window yet"; }
void ObjectMainWindow::openHotspot() { qCInfo(lcUi) << "No hotspot editor yet"; updateLabels(); }
