// The page "V": upper and lower angle limits, rows and twister mode, with the row angles and the
// longest focal lengths that give a 10 % overlap between rows as advice.
#pragma once

#include "headapp/VantorPage.h"

class QCheckBox;
class QComboBox;
class QLabel;

class CPropPageVZ : public CVantorPage {
    Q_OBJECT

public:
    explicit CPropPageVZ(QWidget* parent = nullptr);

    bool OnSetActive() override;
    bool OnKillActive() override;
    void UpdateAdvice();
    QString AdviceText() const { return m_advice; }

    CVantorConfig* m_config = nullptr;

private:
    QComboBox* m_upper = nullptr;     // 1018
    QComboBox* m_lower = nullptr;     // 1019
    QComboBox* m_stops = nullptr;     // 1013
    QCheckBox* m_twister = nullptr;   // 1080
    QLabel* m_adviceLabel = nullptr;  // 1079
    QString m_advice;
};
