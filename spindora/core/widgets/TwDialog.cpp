/*
 * Moves values between form widgets and object properties, and keeps the window's geometry between
 * openings. The row builders create widgets and record them as bindings; updateDataToUI and
 * updateUIToData then walk those bindings through visitBindings, which shares one flag between the
 * two directions, and convert by widget kind in setWidgetValue and widgetValue. For the geometry,
 * loadSettings must run before the first showing, because setVisible decides from its result
 * whether to fit the window to its content. saveSettings stores the geometry under the name that
 * loadSettings remembered.
 */
#include "spindora/core/widgets/TwDialog.h"

#include "spindora/core/widgets/TwAnchorWidget.h"
#include "spindora/core/widgets/TwColorButton.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwTagsWidget.h"
#include "spindora/core/widgets/TwWindowFit.h"
#include "spindora/core/widgets/WidgetsLogging.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaProperty>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>

namespace {

// For example, the name "editor" and the word "geometry" give "editor/geometry"; QSettings reads
// the slash as a group separator.
QString settingKey(const QString& name, const char* word)
{
    return name + QLatin1Char('/') + QLatin1String(word);
}

// The size of the whole virtual desktop, or an empty size when there is no screen.
QSize desktopSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualSize() : QSize();
}

// Calls visit(binding, config, widget) for each of the dialog's bindings whose object and widget
// still exist, with updating set meanwhile; nothing while a run is under way, so that a widget's
// signal during the run does not start another. Over a copy of the list: a widget's signal may
// lead a subclass to add bindings while this runs.
template <class Visit>
void visitBindings(bool& updating, const TwDialog& dialog, Visit visit)
{
    if (updating)
        return;
    updating = true;
    // The copied pointers stay valid during the run because bindings are only ever appended and
    // each lives in its own allocation, which does not move when the dialog's vector grows. A
    // binding added meanwhile waits for the next run.
    const std::vector<TwPropertyBinding*> list = dialog.bindings();
    for (const TwPropertyBinding* binding : list) {
        // The guarded pointers are read just before each visit, so an object destroyed by a signal
        // from an earlier visit is seen as null here.
        QObject* config = binding->config;
        QObject* widget = binding->widget;
        if (!config || !widget)
            continue;
        visit(*binding, config, widget);
    }
    updating = false;
}

} // namespace

TwDialog::TwDialog(QWidget* parent)
    : QDialog(parent)
{
    // Accepting or rejecting a dialog hides it without a close event, so closeEvent alone would
    // miss those ways out.
    connect(this, &QDialog::finished, this, &TwDialog::saveSettings);
}

TwDialog::~TwDialog() = default;

TwPropertyBinding* TwDialog::addBinding(QObject* widget, QObject* config, const QByteArray& property)
{
    auto binding = std::make_unique<TwPropertyBinding>();
    binding->widget = widget;
    binding->config = config;
    binding->property = property;
    // The vector owns the binding. Its later growth moves the unique_ptr and not the binding
    // itself, so the returned pointer stays valid as long as the dialog.
    m_bindings.push_back(std::move(binding));
    return m_bindings.back().get();
}

std::vector<TwPropertyBinding*> TwDialog::bindings() const
{
    std::vector<TwPropertyBinding*> list;
    list.reserve(m_bindings.size());
    for (const auto& binding : m_bindings)
        list.push_back(binding.get());
    return list;
}

void TwDialog::closeEvent(QCloseEvent* event)
{
    // Stores the geometry while the window is still as the user left it. If the base handler then
    // rejects the dialog, finished stores it again under the same key.
    saveSettings();
    QDialog::closeEvent(event);
}

void TwDialog::linkActivated(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link));
}

void TwDialog::fitToDesktop(QSize& size, QPoint& pos, const QSize& desktop)
{
    // The size is cut first, so the differences below cannot be negative. With a desktop of 1920 x
    // 1080, a size of 800 x 600 and a position of (1500, 100), the right edge would be at 2300, so
    // x becomes 1120 and y stays 100. A position that is already negative is left as it is.
    size = size.boundedTo(desktop);
    if (desktop.width() < size.width() + pos.x())
        pos.setX(desktop.width() - size.width());
    if (desktop.height() < size.height() + pos.y())
        pos.setY(desktop.height() - size.height());
}

