// The groups and rows that the HTML5 and Flash output dialogs share.
#include "spindora/ui/outputdialogs/DialogObjectOutput.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/widgets/TwColorButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

// Returns a bound button that has no parent yet; the caller places it in a layout. The object name
// equals the property name, so a caller that uses the same property for two objects in one dialog
// has to rename one of them.
TwColorButton* DialogObjectOutput::colorButton(QObject* config, const QByteArray& property, const QString& name)
{
    auto* button = new TwColorButton;
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAlphaChannelEnabled(true);
    button->setObjectName(QString::fromLatin1(property));
    addBinding(button, config, property);
    return button;
}

// The three helpers spin, check and colour each create a widget, name it and bind it to the same
// object, and row opens a new labelled line for them. The enabling rule at the end is set up once
// all the widgets exist.
QGroupBox* DialogObjectOutput::createHotspotTextGroup(QObject* hotspotText)
{
    auto* group = new QGroupBox(tr("Hotspot Text Box"));
    auto* grid = new QGridLayout(group);
    QCheckBox* enabled = addWideCheckBoxRow(grid, tr("Enabled"), hotspotText, "enabled");
    enabled->setObjectName(QStringLiteral("hotspotTextEnabled"));

    const auto spin = [this, hotspotText](const QByteArray& property, int maximum, int step) {
        auto* box = new QSpinBox;
        box->setRange(0, maximum);
        box->setSingleStep(step);
        // The prefix keeps names unique within the dialog: the HTML5 display group already has
        // widgets named "background" and "backgroundColor", and this group has properties of the
        // same names.
        box->setObjectName(QStringLiteral("hotspotText.") + QString::fromLatin1(property));
        addBinding(box, hotspotText, property);
        return box;
    };
    const auto check = [this, hotspotText](const QString& text, const QByteArray& property) {
        auto* box = new QCheckBox(text);
        box->setObjectName(QStringLiteral("hotspotText.") + QString::fromLatin1(property));
        addBinding(box, hotspotText, property);
        return box;
    };
    const auto colour = [this, hotspotText](const QByteArray& property, const QString& name) {
        TwColorButton* button = colorButton(hotspotText, property, name);
        // Replaces the plain property name that colorButton has set.
        button->setObjectName(QStringLiteral("hotspotText.") + QString::fromLatin1(property));
        return button;
    };
    const auto row = [grid](const QString& label) {
        // The row count is read once, before the label is added. Reading it again afterwards would
        // give the next row and put the box below its label.
        const int at = grid->rowCount();
        grid->addWidget(new QLabel(label), at, 0);
        auto* box = new QHBoxLayout;
        grid->addLayout(box, at, 1);
        return box;
    };

    QHBoxLayout* size = row(tr("Size:"));
    QSpinBox* width = spin("width", 9999, 10);
    QSpinBox* height = spin("height", 9999, 10);
    QCheckBox* autoSize = check(tr("Auto"), "autoSize");
    size->addWidget(width);
    size->addWidget(new QLabel(tr("x")));
    size->addWidget(height);
    size->addWidget(autoSize);
    size->addStretch();

    QHBoxLayout* text = row(tr("Text:"));
    text->addWidget(new QLabel(tr("Color:")));
    text->addWidget(colour("textColor", tr("Text Color")));
    text->addWidget(check(tr("Word Wrap"), "textWrap"));
    text->addStretch();

    QHBoxLayout* background = row(tr("Background:"));
    background->addWidget(new QLabel(tr("Visible:")));
    // The visible caption is a separate label and the box has no text of its own, so it gets an
    // accessible name for screen readers.
    QCheckBox* backgroundVisible = check(QString(), "background");
    backgroundVisible->setAccessibleName(tr("Background visible"));
    background->addWidget(backgroundVisible);
    background->addSpacing(5);
    background->addWidget(new QLabel(tr("Color:")));
    TwColorButton* backgroundColor = colour("backgroundColor", tr("Background Color"));
    background->addWidget(backgroundColor);
    background->addStretch();

    QHBoxLayout* border = row(tr("Border:"));
    border->addWidget(new QLabel(tr("Visible:")));
    QCheckBox* borderVisible = check(QString(), "border");
    borderVisible->setAccessibleName(tr("Border visible"));
    border->addWidget(borderVisible);
    border->addSpacing(5);
    border->addWidget(new QLabel(tr("Color:")));
    TwColorButton* borderColor = colour("borderColor", tr("Border Color"));
    border->addWidget(borderColor);
    border->addWidget(new QLabel(tr("Radius:")));
    border->addWidget(spin("borderRadius", 99, 1));
    border->addStretch();
    // Gives the spare height to an empty row past the last one, which keeps the rows together at
    // the top. Rows appended after this call would land below that gap.
    grid->setRowStretch(grid->rowCount(), 1);

    // One rule for the whole group, run on every box it depends on.
    const auto apply = [group, enabled, width, height, autoSize, backgroundVisible, backgroundColor, borderVisible,
                        borderColor]() {
        const bool on = enabled->isChecked();
        // First a blanket pass over all descendants, labels included, then the exceptions below;
        // in the other order the pass would enable them again. The main box is left out, since
        // otherwise unchecking it would disable it and it could not be checked again.
        for (QWidget* child : group->findChildren<QWidget*>()) {
            if (child != enabled)
                child->setEnabled(on);
        }
        // With the group enabled and "Auto" checked this is true && !true, so both size fields are
        // greyed out; unchecking "Auto" gives true && !false and frees them.
        width->setEnabled(on && !autoSize->isChecked());
        height->setEnabled(on && !autoSize->isChecked());
        backgroundColor->setEnabled(on && backgroundVisible->isChecked());
        borderColor->setEnabled(on && borderVisible->isChecked());
    };
    // The group is the context object, so the connections end with it and the lambda cannot run on
    // widget pointers that outlive their widgets.
    for (QCheckBox* box : {enabled, autoSize, backgroundVisible, borderVisible})
        connect(box, &QCheckBox::toggled, group, apply);
    enabled->setChecked(true);
    backgroundVisible->setChecked(true);
    borderVisible->setChecked(true);
    autoSize->setChecked(false);
    autoSize->setChecked(true);
    // Sets the state directly, whether or not the calls above changed a box. With these starting
    // values only width and height end up disabled; loading stored values then runs the rule again
    // for each box that changes.
    apply();
    return group;
}

