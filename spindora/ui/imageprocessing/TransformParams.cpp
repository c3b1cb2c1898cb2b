/*
 * Builds the panel of offset fields, edit buttons and helper opacity, and turns edits into signals
 * that carry differences. An edited offset is compared with the stored value, or for the crop with
 * a cached one; the refresh slots write the fields with their signals blocked, so showing a value
 * does not count as an edit. Buttons and focused fields both switch the edit mode and share the
 * mode flags, m_settingButtons and checkOnly(). The current row, column and state have to be set
 * before a refresh, since they choose the individual and dewobble nodes that are read.
 */
#include "spindora/ui/imageprocessing/TransformParams.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/project/TwObjectProject.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int offsetLimit = 10000;
constexpr int defaultHelperAlpha = 20;

// Indexed by DewobbleField, so the order has to match that enum, and with it the order of the
// deltas in signalDewobbleTransformChanged().
const char* const dewobbleKeys[] = {"majoroffx", "majoroffy", "minoroffx", "minoroffy", "rowoffx", "rowoffy"};

// Sets a field to a stored value without announcing it: a refresh never emits, not even when
// the stored value lies outside the field's range.
void showQuietly(QSpinBox* field, int value)
{
    // The row fields are null in a project of one row, and showDewobble() passes them all the
    // same.
    if (!field)
        return;
    // A stored 12000 is cut to the limit of 10000 by setValue(); unblocked, the change handler
    // would compare 10000 with 12000 and emit a difference of -2000.
    const QSignalBlocker blocker(field);
    field->setValue(value);
}

} // namespace

void FocusSpinBox::focusInEvent(QFocusEvent* event)
{
    emit focusIn();
    QSpinBox::focusInEvent(event);
}