void TwDialog::loadSettings(const QString& dialogNameSettings)
{
    // Set before the Shift test, so that a window opened with Shift held still stores its geometry
    // when it finishes.
    settingsName = dialogNameSettings;
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
        return;
    QSettings settings;
    // A stored geometry comes back only where it still fits the screen (another screen, a lower
    // resolution or a larger scale since it was stored); else the window opens fitted to its
    // content, as the first time.
    const QRect before = geometry();
    // restoreGeometry returns false for the empty array that a missing key gives, and control then
    // falls through to the older keys. On success it has already changed the window, so the fit is
    // tested on the real frame.
    if (restoreGeometry(settings.value(settingKey(settingsName, "geometry")).toByteArray())) {
        if (TwWindowFit::fits(TwWindowFit::frameGeometry(this), TwWindowFit::availableArea(this))) {
            m_geometryRestored = true;
            return;
        }
        // Undoes the restore. Setting a geometry marks the window as explicitly sized and moved,
        // and Qt does not centre a dialog marked as moved, so both marks are cleared too.
        // m_geometryRestored stays false, which makes setVisible fit the window to its content.
        setGeometry(before);
        setAttribute(Qt::WA_Resized, false);
        setAttribute(Qt::WA_Moved, false);
        return;
    }
    // The position key decides: a stored size without a position is ignored.
    if (!settings.contains(settingKey(settingsName, "pos")))
        return;
    QSize size = settings.value(settingKey(settingsName, "size"), QSize(500, 300)).toSize();
    QPoint position = settings.value(settingKey(settingsName, "pos"), pos()).toPoint();
    const QSize desktop = desktopSize();
    // Without a screen there is nothing to fit to, and cutting to an empty size would shrink the
    // window to nothing, so the stored values are used as they are.
    if (!desktop.isEmpty())
        fitToDesktop(size, position, desktop);
    resize(size);
    move(position);
    m_geometryRestored = true;
}

void TwDialog::setVisible(bool visible)
{
    // Fitted once, before the first showing, so that a dialog is centred over its parent at the
    // size it opens with. A restored geometry stays where the window still fits the screen with
    // it: a size the window set itself after the restore (the live preview's skin size) may not.
    if (visible && !m_fitted && !isVisible()) {
        // Set even when the restored geometry is kept, so that hiding and showing the dialog again
        // does not undo a size the user has chosen since.
        m_fitted = true;
        if (!m_geometryRestored
            || !TwWindowFit::fits(TwWindowFit::frameGeometry(this), TwWindowFit::availableArea(this)))
            TwWindowFit::fitToContent(this);
    }
    QDialog::setVisible(visible);
}

void TwDialog::saveSettings()
{
    if (settingsName.isEmpty())
        return;
    QSettings().setValue(settingKey(settingsName, "geometry"), saveGeometry());
}

// True means that the kind was recognised, not that the value is now shown: a combo box without a
// matching entry, or a group without a button of that id, keeps its selection.
bool TwDialog::setWidgetValue(QObject* widget, const QVariant& value)
{
    // The specific kinds come before the kinds they derive from (a file field is a line edit).
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setChecked(value.toBool());
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        spin->setValue(value.toInt());
    } else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget)) {
        doubleSpin->setValue(value.toDouble());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const Qt::MatchFlags exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
        // An editable box takes any text, listed or not. setEditText does not move the current
        // index, so an equal entry is selected as well to keep index and text in step. Case
        // counts: "Rock" does not select "rock".
        if (combo->isEditable()) {
            const QString text = value.toString();
            combo->setEditText(text);
            const int index = combo->findText(text, exact);
            if (index >= 0)
                combo->setCurrentIndex(index);
        } else {
            const int index = combo->findData(value, Qt::UserRole, exact);
            // Guarded because setCurrentIndex(-1) would clear the selection.
            if (index >= 0)
                combo->setCurrentIndex(index);
        }
    } else if (auto* file = qobject_cast<TwFileLineEdit*>(widget)) {
        // The field shows the platform's separators and widgetValue turns them back, so the
        // configuration receives forward slashes on every platform.
        file->setText(QDir::toNativeSeparators(value.toString()));
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(value.toString());
    } else if (auto* date = qobject_cast<QDateEdit*>(widget)) {
        // QDateEdit ignores an invalid date, so a value that does not convert to one leaves the
        // shown date alone.
        date->setDate(value.toDate());
    } else if (auto* colour = qobject_cast<TwColorButton*>(widget)) {
        // Passing false also ends an undetermined state, since the button now stands for one
        // definite colour.
        colour->setColor(value.value<QColor>(), false);
    } else if (auto* anchor = qobject_cast<TwAnchorWidget*>(widget)) {
        anchor->setId(value.toInt());
    } else if (auto* group = qobject_cast<QButtonGroup*>(widget)) {
        if (QAbstractButton* button = group->button(value.toInt()))
            button->setChecked(true);
    } else if (auto* tags = qobject_cast<TwTagsWidget*>(widget)) {
        // "a|b" becomes two tags. An empty string splits into a list holding one empty text, not
        // into an empty list.
        tags->setTags(value.toString().split(QLatin1Char('|')));
    } else {
        return false;
    }
    return true;
}

