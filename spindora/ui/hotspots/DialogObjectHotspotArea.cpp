// The "Area Hotspots" page of the hotspot editor: painting area hotspots into the masks beside
// the pictures. Until the page is built it shows an empty "Hotspot" group and keeps the table as
// it was loaded.
#include "spindora/ui/hotspots/DialogObjectHotspot.h"

#include <QGroupBox>

QWidget* DialogObjectHotspot::createAreaPage()
{
    return new QGroupBox(tr("Hotspot"), this);
}

void DialogObjectHotspot::setActiveHotspot(int) {}

void DialogObjectHotspot::updateHotspotCombobox() {}

void DialogObjectHotspot::chooseAreaZoom() {}

void DialogObjectHotspot::saveCurrentHotspot() {}

void DialogObjectHotspot::updateHotspotFields() {}

void DialogObjectHotspot::areaHotspotEnable() {}

void DialogObjectHotspot::reuseChanged() {}

void DialogObjectHotspot::deleteAreaHotspot(int index)
{
    areaHotspots.remove(index);
    emit hotspotDeleted();
}

int DialogObjectHotspot::currentAreaHotspot() const
{
    return 0;
}

void DialogObjectHotspot::showAreaHotspotTexts() {}