TransformParams::TransformParams(TwObjectProject* project, QWidget* parent)
    : ToolPanel(project, Correction::Transform, tr("Enable"), parent)
{
    // The base laid out the switch alone: this panel's rows replace that layout's items.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    auto* top = new QHBoxLayout;
    top->addWidget(enableBox());
    top->addStretch();
    layout->addLayout(top);
    layout->addSpacing(10);

    // At least one column, so the anchor's range never ends at -1: 8 columns give 0 to 7, and no
    // project gives 0 to 0.
    const int columns = project ? qMax(1, project->columns()) : 1;
    const bool rows = project && project->rows() > 1;

    auto makeField = [this](const QString& name, int minimum, int maximum) {
        auto* field = new FocusSpinBox(this);
        field->setRange(minimum, maximum);
        // A typed number is one change when it is entered, not one per key.
        field->setKeyboardTracking(false);
        field->setAccessibleName(name);
        return field;
    };
    auto makeEditButton = [this](const QString& tip) {
        auto* button = new QPushButton(QIcon(QStringLiteral(":/images/edit.png")), QString(), this);
        button->setCheckable(true);
        // Keeps Enter, pressed in a field of a dialog, from clicking an edit button.
        button->setDefault(false);
        button->setAutoDefault(false);
        button->setFixedWidth(button->sizeHint().height());
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        return button;
    };
    // A row of "X:" field, 10 pixels, "Y:" field, stretch, and the edit button when there is one.
    auto xyRow = [this](const QString& what, FocusSpinBox* x, FocusSpinBox* y, QPushButton* edit) {
        auto* row = new QHBoxLayout;
        auto* xLabel = new QLabel(tr("X:"), this);
        xLabel->setBuddy(x);
        auto* yLabel = new QLabel(tr("Y:"), this);
        yLabel->setBuddy(y);
        x->setAccessibleName(what + QLatin1Char(' ') + tr("X:"));
        y->setAccessibleName(what + QLatin1Char(' ') + tr("Y:"));
        row->addWidget(xLabel);
        row->addWidget(x);
        row->addSpacing(10);
        row->addWidget(yLabel);
        row->addWidget(y);
        row->addStretch();
        if (edit)
            row->addWidget(edit);
        return row;
    };

    cropGroup = new QGroupBox(tr("Crop"), this);
    cropX = makeField(QString(), -offsetLimit, offsetLimit);
    cropY = makeField(QString(), -offsetLimit, offsetLimit);
    cropEdit = makeEditButton(tr("Move the crop in the view"));
    auto* cropLayout = new QVBoxLayout(cropGroup);
    cropLayout->addLayout(xyRow(tr("Crop"), cropX, cropY, cropEdit));
    layout->addWidget(cropGroup);

    individualGroup = new QGroupBox(tr("Individual Offset"), this);
    indX = makeField(QString(), -offsetLimit, offsetLimit);
    indY = makeField(QString(), -offsetLimit, offsetLimit);
    indEdit = makeEditButton(tr("Move the current image in the view"));
    auto* individualLayout = new QVBoxLayout(individualGroup);
    individualLayout->addLayout(xyRow(tr("Individual Offset"), indX, indY, indEdit));
    layout->addWidget(individualGroup);

    dewobbleGroup = new QGroupBox(tr("Dewobble"), this);
    auto* dewobbleLayout = new QVBoxLayout(dewobbleGroup);
    anchorImage = makeField(tr("Anchor Image:"), 0, columns - 1);
    // Stepping up from the last image leads back to image 0, and down from 0 to the last.
    anchorImage->setWrapping(true);
    auto* anchorRow = new QHBoxLayout;
    auto* anchorLabel = new QLabel(tr("Anchor Image:"), this);
    anchorLabel->setBuddy(anchorImage);
    anchorRow->addWidget(anchorLabel);
    anchorRow->addWidget(anchorImage);
    anchorRow->addStretch();
    dewobbleLayout->addLayout(anchorRow);
    dewobbleLayout->addSpacing(10);
    majorX = makeField(QString(), -offsetLimit, offsetLimit);
    majorY = makeField(QString(), -offsetLimit, offsetLimit);
    majorEdit = makeEditButton(tr("Set the major offset in the view"));
    dewobbleLayout->addWidget(new QLabel(tr("Offset Major:"), this));
    dewobbleLayout->addLayout(xyRow(tr("Offset Major:"), majorX, majorY, majorEdit));
    minorX = makeField(QString(), -offsetLimit, offsetLimit);
    minorY = makeField(QString(), -offsetLimit, offsetLimit);
    minorEdit = makeEditButton(tr("Set the minor offset in the view"));
    dewobbleLayout->addWidget(new QLabel(tr("Offset Minor:"), this));
    dewobbleLayout->addLayout(xyRow(tr("Offset Minor:"), minorX, minorY, minorEdit));
    layout->addWidget(dewobbleGroup);

    // In a project of one row the row group, its fields and its button stay null, so code that
    // reaches them through a loop or editButton() has to check.
    if (rows) {
        rowGroup = new QGroupBox(tr("Row Offset"), this);
        rowX = makeField(QString(), -offsetLimit, offsetLimit);
        rowY = makeField(QString(), -offsetLimit, offsetLimit);
        rowEdit = makeEditButton(tr("Move the current row in the view"));
        auto* rowLayout = new QVBoxLayout(rowGroup);
        rowLayout->addLayout(xyRow(tr("Row Offset"), rowX, rowY, rowEdit));
        layout->addWidget(rowGroup);
    }
    layout->addStretch();

    displayGroup = new QGroupBox(tr("Display"), this);
    auto* displayLayout = new QHBoxLayout(displayGroup);
    auto* alphaLabel = new QLabel(tr("Helper Alpha:"), this);
    helperAlphaSlider = new QSlider(Qt::Horizontal, this);
    helperAlphaSlider->setRange(0, 100);
    helperAlphaSlider->setFixedWidth(100);
    helperAlphaSlider->setAccessibleName(tr("Helper Alpha:"));
    helperAlphaSpin = new QSpinBox(this);
    helperAlphaSpin->setRange(0, 100);
    helperAlphaSpin->setSuffix(tr("%"));
    helperAlphaSpin->setKeyboardTracking(false);
    helperAlphaSpin->setAccessibleName(tr("Helper Alpha:"));
    alphaLabel->setBuddy(helperAlphaSpin);
    displayLayout->addWidget(alphaLabel);
    displayLayout->addWidget(helperAlphaSlider);
    displayLayout->addWidget(helperAlphaSpin);
    displayLayout->addStretch();
    layout->addWidget(displayGroup);
    // Slider and spin box set each other; the circle ends because setValue() with an equal value
    // emits nothing. Only the slider's change is announced, so one edit gives one
    // signalHelperAlphaChanged(), whichever control it began in.
    connect(helperAlphaSlider, &QSlider::valueChanged, helperAlphaSpin, &QSpinBox::setValue);
    connect(helperAlphaSpin, QOverload<int>::of(&QSpinBox::valueChanged), helperAlphaSlider, &QSlider::setValue);
    connect(helperAlphaSlider, &QSlider::valueChanged, this, &TransformParams::signalHelperAlphaChanged);
    // Moves the slider to 20 as well. This happens while the panel is being built, so no outside
    // receiver hears of the first value.
    helperAlphaSpin->setValue(defaultHelperAlpha);

    // Values, with the crop position cached, before the change handlers are connected.
    slotCropChanged();
    updateValues();
    // Matches cropEditMode, which starts as true. The toggle handlers are connected further down,
    // so this announces no mode.
    cropEdit->setChecked(true);
    // The display follows the switch only from its first change on.
    for (QGroupBox* group : {cropGroup, individualGroup, dewobbleGroup, rowGroup})
        if (group)
            group->setEnabled(enableBox()->isChecked());

    for (const Mode mode : {Crop, Individual, Major, Minor, Row}) {
        if (QPushButton* button = editButton(mode))
            connect(button, &QPushButton::toggled, this, [this, mode](bool checked) { editToggled(mode, checked); });
    }
    const auto onFocus = [this](FocusSpinBox* field, Mode mode) {
        if (field)
            connect(field, &FocusSpinBox::focusIn, this, [this, field, mode] { fieldFocused(mode, field); });
    };
    onFocus(cropX, Crop);
    onFocus(cropY, Crop);
    onFocus(indX, Individual);
    onFocus(indY, Individual);
    onFocus(anchorImage, Major);
    onFocus(majorX, Major);
    onFocus(majorY, Major);
    onFocus(minorX, Minor);
    onFocus(minorY, Minor);
    onFocus(rowX, Row);
    onFocus(rowY, Row);

    const auto changed = QOverload<int>::of(&QSpinBox::valueChanged);
    // The cache moves only in slotCropChanged(). With 100 cached, an entry of 130 emits 30; a
    // further entry of 135 emits 35 if no refresh came between, so the window has to refresh after
    // applying a difference.
    connect(cropX, changed, this, [this](int value) {
        if (value != m_cropLeft)
            emit signalCropChanged(value - m_cropLeft, 0, 0, 0);
    });
    connect(cropY, changed, this, [this](int value) {
        if (value != m_cropTop)
            emit signalCropChanged(0, value - m_cropTop, 0, 0);
    });
    // The stored value is read when the field changes: with 5 stored, an entry of 8 emits 3. The
    // row, column and state sent along are those the value was read for.
    connect(indX, changed, this, [this](int value) {
        const RtvConfigObjectTransformIndividual* node = individualNode();
        const int stored = node ? node->offX() : 0;
        if (value != stored)
            emit signalIndTransChanged(value - stored, 0, currentRow, currentColumn, currentState);
    });
    connect(indY, changed, this, [this](int value) {
        const RtvConfigObjectTransformIndividual* node = individualNode();
        const int stored = node ? node->offY() : 0;
        if (value != stored)
            emit signalIndTransChanged(0, value - stored, currentRow, currentColumn, currentState);
    });
    // Wrapping shows in the difference: with 8 columns and 7 stored, a step up from image 7 gives
    // 0 and emits -7.
    connect(anchorImage, changed, this, [this](int value) {
        const RtvConfigObjectTransformDewobble* node = dewobbleNode();
        const int stored = node ? node->anchorImage() : 0;
        if (value != stored)
            emit signalDewobbleAnchorImageChanged(currentRow, currentState, value - stored);
    });
    const QList<QPair<FocusSpinBox*, DewobbleField>> dewobbleFields = {
        {majorX, MajorX}, {majorY, MajorY}, {minorX, MinorX}, {minorY, MinorY}, {rowX, RowX}, {rowY, RowY}};
    for (const auto& entry : dewobbleFields) {
        if (entry.first) {
            const DewobbleField field = entry.second;
            connect(entry.first, changed, this, [this, field](int value) { dewobbleFieldChanged(field, value); });
        }
    }
}

