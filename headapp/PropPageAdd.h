// The extra settings page: exposure series, repetitions, camera times and the speeds of the axes.
#pragma once

#include "headapp/VantorPage.h"

class QComboBox;
class QLabel;

class CPropPageAdd : public CVantorPage {
    Q_OBJECT

public:
    explicit CPropPageAdd(QWidget* parent = nullptr);

    // Also writes to the settings: speeds outside 0.01 to 2.0 are clamped in place.
    bool OnSetActive() override;
    bool OnKillActive() override;

    // Set from outside; while it is null both page switches skip the fields.
    CVantorConfig* m_config = nullptr;

private:
    QComboBox* m_bracketing = nullptr;       // 1022
    // The stored value is the index plus one, 1 to 4.
    QComboBox* m_bracketingOrder = nullptr;  // 1029
    // The stored value is the index itself, 0 to 6.
    QComboBox* m_bracketingStep = nullptr;   // 1027
    QComboBox* m_repetitions = nullptr;      // 1023
    QComboBox* m_preShotTime = nullptr;      // 1024
    QComboBox* m_exposureTime = nullptr;     // 1025
    QComboBox* m_recoverTime = nullptr;      // 1026
    QComboBox* m_horizontalSpeed = nullptr;  // 1031
    QComboBox* m_verticalSpeed = nullptr;    // 1028
    QLabel* m_horizontalSpeedLabel = nullptr;  // 1073
    QLabel* m_verticalSpeedLabel = nullptr;    // 1074
};
