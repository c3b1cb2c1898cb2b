#include "headapp/PropPageAdd.h"

#include "headapp/NumberText.h"
#include "headapp/VantorStrings.h"
#include "vantorsettings/VantorConfig.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

using namespace vantormodular;

namespace {

constexpr double kMinSpeed = 0.01;
constexpr double kMaxSpeed = 2.0;

QStringList Times()
{
    return {"0.5s", "1.0s", "1.5s", "2.0s", "2.5s", "3.0s", "5.0s", "10.0s", "15.0s", "30.0s", "60.0s", "120.0s", "240.0s"};
}

QStringList Speeds()
{
    return {"125%", "100%", "75%", "50%", "25%", "10%", "5%", "1%"};
}

// A text that is not finite, and anything below the range, becomes the slowest speed.
double ClampSpeed(double speed)
{
    if (!(speed >= kMinSpeed))
        return kMinSpeed;
    return speed > kMaxSpeed ? kMaxSpeed : speed;
}

// Whole percent of a speed. The small allowance keeps a speed like 0.29, whose product with 100
// lies just below 29 in binary, from showing (and being stored back) as 28 %.
int SpeedPercent(double speed)
{
    return TruncateToInt(speed * 100 + 1e-9);
}

QString TimeText(double seconds, int negativeString)
{
    return seconds < 0 ? VantorString(negativeString) : FormatText("%.02fs", seconds);
}

// A camera time from its field: the named choice (string 247 or 244 of the current language,
// exactly) is -1, anything else the number it starts with; a time the settings file could not hold
// is refused. changed is set when the value differs; -1 counts as a change only when the stored
// time was not already negative.
void ReadTime(CVantorConfig& config, const char* key, const QString& text, int negativeString, double& stored)
{
    const double old = stored;
    if (text == VantorString(negativeString)) {
        if (StoreSetting(config, key, -1) && !(old < 0))
            config.changed = true;
        return;
    }
    bool finite = true;
    const double value = ReadNumber(text, &finite);
    if (finite && StoreSetting(config, key, value) && value != old)
        config.changed = true;
}

}  // namespace

CPropPageAdd::CPropPageAdd(QWidget* parent) : CVantorPage(tr("Add"), parent)
{
    m_bracketing = MakeCombo(this, "bracketing", {"1", "3", "5", "7"}, true);
    m_bracketingOrder = MakeCombo(this, "bracketingOrder", {"-/0/+", "+/0/-", "0/-/+", "0/+/-"}, false);
    m_bracketingStep = MakeCombo(this, "bracketingStep", {"0", "1/3", "2/3", "3/3", "4/3", "5/3", "6/3"}, false);
    m_repetitions = MakeCombo(this, "repetitions", {"-", "1", "2", "3", "4", "5", "6", "7"}, true);
    m_preShotTime = MakeCombo(this, "preShotTime", {"0.0s", "0.5s", "1.0s", "2.0s", "3.0s", "4.0s", "5.0s", "10.0s"}, true);
    m_exposureTime = MakeCombo(this, "exposureTime", Times() << VantorString(247), true);
    m_recoverTime = MakeCombo(this, "recoverTime", Times() << VantorString(244), true);
    m_horizontalSpeed = MakeCombo(this, "horizontalSpeed", Speeds(), true);
    m_verticalSpeed = MakeCombo(this, "verticalSpeed", Speeds(), true);

    auto* repetitions = new QGroupBox(tr("Repetitions"), this);
    auto* repetitionsForm = new QFormLayout(repetitions);
    auto* series = new QHBoxLayout;
    series->addWidget(m_bracketing);
    series->addWidget(m_bracketingOrder);
    series->addWidget(m_bracketingStep);
    repetitionsForm->addRow(tr("Bracketing"), series);
    repetitionsForm->addRow(tr("Repetitions"), m_repetitions);

    auto* timings = new QGroupBox(tr("Camera Timings"), this);
    auto* timingsForm = new QFormLayout(timings);
    timingsForm->addRow(tr("Preshoot time"), m_preShotTime);
    timingsForm->addRow(tr("Exposure time"), m_exposureTime);
    timingsForm->addRow(tr("Recover time"), m_recoverTime);

    auto* tweaks = new QGroupBox(tr("Additional Tweaks"), this);
    auto* tweaksForm = new QFormLayout(tweaks);
    m_horizontalSpeedLabel = new QLabel(tr("Horizontal speed"), tweaks);
    m_verticalSpeedLabel = new QLabel(tr("Vertical speed"), tweaks);
    tweaksForm->addRow(m_horizontalSpeedLabel, m_horizontalSpeed);
    tweaksForm->addRow(m_verticalSpeedLabel, m_verticalSpeed);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(repetitions);
    layout->addWidget(timings);
    layout->addWidget(tweaks);
    layout->addStretch(1);
}