// Tests the kinds in the same order as setWidgetValue, for the same reason: a file field tested as
// a line edit first would return its text with native separators.
QVariant TwDialog::widgetValue(QObject* widget)
{
    if (auto* check = qobject_cast<QCheckBox*>(widget))
        return check->isChecked();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return spin->value();
    if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget))
        return doubleSpin->value();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable())
            return combo->currentText();
        // With no entry selected the result is an empty but valid string, so writeBindings still
        // passes it to the property. An entry that has no user-role data gives an invalid value,
        // which is not written.
        return combo->currentIndex() >= 0 ? combo->currentData(Qt::UserRole) : QVariant(QString());
    }
    if (auto* file = qobject_cast<TwFileLineEdit*>(widget))
        return QDir::fromNativeSeparators(file->text());
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text();
    if (auto* date = qobject_cast<QDateEdit*>(widget))
        return date->date();
    if (auto* colour = qobject_cast<TwColorButton*>(widget))
        return colour->color;
    if (auto* anchor = qobject_cast<TwAnchorWidget*>(widget))
        return anchor->id;
    if (auto* group = qobject_cast<QButtonGroup*>(widget)) {
        const int id = group->checkedId();
        // checkedId is -1 when nothing is checked, which an integer property would accept as a
        // number; testing the button turns that case into an invalid value.
        return group->checkedButton() ? QVariant(id) : QVariant();
    }
    if (auto* tags = qobject_cast<TwTagsWidget*>(widget))
        return tags->tagsText();
    return QVariant();
}

void TwDialog::updateDataToUI()
{
    visitBindings(updating, *this, [](const TwPropertyBinding& binding, QObject* config, QObject* widget) {
        const QMetaObject* meta = config->metaObject();
        QVariant value;
        // The meta-object knows properties declared with Q_PROPERTY; one added at run time with
        // setProperty is not found.
        const int index = meta->indexOfProperty(binding.property.constData());
        if (index < 0)
            qCDebug(lcWidgets) << "TwDialog: no property" << binding.property;
        else
            value = meta->property(index).read(config);
        // Runs for an unknown property too, with an invalid value: a check box is then cleared, a
        // line edit emptied, and a spin box set to 0 or the nearest value in its range.
        setWidgetValue(widget, value);
    });
}

void TwDialog::updateUIToData()
{
    // Writes without comparing, so a property's setter runs even when the widget still holds the
    // stored value.
    writeBindings(false);
}

void TwDialog::writeBindings(bool onlyChanged)
{
    visitBindings(updating, *this, [onlyChanged](const TwPropertyBinding& binding, QObject* config, QObject* widget) {
        const QVariant value = widgetValue(widget);
        // An empty value would reset the property or write its type's default: write nothing.
        if (!value.isValid())
            return;
        const int index = config->metaObject()->indexOfProperty(binding.property.constData());
        if (index < 0)
            return;
        const QMetaProperty property = config->metaObject()->property(index);
        if (onlyChanged) {
            const QVariant stored = property.read(config);
            // Compared in the property's own type, since the widget's may differ: the text "3"
            // from a combo box equals a stored integer 3 and is skipped. If the conversion fails,
            // the value counts as changed and the write below decides.
            QVariant converted = value;
            if (stored.isValid() && converted.convert(stored.userType()) && converted == stored)
                return;
        }
        // The property system converts the value to the property's type and refuses what it
        // cannot convert, leaving the old value.
        property.write(config, value);
    });
}

void TwDialog::addRowLabel(const QString& text, QGridLayout* layout, int row)
{
    if (text.isEmpty()) {
        // Cleared so that a subclass adjusting the latest row does not change the label of an
        // earlier one.
        currentRowLabel = nullptr;
        return;
    }
    // Created without a parent; the widget that the layout is installed on takes ownership.
    currentRowLabel = new QLabel(text);
    layout->addWidget(currentRowLabel, row, 0);
}

