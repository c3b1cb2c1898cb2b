/*
 * Gives scripts a steady object in front of each Qt widget. The base class holds and deletes the
 * widget; each subclass creates its own kind, hands it to the base constructor and casts it back
 * in a typed accessor. Getters answer with a default value and setters do nothing when there is no
 * widget. Changes reach the script side through the widget's signals, which the m_on... members
 * are built on, and for buttons and check boxes also through the wrapper's own signals.
 */
#include "spindora/capture/TwScriptWidgets.h"

#include "spindora/capture/TwTurntableScripts.h"
#include "spindora/capture/io/CaptureLogging.h"
#include "spindora/capture/io/TwSerialPortList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

TwScriptWidget::TwScriptWidget(QWidget* widget) : m_widget(widget) {}

TwScriptWidget::~TwScriptWidget()
{
    // The widget may have a parent by now, given by a layout; deleting it here also takes it out
    // of that parent, so it is not deleted twice.
    delete m_widget.data();
}

QWidget* TwScriptWidget::widget() const
{
    return m_widget.data();
}

// False also while a parent widget is disabled, whatever setEnabled() was last given.
bool TwScriptWidget::isEnabled() const
{
    return widget() && widget()->isEnabled();
}

void TwScriptWidget::setEnabled(bool enabled)
{
    if (widget())
        widget()->setEnabled(enabled);
}

// Qt counts a widget as visible only when its parents are shown too, so this stays false until the
// window is, even after setVisible(true).
bool TwScriptWidget::isVisible() const
{
    return widget() && widget()->isVisible();
}

void TwScriptWidget::setVisible(bool visible)
{
    if (widget())
        widget()->setVisible(visible);
}

// --- label

TwScriptLabel::TwScriptLabel(const QString& text) : TwScriptWidget(new QLabel(text)) {}

QLabel* TwScriptLabel::label() const
{
    // The unchecked cast holds because the constructor passes a QLabel to the base; the other
    // typed accessors rely on the same pairing.
    return static_cast<QLabel*>(widget());
}

QString TwScriptLabel::text() const
{
    return label() ? label()->text() : QString();
}

// Shows the text as given; translation happens in the panel's add methods, not here.
void TwScriptLabel::setText(const QString& text)
{
    if (label())
        label()->setText(text);
}

// --- button

TwScriptButton::TwScriptButton(const QString& text)
    : TwScriptWidget(new QPushButton(text)),
      m_onclick(widget(), SIGNAL(clicked())),
      m_onmousedown(widget(), SIGNAL(pressed())),
      m_onmouseup(widget(), SIGNAL(released()))
{
    // Fires for a user's click, not for setChecked() or setDown(), so a script can change the
    // button's state without starting its own click handling.
    connect(button(), &QPushButton::clicked, this, &TwScriptButton::doClick);
}

QPushButton* TwScriptButton::button() const
{
    return static_cast<QPushButton*>(widget());
}

QString TwScriptButton::text() const
{
    return button() ? button()->text() : QString();
}

void TwScriptButton::setText(const QString& text)
{
    if (button())
        button()->setText(text);
}

bool TwScriptButton::isCheckable() const
{
    return button() && button()->isCheckable();
}

void TwScriptButton::setCheckable(bool checkable)
{
    if (button())
        button()->setCheckable(checkable);
}

bool TwScriptButton::isChecked() const
{
    return button() && button()->isChecked();
}

void TwScriptButton::setChecked(bool checked)
{
    if (button())
        button()->setChecked(checked);
}

bool TwScriptButton::isDown() const
{
    return button() && button()->isDown();
}

void TwScriptButton::setDown(bool down)
{
    if (button())
        button()->setDown(down);
}

void TwScriptButton::doClick()
{
    emit clicked();
}

// --- check box

TwScriptCheckBox::TwScriptCheckBox(const QString& text) : TwScriptWidget(new QCheckBox(text)), m_onchange(widget(), SIGNAL(stateChanged(int)))
{
    // Unlike a button's clicked, stateChanged also fires when setChecked() changes the state;
    // setting the state it already has emits nothing.
    connect(checkBox(), &QCheckBox::stateChanged, this, &TwScriptCheckBox::doChange);
}

QCheckBox* TwScriptCheckBox::checkBox() const
{
    return static_cast<QCheckBox*>(widget());
}

QString TwScriptCheckBox::text() const
{
    return checkBox() ? checkBox()->text() : QString();
}

void TwScriptCheckBox::setText(const QString& text)
{
    if (checkBox())
        checkBox()->setText(text);
}

QScriptValue TwScriptCheckBox::checked() const
{
    return QScriptValue(checkBox() && checkBox()->isChecked());
}

void TwScriptCheckBox::setChecked(const QScriptValue& value)
{
    // Follows the script language's truth rules: 0, null, undefined and an empty string clear the
    // box, while the text "false" checks it.
    if (checkBox())
        checkBox()->setChecked(value.toBool());
}

void TwScriptCheckBox::doChange()
{
    emit changed();
}

// --- combo box

TwScriptComboBox::TwScriptComboBox() : TwScriptWidget(new QComboBox), m_onchange(widget(), SIGNAL(currentIndexChanged(int))) {}

QComboBox* TwScriptComboBox::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

// Only the shown text is translated; the value is kept as the item's data, which currentValue()
// returns. The first item added to an empty box becomes the current one.
void TwScriptComboBox::addItem(const QString& text, const QVariant& value)
{
    if (comboBox())
        comboBox()->addItem(translatedScriptText(text), value);
}

QVariant TwScriptComboBox::currentValue() const
{
    return comboBox() ? comboBox()->currentData() : QVariant();
}

