// The page "Disto": "get" measures the distance once with the laser meter and shows it in
// millimetres, corrected by the assembly's offset and factor; the pointer laser is on afterwards.
// The measurement runs on the user-interface thread, bounded by the bus library's time-out.
#pragma once

#include "headapp/VantorPage.h"

class CResizeBitmapButton;
class QLineEdit;

class CPropPageLaser : public CVantorPage {
    Q_OBJECT

public:
    explicit CPropPageLaser(QWidget* parent = nullptr);

    void OnGetDistance();

    CTrelixEnclosure* m_enclosure = nullptr;
    CVantorConfig* m_config = nullptr;

private:
    QLineEdit* m_distance = nullptr;        // 1076
    CResizeBitmapButton* m_get = nullptr;   // 1077
};