namespace {

// The spin box, its suffix label (when there is a suffix; it then becomes suffixLabel) and a
// stretch, left to right.
QHBoxLayout* spinBoxWithSuffix(QWidget* spin, const QString& suffix, QLabel*& suffixLabel)
{
    auto* box = new QHBoxLayout;
    box->addWidget(spin);
    // Without a suffix, suffixLabel keeps its old value, so currentSuffixLabel may belong to an
    // earlier row.
    if (!suffix.isEmpty()) {
        suffixLabel = new QLabel(suffix);
        box->addWidget(suffixLabel);
    }
    // The stretch takes the spare width, which would otherwise widen the spin box.
    box->addStretch();
    return box;
}

}  // namespace

QHBoxLayout* TwDialog::addLeftAligned(QGridLayout* layout, int row, QWidget* widget)
{
    auto* box = new QHBoxLayout;
    box->addWidget(widget);
    box->addStretch();
    // The grid becomes the owner of box; currentRowLayout merely points to it.
    layout->addLayout(box, row, 1);
    currentRowLayout = box;
    return box;
}

QLabel* TwDialog::addTextRow(QGridLayout* layout, const QString& text)
{
    auto* label = new QLabel(text);
    // An empty QGridLayout already reports one row, so the first row built on a fresh grid lands
    // in row 1. The text spans the label and widget columns and leaves currentRowLabel at the
    // previous row's label.
    layout->addWidget(label, layout->rowCount(), 0, 1, 2);
    return label;
}

void TwDialog::addWidgetRow(QGridLayout* layout, const QString& label, QWidget* widget, QObject* config,
                            const QByteArray& property)
{
    // Read once, before the label is added: adding a label at row 3 raises the count to 4, and a
    // second reading would put the widget one row below its label.
    const int row = layout->rowCount();
    addRowLabel(label, layout, row);
    // The widget sits directly in the cell and may fill it, and currentRowLayout still refers to
    // an earlier row.
    layout->addWidget(widget, row, 1);
    addBinding(widget, config, property);
}

void TwDialog::addWidgetRowLeftAligned(QGridLayout* layout, const QString& label, QWidget* widget, QObject* config,
                                       const QByteArray& property)
{
    const int row = layout->rowCount();
    addRowLabel(label, layout, row);
    addLeftAligned(layout, row, widget);
    addBinding(widget, config, property);
}

QCheckBox* TwDialog::addCheckBoxRow(QGridLayout* layout, const QString& label, const QString& text, QObject* config,
                                    const QByteArray& property)
{
    auto* check = new QCheckBox(text);
    addWidgetRow(layout, label, check, config, property);
    return check;
}

QCheckBox* TwDialog::addWideCheckBoxRow(QGridLayout* layout, const QString& text, QObject* config,
                                        const QByteArray& property)
{
    auto* check = new QCheckBox(text);
    // The check box carries its own text across both columns, so none of the current row pointers
    // change.
    layout->addWidget(check, layout->rowCount(), 0, 1, 2);
    addBinding(check, config, property);
    return check;
}

QSpinBox* TwDialog::addSliderRow(QGridLayout* layout, const QString& label, int minimum, int maximum,
                                 QObject* config, const QByteArray& property, const QString& lowText,
                                 const QString& highText)
{
    const int row = layout->rowCount();
    addRowLabel(label, layout, row);
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(minimum, maximum);
    // Integer division of the maximum alone, whatever the minimum: 255 gives 25.
    slider->setPageStep(maximum / 10);
    // Copied before the connections exist, so both start from the same value.
    slider->setValue(spin->value());
    // The two connections do not loop, because setValue emits nothing for an unchanged value:
    // dragging to 40 sets the spin box to 40, which calls the slider with the 40 it already has.
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);

    auto* box = new QHBoxLayout;
    box->addWidget(spin);
    box->addWidget(new QLabel(lowText.isEmpty() ? tr("low") : lowText));
    box->addWidget(slider);
    box->addWidget(new QLabel(highText.isEmpty() ? tr("high") : highText));
    box->addStretch();
    layout->addLayout(box, row, 1);
    currentRowLayout = box;
    // The spin box alone is bound; the slider reaches the configuration through it.
    addBinding(spin, config, property);
    return spin;
}

