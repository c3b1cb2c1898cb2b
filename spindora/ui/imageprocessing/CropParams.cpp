#include "spindora/ui/imageprocessing/CropParams.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/widgets/TwColorButton.h"
#include "spindora/project/TwObjectProject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

RtvConfigObjectCrop* cropNode(TwObjectProject* project)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing->crop : nullptr;
}

const int orientations[] = {0, 90, 180, 270};

} // namespace

CropParams::CropParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Crop, tr("Enable"), parent)
{
    QVBoxLayout* layout = startLayoutWithReset(tr("Reset Crop."), &resetButton);
    layout->addSpacing(10);

    auto* cropGroup = new QGroupBox(tr("Crop"), this);
    auto* grid = new QGridLayout(cropGroup);
    auto addSpin = [&](const QString& text, int row, int column, int minimum, int maximum) {
        auto* label = new QLabel(text, cropGroup);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* spin = new QSpinBox(cropGroup);
        spin->setRange(minimum, maximum);
        // A typed number is one change when it is entered, not one per key.
        spin->setKeyboardTracking(false);
        // Narrower than the widest number allows, so that the grid fits a narrow tool column.
        spin->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        spin->setMinimumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 22);
        spin->setAccessibleName(text);
        label->setBuddy(spin);
        grid->addWidget(label, row, column);
        grid->addWidget(spin, row, column + 1);
        return spin;
    };
    xSpin = addSpin(tr("X:"), 0, 0, -10000, 10000);
    ySpin = addSpin(tr("Y:"), 0, 3, -10000, 10000);
    // A crop of width or height 0 has no picture left and blocks every later change: 1 at least.
    widthSpin = addSpin(tr("Width:"), 1, 0, 1, 100000);
    heightSpin = addSpin(tr("Height:"), 1, 3, 1, 100000);
    grid->addItem(new QSpacerItem(10, 10), 0, 2);
    layout->addWidget(cropGroup);

    auto* orientationGroup = new QGroupBox(tr("Orientation"), this);
    auto* orientationRow = new QHBoxLayout(orientationGroup);
    auto* rotateLabel = new QLabel(tr("Rotate Images:"), orientationGroup);
    orientationCombo = new QComboBox(orientationGroup);
    for (int degrees : orientations)
        orientationCombo->addItem(QString::number(degrees), degrees);
    orientationCombo->setAccessibleName(tr("Rotate Images:"));
    rotateLabel->setBuddy(orientationCombo);
    orientationRow->addWidget(rotateLabel);
    orientationRow->addWidget(orientationCombo);
    orientationRow->addWidget(new QLabel(QStringLiteral("\u00b0"), orientationGroup));
    orientationRow->addStretch();
    layout->addWidget(orientationGroup);
    layout->addSpacing(10);

    auto* backgroundGroup = new QGroupBox(tr("Background"), this);
    auto* backgroundRow = new QHBoxLayout(backgroundGroup);
    auto* colorLabel = new QLabel(tr("Color:"), backgroundGroup);
    colorButton = new TwColorButton(backgroundGroup);
    colorButton->setAlphaChannelEnabled(false);
    colorButton->setToolTip(tr("Background color"));
    colorButton->setAccessibleName(tr("Background color"));
    eyedropperButton = new QPushButton(QIcon(QStringLiteral(":/images/eyedropper.png")), QString(), backgroundGroup);
    eyedropperButton->setToolTip(tr("Pick a background color from the image."));
    eyedropperButton->setAccessibleName(tr("Pick a background color from the image."));
    eyedropperButton->setCheckable(true);
    eyedropperButton->setDefault(false);
    eyedropperButton->setAutoDefault(false);
    transparentBox = new QCheckBox(tr("transparent"), backgroundGroup);
    backgroundRow->addWidget(colorLabel);
    backgroundRow->addWidget(colorButton);
    backgroundRow->addWidget(eyedropperButton);
    backgroundRow->addSpacing(10);
    backgroundRow->addWidget(transparentBox);
    backgroundRow->addStretch();
    layout->addWidget(backgroundGroup);
    layout->addStretch();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Read everything once before any change slot is connected.
    slotCropChanged();
    slotBGColorChanged();
    const RtvConfigObjectCrop* crop = cropNode(m_project);
    const bool enable = crop && crop->enable();
    for (QWidget* w : std::initializer_list<QWidget*> {xSpin, ySpin, widthSpin, heightSpin, resetButton,
                                                       transparentBox})
        w->setEnabled(enable);
    eyedropperButton->setEnabled(enable && !(crop && crop->bgTransparent()));

    connect(resetButton, &QPushButton::pressed, this, &CropParams::slotResetCrop);
    connect(xSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CropParams::slotCropXChanged);
    connect(ySpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CropParams::slotCropYChanged);
    connect(widthSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CropParams::slotCropWidthChanged);
    connect(heightSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CropParams::slotCropHeightChanged);
    connect(orientationCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CropParams::slotOrientationChanged);
    connect(colorButton, &TwColorButton::signalColorChanged, this, &CropParams::slotColorSwatchClicked);
    connect(eyedropperButton, &QPushButton::toggled, this, &CropParams::slotEyedropperToggled);
    connect(transparentBox, &QCheckBox::stateChanged, this, &CropParams::slotBGTransparentChanged);
}

