/*
 * Keeps a label, a combo box or an icon in step with one camera property. setCameraProperty drops
 * the old connections, stores the new pointers, lets the virtual connectProperty join the signals
 * and then calls setupWidget, which chooses between label and combo box. The subclasses call the
 * base setupWidget first and decorate afterwards, because the base clears or refills what they
 * decorate. The boxes are filled while their signals are already connected, so a refill has to be
 * told apart from a choice made by the user.
 */
#include "spindora/camera/widgets/TwCameraPropertyWidget.h"

#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwCameraProperty.h"
#include "spindora/camera/widgets/TwCameraPropertyWidgets.h"
#include "spindora/camera/widgets/TwExposureIndicatorWidget.h"
#include "spindora/camera/widgets/TwQuickAccessCombobox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

// Q_INIT_RESOURCE declares a function and so has to be used outside any namespace, which keeps
// this function out of the unnamed one below. The static initialiser registers the pictures on the
// first call; later calls find it done.
void twInitCameraWidgetImages()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(camera_widgets);
        return true;
    }();
    (void)done;
}

namespace {

QLabel* iconLabelOfSize(int width, int height, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(width, height);
    return label;
}

QPixmap widgetImage(const char* path)
{
    // A pixmap loaded from a resource path that is not registered yet is null, so the registration
    // has to come before the load.
    twInitCameraWidgetImages();
    return QPixmap(QString::fromLatin1(path));
}

} // namespace

// ---- base ----

TwCameraPropertyWidget::TwCameraPropertyWidget(bool withCombo, QWidget* parent)
    : QWidget(parent)
    , withCombo(withCombo)
    , layout(new QHBoxLayout(this))
    , valueLabel(new QLabel(this))
    , notAvailableText(tr("n/a"))
{
    // The order is value label, combo box if there is one, stretch. Subclasses insert their icon,
    // scale or arrow row at positions counted from this order, so a new item here would shift
    // them.
    layout->addWidget(valueLabel);
    if (withCombo) {
        comboBox = new QComboBox(this);
        layout->addWidget(comboBox);
    }
    layout->addStretch();
    layout->setContentsMargins(2, 0, 0, 0);
    // A throwaway combo box supplies the height, so a row with only a label is no lower than a row
    // with a combo box.
    setMinimumHeight(QComboBox().sizeHint().height());
}

void TwCameraPropertyWidget::setCameraProperty(TwCameraProperty* newProperty, TwCameraControl* newCamera)
{
    // Without this the previous property would go on driving the widget, and binding the same
    // property again would double its connections.
    for (const QMetaObject::Connection& connection : qAsConst(connections))
        disconnect(connection);
    connections.clear();
    property = newProperty;
    camera = newCamera;
    if (property)
        connectProperty();
    // Runs for a null property too, so that the value of the previous one disappears.
    setupWidget();
}

void TwCameraPropertyWidget::connectProperty()
{
    // The link runs both ways: the box reports its index to the property, and the property moves
    // the box. Setting an index the box already has emits nothing, which stops the signals from
    // circling.
    if (comboBox) {
        keep(connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), property.data(), &TwCameraProperty::changeIndex));
        keep(connect(property.data(), &TwCameraProperty::changedIndex, comboBox, &QComboBox::setCurrentIndex));
    }
    keep(connect(property.data(), &TwCameraProperty::changedText, valueLabel, &QLabel::setText));
    keep(connect(property.data(), &TwCameraProperty::changedEnum, this, &TwCameraPropertyWidget::setupWidget));
    keep(connect(property.data(), &TwCameraProperty::changedValue, this, &TwCameraPropertyWidget::updateWidget));
}

QString TwCameraPropertyWidget::fallbackText() const
{
    if (property)
        return property->currentText();
    return camera ? notAvailableText : QStringLiteral("-");
}

