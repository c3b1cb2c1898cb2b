// The PTP camera on USB: a TwPtpCameraControl whose transact() carries each operation as PTP-USB
// containers over a still-image interface (platform/ptpusb), and the enumeration that keeps one
// such camera in the camera list for every interface the device list shows.
//
// Transactions: OpenSession goes out with transaction id 0 (and SessionID 1 when the driver gives
// none); inside the session the transport numbers the transactions from 1. A data phase is read
// to the length its container announces (maxDataIn is only a hint). Any failed step leaves the
// device resynchronised for the next transaction (resynchronise()).
//
// A camera that cannot be opened is still listed, under the names of its string descriptors or its
// vendor and product ids; connecting says why it cannot be opened. After connecting, the PTP
// DeviceInfo names it, as for every PTP camera. An open camera that is unplugged fails its
// transactions at once; the next refresh removes it.
//
// Threads: GUI thread only; every transfer is bounded (about 5 s for a command and a response,
// more for a data phase in proportion to its size).
#pragma once

#include "spindora/camera/TwCameraList.h"
#include "spindora/camera/TwPtpCameraControl.h"

#include "platform/ptpusb/ptpchannel.h"
#include "platform/ptpusb/ptpcontainer.h"

#include <memory>
#include <vector>

class TwUsbPtpCameraControl : public TwPtpCameraControl
{
    Q_OBJECT
public:
    // The source lists and opens the devices; it outlives the camera.
    TwUsbPtpCameraControl(const QString& deviceId, platform::PtpDeviceSource* source);
    ~TwUsbPtpCameraControl() override;

    // "usb:<bus>-<port path>": identifies the camera across refreshes.
    const QString deviceId;
    // The device as the list showed it (string descriptors, ids).
    platform::PtpUsbDevice listing;

    int openSession() override;
    int closeSession() override;
    void getDeviceInfo() override;
    quint16 transact(quint16 operation, QList<quint32> parameters, QByteArray dataOut,
                     QList<quint32>* responseParameters, QByteArray* dataIn, int maxDataIn) override;

    // The enumeration the camera list runs at every refresh: marks the cameras still attached,
    // adds new ones, removes and deletes the ones gone. Returns how many devices the list showed.
    static int updateDeviceList(TwCameraList* list, platform::PtpDeviceSource* source);

    bool isOpen() const { return channel != nullptr; }
    // How the last transaction's transfers ended (Ok also for a PTP error response).
    platform::PtpStatus lastStatus() const { return lastStatus_; }
    // Why the last open failed; empty when it did not.
    QString openError() const { return openError_; }
    quint32 nextTransactionId() const { return nextTransactionId_; }

    static constexpr unsigned commandTimeoutMs = 5000;
    // A data transfer of this many bytes: the command bound and at least 1 MB/s.
    static unsigned dataTimeoutMs(quint64 bytes) { return commandTimeoutMs + unsigned(qMin<quint64>(bytes / 1000, 600000)); }

private:
    bool openChannel();
    void loseChannel();
    void useListingNames();
    platform::PtpStatus exchange(quint16 operation, quint32 id, const QList<quint32>& parameters,
                                 const QByteArray& dataOut, QList<quint32>* responseParameters, QByteArray* dataIn,
                                 int maxDataIn, quint16* response, bool* sendingData);
    platform::PtpStatus send(const std::vector<uint8_t>& container);
    platform::PtpStatus receive(uint64_t maxLength, platform::PtpContainer* container);
    void resynchronise(quint32 id, bool cancelData);

    platform::PtpDeviceSource* source;
    std::unique_ptr<platform::PtpChannel> channel;
    platform::PtpStatus lastStatus_ = platform::PtpStatus::Ok;
    QString openError_;
    bool ptpSession = false;
    bool gone = false;
    quint32 sessionId = 1;
    quint32 nextTransactionId_ = 1;
    // The start of a container that came where a zero-length packet was due.
    std::vector<uint8_t> early;
};

// The USB enumeration at the camera list's seam.
class TwUsbCameraEnumeration : public TwCameraEnumeration
{
public:
    explicit TwUsbCameraEnumeration(platform::PtpDeviceSource* source)
        : source(source)
    {
    }
    void update(TwCameraList* list) override { TwUsbPtpCameraControl::updateDeviceList(list, source); }
    bool ownsCamera(TwCameraControl* camera) const override;

    platform::PtpDeviceSource* source;
};
