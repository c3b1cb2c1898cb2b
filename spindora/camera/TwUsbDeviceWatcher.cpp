/*
 * Ties the USB device source to Qt's event loop and to the camera list. A readable descriptor
 * wakes handleEvents(), the source runs its callbacks, the list is notified, and the refresh timer
 * turns that notification into one delayed refresh(). installUsbCameras() builds the chain in
 * order: source, enumeration, watcher.
 */
#include "spindora/camera/TwUsbDeviceWatcher.h"

#include "spindora/camera/CameraLogging.h"
#include "spindora/camera/TwCameraList.h"
#include "spindora/camera/TwUsbPtpCameraControl.h"

#include "platform/ptpusb/libusbsource.h"

#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>

TwUsbDeviceWatcher::TwUsbDeviceWatcher(platform::PtpDeviceSource* source, TwCameraList* list, QObject* parent)
    : QObject(parent)
    , source(source)
{
    watching = source->WatchDevices([list] { list->notifyDeviceChange(); });
    if (watching)
        watchDescriptors();
    else
        qCDebug(lcCamera) << "USB hotplug is not available; the camera list follows the periodic refresh";
}

TwUsbDeviceWatcher::~TwUsbDeviceWatcher() = default;

void TwUsbDeviceWatcher::handleEvents()
{
    source->HandleEvents();
    // Read again after every run, so descriptors the source adds or drops meanwhile are followed.
    watchDescriptors();
}

void TwUsbDeviceWatcher::watchDescriptors()
{
    // Only the readable ones: they carry the hotplug messages and the timers. The write
    // descriptors of open devices signal finished transfers, and ours are all synchronous.
    QList<int> wanted;
    for (const auto& fd : source->PollFds())
        if (fd.events & POLLIN)
            wanted << fd.fd;
    // An unchanged list, in the same order, keeps its notifiers; any difference rebuilds all of
    // them.
    if (wanted == descriptors)
        return;
    qDeleteAll(notifiers);
    notifiers.clear();
    descriptors = wanted;
    for (const int fd : qAsConst(descriptors)) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &TwUsbDeviceWatcher::handleEvents);
        notifiers << notifier;
    }
}

TwCameraRefreshTimer::TwCameraRefreshTimer(TwCameraList* list, QObject* parent)
    : QObject(parent)
    , singleShot(new QTimer(this))
{
    singleShot->setSingleShot(true);
    singleShot->setInterval(defaultDelay);
    connect(singleShot, &QTimer::timeout, list, &TwCameraList::refresh);
    connect(list, &TwCameraList::deviceChanged, this, &TwCameraRefreshTimer::schedule);
}

void TwCameraRefreshTimer::schedule()
{
    // start() on a running timer begins the interval anew: changes at 0, 40 and 90 ms give a
    // single refresh at about 190 ms.
    singleShot->start();
}

void installUsbCameras(TwCameraList* list)
{
    // Kept until the program ends: cameras still in the list may hold channels of it.
    static auto* const source = new platform::LibusbDeviceSource;
    // Without a valid source the list gets neither enumeration nor watcher, and the reason goes to
    // the log only.
    if (!source->IsValid()) {
        qCDebug(lcCamera).noquote() << QString::fromStdString(source->InitError());
        return;
    }
    static auto* const enumeration = new TwUsbCameraEnumeration(source);
    list->setPortableDeviceEnumeration(enumeration);
    new TwUsbDeviceWatcher(source, list, list);
}
