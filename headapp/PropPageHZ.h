// The page "H": horizontal field, stops, twist limit, image-count optimisation and quick-shot
// mode, with an advice text (the step width, or the longest focal lengths that give a 10 %
// overlap on a full-frame camera).
#pragma once

#include "headapp/VantorPage.h"

class QCheckBox;
class QComboBox;
class QLabel;

class CPropPageHZ : public CVantorPage {
    Q_OBJECT

public:
    explicit CPropPageHZ(QWidget* parent = nullptr);

    bool OnSetActive() override;
    bool OnKillActive() override;
    void UpdateAdvice();
    // The advice as computed, with its "\r\n" line ends.
    QString AdviceText() const { return m_advice; }

    CVantorConfig* m_config = nullptr;

private:
    void OnQuickShotClicked();
    bool HasStepWidthAdvice() const;

    QComboBox* m_field = nullptr;       // 1012
    QComboBox* m_stops = nullptr;       // 1013
    QComboBox* m_twistLimit = nullptr;  // 1014
    QCheckBox* m_optimize = nullptr;    // 1075
    QCheckBox* m_quickShot = nullptr;   // 1077
    QComboBox* m_pattern = nullptr;     // 1081
    QLabel* m_adviceLabel = nullptr;    // 1079
    QString m_advice;
};
