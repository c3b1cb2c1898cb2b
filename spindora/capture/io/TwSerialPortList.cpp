/*
 * Merges the ports QSerialPortInfo enumerates with the COM-number map's explicit paths into one
 * list, and signals when that list may have changed. The watcher's constructor settles on one
 * source for its lifetime: udev events through a socket notifier or, when a step of the udev setup
 * fails, a timer that compares a fresh list with the last one. The signal carries no list, so a
 * receiver calls availablePorts() itself.
 */
#include "spindora/capture/io/TwSerialPortList.h"

#include "spindora/capture/io/CaptureLogging.h"

#include "platform/portmap.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#ifdef SPINDORA_HAVE_LIBUDEV
#include <libudev.h>
#endif

bool TwSerialPortEntry::operator==(const TwSerialPortEntry& other) const
{
    return portName == other.portName && physicalName == other.physicalName && friendlyName == other.friendlyName &&
           enumeratorName == other.enumeratorName && vendorId == other.vendorId && productId == other.productId;
}

QList<TwSerialPortEntry> TwSerialPortList::availablePorts()
{
    QList<TwSerialPortEntry> ports;
    QSet<QString> devices;
    // Pads to four digits, so 0x403 becomes "0403"; an unknown id stays empty and so differs from
    // an id of 0, "0000".
    const auto hex = [](quint16 id) { return QString::number(id, 16).rightJustified(4, '0'); };
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        TwSerialPortEntry port;
        port.portName = info.portName();
        port.physicalName = info.systemLocation();
        port.friendlyName = info.description();
        port.enumeratorName = info.manufacturer();
        if (info.hasVendorIdentifier())
            port.vendorId = hex(info.vendorIdentifier());
        if (info.hasProductIdentifier())
            port.productId = hex(info.productIdentifier());
        ports.append(port);
        // The canonical path has its links resolved, so a map entry that reaches this device
        // through a link is recognised below as the same one.
        devices.insert(QFileInfo(port.physicalName).canonicalFilePath());
    }
    for (const auto& [number, path] : platform::ExplicitSerialPortPaths()) {
        const QString device = QString::fromStdString(path);
        const QString canonical = QFileInfo(device).canonicalFilePath();
        // A map entry for a device that is not there, or that the system lists already, adds nothing.
        if (canonical.isEmpty() || devices.contains(canonical))
            continue;
        // Two COM numbers for one device give one entry, that of the number met first.
        devices.insert(canonical);
        TwSerialPortEntry port;
        port.portName = QStringLiteral("COM%1").arg(number);
        port.physicalName = device;
        port.enumeratorName = QStringLiteral("portmap");
        ports.append(port);
    }
    return ports;
}

QString TwSerialPortList::portDisplayName(const TwSerialPortEntry& port, bool withPortName)
{
    QString text = port.friendlyName.trimmed();
    // Without a "/" lastIndexOf gives -1, so mid(0) keeps the whole name: "COM5" stays "COM5",
    // while "/dev/pts/3" becomes "3".
    if (text.isEmpty())
        text = port.portName.mid(port.portName.lastIndexOf('/') + 1);
    if (withPortName)
        text += QStringLiteral(" (") + port.portName + QStringLiteral(")");
    return text;
}

#ifdef SPINDORA_HAVE_LIBUDEV
struct TwSerialPortWatcher::Udev {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    ~Udev()
    {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};
#else
struct TwSerialPortWatcher::Udev {};
#endif

TwSerialPortWatcher::TwSerialPortWatcher(QObject* parent, Mode mode) : QObject(parent)
{
#ifdef SPINDORA_HAVE_LIBUDEV
    // udevd keeps its control socket here while it runs; without it no event would ever come.
    if (mode == Mode::Automatic && QFileInfo::exists(QStringLiteral("/run/udev/control"))) {
        auto* udevWatch = new Udev;
        udevWatch->context = udev_new();
        if (udevWatch->context)
            udevWatch->monitor = udev_monitor_new_from_netlink(udevWatch->context, "udev");
        if (udevWatch->monitor && udev_monitor_filter_add_match_subsystem_devtype(udevWatch->monitor, "tty", nullptr) >= 0 &&
            udev_monitor_enable_receiving(udevWatch->monitor) >= 0) {
            m_udev = udevWatch;
            m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_udev->monitor), QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &TwSerialPortWatcher::readUdevEvents);
            qCDebug(lcCapture) << "Serial ports: following the udev monitor";
            return;
        }
        // The destructor releases whatever part of the setup succeeded. m_udev is still null here,
        // which is how isUsingUdev() tells polling.
        delete udevWatch;
        qCDebug(lcCapture) << "Serial ports: no udev monitor, polling";
    }
#else
    Q_UNUSED(mode);
#endif
    // Taken before the timer starts, so the first tick reports only what changed since
    // construction.
    m_lastPorts = TwSerialPortList::availablePorts();
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &TwSerialPortWatcher::poll);
    m_pollTimer->start(kPollIntervalMs);
}

TwSerialPortWatcher::~TwSerialPortWatcher()
{
    // As a child object the notifier would outlast this body and still watch a descriptor that
    // goes with m_udev, so it is deleted first.
    delete m_notifier;
    delete m_udev;
}

bool TwSerialPortWatcher::isUsingUdev() const
{
    return m_udev != nullptr;
}

void TwSerialPortWatcher::poll()
{
    QList<TwSerialPortEntry> ports = TwSerialPortList::availablePorts();
    if (ports == m_lastPorts)
        return;
    // Stored before the signal, so a slot that runs a nested event loop does not get the same
    // change reported again.
    m_lastPorts = ports;
    emit portsChanged();
}

void TwSerialPortWatcher::readUdevEvents()
{
#ifdef SPINDORA_HAVE_LIBUDEV
    bool changed = false;
    // Empties the monitor's queue, so a burst of events ends in one signal; each device received
    // is a reference to give back.
    while (udev_device* device = udev_monitor_receive_device(m_udev->monitor)) {
        const char* action = udev_device_get_action(device);
        if (action && (qstrcmp(action, "add") == 0 || qstrcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(device);
    }
    if (changed)
        emit portsChanged();
#endif
}
