// Follows plugging and unplugging: the device source's hotplug callbacks run from the GUI event
// loop (a QSocketNotifier on each descriptor the source names, whose events are handled without
// waiting), and each one makes the camera list raise deviceChanged(). No thread of ours starts.
// Without hotplug support the watcher does nothing and the capture window's periodic refresh
// still notices changes.
//
// TwCameraRefreshTimer is the answer to the notification, for the window that shows the list (the
// capture window makes one): the list's refresh() 100 ms after the last device change, so a burst
// of changes (one camera, several interfaces) refreshes once. Nothing refreshes while no window
// asks, so a camera nobody looks at is not opened.
//
// Threads: GUI thread only.
#pragma once

#include "platform/ptpusb/ptpchannel.h"

#include <QList>
#include <QObject>

class QSocketNotifier;
class QTimer;
class TwCameraList;

class TwUsbDeviceWatcher : public QObject
{
    Q_OBJECT
public:
    // The source outlives the watcher.
    TwUsbDeviceWatcher(platform::PtpDeviceSource* source, TwCameraList* list, QObject* parent = nullptr);
    ~TwUsbDeviceWatcher() override;

    bool isWatching() const { return watching; }

private:
    void handleEvents();
    void watchDescriptors();

    platform::PtpDeviceSource* source;
    bool watching = false;
    QList<int> descriptors;
    QList<QSocketNotifier*> notifiers;
};

class TwCameraRefreshTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultDelay = 100;
    explicit TwCameraRefreshTimer(TwCameraList* list, QObject* parent = nullptr);

    // Schedules the refresh (again): it runs once, the delay after the last call.
    void schedule();
    QTimer* timer() const { return singleShot; }

private:
    QTimer* singleShot;
};

// The program's USB cameras: the libusb device list as the list's portable-device enumeration and
// its hotplug watcher. Call once the application object exists.
void installUsbCameras(TwCameraList* list);