QGroupBox* DialogObjectOutput::createPolygonGroup(QObject* hotspotStyle)
{
    auto* group = new QGroupBox(tr("Polygon Hotspots"));
    auto* grid = new QGridLayout(group);
    QComboBox* viewMode = addComboBoxRow(grid, tr("View Mode:"), hotspotStyle, "viewMode");
    viewMode->setObjectName(QStringLiteral("viewMode"));
    // The entry numbered -1 is listed last, after 0 to 3, so the position in the box is not the
    // number for that entry.
    addEnumItems(viewMode, viewModeLabels, {0, 1, 2, 3, -1});
    for (const auto& row : {qMakePair(tr("Background Color:"), QByteArrayLiteral("backgroundColor")),
                            qMakePair(tr("Border Color:"), QByteArrayLiteral("borderColor"))}) {
        auto* button = new TwColorButton;
        button->setAlphaChannelEnabled(true);
        button->setObjectName(QStringLiteral("hotspotStyle.") + QString::fromLatin1(row.second));
        // Cuts the final colon off the label: "Border Color:" becomes "Border Color". A
        // translation of these labels must therefore also end in exactly one character that can be
        // dropped.
        button->setToolTip(row.first.chopped(1));
        button->setAccessibleName(row.first.chopped(1));
        addWidgetRowLeftAligned(grid, row.first, button, hotspotStyle, row.second);
    }
    grid->setRowStretch(grid->rowCount(), 1);
    return group;
}