QSpinBox* TwDialog::addSpinBoxRow(QGridLayout* layout, const QString& label, int minimum, int maximum,
                                  QObject* config, const QByteArray& property, const QString& suffix)
{
    const int row = layout->rowCount();
    addRowLabel(label, layout, row);
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    QHBoxLayout* box = spinBoxWithSuffix(spin, suffix, currentSuffixLabel);
    layout->addLayout(box, row, 1);
    currentRowLayout = box;
    addBinding(spin, config, property);
    return spin;
}

// The box rounds what it holds to the given decimals: with 2, a stored 1.234 is read back as 1.23,
// which writeBindings counts as a change even with onlyChanged.
QDoubleSpinBox* TwDialog::addDoubleSpinBoxRow(QGridLayout* layout, const QString& label, double minimum,
                                              double maximum, QObject* config, const QByteArray& property,
                                              int decimals, const QString& suffix)
{
    const int row = layout->rowCount();
    addRowLabel(label, layout, row);
    auto* spin = new QDoubleSpinBox;
    spin->setMinimum(minimum);
    spin->setMaximum(maximum);
    spin->setDecimals(decimals);
    QHBoxLayout* box = spinBoxWithSuffix(spin, suffix, currentSuffixLabel);
    layout->addLayout(box, row, 1);
    currentRowLayout = box;
    addBinding(spin, config, property);
    return spin;
}

QLineEdit* TwDialog::addLineEditRow(QGridLayout* layout, const QString& label, QObject* config,
                                    const QByteArray& property)
{
    const int row = layout->rowCount();
    addRowLabel(label, layout, row);
    auto* line = new QLineEdit;
    // The spans are read at the time of the call, so a subclass must set them beforehand. With
    // rowSpan 2 at row 3 the field covers rows 3 and 4, and the next row built starts at 5.
    layout->addWidget(line, row, 1, rowSpan, columnSpan);
    addBinding(line, config, property);
    return line;
}

// The common part of the file and directory rows. It returns a field that is already placed and
// bound; the callers then set what differs, before the user can open a dialog from it.
TwFileLineEdit* TwDialog::addFileField(QGridLayout* layout, const QString& label, QObject* config,
                                       const QByteArray& property, const QString& caption, const QString& basePath)
{
    const int row = layout->rowCount();
    addRowLabel(label, layout, row);
    auto* field = new TwFileLineEdit;
    field->caption = caption;
    field->basePath = basePath;
    auto* box = new QHBoxLayout;
    // The stretch factors give the spare width to the field and leave the button at its natural
    // width.
    box->addWidget(field, 1);
    box->addWidget(field->openButton, 0);
    layout->addLayout(box, row, 1, rowSpan, columnSpan);
    currentRowLayout = box;
    addBinding(field, config, property);
    return field;
}

TwFileLineEdit* TwDialog::addFileRow(QGridLayout* layout, const QString& label, QObject* config,
                                     const QByteArray& property, const QString& caption, const QString& filter,
                                     const QString& basePath, bool openExisting)
{
    TwFileLineEdit* field = addFileField(layout, label, config, property, caption, basePath);
    field->filter = filter;
    field->openExisting = openExisting;
    return field;
}

TwFileLineEdit* TwDialog::addDirectoryRow(QGridLayout* layout, const QString& label, QObject* config,
                                          const QByteArray& property, const QString& caption,
                                          const QString& basePath)
{
    TwFileLineEdit* field = addFileField(layout, label, config, property, caption, basePath);
    field->directoryMode = true;
    return field;
}

QDateEdit* TwDialog::addDateRow(QGridLayout* layout, const QString& label, QObject* config,
                                const QByteArray& property)
{
    auto* date = new QDateEdit;
    date->setCalendarPopup(true);
    // Affects the display alone: the binding carries a QDate, so the locale's format does not
    // reach the configuration.
    date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    addWidgetRow(layout, label, date, config, property);
    return date;
}

QComboBox* TwDialog::addComboBoxRow(QGridLayout* layout, const QString& label, QObject* config,
                                    const QByteArray& property)
{
    auto* combo = new QComboBox;
    // The items must be in the box before updateDataToUI runs, because the stored value is looked
    // up among them and selects nothing in an empty list.
    addWidgetRowLeftAligned(layout, label, combo, config, property);
    return combo;
}

TwColorButton* TwDialog::addColorButtonRow(QGridLayout* layout, const QString& label, QObject* config,
                                           const QByteArray& property)
{
    auto* button = new TwColorButton;
    // Picking a colour changes the button alone; the configuration receives it when the bindings
    // are next written.
    addWidgetRowLeftAligned(layout, label, button, config, property);
    return button;
}