void TwCameraPropertyWidget::setupWidget()
{
    // Missing and read-only settings share this path because neither offers a choice. The box is
    // emptied as well as hidden, so that it keeps no entries of an earlier property.
    if (!property || property->isReadOnly()) {
        if (comboBox) {
            // Emptying the box is no choice of the user's.
            const QSignalBlocker blocker(comboBox);
            comboBox->clear();
            comboBox->hide();
        }
        valueLabel->setText(fallbackText());
        valueLabel->show();
    } else if (!comboBox) {
        valueLabel->setText(property->currentText());
        valueLabel->show();
    } else {
        // No signal blocker here: fillComboBox raises the camera's updating flag instead, and
        // other listeners of the box still hear of the new selection.
        fillComboBox(property, comboBox);
        valueLabel->hide();
        comboBox->show();
    }
}

// Empty because label and combo box have connections of their own; subclasses with an icon or a
// scale override it.
void TwCameraPropertyWidget::updateWidget(QVariant) {}

// ---- battery ----

TwCameraPropertyWidgetBattery::TwCameraPropertyWidgetBattery(QWidget* parent)
    : TwCameraPropertyWidget(false, parent)
    , iconLabel(iconLabelOfSize(32, 16, this))
{
    layout->insertWidget(0, iconLabel);
}

QString TwCameraPropertyWidgetBattery::iconPath(int level)
{
    // The limits are exclusive: 76 gives battery_4, 75 battery_3, 6 battery_1 and 5 battery_0.
    // Negative levels end at battery_0 too.
    if (level > 75)
        return QStringLiteral(":/images/battery_4.png");
    if (level > 50)
        return QStringLiteral(":/images/battery_3.png");
    if (level > 25)
        return QStringLiteral(":/images/battery_2.png");
    if (level > 5)
        return QStringLiteral(":/images/battery_1.png");
    return QStringLiteral(":/images/battery_0.png");
}

void TwCameraPropertyWidgetBattery::setupWidget()
{
    TwCameraPropertyWidget::setupWidget();
    // changedValue reports only later changes, so the present level is drawn here. With a null
    // property the empty variant is not read; the call just hides the icon.
    updateWidget(property ? property->value() : QVariant());
}

void TwCameraPropertyWidgetBattery::updateWidget(QVariant value)
{
    if (!property) {
        iconLabel->hide();
        return;
    }
    twInitCameraWidgetImages();
    // A value that does not convert to a number becomes 0 and shows the battery_0 picture.
    iconLabel->setPixmap(QPixmap(iconPath(value.toInt())));
    iconLabel->show();
}

// ---- focal length ----

TwCameraPropertyWidgetFocalLength::TwCameraPropertyWidgetFocalLength(QWidget* parent)
    : TwCameraPropertyWidget(false, parent)
    , iconLabel(iconLabelOfSize(32, 16, this))
{
    // fallbackText then leaves the label blank when a camera lacks this setting, in keeping with
    // the icon that setupWidget hides.
    notAvailableText.clear();
    iconLabel->setPixmap(widgetImage(":/images/focal_length.png"));
    layout->insertWidget(0, iconLabel);
}

void TwCameraPropertyWidgetFocalLength::setupWidget()
{
    TwCameraPropertyWidget::setupWidget();
    // A read-only setting keeps its icon; only a missing one loses it.
    iconLabel->setVisible(property != nullptr);
}

// ---- exposure indicator ----

TwCameraPropertyWidgetExposureIndicator::TwCameraPropertyWidgetExposureIndicator(QWidget* parent)
    : TwCameraPropertyWidget(false, parent)
    , indicator(new TwExposureIndicatorWidget(this))
    , iconLabel(iconLabelOfSize(32, 16, this))
{
    notAvailableText.clear();
    iconLabel->setPixmap(widgetImage(":/images/exposure_compensation.png"));
    layout->insertWidget(0, iconLabel);
    // Before the stretch: icon, value, scale.
    layout->insertWidget(2, indicator);
    // Added behind the stretch, so the gap lies at the right edge of the row.
    layout->addSpacing(10);
    // The fixed width keeps the scale from moving sideways when the value's text gets longer or
    // shorter.
    valueLabel->setFixedWidth(35);
}