// The three output pointers are optional. A caller that wants to show, hide or disable the label
// or the buttons passes addresses; one that does not passes nullptr, as the HTML5 dialog does.
void DialogObjectOutput::addSkinRows(QGridLayout* grid, QObject* config, QWidget** label, QWidget** edit,
                                     QWidget** file)
{
    m_skinBox = new QComboBox;
    m_skinBox->setEditable(true);
    m_skinBox->setObjectName(QStringLiteral("skinFile"));
    // A new QGridLayout already counts one row, so in an empty grid the box goes to row 1 and the
    // buttons to row 2.
    const int row = grid->rowCount();
    addRowLabel(tr("Skin:"), grid, row);
    // currentRowLabel refers to the row just added, so it is picked up before another row is made.
    if (label)
        *label = currentRowLabel;
    grid->addWidget(m_skinBox, row, 1);
    addBinding(m_skinBox, config, "skinFile");
    auto* buttons = new QHBoxLayout;
    auto* editButton = new QToolButton;
    editButton->setText(tr("Edit..."));
    auto* fileButton = new QToolButton;
    fileButton->setText(tr("File..."));
    buttons->addWidget(editButton);
    buttons->addWidget(fileButton);
    buttons->addStretch();
    grid->addLayout(buttons, row + 1, 1);
    connect(editButton, &QToolButton::clicked, this, &DialogObjectOutput::openSkinEditor);
    connect(fileButton, &QToolButton::clicked, this, &DialogObjectOutput::openSkinFile);
    if (edit)
        *edit = editButton;
    if (file)
        *file = fileButton;
}

// Creates m_levelEnabledBox and m_levelTileSizeBox, which the dialogs use later. The box is only
// connected here; its starting state is left to the caller, which has to toggle it once so that
// the dependent widgets follow.
QGroupBox* DialogObjectOutput::createLevelBasicGroup(QObject* item)
{
    auto* group = new QGroupBox(tr("Basic Settings"));
    auto* grid = new QGridLayout(group);
    m_levelEnabledBox = addWideCheckBoxRow(grid, tr("Enabled"), item, "levelTileEnabled");
    m_levelEnabledBox->setObjectName(QStringLiteral("levelTileEnabled"));
    m_levelTileSizeBox = addSpinBoxRow(grid, tr("Level Tile Size:"), 32, 9999, item, "levelTileSize", tr("px"));
    // Saved now because the filename row below sets currentRowLabel anew.
    QLabel* sizeLabel = currentRowLabel;
    QLabel* sizeSuffix = currentSuffixLabel;
    auto* filename = new QComboBox;
    filename->setEditable(true);
    filename->setObjectName(QStringLiteral("levelTileFilename"));
    // The box was empty, so Qt makes the first of these patterns the current one. As the box is
    // editable, they are suggestions and other names can be typed.
    filename->addItems({tr("tiles/img%c_l%r_%y_%x.jpg"), tr("tiles_$n/img%c_l%r_%y_%x.jpg"),
                        tr("tiles/img_%C/l%L/%00Y_%00X.jpg"), tr("tiles/img_%c/l_%l/c_%x/tile_%y.jpg")});
    const int row = grid->rowCount();
    addRowLabel(tr("Filename:"), grid, row);
    QLabel* filenameLabel = currentRowLabel;
    auto* filenameRow = new QHBoxLayout;
    filenameRow->addWidget(filename, 2);
    filenameRow->addStretch(1);
    grid->addLayout(filenameRow, row, 1);
    addBinding(filename, item, "levelTileFilename");
    QCheckBox* generate = addWideCheckBoxRow(grid, tr("Generate Files"), item, "levelTileGenerateFiles");
    // The casts give all entries one type, which a braced list in a range-based for needs.
    for (QWidget* widget : {static_cast<QWidget*>(m_levelTileSizeBox), static_cast<QWidget*>(sizeLabel),
                            static_cast<QWidget*>(sizeSuffix), static_cast<QWidget*>(filename),
                            static_cast<QWidget*>(filenameLabel), static_cast<QWidget*>(generate)}) {
        if (widget)
            connect(m_levelEnabledBox, &QCheckBox::toggled, widget, &QWidget::setEnabled);
    }
    return group;
}

