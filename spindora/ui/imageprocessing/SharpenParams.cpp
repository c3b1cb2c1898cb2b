#include "spindora/ui/imageprocessing/SharpenParams.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/project/TwObjectProject.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

RtvConfigObjectSharpen* sharpenNode(TwObjectProject* project)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing->sharpen : nullptr;
}

constexpr double defaultAmount = 60.0;
constexpr double defaultThreshold = 0.0;
constexpr double defaultRadius = 1.2;

} // namespace

SharpenParams::SharpenParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Sharpen, tr("Enable"), parent)
{
    QVBoxLayout* layout = startLayoutWithReset(tr("Reset Sharpen Parameters."), &resetButton);
    layout->addSpacing(10);

    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const QString& text, int sliderMaximum, double spinMaximum, const QString& unit,
                      QSlider*& slider, QDoubleSpinBox*& spin) {
        auto* label = new QLabel(text, this);
        slider = new QSlider(Qt::Horizontal, this);
        slider->setFixedWidth(120);
        // One change per drag, when the slider is let go.
        slider->setTracking(false);
        slider->setRange(0, sliderMaximum);
        slider->setAccessibleName(text);
        spin = new QDoubleSpinBox(this);
        spin->setRange(0.0, spinMaximum);
        spin->setDecimals(1);
        spin->setFixedWidth(50);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // A typed number is one change when it is entered, not one per key.
        spin->setKeyboardTracking(false);
        spin->setAccessibleName(text);
        label->setBuddy(spin);
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(spin, row, 2);
        grid->addWidget(new QLabel(unit, this), row, 3);
    };
    addRow(0, tr("Amount:"), 2000, 200.0, tr("%"), amountSlider, amountSpin);
    addRow(1, tr("Radius:"), 50, 5.0, tr("pixels"), radiusSlider, radiusSpin);
    addRow(2, tr("Threshold:"), 2550, 255.0, tr("levels"), thresholdSlider, thresholdSpin);
    layout->addLayout(grid);
    layout->addStretch();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    for (Value value : {Amount, Radius, Threshold})
        showStored(value);
    applyEnable(enableBox()->isChecked());

    connect(resetButton, &QPushButton::pressed, this, &SharpenParams::slotResetSharpen);
    connect(amountSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &SharpenParams::slotAmountChangeSlider);
    connect(radiusSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &SharpenParams::slotRadiusChangeSlider);
    connect(thresholdSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &SharpenParams::slotThresholdChangeSlider);
    connect(amountSlider, &QSlider::valueChanged, this, &SharpenParams::slotAmountChangeSpinBox);
    connect(radiusSlider, &QSlider::valueChanged, this, &SharpenParams::slotRadiusChangeSpinBox);
    connect(thresholdSlider, &QSlider::valueChanged, this, &SharpenParams::slotThresholdChangeSpinBox);
}

int SharpenParams::sliderPosition(double value)
{
    const double x = value * 10.0;
    return int(x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

QSlider* SharpenParams::slider(Value value) const
{
    return value == Amount ? amountSlider : value == Radius ? radiusSlider : thresholdSlider;
}

QDoubleSpinBox* SharpenParams::spin(Value value) const
{
    return value == Amount ? amountSpin : value == Radius ? radiusSpin : thresholdSpin;
}

double SharpenParams::stored(Value value) const
{
    const RtvConfigObjectSharpen* sharpen = sharpenNode(m_project);
    if (!sharpen)
        return value == Amount ? defaultAmount : value == Radius ? defaultRadius : defaultThreshold;
    return value == Amount ? sharpen->amount() : value == Radius ? sharpen->radius() : sharpen->threshold();
}

void SharpenParams::showStored(Value value)
{
    // Both blocked: a stored value off the tenths grid must not come back as a change.
    const double x = stored(value);
    {
        const QSignalBlocker blocker(spin(value));
        spin(value)->setValue(x);
    }
    const QSignalBlocker blocker(slider(value));
    slider(value)->setValue(sliderPosition(x));
}

void SharpenParams::spinChanged(Value value, double x)
{
    if (slider(value)->value() != int(x * 10.0)) {
        const QSignalBlocker blocker(slider(value));
        slider(value)->setValue(sliderPosition(x));
    }
    const double d = x - stored(value);
    // Differences below the spin box's tenth are the stored value's own rounding, no edit.
    if (std::fabs(d) < 0.05)
        return;
    if (value == Amount)
        emit signalSharpenAmountChanged(d);
    else if (value == Radius)
        emit signalSharpenRadiusChanged(d);
    else
        emit signalSharpenThresholdChanged(d);
}

void SharpenParams::sliderChanged(Value value, int position)
{
    const double x = position / 10.0;
    if (x != spin(value)->value())
        spin(value)->setValue(x);
}

void SharpenParams::slotAmountChangeSlider(double value)
{
    spinChanged(Amount, value);
}

void SharpenParams::slotThresholdChangeSlider(double value)
{
    spinChanged(Threshold, value);
}

void SharpenParams::slotRadiusChangeSlider(double value)
{
    spinChanged(Radius, value);
}

void SharpenParams::slotAmountChangeSpinBox(int position)
{
    sliderChanged(Amount, position);
}

void SharpenParams::slotThresholdChangeSpinBox(int position)
{
    sliderChanged(Threshold, position);
}

void SharpenParams::slotRadiusChangeSpinBox(int position)
{
    sliderChanged(Radius, position);
}

void SharpenParams::slotSharpenAmountChanged()
{
    showStored(Amount);
}

void SharpenParams::slotSharpenThresholdChanged()
{
    showStored(Threshold);
}

void SharpenParams::slotSharpenRadiusChanged()
{
    showStored(Radius);
}

void SharpenParams::slotResetSharpen()
{
    // Always one step, even when everything is at its default already.
    emit signalSharpenValuesChanged(defaultAmount - amountSpin->value(), defaultThreshold - thresholdSpin->value(),
                                    defaultRadius - radiusSpin->value());
}

void SharpenParams::applyEnable(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*> {resetButton, amountSlider, amountSpin, radiusSlider, radiusSpin,
                                                       thresholdSlider, thresholdSpin})
        w->setEnabled(enable);
}

void SharpenParams::enableChanged()
{
    applyEnable(enableBox()->isChecked());
    emit signalEnableSharpenChanged();
}

void SharpenParams::slotUpdateEnable()
{
    syncEnable();
    applyEnable(enableBox()->isChecked());
}
