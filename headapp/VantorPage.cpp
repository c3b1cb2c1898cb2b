/*
 * Gives the pages their common base and a set of helpers for controls, settings and bus devices.
 * The base passes commands, key releases and bus events on as signals, and notes its first
 * showing, after which the sheet starts posting bus events to it. The device helpers go by a
 * device's driver id before they cast it. DriveAt may give null, and the functions that set limits
 * use their pointer unchecked, so callers test it in between.
 */
#include "headapp/VantorPage.h"

#include <QPalette>
#include <QShowEvent>

namespace vantormodular {

QEvent::Type BusEvent::EventType()
{
    // Registered once, at the first call. registerEventType gives a new number each time, and a
    // second one would no longer match the events already posted.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace vantormodular

CVantorPage::CVantorPage(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption)
{
    // The sheet's white: pages and their controls paint on white.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    // Qt fills a child widget with its own window colour only when this is on; otherwise the
    // parent's background shows through.
    setAutoFillBackground(true);
}

CVantorPage::~CVantorPage() = default;

void CVantorPage::OnCommand(int command)
{
    emit commandReceived(command);
}

void CVantorPage::OnKeyUp(int key)
{
    emit keyReleased(key);
}

void CVantorPage::OnBusMessage(quint32 message, quint64 wParam, qint64 lParam)
{
    emit busMessageReceived(message, wParam, lParam);
}

bool CVantorPage::event(QEvent* event)
{
    // The cast rests on this number alone, which is registered for BusEvent. The event lives only
    // until delivery ends, so the handler gets the values themselves. All other types must reach
    // QWidget::event, or painting, input and showEvent would stop.
    if (event->type() == vantormodular::BusEvent::EventType()) {
        const auto& message = static_cast<vantormodular::BusEvent*>(event)->Message();
        OnBusMessage(message.message, message.wParam, message.lParam);
        return true;
    }
    return QWidget::event(event);
}

void CVantorPage::showEvent(QShowEvent* event)
{
    // Not reset when another tab covers the page, so a page once seen goes on receiving bus
    // messages in the background.
    m_wasShown = true;
    QWidget::showEvent(event);
}

#include "headapp/OwnerDrawnControls.h"

#include <QComboBox>
#include <QLineEdit>

namespace vantormodular {

QComboBox* MakeCombo(QWidget* parent, const char* objectName, const QStringList& choices, bool editable)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(objectName));
    combo->setEditable(editable);
    if (editable) {
        // Typed text stays text: Enter neither adds it to the list nor completes it from the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
    }
    // Qt makes the first item current when items enter an empty combo, so it starts on the first
    // choice; an empty list leaves the index at -1.
    combo->addItems(choices);
    return combo;
}

// Has no effect on a combo that is not editable, which has no line edit. The text changes without
// moving the current index.
void SetComboText(QComboBox* combo, const QString& text)
{
    if (combo->lineEdit())
        combo->lineEdit()->setText(text);
}

CResizeBitmapButton* BitmapButton(QWidget* parent, const char* name, const QString& label, const QString& toolTip,
                                  int up, int down, int focus, int disabled)
{
    auto* button = new CResizeBitmapButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // A picture alone says nothing to a screen reader, nor to a user who does not know it.
    button->setAccessibleName(label);
    button->setToolTip(toolTip);
    button->LoadBitmaps(up, down, focus, disabled);
    // Measured once, after the pictures are loaded; loading others later would not resize the
    // button.
    button->setFixedSize(button->sizeHint());
    return button;
}

}  // namespace vantormodular

#include "headapp/VantorLogging.h"
#include "vantorsettings/VantorConfig.h"

namespace vantormodular {

// SetReal decides whether the value is taken. The reason for a refusal goes only to the debug log,
// so a caller that wants the user to know must act on false.
bool StoreSetting(CVantorConfig& config, const char* key, double value)
{
    if (config.SetReal(key, value))
        return true;
    qCDebug(lcVantorModular) << "refused:" << config.LastError();
    return false;
}

}  // namespace vantormodular

#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceCtrlDrv.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"

#include <algorithm>

namespace vantormodular {

bool IsDrive(CTrelixDevice* device)
{
    if (!device)
        return false;
    // Both ids count because DriveAt casts either kind to CTrelixDeviceDrive. The static_cast is
    // not checked at run time, so a further id belongs here only if its class derives from that
    // one.
    const uint64_t id = device->GetDriverId();
    return id == DRIVER_ID_DRIVE || id == DRIVER_ID_CTRLDRV;
}

CTrelixDeviceDrive* DriveAt(CTrelixEnclosure* enclosure, int busId)
{
    // An absent axis has the bus id -1, which the cast to unsigned long would turn into a huge id.
    if (!enclosure || busId < 0)
        return nullptr;
    CTrelixDevice* device = enclosure->GetDeviceByBusID(static_cast<unsigned long>(busId), false);
    return IsDrive(device) ? static_cast<CTrelixDeviceDrive*>(device) : nullptr;
}

void SetHorizontalLimits(CTrelixDeviceDrive* drive, const CVantorConfig& config)
{
    // Starts from an endless axis without limits, so that limits set by an earlier call do not
    // outlast a change of the setting to -1.
    drive->SetConstraint(CONSTRAINT_ENDLESS, nullptr, 0);
    drive->ClearConstraint(CONSTRAINT_LOWER_LIMIT);
    drive->ClearConstraint(CONSTRAINT_UPPER_LIMIT);
    if (config.twistLimit != -1) {
        // SetConstraint takes an address and a byte count, so both values are put into doubles
        // first.
        const double lower = config.twistLowerLimit, upper = config.twistLimit;
        drive->ClearConstraint(CONSTRAINT_ENDLESS);
        drive->SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
        drive->SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
    }
}

void SetVerticalLimits(CTrelixDeviceDrive* drive, const CVantorConfig& config)
{
    // The V page stores the limits as typed: order them and keep them within the axis.
    double lower = std::clamp(config.verticalLowerLimit, -90.0, 90.0);
    // Typed limits of 95 and -30 become 90 and -30 here, and the swap makes them -30 to 90.
    double upper = std::clamp(config.verticalUpperLimit, -90.0, 90.0);
    if (lower > upper)
        std::swap(lower, upper);
    drive->ClearConstraint(CONSTRAINT_ENDLESS);
    drive->SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
    drive->SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
}

bool SetRelayState(CTrelixDevice* device, unsigned char relay, bool on)
{
    // The device must not be null. False means that it is neither kind with relays; true says only
    // that the call was made, not that the relay has switched.
    const uint64_t id = device->GetDriverId();
    if (id == DRIVER_ID_CONTROL)
        static_cast<CTrelixDeviceControl*>(device)->SetRelayState(relay, on);
    else if (id == DRIVER_ID_CTRLDRV)
        static_cast<CTrelixDeviceCtrlDrv*>(device)->SetRelayState(relay, on);
    else
        return false;
    return true;
}

}  // namespace vantormodular
