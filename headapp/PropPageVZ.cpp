/*
 * Shows the vertical settings as editable texts and turns them back into numbers when the page is
 * left. OnSetActive copies the settings into the fields, UpdateAdvice recalculates the advice from
 * the field texts at each edit, and OnKillActive parses the same texts and hands them to
 * StoreSetting. The texts hold the state between the two, so a typed value reaches the settings
 * only on leaving. m_config has to be set before the page is activated; without it both steps go
 * straight to the base class.
 */
#include "headapp/PropPageVZ.h"

#include "headapp/NumberText.h"
#include "headapp/VantorStrings.h"
#include "vantorsettings/VantorConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace vantormodular;

namespace {

QString Degrees(const char* text)
{
    return QString::fromUtf8(text);
}

// The advice alone is limited this way; OnKillActive passes the typed angle to StoreSetting
// without this clamp.
double ClampAngle(double angle)
{
    return std::clamp(angle, -90.0, 90.0);
}

}  // namespace

CPropPageVZ::CPropPageVZ(QWidget* parent) : CVantorPage(tr("V"), parent)
{
    m_upper = MakeCombo(this, "verticalUpperLimit",
                        {Degrees("90°"), Degrees("75°"), Degrees("60°"), Degrees("45°"), Degrees("30°"),
                         Degrees("15°"), "0", Degrees("-15°")},
                        true);
    m_lower = MakeCombo(this, "verticalLowerLimit",
                        {Degrees("15°"), "0", Degrees("-15°"), Degrees("-30°"), Degrees("-45°"), Degrees("-60°"),
                         Degrees("-75°"), Degrees("-90°")},
                        true);
    m_stops = MakeCombo(this, "verticalStops", {"19", "17", "15", "13", "11", "9", "7", "5", "3", "1"}, true);
    m_twister = new QCheckBox(tr("Twistermode"), this);
    m_twister->setObjectName(QStringLiteral("twisterMode"));
    m_adviceLabel = new QLabel(this);
    m_adviceLabel->setObjectName(QStringLiteral("advice"));
    m_adviceLabel->setTextFormat(Qt::PlainText);

    auto* form = new QFormLayout;
    form->addRow(tr("Upper angle border"), m_upper);
    form->addRow(tr("Lower angle border"), m_lower);
    form->addRow(tr("Stopover count"), m_stops);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_twister);
    layout->addWidget(m_adviceLabel);
    layout->addStretch(1);

    // editTextChanged is raised by typing as well as by a pick from the list, so UpdateAdvice has
    // to cope with half-typed numbers.
    for (QComboBox* combo : {m_upper, m_lower, m_stops})
        connect(combo, &QComboBox::editTextChanged, this, &CPropPageVZ::UpdateAdvice);
}

bool CPropPageVZ::OnSetActive()
{
    if (m_config) {
        const CVantorConfig& config = *m_config;
        SetComboText(m_lower, FormatText("%.2f°", config.verticalLowerLimit));
        SetComboText(m_upper, FormatText("%.2f°", config.verticalUpperLimit));
        SetComboText(m_stops, FormatText("%d", config.verticalStops));
        m_twister->setEnabled(true);
        m_twister->setChecked(config.twisterMode);
        // Twister mode needs a full turn without a twist limit. The stored flag follows when the
        // page is left.
        if (config.twistLimit != -1 || config.horizontalField < 359) {
            // A horizontal field of 359 still allows the mode, 358 does not; a twist limit other
            // than -1 rules it out whatever the field is.
            m_twister->setEnabled(false);
            m_twister->setChecked(false);
        }
        // Called directly because setting a text equal to the present one raises no change signal.
        UpdateAdvice();
    }
    return CVantorPage::OnSetActive();
}

bool CPropPageVZ::OnKillActive()
{
    if (m_config) {
        CVantorConfig& config = *m_config;
        // As on the horizontal page: a value the settings file could not hold is refused.
        const auto store = [&config](const char* key, double value, double old) {
            // old was copied at the call, so the comparison still sees the previous value after
            // StoreSetting has written the new one. A refused value leaves the changed flag alone.
            if (StoreSetting(config, key, value) && value != old)
                config.changed = true;
        };
        bool finite = true;
        const double lower = ReadNumber(m_lower->currentText(), &finite);
        if (finite)
            store("verticalLowerLimit", lower, config.verticalLowerLimit);
        const double upper = ReadNumber(m_upper->currentText(), &finite);
        if (finite)
            store("verticalUpperLimit", upper, config.verticalUpperLimit);
        // A count of 0 is stored as 1, the single row that UpdateAdvice also shows for 0.
        int stops = ReadInteger(m_stops->currentText());
        if (stops == 0)
            stops = 1;
        store("verticalStops", stops, config.verticalStops);
        // Compared before the assignment below, which would make both sides equal.
        if (m_twister->isChecked() != config.twisterMode)
            config.changed = true;
        config.twisterMode = m_twister->isChecked();
    }
    return CVantorPage::OnKillActive();
}

// Works from the texts, not the settings, and accepts the two limits in either order. Equal limits
// or a count below 2 leave one row at the middle angle.
void CPropPageVZ::UpdateAdvice()
{
    const double lower = ClampAngle(ReadNumber(m_lower->currentText()));
    const double upper = ClampAngle(ReadNumber(m_upper->currentText()));
    const double max = std::max(lower, upper);
    const double min = std::min(lower, upper);
    const int stops = ReadInteger(m_stops->currentText());

    if (max != min && stops > 1) {
        // Both limits carry a row, so there is one gap fewer than rows: -90 to 90 with 7 rows
        // gives 180 / 6 = 30 degrees.
        const double step = (max - min) / (stops - 1.0);
        auto row = [&](int i) { return FormatText("%.00lf°", min + i * step); };
        QStringList rows;
        if (stops <= 5) {
            for (int i = 0; i < stops; ++i)
                rows << row(i);
        } else {
            // From six rows on the middle is left out: 7 rows over -90 to 90 read -90, -60, ...,
            // 60, 90.
            rows << row(0) << row(1) << QStringLiteral("...") << row(stops - 2) << row(stops - 1);
        }
        const QByteArray list = rows.join(QStringLiteral(" | ")).toUtf8();
        // step * pi / 360 is half the step in radians. A side s seen at focal length f spans 2 *
        // atan(s / 2f), and 90 % of half the side gives 0.45 * 36 = 16.2 and 0.45 * 24 = 10.8. A
        // step of 30 degrees has t = 0.268, hence 60 mm and 40 mm after rounding down.
        const double t = std::tan(step * M_PI / 360);
        // Across the rows, portrait format has the long side (36 mm) of the full frame.
        m_advice = FormatText(VantorFormat(236).constData(), list.constData())
            + FormatText(VantorFormat(235).constData(), TruncateToInt(std::floor(16.2 / t)),
                         TruncateToInt(std::floor(10.8 / t)));
    } else {
        const QByteArray middle = FormatText("%.02lf°", (max + min) / 2).toUtf8();
        m_advice = FormatText(VantorFormat(236).constData(), middle.constData());
    }
    // m_advice keeps its CR LF line ends for AdviceText; the label gets a copy with plain line
    // feeds.
    QString shown = m_advice;
    m_adviceLabel->setText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}
