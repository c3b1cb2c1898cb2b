/*
 * Edits the horizontal settings and shows an advice text that follows the typed field and stop
 * count. OnSetActive copies the settings into the controls and OnKillActive reads them back,
 * marking the settings changed where a value differs. In between, UpdateAdvice works from the
 * texts of the controls alone and not from the stored values, so the advice is current before
 * anything is saved. HasStepWidthAdvice selects the kind of advice and also switches the tile
 * optimisation off for some heads.
 */
#include "headapp/PropPageHZ.h"

#include "headapp/NumberText.h"
#include "headapp/VantorStrings.h"
#include "vantorsettings/VantorConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

using namespace vantormodular;

namespace {

// Runs from 360° down to 0° in steps of 30, which gives 13 entries.
QStringList FieldChoices()
{
    QStringList choices;
    for (int degrees = 360; degrees >= 0; degrees -= 30)
        choices << QString::number(degrees) + QChar(0x00B0);
    return choices;
}

}  // namespace

CPropPageHZ::CPropPageHZ(QWidget* parent) : CVantorPage(tr("H"), parent)
{
    m_field = MakeCombo(this, "horizontalField", FieldChoices(), true);
    m_stops = MakeCombo(this, "horizontalStops", {"18", "15", "12", "10", "8", "6", "4", "3"}, true);
    m_twistLimit = MakeCombo(this, "twistLimit", {QStringLiteral("-"), QString::fromUtf8("360°")}, true);
    m_optimize = new QCheckBox(tr("Optimize tile count"), this);
    m_optimize->setObjectName(QStringLiteral("optimizeImageCount"));
    m_quickShot = new QCheckBox(tr("Quickshot"), this);
    m_quickShot->setObjectName(QStringLiteral("quickShot"));
    m_pattern = MakeCombo(this, "quickShotPattern", {tr("Meander"), "10%", "25%", "50%", "75%", "100%"}, true);
    m_adviceLabel = new QLabel(this);
    m_adviceLabel->setObjectName(QStringLiteral("advice"));
    m_adviceLabel->setTextFormat(Qt::PlainText);

    auto* form = new QFormLayout;
    form->addRow(tr("Horizontal field of vision"), m_field);
    form->addRow(tr("Tile  count"), m_stops);
    form->addRow(tr("Twisting limitation"), m_twistLimit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_optimize);
    auto* quick = new QHBoxLayout;
    quick->addWidget(m_quickShot);
    quick->addWidget(m_pattern);
    layout->addLayout(quick);
    layout->addWidget(m_adviceLabel);
    layout->addStretch(1);

    // The field's text is up to date when a choice was taken, so one handler serves typing and
    // choosing.
    connect(m_field, &QComboBox::editTextChanged, this, &CPropPageHZ::UpdateAdvice);
    // The signals are connected last, when the advice label that UpdateAdvice writes to exists.
    connect(m_stops, &QComboBox::editTextChanged, this, &CPropPageHZ::UpdateAdvice);
    connect(m_quickShot, &QCheckBox::toggled, this, &CPropPageHZ::OnQuickShotClicked);
}

// Without settings the type counts as 0, so the answer is no and the advice is given as focal
// lengths.
bool CPropPageHZ::HasStepWidthAdvice() const
{
    const int type = m_config ? m_config->assembly.deviceType : 0;
    return type == 3 || type == 30 || type == 31;
}

bool CPropPageHZ::OnSetActive()
{
    if (m_config) {
        CVantorConfig& config = *m_config;
        SetComboText(m_field, FormatText("%.2f°", config.horizontalField));
        SetComboText(m_stops, FormatText("%d", config.horizontalStops));
        // A limit of -1 means none and is shown as the first choice, "-".
        if (config.twistLimit != -1) {
            SetComboText(m_twistLimit, FormatText("%.2f°", config.twistLimit));
        } else {
            m_twistLimit->setCurrentIndex(0);
            SetComboText(m_twistLimit, m_twistLimit->itemText(0));
        }
        m_optimize->setChecked(config.optimizeImageCount);
        m_optimize->setVisible(config.assembly.busIdVertical != -1);
        m_quickShot->setChecked(config.quickShot);
        if (config.quickShotPattern != 0) {
            SetComboText(m_pattern, FormatText("%.2f%%", config.quickShotPattern * 100));
        } else {
            m_pattern->setCurrentIndex(0);
            SetComboText(m_pattern, m_pattern->itemText(0));
        }
        // The toggled signal comes only when the check state changes, so the enabled state is set
        // here for the case that it did not.
        m_pattern->setEnabled(m_quickShot->isChecked());
        // These heads have no tile optimisation: the stored flag is cleared as well, so that
        // OnKillActive finds box and setting equal and marks no change.
        if (HasStepWidthAdvice()) {
            m_optimize->setChecked(false);
            m_optimize->setVisible(false);
            config.optimizeImageCount = false;
        }
        // Filling the combo boxes may already have run this with the new field and the old stop
        // count, or not at all when the texts stayed the same; this call sees both final values.
        UpdateAdvice();
    }
    return CVantorPage::OnSetActive();
}