bool CPropPageAdd::OnSetActive()
{
    if (m_config) {
        CVantorConfig& config = *m_config;
        SetComboText(m_bracketing, FormatText("%d", config.bracketing));
        // A value outside the list leaves it without a selection (and is then not read back).
        m_bracketingOrder->setCurrentIndex(config.bracketingOrder >= 1 && config.bracketingOrder <= m_bracketingOrder->count()
                                               ? config.bracketingOrder - 1
                                               : -1);
        m_bracketingStep->setCurrentIndex(config.bracketingStep >= 0 && config.bracketingStep < m_bracketingStep->count()
                                              ? config.bracketingStep
                                              : -1);
        SetComboText(m_repetitions, config.repetitions == 0 ? QStringLiteral("-") : FormatText("%d", config.repetitions));
        SetComboText(m_preShotTime, FormatText("%.02fs", config.preShotTime));
        SetComboText(m_exposureTime, TimeText(config.exposureTime, 247));
        SetComboText(m_recoverTime, TimeText(config.recoverTime, 244));

        config.horizontalSpeed = ClampSpeed(config.horizontalSpeed);
        SetComboText(m_horizontalSpeed, FormatText("%d%%", SpeedPercent(config.horizontalSpeed)));
        const bool horizontal = config.assembly.busIdHorizontal != -1 || config.assembly.busIdHorizontal2 != -1;
        m_horizontalSpeed->setVisible(horizontal);
        m_horizontalSpeedLabel->setVisible(horizontal);

        config.verticalSpeed = ClampSpeed(config.verticalSpeed);
        SetComboText(m_verticalSpeed, FormatText("%d%%", SpeedPercent(config.verticalSpeed)));
        const bool vertical = config.assembly.busIdVertical != -1;
        m_verticalSpeed->setVisible(vertical);
        m_verticalSpeedLabel->setVisible(vertical);
    }
    return CVantorPage::OnSetActive();
}

bool CPropPageAdd::OnKillActive()
{
    if (m_config) {
        CVantorConfig& config = *m_config;
        // Values the settings file could not hold (a bracketing of -3, a time of -5 s) are refused.
        const auto store = [&config](const char* key, double value, double old) {
            if (StoreSetting(config, key, value) && value != old)
                config.changed = true;
        };
        store("bracketing", ReadInteger(m_bracketing->currentText()), config.bracketing);
        if (m_bracketingOrder->currentIndex() >= 0)
            store("bracketingOrder", m_bracketingOrder->currentIndex() + 1, config.bracketingOrder);
        if (m_bracketingStep->currentIndex() >= 0)
            store("bracketingStep", m_bracketingStep->currentIndex(), config.bracketingStep);
        store("repetitions", ReadInteger(m_repetitions->currentText()), config.repetitions);

        bool finite = true;
        const double preShot = ReadNumber(m_preShotTime->currentText(), &finite);
        if (finite)
            store("preShotTime", preShot, config.preShotTime);
        ReadTime(config, "exposureTime", m_exposureTime->currentText(), 247, config.exposureTime);
        ReadTime(config, "recoverTime", m_recoverTime->currentText(), 244, config.recoverTime);

        // The speeds are read from their fields even while hidden; they do not mark a change.
        config.horizontalSpeed = ClampSpeed(ReadInteger(m_horizontalSpeed->currentText()) / 100.0);
        config.verticalSpeed = ClampSpeed(ReadInteger(m_verticalSpeed->currentText()) / 100.0);
    }
    return CVantorPage::OnKillActive();
}
