// An in-process PTP camera (ISO 15740) for tests and the camera tool: it answers an operation
// (code, parameters, data) with a response code, parameters and data, keeps a real session, device
// properties in range and enumeration form whose values SetDevicePropValue changes, and objects in
// memory. Three personalities: generic (standard operations only), Nikon-style (capture into SDRAM,
// the GetEvent list, DeviceReady busy answers, live view with a vendor header before the JPEG,
// focus drive) and Canon-style (remote release, RequestDevPropValue, SetDevicePropValueEx).
//
// Every capture makes a real JPEG with an Exif block, named as cameras do, showing a mark at the
// angle the test sets. Fault knobs play a misbehaving camera; every transaction is logged.
// SimulatedPtpChannel puts the same device behind the USB transport's container codec.
//
// Threads: one thread at a time (the tests use it from the GUI thread).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class SimulatedCamera
{
public:
    enum class Personality { Generic, Nikon, Canon };

    struct Transaction {
        quint16 operation = 0;
        QList<quint32> parameters;
        int dataOutSize = 0;
        int dataInSize = 0;
        quint16 response = 0;
    };

    struct Property {
        quint16 code = 0;
        quint16 datatype = 0;
        bool writable = false;
        quint8 form = 0;   // 0 none, 1 range, 2 enumeration
        QVariant factory;
        QVariant current;
        QVariant minimum, maximum, step;
        QList<QVariant> values;
    };

    struct Object {
        QString name;
        QByteArray data;
        quint16 format = 0x3801;
        quint32 storage = 0x00010001;
        qint64 claimedSize = -1;   // what ObjectInfo says when set, else the real size
    };

    explicit SimulatedCamera(Personality personality);

    quint16 transact(quint16 operation, const QList<quint32>& parameters, const QByteArray& dataOut,
                     QList<quint32>* responseParameters, QByteArray* dataIn, int maxDataIn);

    Personality personality() const { return kind; }
    bool sessionOpen() const { return session; }
    // What a USB Device Reset does to the device: the session ends.
    void resetDevice() { session = false; }

    // What the device says about itself in DeviceInfo.
    QString manufacturer;
    QString model;
    QString deviceVersion = QStringLiteral("V1.00");
    QString serialNumber = QStringLiteral("SIM0001");
    QList<quint16> operations;
    QList<quint16> events;
    QMap<quint16, Property> properties;
    QMap<quint32, Object> objects;
    // Events waiting for the Nikon GetEvent list (code, parameter), oldest first.
    QList<QPair<quint16, quint32>> pendingEvents;

    // A change made on the camera itself: the value changes and DevicePropChanged is queued.
    void changeOnCamera(quint16 code, const QVariant& value);
    // Takes a picture as the shutter button would: a new object and its ObjectAdded event.
    quint32 capture();
    // The mark drawn into the next pictures and live-view frames, in degrees.
    void setMarkAngle(double degrees) { markAngle = degrees; }
    // When set, asked for the mark's angle at every capture (a test joins it to a simulated
    // turntable's drive, so each picture shows where the table stood).
    std::function<double()> markAngleSource;
    // Names the next captures get instead of the camera's own numbering, first one first (a
    // misbehaving camera: names with paths, "", "..").
    QStringList nextNames;
    // The numbering starts again at 1, as a camera with a new card or after a reset does.
    void restartNumbering() { counter = 0; }
    // The bytes of a picture with the mark at the angle, as capture() makes it.
    QByteArray makePicture(double degrees, int width, int height) const;

    // Fault knobs.
    void setBusy(quint16 operation, int calls) { busy[operation] = calls; }
    // The operation answers the response; with data, it still sends the dataset it would have sent.
    void setFailure(quint16 operation, quint16 response, bool withData = false);   // 0 clears
    void setTruncation(quint16 operation, int bytes);       // the dataset cut to bytes; -1 clears
    void setInflation(quint16 operation, int bytes);        // that many bytes of junk appended
    void vanishObject(quint32 handle) { objects.remove(handle); }
    // After StartLiveView, DeviceReady answers Device Busy this many times.
    int liveViewStartBusy = 3;
    // The Nikon live-view answer's header before the JPEG.
    int liveViewHeaderSize = 384;

    QList<Transaction> log;
    QString logText() const;
    static QString transactionText(const Transaction& transaction);

    // A dataset as the device builds it, for seed corpora.
    QByteArray deviceInfoDataset() const;
    QByteArray propertyDescription(quint16 code) const;
    QByteArray objectInfoDataset(quint32 handle) const;
    QByteArray eventListDataset() const;
    QByteArray liveViewDataset() const;

private:
    quint16 answer(quint16 operation, const QList<quint32>& parameters, const QByteArray& dataOut, QByteArray* data);
    quint16 setProperty(quint16 code, const QVariant& value);
    void queueEvent(quint16 code, quint32 parameter);
    void addProperty(quint16 code, quint16 datatype, bool writable, QVariant current,
                     QList<QVariant> values = {}, QVariant minimum = {}, QVariant maximum = {}, QVariant step = {});

    Personality kind;
    bool session = false;
    double markAngle = 0;
    int counter = 0;
    quint32 nextHandle = 1;
    int readyBusyLeft = 0;
    QMap<quint16, int> busy;
    QMap<quint16, quint16> failures;
    QSet<quint16> failuresWithData;
    QMap<quint16, int> truncations;
    QMap<quint16, int> inflations;
};