bool CPropPageHZ::OnKillActive()
{
    if (m_config) {
        CVantorConfig& config = *m_config;
        // Each value marks the settings changed when it differs from the stored one. A value the
        // settings file could not hold ("inf", a field of 400°) is refused: the stored one stays.
        bool finite = true;
        const double field = ReadNumber(m_field->currentText(), &finite);
        const double oldField = config.horizontalField;
        if (finite && StoreSetting(config, "horizontalField", std::fabs(field)) && field != oldField)
            config.changed = true;  // compared as typed: -120 differs from a stored 120

        int stops = ReadInteger(m_stops->currentText());
        // Tests the field as stored just above, so the field must be handled first. With a field
        // of 0 there is only one position, whatever count was typed.
        if (stops == 0 || config.horizontalField == 0)
            stops = 1;
        const int oldStops = config.horizontalStops;
        if (StoreSetting(config, "horizontalStops", stops) && stops != oldStops)
            config.changed = true;

        double twist = ReadNumber(m_twistLimit->currentText(), &finite);
        if (twist <= 0)
            twist = -1;
        const double oldTwist = config.twistLimit;
        if (finite && StoreSetting(config, "twistLimit", twist) && twist != oldTwist)
            config.changed = true;

        if (m_optimize->isChecked() != config.optimizeImageCount)
            config.changed = true;
        config.optimizeImageCount = m_optimize->isChecked();
        if (m_quickShot->isChecked() != config.quickShot)
            config.changed = true;
        config.quickShot = m_quickShot->isChecked();

        // The first choice is meander; any other text, chosen or typed, is a percentage.
        double pattern = 0;
        finite = true;
        // The text is in percent and the setting a fraction: "75%" is stored as 0.75 and shown as
        // "75.00%" the next time.
        if (m_pattern->currentText() != m_pattern->itemText(0))
            pattern = ReadNumber(m_pattern->currentText(), &finite) / 100;
        const double oldPattern = config.quickShotPattern;
        if (finite && pattern != oldPattern && StoreSetting(config, "quickShotPattern", pattern))
            config.changed = true;
    }
    return CVantorPage::OnKillActive();
}

// Works on the absolute field, as OnKillActive stores it, and on at least one stop, which also
// keeps the divisions below from dividing by zero.
void CPropPageHZ::UpdateAdvice()
{
    const double field = std::fabs(ReadNumber(m_field->currentText()));
    int stops = ReadInteger(m_stops->currentText());
    if (stops <= 0)
        stops = 1;

    if (field == 0 || stops == 1) {
        m_advice = QStringLiteral("-");
    } else if (HasStepWidthAdvice()) {
        // The plain step width in degrees: a field of 360 with 12 stops gives 30.
        m_advice = FormatText(VantorFormat(234).constData(), field / stops);
    } else if (stops == 2) {
        // Two stops over 360° would make a step of 180°, whose half angle of 90° has no usable
        // tangent.
        m_advice = QStringLiteral("-");
    } else {
        const double step = field / stops;
        // The tangent of half the step, with degrees turned into radians: for a step of 30° it is
        // tan 15° = 0.268, which gives 10.8 / 0.268 = 40 mm upright and 16.2 / 0.268 = 60 mm
        // across, both rounded down.
        const double t = std::tan(step * M_PI / 360);
        // Half of 90 % of the short (24 mm) and the long (36 mm) side of the full-frame format.
        const int portrait = TruncateToInt(std::floor(10.8 / t));
        const int landscape = TruncateToInt(std::floor(16.2 / t));
        m_advice = FormatText(VantorFormat(235).constData(), portrait, landscape);
    }
    // The replacement works in place, so it is done on a copy; AdviceText still returns the
    // original line ends.
    QString shown = m_advice;
    m_adviceLabel->setText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void CPropPageHZ::OnQuickShotClicked()
{
    m_pattern->setEnabled(m_quickShot->isChecked());
}
