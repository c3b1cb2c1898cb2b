// The abstract tethered camera. Every driver derives from it; the capture window and the capture
// sequence drive a camera only through this interface and receive every new picture through
// newImage(bytes, name).
//
// Threads: GUI thread only. A 100 ms timer calls pollEvents() from construction to destruction,
// whether or not a session is open, so a driver's poll must do nothing harmful without one.
// Lifetime: created, kept and deleted by the camera list; the destructor does not close the session.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class TwCameraProperty;

class TwCameraControl : public QObject
{
    Q_OBJECT
public:
    TwCameraControl();
    ~TwCameraControl() override;

    bool updating = false;
    bool downloadQueueEnabled = false;
    bool shootToRamEnabled = false;
    QList<quint64> downloadQueue;
    QString model_;
    QString manufacturer_;
    QString serialNumber_;
    QString deviceVersion_;
    bool present = false;

    virtual void imageAdded(quint64 objectId);
    virtual void downloadImage(quint64 objectId);
    virtual int takePicture();
    virtual QByteArray imageData(quint64 objectId);
    virtual QString fileName(quint64 objectId);
    virtual QString model();
    virtual QString manufacturer();
    virtual QString serialNumber();
    virtual QString deviceVersion();
    virtual QString driverName();
    virtual int openSession();
    virtual int closeSession();
    virtual bool isLiveViewActive();
    virtual bool isLiveViewSupported();
    virtual void startLiveView();
    virtual void stopLiveView();
    virtual bool requestLiveViewImage();
    virtual void getDeviceInfo();
    virtual void updateProperties();
    virtual int autoFocus();
    virtual void keepAlive();
    virtual bool queueDownloads();
    virtual void setQueueDownloads(bool enable);
    virtual void driveFocus(bool far, int steps);
    virtual bool isBusy();
    virtual bool shootToRam();
    virtual bool setShootToRam(bool enable);
    virtual TwCameraProperty* batteryProperty();
    virtual TwCameraProperty* apertureProperty();
    virtual TwCameraProperty* shutterProperty();
    virtual TwCameraProperty* isoProperty();
    virtual TwCameraProperty* programModeProperty();
    virtual TwCameraProperty* whiteBalanceProperty();
    virtual TwCameraProperty* orientationProperty();
    virtual TwCameraProperty* focalLengthProperty();
    virtual TwCameraProperty* exposureIndicatorProperty();
    virtual TwCameraProperty* imageFormatProperty();
    virtual TwCameraProperty* compressionProperty();

    // The poll timer's interval; tests shorten it, the program keeps the default.
    static constexpr int defaultPollInterval = 100;
    void setPollInterval(int ms);
    int pollInterval() const;

signals:
    void debugLog(QString str);
    void errorLog(QString str);
    void messageLog(QString str);
    void newImageNotify();
    void newImage(QByteArray ba, QString filename);
    void newLiveViewImage(QByteArray ba);

public slots:
    virtual void pollEvents();
    virtual bool downloadQueuedImage();
    virtual bool clearQueue();
    virtual void reportError(QString msg);

private:
    QTimer* pollTimer;
};