// ---- configuration ----------------------------------------------------------------------------

RtvConfigObjectTransform* TransformParams::transformNode() const
{
    RtvConfigObject* configuration = m_project ? m_project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing->transform : nullptr;
}

RtvConfigObjectTransformIndividual* TransformParams::individualNode() const
{
    RtvConfigObjectTransform* transform = transformNode();
    return transform ? transform->individualTransform(currentRow, currentColumn, currentState) : nullptr;
}

// Looked up by row and state without a column, so the panel shows the same dewobble offsets for
// each column of a row.
RtvConfigObjectTransformDewobble* TransformParams::dewobbleNode() const
{
    RtvConfigObjectTransform* transform = transformNode();
    return transform ? transform->dewobbleTransform(currentRow, currentState) : nullptr;
}

int TransformParams::storedDewobble(DewobbleField field) const
{
    const RtvConfigObjectTransformDewobble* node = dewobbleNode();
    return node ? node->getInt(dewobbleKeys[field], 0) : 0;
}

void TransformParams::dewobbleFieldChanged(DewobbleField field, int value)
{
    const int delta = value - storedDewobble(field);
    if (delta == 0)
        return;
    // The signal carries six deltas, and one edit fills a single place: major y going from 4 to 9
    // emits 0, 5, 0, 0, 0, 0 after row and state.
    int deltas[6] = {0, 0, 0, 0, 0, 0};
    deltas[field] = delta;
    emit signalDewobbleTransformChanged(currentRow, currentState, deltas[0], deltas[1], deltas[2], deltas[3], deltas[4],
                                        deltas[5]);
}