void TwCameraPropertyWidgetExposureIndicator::setupWidget()
{
    TwCameraPropertyWidget::setupWidget();
    indicator->setVisible(property != nullptr);
    iconLabel->setVisible(property != nullptr);
    // The scale shows the value the camera has now, not only the next change.
    if (property)
        updateWidget(property->value());
}

void TwCameraPropertyWidgetExposureIndicator::updateWidget(QVariant value)
{
    // The scale needs a number where the label shows text, so the property converts the raw value.
    // It is passed on without limits, since the scale draws values beyond its ends itself.
    if (property)
        indicator->setExposureValue(float(property->valueNumber(value)));
}

// ---- white balance ----

TwCameraPropertyWidgetWB::TwCameraPropertyWidgetWB(bool withCombo, QWidget* parent)
    : TwCameraPropertyWidget(withCombo, parent)
{
}

void TwCameraPropertyWidgetWB::setupWidget()
{
    // fillComboBox adds entries with empty icons, so the icons have to be set again after each
    // rebuild. For a read-only property the base has emptied the box and the loop below does
    // nothing.
    TwCameraPropertyWidget::setupWidget();
    if (!comboBox || !property)
        return;
    for (int i = 0; i < comboBox->count(); ++i)
        comboBox->setItemIcon(i, property->valueIcon(comboBox->itemData(i)));
}

// ---- shooting mode ----

TwCameraPropertyWidgetProgramMode::TwCameraPropertyWidgetProgramMode(QWidget* parent)
    : TwCameraPropertyWidget(true, parent)
    , iconLabel(iconLabelOfSize(20, 20, this))
{
    layout->insertWidget(0, iconLabel);
}

void TwCameraPropertyWidgetProgramMode::setupWidget()
{
    TwCameraPropertyWidget::setupWidget();
    if (!property) {
        iconLabel->hide();
    } else if (!property->isReadOnly()) {
        // The selected entry carries the icon itself while the box is shown, so a separate label
        // would show it twice.
        iconLabel->hide();
        for (int i = 0; i < comboBox->count(); ++i)
            comboBox->setItemIcon(i, property->valueIcon(comboBox->itemData(i)));
    } else {
        iconLabel->setPixmap(property->valueIcon(QVariant(property->value().toInt())).pixmap(20, 20));
        iconLabel->show();
    }
}

void TwCameraPropertyWidgetProgramMode::updateWidget(QVariant value)
{
    // A writable setting changes its icon together with the selected entry; only the label of a
    // read-only one has to be redrawn.
    if (property && property->isReadOnly())
        iconLabel->setPixmap(property->valueIcon(QVariant(value.toInt())).pixmap(20, 20));
}

// ---- quick combo box ----

TwCameraPropertyWidgetQuickCombobox::TwCameraPropertyWidgetQuickCombobox(QWidget* parent)
    : TwCameraPropertyWidget(false, parent)
    , quickCombo(new TwQuickAccessCombobox(this))
    , leftButton(new QPushButton(this))
    , rightButton(new QPushButton(this))
{
    // The images below are read straight from resource paths, without widgetImage, so the
    // registration is needed here. The base was told to make no combo box: comboBox stays null and
    // quickCombo is looked after by this class alone.
    twInitCameraWidgetImages();
    const QImage right(QStringLiteral(":/images/arrow_right.png"));
    const QImage rightDisabled(QStringLiteral(":/images/arrow_right_disabled.png"));
    // Flipped left to right, so the left arrows need no picture files of their own.
    arrowImages[0] = right.mirrored(true, false);
    arrowImages[1] = rightDisabled.mirrored(true, false);
    arrowImages[2] = right;
    arrowImages[3] = rightDisabled;
    for (QPushButton* button : {leftButton, rightButton}) {
        // In a dialog a push button may become the one that Enter presses; with both flags off
        // Enter does not step the value.
        button->setDefault(false);
        button->setAutoDefault(false);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton{border: none; margin: 0px -5px;}"));
    }
    leftButton->setIcon(QIcon(QPixmap::fromImage(arrowImages[0])));
    rightButton->setIcon(QIcon(QPixmap::fromImage(arrowImages[2])));
    leftButton->setToolTip(tr("Previous value"));
    leftButton->setAccessibleName(tr("Previous value"));
    rightButton->setToolTip(tr("Next value"));
    rightButton->setAccessibleName(tr("Next value"));
    // pressed comes when the mouse button goes down, so the value steps without waiting for the
    // release.
    connect(leftButton, &QPushButton::pressed, this, &TwCameraPropertyWidgetQuickCombobox::leftPressed);
    connect(rightButton, &QPushButton::pressed, this, &TwCameraPropertyWidgetQuickCombobox::rightPressed);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(leftButton);
    row->addWidget(quickCombo);
    row->addWidget(rightButton);
    layout->insertLayout(1, row);
}