void CropParams::applyEnable(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*> {xSpin, ySpin, widthSpin, heightSpin, resetButton, colorButton,
                                                       eyedropperButton, transparentBox})
        w->setEnabled(enable);
}

void CropParams::enableChanged()
{
    applyEnable(enableBox()->isChecked());
    emit signalEnableCropChanged();
}

void CropParams::slotUpdateEnable()
{
    syncEnable();
    applyEnable(enableBox()->isChecked());
}

void CropParams::slotCropChanged()
{
    const RtvConfigObjectCrop* crop = cropNode(m_project);
    if (!crop)
        return;
    // cropRect first, so that the spin boxes' change slots find no difference.
    // Blocked as well: a stored value outside a box's range must not come back as a change.
    const int x = crop->xpos(), y = crop->ypos(), w = crop->width(), h = crop->height();
    cropRect = QRect(x, y, w, h);
    const int values[4] = {x, y, w, h};
    QSpinBox* const boxes[4] = {xSpin, ySpin, widthSpin, heightSpin};
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker blocker(boxes[i]);
        boxes[i]->setValue(values[i]);
    }
    const int index = orientationCombo->findData(crop->orientation());
    {
        const QSignalBlocker blocker(orientationCombo);
        orientationCombo->setCurrentIndex(index);
    }
    update();
}

void CropParams::slotBGColorChanged()
{
    const RtvConfigObjectCrop* crop = cropNode(m_project);
    if (!crop)
        return;
    bgColor = crop->bgColor();
    const bool transparent = crop->bgTransparent();
    colorButton->setColor(bgColor);
    if (transparent)
        colorButton->setTransparent(true);
    {
        const QSignalBlocker blocker(transparentBox);
        transparentBox->setChecked(transparent);
    }
    colorButton->setEnabled(!transparent);
    if (transparent) {
        eyedropperButton->setEnabled(false);
        // Ends the eyedropper mode through slotEyedropperToggled.
        eyedropperButton->setChecked(false);
    } else {
        eyedropperButton->setEnabled(enableBox()->isChecked());
    }
}

void CropParams::slotCropXChanged()
{
    if (xSpin->value() != cropRect.left())
        emit signalCropChanged(xSpin->value() - cropRect.left(), 0, 0, 0);
}

void CropParams::slotCropYChanged()
{
    if (ySpin->value() != cropRect.top())
        emit signalCropChanged(0, ySpin->value() - cropRect.top(), 0, 0);
}

void CropParams::slotCropWidthChanged()
{
    const int width = cropRect.right() - cropRect.left() + 1;
    if (widthSpin->value() != width)
        emit signalCropChanged(0, 0, widthSpin->value() - width, 0);
}

void CropParams::slotCropHeightChanged()
{
    const int height = cropRect.bottom() - cropRect.top() + 1;
    if (heightSpin->value() != height)
        emit signalCropChanged(0, 0, 0, heightSpin->value() - height);
}

void CropParams::slotOrientationChanged(int index)
{
    const RtvConfigObjectCrop* crop = cropNode(m_project);
    if (!crop || index < 0)
        return;
    const int orientation = orientationCombo->itemData(index).toInt();
    if (orientation != crop->orientation())
        emit signalOrientationChanged(orientation);
}

void CropParams::slotResetCrop()
{
    emit signalResetCrop(cropRect.left(), cropRect.top(), cropRect.right() - cropRect.left() + 1,
                         cropRect.bottom() - cropRect.top() + 1);
}

void CropParams::emitColorDelta(const QColor& color)
{
    if (color.rgb() == bgColor.rgb())
        return;
    emit signalBGColorChanged(color.red() - bgColor.red(), color.green() - bgColor.green(),
                              color.blue() - bgColor.blue(), false);
}

void CropParams::slotColorSwatchClicked(QColor color)
{
    emitColorDelta(color);
}

void CropParams::slotBGTransparentChanged(int state)
{
    const RtvConfigObjectCrop* crop = cropNode(m_project);
    if (crop && (state == Qt::Checked) != crop->bgTransparent())
        emit signalBGColorChanged(0, 0, 0, true);
}

void CropParams::slotEyedropperToggled(bool state)
{
    if (state == eyedropperMode)
        return;
    eyedropperMode = state;
    emit signalEyedropperMode(state);
}

void CropParams::setEyedropperMode(bool state)
{
    eyedropperMode = state;
    eyedropperButton->setChecked(state);
}

void CropParams::setSampledColor(QColor, QColor processedColor)
{
    // The background is picked as the user sees it: from the processed picture.
    if (eyedropperMode)
        emitColorDelta(processedColor);
}