// ---- refresh ----------------------------------------------------------------------------------

void TransformParams::slotCropChanged()
{
    RtvConfigObject* configuration = m_project ? m_project->configuration() : nullptr;
    const RtvConfigObjectCrop* crop = configuration ? configuration->imageprocessing->crop : nullptr;
    // The cache first: the deltas of the fields are taken against it.
    m_cropLeft = crop ? crop->getInt("xpos", 0) : 0;
    m_cropTop = crop ? crop->getInt("ypos", 0) : 0;
    showQuietly(cropX, m_cropLeft);
    showQuietly(cropY, m_cropTop);
    update();
}

void TransformParams::slotIndTransChanged()
{
    const RtvConfigObjectTransformIndividual* node = individualNode();
    showQuietly(indX, node ? node->offX() : 0);
    showQuietly(indY, node ? node->offY() : 0);
}

void TransformParams::showDewobble()
{
    const RtvConfigObjectTransformDewobble* node = dewobbleNode();
    showQuietly(anchorImage, node ? node->anchorImage() : 0);
    const QList<QPair<FocusSpinBox*, DewobbleField>> fields = {
        {majorX, MajorX}, {majorY, MajorY}, {minorX, MinorX}, {minorY, MinorY}, {rowX, RowX}, {rowY, RowY}};
    for (const auto& entry : fields)
        showQuietly(entry.first, storedDewobble(entry.second));
}

void TransformParams::slotDewobbleTransformChanged()
{
    showDewobble();
    update();
}

// Leaves the crop out, since it does not depend on the current cell and has slotCropChanged() for
// itself.
void TransformParams::updateValues()
{
    slotIndTransChanged();
    showDewobble();
}

// ---- enable -----------------------------------------------------------------------------------

void TransformParams::slotUpdateEnable()
{
    RtvConfigObjectTransform* transform = transformNode();
    // No transform node counts as off. When the box differs from the stored state, checking or
    // unchecking it runs the base's handler; if there is a node, that writes the value once more
    // and calls enableChanged().
    const bool stored = transform && transform->enable();
    // A change runs as the user's would: groups, crop mode, announcement.
    if (enableBox()->isChecked() != stored)
        enableBox()->setChecked(stored);
}

void TransformParams::enableChanged()
{
    applyEnable(enableBox()->isChecked());
    // A change of the switch, on or off, goes back to crop mode. If another mode was set, this
    // runs editToggled(), so the mode signals go out before signalEnableTransformChanged(); if
    // crop was set, nothing toggles.
    cropEdit->setChecked(true);
    emit signalEnableTransformChanged();
}

void TransformParams::applyEnable(bool enabled)
{
    // Takes in the display group, which the constructor leaves enabled.
    for (QGroupBox* group : {cropGroup, individualGroup, dewobbleGroup, rowGroup, displayGroup})
        if (group)
            group->setEnabled(enabled);
}

// ---- edit modes -------------------------------------------------------------------------------

QPushButton* TransformParams::editButton(Mode mode) const
{
    switch (mode) {
    case Crop:
        return cropEdit;
    case Individual:
        return indEdit;
    case Major:
        return majorEdit;
    case Minor:
        return minorEdit;
    case Row:
        break;
    }
    // Null in a project of one row.
    return rowEdit;
}

bool& TransformParams::modeFlag(Mode mode)
{
    switch (mode) {
    case Crop:
        return cropEditMode;
    case Individual:
        return indTransEditMode;
    case Major:
        return dewobbleMajorEditMode;
    case Minor:
        return dewobbleMinorEditMode;
    case Row:
        break;
    }
    return dewobbleRowEditMode;
}

// Takes an int because Mode is private to the class: 2 is Major, 3 is Minor, and any other number
// gives the row type, so only the three dewobble modes may be passed.
static DewobbleType dewobbleType(int mode)
{
    return mode == 2 ? DewobbleMajor : mode == 3 ? DewobbleMinor : DewobbleRow;
}