void TwScriptComboBox::setCurrentValue(const QVariant& value)
{
    if (!comboBox())
        return;
    // Searched from the end, so the last of several equal values wins: with the values 5, 7, 5,
    // asking for 5 selects index 2. Without a match the selection stays as it was.
    for (int i = comboBox()->count() - 1; i >= 0; --i) {
        if (comboBox()->itemData(i) == value) {
            comboBox()->setCurrentIndex(i);
            return;
        }
    }
}

int TwScriptComboBox::currentIndex() const
{
    return comboBox() ? comboBox()->currentIndex() : -1;
}

int TwScriptComboBox::count() const
{
    return comboBox() ? comboBox()->count() : 0;
}

void TwScriptComboBox::setCurrentIndex(int value)
{
    if (comboBox())
        comboBox()->setCurrentIndex(value);
}

// --- port combo box

TwScriptPortComboBox::TwScriptPortComboBox() : m_watcher(new TwSerialPortWatcher(this))
{
    connect(m_watcher, &TwSerialPortWatcher::portsChanged, this, &TwScriptPortComboBox::updatePortList);
    // Filled at once, so that the box has its ports before the watcher's first signal.
    updatePortList();
}

TwScriptPortComboBox::~TwScriptPortComboBox() = default;

// Does nothing, because the entries come from the port list alone and fillPortList() clears the
// box each time.
void TwScriptPortComboBox::addItem(const QString& text, const QVariant& value)
{
    Q_UNUSED(text);
    Q_UNUSED(value);
}

void TwScriptPortComboBox::updatePortList()
{
    fillPortList(TwSerialPortList::availablePorts());
}

// Rebuilds the box and selects the same port again by its name, since its index may have moved.
// With P1 and P2 listed and P2 chosen, the arrival of P0 in front first selects P0 as the first
// item, then P2 at index 2. If the chosen port is gone, the first one stays selected. Listeners to
// the index see these steps in between.
void TwScriptPortComboBox::fillPortList(const QList<TwSerialPortEntry>& ports)
{
    QComboBox* box = comboBox();
    if (!box)
        return;
    const QVariant previous = box->currentIndex() >= 0 ? box->currentData() : QVariant();
    box->clear();
    QStringList names;
    for (const TwSerialPortEntry& port : ports)
        names.append(TwSerialPortList::portDisplayName(port, false));
    // One repeated name changes the naming of the whole list: for X, X, Y removeDuplicates()
    // returns 1, and all three names are built with the flag set.
    const bool duplicates = names.removeDuplicates() > 0;
    for (const TwSerialPortEntry& port : ports) {
        qCDebug(lcCapture).noquote() << QStringLiteral("%1; %2; %3; %4; %5; %6")
                                            .arg(port.enumeratorName, port.friendlyName, port.physicalName, port.portName,
                                                 port.vendorId, port.productId);
        // The port name is the item's data, so currentValue() gives the script that and not the
        // display name.
        box->addItem(TwSerialPortList::portDisplayName(port, duplicates), port.portName);
        // Without the validity test, an empty previous choice would read as an empty string and
        // match a port without a name.
        if (previous.isValid() && port.portName == previous.toString())
            box->setCurrentIndex(box->count() - 1);
    }
}

// --- spin boxes

TwScriptSpinBox::TwScriptSpinBox(int minimum, int maximum) : TwScriptWidget(new QSpinBox), m_onchange(widget(), SIGNAL(valueChanged(int)))
{
    // The value is moved into the range: a new box starts at 0, so a range of 10 to 20 makes it
    // 10.
    spinBox()->setRange(minimum, maximum);
}

QSpinBox* TwScriptSpinBox::spinBox() const
{
    return static_cast<QSpinBox*>(widget());
}

QScriptValue TwScriptSpinBox::suffix() const
{
    return QScriptValue(spinBox() ? spinBox()->suffix() : QString());
}

void TwScriptSpinBox::setSuffix(const QScriptValue& suffix)
{
    if (spinBox())
        spinBox()->setSuffix(suffix.toString());
}

// An invalid QVariant means there is no widget, which keeps that case apart from a value of 0.
QVariant TwScriptSpinBox::value() const
{
    return spinBox() ? QVariant(spinBox()->value()) : QVariant();
}

void TwScriptSpinBox::setValue(const QVariant& value)
{
    // Text that is no number converts to 0, and the box then limits it to its range: with 10 to
    // 20, "abc" gives 10.
    if (spinBox())
        spinBox()->setValue(value.toInt());
}

TwScriptDoubleSpinBox::TwScriptDoubleSpinBox(double minimum, double maximum, int decimals)
    : TwScriptWidget(new QDoubleSpinBox), m_onchange(widget(), SIGNAL(valueChanged(double)))
{
    // Set before the range because the box rounds its limits to its decimals: with 3 of them, a
    // minimum of 0.125 is kept whole.
    spinBox()->setDecimals(decimals);
    spinBox()->setRange(minimum, maximum);
}

QDoubleSpinBox* TwScriptDoubleSpinBox::spinBox() const
{
    return static_cast<QDoubleSpinBox*>(widget());
}

QScriptValue TwScriptDoubleSpinBox::suffix() const
{
    return QScriptValue(spinBox() ? spinBox()->suffix() : QString());
}

void TwScriptDoubleSpinBox::setSuffix(const QScriptValue& suffix)
{
    if (spinBox())
        spinBox()->setSuffix(suffix.toString());
}

QVariant TwScriptDoubleSpinBox::value() const
{
    return spinBox() ? QVariant(spinBox()->value()) : QVariant();
}

void TwScriptDoubleSpinBox::setValue(const QVariant& value)
{
    // The box rounds to its decimals, so with one decimal 0.26 is stored, and read back by
    // value(), as 0.3.
    if (spinBox())
        spinBox()->setValue(value.toDouble());
}