// If gridOut is given, it receives the grid so that the caller can append rows of its own to the
// group.
QGroupBox* DialogObjectOutput::createPlayerZoomGroup(QObject* item, QGridLayout** gridOut)
{
    auto* group = new QGroupBox(tr("Zoom"));
    auto* grid = new QGridLayout(group);
    QCheckBox* zoom = addWideCheckBoxRow(grid, tr("Enable zoom"), item, "allowZoom");
    zoom->setObjectName(QStringLiteral("allowZoom"));
    QList<QWidget*> fields;
    fields << addDoubleSpinBoxRow(grid, tr("Default:"), 1.0, 99.0, item, "zoomDefault");
    fields << addDoubleSpinBoxRow(grid, tr("Maximum:"), 1.0, 99.0, item, "zoomMax");
    const int row = grid->rowCount();
    addRowLabel(tr("Center:"), grid, row);
    auto* centre = new QHBoxLayout;
    // Both coordinates share one row. Their range runs from -9999 to 9999, so the centre may also
    // be negative.
    for (const QByteArray& property : {QByteArrayLiteral("centerX"), QByteArrayLiteral("centerY")}) {
        auto* spin = new QSpinBox;
        spin->setRange(-9999, 9999);
        spin->setSingleStep(10);
        spin->setObjectName(QString::fromLatin1(property));
        addBinding(spin, item, property);
        centre->addWidget(spin);
        fields << spin;
    }
    centre->addStretch();
    grid->addLayout(centre, row, 1);
    fields << addCheckBoxRow(grid, tr("Move:"), tr("Auto move mode"), item, "autoMoveMode");
    // Only the input fields follow the box; the labels beside them are not in the list and stay as
    // they are.
    for (QWidget* field : qAsConst(fields))
        connect(zoom, &QCheckBox::toggled, field, &QWidget::setEnabled);
    // Starts checked so that loading a stored "false" is a change and emits the signal that
    // disables the fields.
    zoom->setChecked(true);
    if (gridOut)
        *gridOut = grid;
    return group;
}

// Speed and delay are not tied to the mode, so both stay editable whichever mode is chosen. The
// speed may be negative, the delay may not.
QGroupBox* DialogObjectOutput::createPlayerAutoPlayGroup(QObject* item)
{
    auto* group = new QGroupBox(tr("Auto Play"));
    auto* grid = new QGridLayout(group);
    QComboBox* mode = addComboBoxRow(grid, tr("Mode:"), item, "autoPlay");
    mode->setObjectName(QStringLiteral("autoPlay"));
    addEnumItems(mode, autoPlayLabels, {0, 1, 2, 3});
    QDoubleSpinBox* speed = addDoubleSpinBoxRow(grid, tr("Speed:"), -100.0, 100.0, item, "autoPlaySpeed");
    speed->setSingleStep(0.1);
    QDoubleSpinBox* delay = addDoubleSpinBoxRow(grid, tr("Delay:"), 0.0, 10000.0, item, "autoPlayDelay", 1);
    delay->setSingleStep(1.0);
    return group;
}

// Puts three separate bindings into one row. "Disable" does not grey out the other two, so their
// values can still be edited while it is checked.
void DialogObjectOutput::addMouseWheelRow(QGridLayout* grid, QObject* item)
{
    const int row = grid->rowCount();
    addRowLabel(tr("Mouse Wheel:"), grid, row);
    auto* wheel = new QHBoxLayout;
    auto* disable = new QCheckBox(tr("Disable"));
    addBinding(disable, item, "lockedWheel");
    auto* invert = new QCheckBox(tr("Invert"));
    addBinding(invert, item, "invertWheel");
    auto* speed = new QDoubleSpinBox;
    speed->setRange(0.0, 100.0);
    // One decimal matches the step of 0.1. The box rounds what it is given to this precision, so
    // 1.27 becomes 1.3.
    speed->setDecimals(1);
    speed->setSingleStep(0.1);
    addBinding(speed, item, "speedWheel");
    wheel->addWidget(disable);
    wheel->addWidget(invert);
    wheel->addWidget(new QLabel(tr("Speed:")));
    wheel->addWidget(speed);
    wheel->addStretch();
    grid->addLayout(wheel, row, 1);
}
