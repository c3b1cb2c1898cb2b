// The serial ports a user can choose from, and the news that one arrived or left.
//
// availablePorts() lists what QSerialPortInfo enumerates, then the ports the system does not
// enumerate (pseudo-terminals, hand-made links) from the explicit entries of the COM-number map
// (platform/portmap.h: a registration in this process, VANTOR_COM<n>, serialports.conf), named
// "COM<n>" so that a port opened by that name resolves through the same map. Tests register a
// pseudo-terminal there to put it into the list.
//
// TwSerialPortWatcher emits portsChanged() when a port may have arrived or left: from a udev
// monitor on the "tty" subsystem where udev runs (and the build found libudev), else by comparing
// the list every two seconds. Lives on the thread that creates it (the GUI thread).
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

struct TwSerialPortEntry {
    QString portName;        // what a port is opened by: "ttyUSB0", "COM5"
    QString physicalName;    // the device path
    QString friendlyName;    // the system's description; empty for map entries
    QString enumeratorName;  // the manufacturer QSerialPortInfo reports, or "portmap"
    QString vendorId;        // hexadecimal, empty when unknown
    QString productId;

    bool operator==(const TwSerialPortEntry& other) const;
};

class TwSerialPortList {
public:
    static QList<TwSerialPortEntry> availablePorts();
    // The text a port is listed with: its friendly name trimmed, or when that is empty the part of
    // the port name after its last "/"; with withPortName followed by " (", the port name and ")".
    static QString portDisplayName(const TwSerialPortEntry& port, bool withPortName);
};

class TwSerialPortWatcher : public QObject {
    Q_OBJECT
public:
    enum class Mode { Automatic, Polling };
    static constexpr int kPollIntervalMs = 2000;

    explicit TwSerialPortWatcher(QObject* parent = nullptr, Mode mode = Mode::Automatic);
    ~TwSerialPortWatcher() override;

    bool isUsingUdev() const;

signals:
    void portsChanged();

private:
    void poll();
    void readUdevEvents();

    QTimer* m_pollTimer = nullptr;
    QList<TwSerialPortEntry> m_lastPorts;
    struct Udev;
    Udev* m_udev = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};
