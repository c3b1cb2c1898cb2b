// Least forms of the openers whose windows join the project window from other branches (the
// capture window, the project dialogs, the hotspot editor, the image-processing window). Each only
// notes the request and refreshes the panels, as the window does when such a window closes.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/ui/UiLogging.h"

void ObjectMainWindow::openSettings() { qCInfo(lcUi) << "No preferences dialog yet"; updateLabels(); }
void ObjectMainWindow::openControlWindow() { qCInfo(lcUi) << "No capture window yet"; }
void ObjectMainWindow::openUserdata() { qCInfo(lcUi) << "No user-data dialog yet"; updateLabels(); }
void ObjectMainWindow::openViewingParameter() { qCInfo(lcUi) << "No viewing-parameter dialog yet"; updateLabels(); }
void ObjectMainWindow::openHotspot() { qCInfo(lcUi) << "No hotspot editor yet"; updateLabels(); }
void ObjectMainWindow::openImageProcessing() { qCInfo(lcUi) << "No image-processing window yet"; updateLabels(); }
void ObjectMainWindow::openConvert() { qCInfo(lcUi) << "No convert dialog yet"; updateLabels(); }
