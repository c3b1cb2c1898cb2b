// The base of the pages of VANTORmodular's sheet. A page moves its values from the settings into
// its controls when it becomes active (OnSetActive) and back when it is left (OnKillActive).
// Pages live on the user-interface thread; the sheet hands them bus notifications, commands and
// key releases there.
#pragma once

#include "platform/hostwindow.h"

#include <QEvent>
#include <QString>
#include <QWidget>

class CResizeBitmapButton;
class CTrelixDevice;
class CTrelixDeviceDrive;
class CTrelixEnclosure;
class CVantorConfig;

namespace vantormodular {

// A bus notification travelling as a posted event (to the sheet, and from it to the pages).
class BusEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit BusEvent(platform::HostMessage message) : QEvent(EventType()), m_message(std::move(message)) {}
    const platform::HostMessage& Message() const { return m_message; }

private:
    platform::HostMessage m_message;  // its bytes are freed with the event
};

}  // namespace vantormodular

class CVantorPage : public QWidget {
    Q_OBJECT

public:
    explicit CVantorPage(const QString& caption, QWidget* parent = nullptr);
    ~CVantorPage() override;

    QString Caption() const { return m_caption; }
    // True once the page was shown (a page that "has a window" in the sheet's terms); only such
    // pages receive bus notifications.
    bool WasShown() const { return m_wasShown; }

    // Answer false to keep the sheet from changing pages.
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return true; }
    // The sheet is about to close (its Close button, the window's close button, a remote key):
    // answer false to keep it open.
    virtual bool OnQueryClose() { return true; }
    // The sheet's commands (the key table: 32772 to 32780).
    virtual void OnCommand(int command);
    // A key release that reached the sheet.
    virtual void OnKeyUp(int key);
    // Bus notifications 32769 to 32773, in the order the bus posted them.
    virtual void OnBusMessage(quint32 message, quint64 wParam, qint64 lParam);

signals:
    void commandReceived(int command);
    void keyReleased(int key);
    void busMessageReceived(quint32 message, quint64 wParam, qint64 lParam);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_caption;
    bool m_wasShown = false;
};

class QComboBox;

namespace vantormodular {

// A drop-down combo box of the pages, editable or a list only, with its preset choices; the
// object name lets tests and style sheets find it.
QComboBox* MakeCombo(QWidget* parent, const char* objectName, const QStringList& choices, bool editable);
// Puts text into an editable combo's field, as typing it would (the list selection stays).
void SetComboText(QComboBox* combo, const QString& text);
// An owner-drawn button of the pages with its bitmaps (0 for none), as large as they are; the
// object name lets tests find it. The buttons show pictures only: label (translated, short)
// becomes the accessible name, toolTip (translated) says what the button does.
CResizeBitmapButton* BitmapButton(QWidget* parent, const char* name, const QString& label, const QString& toolTip,
                                  int up, int down, int focus, int disabled);

}  // namespace vantormodular

namespace vantormodular {

// Stores a number under its settings key through the settings library, which refuses what its
// file could not hold (a value outside the key's range, a number that is not finite). A refused
// value leaves the stored one and answers false.
bool StoreSetting(CVantorConfig& config, const char* key, double value);

}  // namespace vantormodular

// The bus's devices as the pages and the recording worker use them.
namespace vantormodular {

// A device that moves an axis: a drive, or a control module with a drive. False for none.
bool IsDrive(CTrelixDevice* device);
// The drive on busId as IsDrive takes it; nullptr for no enclosure, a negative bus id, or another
// device.
CTrelixDeviceDrive* DriveAt(CTrelixEnclosure* enclosure, int busId);
// The horizontal axis's limits from the settings: an endless axis, or one between the twist
// limits when twistLimit is not -1.
void SetHorizontalLimits(CTrelixDeviceDrive* drive, const CVantorConfig& config);
// The vertical axis's limits from the settings, ordered and kept within -90..90 degrees (the V page
// stores them as typed); the settings keep them as they are.
void SetVerticalLimits(CTrelixDeviceDrive* drive, const CVantorConfig& config);
// Switches a relay of a control module, or of a control module with a drive; false, with nothing
// sent, for any other device.
bool SetRelayState(CTrelixDevice* device, unsigned char relay, bool on);

}  // namespace vantormodular