void TwCameraPropertyWidgetQuickCombobox::connectProperty()
{
    // Directly connected slots run in the order of their connection: the property takes the new
    // index first, then the arrows are redrawn.
    keep(connect(quickCombo, qOverload<int>(&QComboBox::currentIndexChanged), property.data(), &TwCameraProperty::changeIndex));
    keep(connect(quickCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &TwCameraPropertyWidgetQuickCombobox::updateButtons));
    keep(connect(property.data(), &TwCameraProperty::changedIndex, quickCombo, &QComboBox::setCurrentIndex));
    // The base finds comboBox null and joins only the label, changedEnum and changedValue, so no
    // index connection is made twice.
    TwCameraPropertyWidget::connectProperty();
}

void TwCameraPropertyWidgetQuickCombobox::setupWidget()
{
    TwCameraPropertyWidget::setupWidget();
    if (property && !property->isReadOnly()) {
        fillComboBox(property, quickCombo);
        quickCombo->show();
        leftButton->show();
        rightButton->show();
        // The base has just shown this label, because without comboBox it takes the widget for a
        // label-only one.
        valueLabel->hide();
    } else {
        {
            // clear() emits currentIndexChanged(-1), which would reach changeIndex of a bound
            // read-only property.
            const QSignalBlocker blocker(quickCombo);
            quickCombo->clear();
        }
        quickCombo->hide();
        leftButton->hide();
        rightButton->hide();
        valueLabel->setText(fallbackText());
        valueLabel->show();
    }
    updateWidget(property ? property->value() : QVariant());
    updateButtons();
}

void TwCameraPropertyWidgetQuickCombobox::stepBy(int delta)
{
    // Steps past an end are dropped: with five entries, index 4 plus 1 gives 5, above the last
    // index 4, and the selection stays. In an empty box, index -1 and count 0 let no step through.
    const int index = quickCombo->currentIndex() + delta;
    if (index >= 0 && index <= quickCombo->count() - 1)
        quickCombo->setCurrentIndex(index);
    updateButtons();
}

void TwCameraPropertyWidgetQuickCombobox::leftPressed()
{
    stepBy(-step);
}

void TwCameraPropertyWidgetQuickCombobox::rightPressed()
{
    stepBy(step);
}

void TwCameraPropertyWidgetQuickCombobox::updateButtons()
{
    // With five entries, index 0 greys the left arrow, index 4 greys the right one, and 1 to 3
    // restore both.
    const int index = quickCombo->currentIndex();
    // The button at the other end keeps its picture; the buttons are never disabled.
    if (index == 0) {
        leftButton->setIcon(QIcon(QPixmap::fromImage(arrowImages[1])));
    } else if (index == quickCombo->count() - 1) {
        rightButton->setIcon(QIcon(QPixmap::fromImage(arrowImages[3])));
    } else {
        leftButton->setIcon(QIcon(QPixmap::fromImage(arrowImages[0])));
        rightButton->setIcon(QIcon(QPixmap::fromImage(arrowImages[2])));
    }
}
