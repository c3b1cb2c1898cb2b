#include "spindora/camera/TwCameraControl.h"

#include "spindora/camera/CameraLogging.h"

#include <QTimer>

TwCameraControl::TwCameraControl()
    : QObject(nullptr)
    , pollTimer(new QTimer(this))
{
    pollTimer->setInterval(defaultPollInterval);
    connect(pollTimer, &QTimer::timeout, this, &TwCameraControl::pollEvents);
    pollTimer->start();
}

TwCameraControl::~TwCameraControl() = default;

void TwCameraControl::setPollInterval(int ms)
{
    pollTimer->setInterval(ms);
}

int TwCameraControl::pollInterval() const
{
    return pollTimer->interval();
}

void TwCameraControl::imageAdded(quint64 objectId)
{
    if (objectId == 0)
        return;
    if (queueDownloads())
        downloadQueue.append(objectId);
    else
        downloadImage(objectId);
}

void TwCameraControl::downloadImage(quint64 objectId)
{
    emit newImageNotify();
    const QByteArray bytes = imageData(objectId);
    if (bytes.isEmpty())
        return;
    const QString name = fileName(objectId);
    qCDebug(lcCamera).noquote() << "Image FN " + name;
    emit newImage(bytes, name);
}

int TwCameraControl::takePicture() { return 1; }
QByteArray TwCameraControl::imageData(quint64) { return QByteArray(); }
QString TwCameraControl::fileName(quint64) { return QStringLiteral("unknown.jpg"); }
QString TwCameraControl::model() { return model_; }
QString TwCameraControl::manufacturer() { return manufacturer_; }
QString TwCameraControl::serialNumber() { return serialNumber_; }
QString TwCameraControl::deviceVersion() { return deviceVersion_; }
QString TwCameraControl::driverName() { return tr("Generic"); }
int TwCameraControl::openSession() { return 0; }
int TwCameraControl::closeSession() { return 0; }
bool TwCameraControl::isLiveViewActive() { return false; }
bool TwCameraControl::isLiveViewSupported() { return false; }
void TwCameraControl::startLiveView() {}
void TwCameraControl::stopLiveView() {}
bool TwCameraControl::requestLiveViewImage() { return false; }
void TwCameraControl::getDeviceInfo() {}
void TwCameraControl::updateProperties() {}
int TwCameraControl::autoFocus() { return 0; }
void TwCameraControl::keepAlive() {}
bool TwCameraControl::queueDownloads() { return downloadQueueEnabled; }
void TwCameraControl::setQueueDownloads(bool enable) { downloadQueueEnabled = enable; }
void TwCameraControl::driveFocus(bool, int) {}
bool TwCameraControl::isBusy() { return false; }
bool TwCameraControl::shootToRam() { return shootToRamEnabled; }

bool TwCameraControl::setShootToRam(bool enable)
{
    shootToRamEnabled = enable;
    return true;
}

TwCameraProperty* TwCameraControl::batteryProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::apertureProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::shutterProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::isoProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::programModeProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::whiteBalanceProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::orientationProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::focalLengthProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::exposureIndicatorProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::imageFormatProperty() { return nullptr; }
TwCameraProperty* TwCameraControl::compressionProperty() { return nullptr; }

void TwCameraControl::pollEvents() {}

bool TwCameraControl::downloadQueuedImage()
{
    if (downloadQueue.isEmpty())
        return false;
    downloadImage(downloadQueue.takeFirst());
    return true;
}

bool TwCameraControl::clearQueue()
{
    downloadQueue.clear();
    return true;
}

void TwCameraControl::reportError(QString msg)
{
    emit errorLog(msg);
}