// Expects m_settingButtons to be false on entry, since it is cleared at the end, and mode to have
// a button. Both callers block the button's own signals because they have announced the mode
// themselves.
void TransformParams::checkOnly(Mode mode, bool blockOwnSignals)
{
    m_settingButtons = true;
    {
        QPushButton* own = editButton(mode);
        const QSignalBlocker blocker(blockOwnSignals ? own : nullptr);
        own->setChecked(true);
    }
    // Their handlers announce what is left, after the new mode was announced.
    for (const Mode other : {Crop, Individual, Major, Minor, Row}) {
        QPushButton* button = editButton(other);
        if (other != mode && button)
            button->setChecked(false);
    }
    m_settingButtons = false;
}

// Going from crop to individual, the individual button's toggle announces individual on and sets
// its flag; then checkOnly() unchecks the crop button, whose own call of this method announces
// crop off, if the panel is the active tool, and returns at the m_settingButtons test.
void TransformParams::editToggled(Mode mode, bool checked)
{
    bool& flag = modeFlag(mode);
    switch (mode) {
    case Crop:
        if (isActiveTool)
            emit signalToggleCropTransformMode(checked);
        break;
    case Individual:
        emit signalToggleIndividualTransformMode(checked);
        break;
    case Major:
    case Minor:
    case Row: {
        if (flag && checked && !m_settingButtons) {
            const QSignalBlocker blocker(editButton(mode));
            editButton(mode)->setChecked(true);
            return;
        }
        // Major to minor: minor is announced on, and when major is then unchecked the minor flag
        // is already set, so no off goes out. Major to crop: no other dewobble flag is set, so off
        // goes out with the major type.
        bool otherDewobble = false;
        for (const Mode other : {Major, Minor, Row})
            otherDewobble = otherDewobble || (other != mode && modeFlag(other));
        // From one dewobble button to another only the new type is announced; off only when
        // no dewobble button stays checked.
        if (checked || !otherDewobble)
            emit signalToggleDewobbleMode(checked, dewobbleType(mode));
        break;
    }
    }
    // Has to be set before the button changes below: after a click on the checked button,
    // setChecked(true) calls this method again, and that inner call leaves the flag true. Setting
    // it afterwards would put it back to false.
    flag = checked;
    if (m_settingButtons)
        return;
    // A click on the checked button leaves it checked (its mode went off and on again).
    m_settingButtons = true;
    editButton(mode)->setChecked(true);
    m_settingButtons = false;
    if (checked)
        checkOnly(mode, true);
}

void TransformParams::fieldFocused(Mode mode, FocusSpinBox* field)
{
    // The anchor belongs to the major mode and leaves it as it is.
    if (field == anchorImage && dewobbleMajorEditMode)
        return;
    bool& flag = modeFlag(mode);
    bool announce = true;
    // Crop, while the panel is the active tool, and individual are announced at each focus, also
    // when the mode is on already, so moving from X to Y sends on again.
    if (mode == Crop) {
        if (isActiveTool)
            emit signalToggleCropTransformMode(true);
    } else if (mode == Individual) {
        emit signalToggleIndividualTransformMode(true);
    } else if (flag && !m_settingButtons) {
        // Focus moving within a dewobble mode, such as from major X to major Y, announces nothing
        // and leaves the flag and the other buttons alone.
        const QSignalBlocker blocker(editButton(mode));
        editButton(mode)->setChecked(true);
        announce = false;
    } else {
        emit signalToggleDewobbleMode(true, dewobbleType(mode));
    }
    if (announce) {
        // Set before checkOnly(): with a new dewobble flag on, unchecking another dewobble button
        // sends no off.
        flag = true;
        // As if its button had been checked: announced once above, the others leave.
        if (!m_settingButtons)
            checkOnly(mode, true);
    }
    // The field keeps the focus; the second focusIn() that may bring is not handled.
    const QSignalBlocker blocker(field);
    field->setFocus(Qt::OtherFocusReason);
}

void TransformParams::slotFocusDewobbleAnchorImage()
{
    // In major mode fieldFocused() returns early for the anchor without giving it the focus, so
    // the focus is set below in either case.
    if (!dewobbleMajorEditMode)
        fieldFocused(Major, anchorImage);
    // Blocked so that taking the focus does not run fieldFocused() again.
    const QSignalBlocker blocker(anchorImage);
    anchorImage->setFocus(Qt::OtherFocusReason);
}
