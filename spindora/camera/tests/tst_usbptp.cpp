// The USB transport of the PTP driver over the simulated channel: what goes over the wire
// (session, transaction numbers, packets), containers that do not add up, the resynchronisation
// after a failed phase, unplugging, the enumeration through a simulated device list, and hotplug.
#define CAMERA_RIG_USB
#include "CameraTestSupport.h"

#include "spindora/camera/TwCameraList.h"
#include "spindora/camera/TwUsbDeviceWatcher.h"

#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using platform::PtpContainerType;
using platform::PtpEndpoint;
using platform::PtpStatus;

// QFETCH and addColumn() carry these enums in a QVariant, which needs the declarations. They have
// to stand at global scope and before the first use.
Q_DECLARE_METATYPE(platform::PtpStatus)
Q_DECLARE_METATYPE(platform::PtpEndpoint)

namespace {

// The vendor and product ids are fixed because cameraThatCannotBeOpened() expects them in the name
// "USB camera 04a9:3218". With the default empty strings the device has no descriptor texts to be
// named by.
platform::PtpUsbDevice usbDevice(const std::string& id, const std::string& product = {},
                                 const std::string& manufacturer = {})
{
    platform::PtpUsbDevice d;
    d.id = id;
    d.vendorId = 0x04A9;
    d.productId = 0x3218;
    d.product = product;
    d.manufacturer = manufacturer;
    return d;
}

// The commands the host sent, as "code:transaction".
QStringList commands(const SimulatedPtpChannel* channel)
{
    QStringList lines;
    // Data containers are left out, so a command with a data phase counts once. The code is
    // printed in hexadecimal and the transaction number in decimal: 0x1002 with number 0 becomes
    // "1002:0".
    for (const auto& c : channel->received)
        if (c.type == uint16_t(PtpContainerType::Command))
            lines << QStringLiteral("%1:%2").arg(c.code, 0, 16).arg(c.transactionId);
    return lines;
}

// Overwrites the length field, the first four bytes of a container, lowest byte first. The vector
// keeps its real size, so the announced and the actual length can be made to disagree. It needs at
// least four bytes.
void setLength(std::vector<uint8_t>& bytes, uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = uint8_t(length >> (8 * i));
}

// The inverse of setLength(). The bytes are widened before the shift because a uint8_t would be
// promoted to a signed int, which a shift by 24 can overflow.
uint32_t lengthOf(const std::vector<uint8_t>& bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The cast is unchecked: it holds only as long as the rig's camera really is a
// TwUsbPtpCameraControl.
TwUsbPtpCameraControl* usb(SimulatedRig& rig)
{
    return static_cast<TwUsbPtpCameraControl*>(&rig.camera);
}

// Test data that shows up lost or swapped packets. i * 13 alone repeats after 256 bytes, so two
// packets of 512 would be equal; adding i / 251 tells them apart. Byte 0 is 0, while byte 512 is
// 6656 + 2, which leaves 2 in the low byte.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 13 + i / 251);
    return bytes;
}

} // namespace

class TestUsbPtp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void sessionAndTransactionNumbers();
    void sessionAlreadyOpenCountsAsOpened();
    void deviceInfoBeforeConnecting();
    void packets_data();
    void packets();
    void emptyDataPhase();
    void badContainers_data();
    void badContainers();
    void resynchronisation_data();
    void resynchronisation();
    void wedgedDeviceIsReset();
    void unpluggedCameraFailsAtOnce();
    void disconnectMidTransfer();
    void enumeration();
    void enumerationKeepsWhatItCannotList();
    void cameraThatCannotBeOpened_data();
    void cameraThatCannotBeOpened();
    void hotplugRaisesTheNotification();

private:
    // A member and not a local, so the directory lasts as long as the test object and is removed
    // with it.
    QTemporaryDir settingsDir;
};

// Runs once before the first test and sends the settings to an INI file in a temporary directory,
// so the user's own settings are neither read nor changed. It has to come first because QSettings
// objects that already exist do not follow a later setPath().
void TestUsbPtp::initTestCase()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("spindora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_usbptp"));
}

void TestUsbPtp::cleanup()
{
    processDeferredDeletes();
}

void TestUsbPtp::sessionAndTransactionNumbers()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    SimulatedPtpChannel* channel = rig.channel();
    QVERIFY(channel);
    // OpenSession (0x1002) must be the very first container. It goes out before a session exists,
    // hence transaction number 0; its parameter 1 is the session id.
    const auto& open = channel->received.front();
    QCOMPARE(open.type, uint16_t(PtpContainerType::Command));
    QCOMPARE(open.code, uint16_t(0x1002));
    QCOMPARE(open.transactionId, 0u);
    QCOMPARE(open.parameters, std::vector<uint32_t>{1});
    // Every later command gets the next number; a data phase carries its command's number.
    quint32 expected = 1;
    // Remembers the number of the latest command, because a data container carries no number of
    // its own but repeats that one.
    quint32 command = 0;
    for (size_t i = 1; i < channel->received.size(); ++i) {
        const auto& c = channel->received[i];
        if (c.type == uint16_t(PtpContainerType::Command)) {
            QCOMPARE(c.transactionId, expected++);
            command = c.transactionId;
        } else {
            QCOMPARE(c.transactionId, command);
        }
    }
    // Guards against a loop that passes because connecting sent next to nothing.
    QVERIFY(expected > 10);
    QVERIFY(rig.camera.setShootToRam(true));   // a data phase out
    QCOMPARE(channel->received.back().type, uint16_t(PtpContainerType::Data));
    // expected was not advanced for this command, so it is the number just used. If the loop ended
    // at 12, setShootToRam() took 12 and the CloseSession (0x1003) below must carry 13.
    QCOMPARE(channel->received.back().transactionId, expected);
    QVERIFY(channel->violations.isEmpty());

    rig.camera.closeSession();
    QVERIFY(!usb(rig)->isOpen());
    QVERIFY(!rig.device.sessionOpen());
    QCOMPARE(commands(channel).last(), QStringLiteral("1003:%1").arg(expected + 1));
    // A new session starts again at 0 and 1, on a new channel.
    rig.connectCamera();
    // The old channel is still read after the close, so this relies on the simulation keeping it
    // alive; a freed one could also come back at the same address and spoil the comparison.
    QVERIFY(rig.channel() != channel);
    QCOMPARE(commands(rig.channel()).mid(0, 3), (QStringList{"1002:0", "1001:1", "1001:2"}));
}

void TestUsbPtp::sessionAlreadyOpenCountsAsOpened()
{
    SimulatedRig rig(Personality::Nikon);
    // 0x201E is the PTP response for a session that is already open, for example one left over
    // from an earlier program. The driver has to carry on with transaction 1 and log no error.
    rig.device.setFailure(0x1002, 0x201E);
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    rig.connectCamera();
    QVERIFY(errors.isEmpty());
    QVERIFY(rig.camera.sessionOpen);
    QCOMPARE(commands(rig.channel()).mid(0, 2), (QStringList{"1002:0", "1001:1"}));
    QVERIFY(!rig.camera.properties.isEmpty());
}

void TestUsbPtp::deviceInfoBeforeConnecting()
{
    // As the camera list does for a new camera: the DeviceInfo outside a session, then the
    // device is let go.
    SimulatedRig rig(Personality::Canon);
    rig.camera.getDeviceInfo();
    QCOMPARE(rig.camera.captureMode, 1);
    QCOMPARE(rig.camera.model(), rig.device.model);
    QVERIFY(!usb(rig)->isOpen());
    // Outside a session the transaction number is 0, and one DeviceInfo request is all that may go
    // out: no OpenSession before it and no CloseSession after it.
    QCOMPARE(commands(rig.channel()), QStringList{"1001:0"});
    QVERIFY(!rig.device.sessionOpen());
    // Without a channel nothing goes out.
    QCOMPARE(rig.camera.transact(0x1001, {}, QByteArray(), nullptr, nullptr, 0), quint16(0));
}

void TestUsbPtp::packets_data()
{
    QTest::addColumn<int>("packetSize");
    QTest::addColumn<int>("objectSize");
    QTest::addColumn<int>("written");
    // Object sizes that make the data container a whole number of packets, and ones that do not;
    // the value written is that many bytes, 12 more with the header.
    QTest::newRow("64, exact") << 64 << 64 * 40 - 12 << 0;
    // One byte more than a whole number of packets: 2549 + 12 = 2561, which leaves a last packet
    // of a single byte. That short packet ends the transfer, so no zero-length packet may follow.
    QTest::newRow("64, one over") << 64 << 64 * 40 - 11 << 0;
    // 1535988 + 12 = 1536000 bytes, exactly 3000 packets of 512. Only a zero-length packet can
    // mark the end here.
    QTest::newRow("512, exact") << 512 << 512 * 3000 - 12 << 0;
    QTest::newRow("512, not exact") << 512 << 512 * 3000 + 100 << 0;
    QTest::newRow("512, empty object") << 512 << 0 << 0;
    // The same for the direction out: 116 + 12 = 128, two full packets of 64, so the host has to
    // send the zero-length packet itself.
    QTest::newRow("64, written exact") << 64 << 100 << 128 - 12;
    QTest::newRow("512, written exact") << 512 << 100 << 512 - 12;
    // 30 + 12 = 42 bytes fit in one short packet, the plain case without a zero-length packet.
    QTest::newRow("512, written not exact") << 512 << 100 << 30;
}

void TestUsbPtp::packets()
{
    QFETCH(int, packetSize);
    QFETCH(int, objectSize);
    QFETCH(int, written);
    SimulatedRig rig(Personality::Generic);
    // Set before connecting; the check on the channel below confirms that the opened channel took
    // the size over.
    rig.source.entry(SimulatedRig::deviceId)->packetSize = size_t(packetSize);
    rig.connectCamera();
    SimulatedPtpChannel* channel = rig.channel();
    QCOMPARE(int(channel->BulkInPacketSize()), packetSize);
    const quint32 handle = rig.device.capture();
    rig.device.objects[handle].data = pattern(objectSize);
    const QByteArray bytes = rig.camera.imageData(handle);
    // For the empty object only the status is checked, not the bytes returned.
    if (objectSize > 0) {
        QCOMPARE(bytes.size(), objectSize);
        QCOMPARE(bytes, rig.device.objects.value(handle).data);
    }
    QCOMPARE(usb(rig)->lastStatus(), PtpStatus::Ok);
    if (written > 0) {
        const QByteArray text(written, '\x01');
        const quint16 response = rig.camera.transact(0x1016, {0x5007}, text, nullptr, nullptr, 0);
        // The property is a 16-bit number, so the device may well refuse these bytes. What counts
        // is that a real response came back, the same one the device logged, and that the whole
        // payload arrived; 0 would mean the transaction itself failed.
        QVERIFY(response != 0);
        QCOMPARE(response, rig.device.log.last().response);
        QCOMPARE(channel->received.back().payload.size(), size_t(text.size()));
    }
    // The next transaction still works.
    QCOMPARE(rig.camera.fileName(handle), QStringLiteral("PICT0001.JPG"));
    // The device side found every zero-length packet where it belonged and no other.
    QCOMPARE(channel->violations, QStringList());
}

void TestUsbPtp::emptyDataPhase()
{
    // A data phase of the header alone: the response still counts, the caller's bytes stay.
    SimulatedRig rig(Personality::Generic);
    rig.connectCamera();
    const quint32 handle = rig.device.capture();
    rig.device.objects[handle].data.clear();
    rig.channel()->emptyDataPhases = true;
    QByteArray data("kept");
    QCOMPARE(rig.camera.transact(0x1009, {handle}, QByteArray(), nullptr, &data, 100), quint16(0x2001));
    QCOMPARE(data, QByteArray("kept"));
    // The last container sent is the response, so the one before it is the data container: 12
    // bytes, the header and nothing else. This has to be checked before the next transaction adds
    // more.
    QCOMPARE(rig.channel()->sent.at(rig.channel()->sent.size() - 2).size(), size_t(12));
    QCOMPARE(rig.camera.propertyValue16(0x5007), quint16(560));
}

void TestUsbPtp::badContainers_data()
{
    QTest::addColumn<int>("which");   // 0: the data container, 1: the response
    QTest::addColumn<QString>("fault");
    QTest::addColumn<PtpStatus>("status");
    // A container header takes 12 bytes: length (4), type (2), code (2) and transaction number
    // (4). Seven bytes end inside the code field, so not even the transaction number can be
    // compared.
    QTest::newRow("shorter than its header") << 0 << "cut7" << PtpStatus::ShortHeader;
    QTest::newRow("response shorter than its header") << 1 << "cut7" << PtpStatus::ShortHeader;
    // The length counts the header too, so nothing below 12 can be valid.
    QTest::newRow("length below the header") << 0 << "length8" << PtpStatus::BadLength;
    QTest::newRow("longer than the data limit") << 0 << "huge" << PtpStatus::TooLong;
    QTest::newRow("response longer than a response") << 1 << "huge" << PtpStatus::TooLong;
    QTest::newRow("wrong type") << 0 << "event" << PtpStatus::WrongType;
    QTest::newRow("response of the wrong type") << 1 << "command" << PtpStatus::WrongType;
    QTest::newRow("wrong transaction") << 0 << "transaction" << PtpStatus::WrongTransaction;
    QTest::newRow("response of another transaction") << 1 << "transaction"
                                                     << PtpStatus::WrongTransaction;
    // The container is emptied altogether, so the data phase is fine but nothing answers for the
    // transaction.
    QTest::newRow("missing response") << 1 << "drop" << PtpStatus::NoResponse;
    // 1000 bytes are announced that never come; the row after it announces 4 fewer than are sent.
    QTest::newRow("data shorter than announced") << 0 << "announceMore" << PtpStatus::ShortData;
    QTest::newRow("data longer than announced") << 0 << "announceLess" << PtpStatus::LongData;
}

void TestUsbPtp::badContainers()
{
    QFETCH(int, which);
    QFETCH(QString, fault);
    QFETCH(PtpStatus, status);
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    SimulatedPtpChannel* channel = rig.channel();
    // The lambda changes the finished container in place. It copies fault because it is stored in
    // the channel's queue and runs later, during the transaction.
    std::function<void(std::vector<uint8_t>&)> change = [fault](std::vector<uint8_t>& b) {
        // The offsets follow the header: bytes 0 to 3 are the length, byte 4 the low byte of the
        // type (1 command, 4 event) and byte 8 the low byte of the transaction number. XOR with
        // 0x55 changes that byte whatever it was.
        if (fault == QLatin1String("cut7"))
            b.resize(7);
        else if (fault == QLatin1String("length8"))
            setLength(b, 8);
        else if (fault == QLatin1String("huge"))
            setLength(b, 0xFFFFFFF0u);
        else if (fault == QLatin1String("event"))
            b[4] = 4;
        else if (fault == QLatin1String("command"))
            b[4] = 1;
        else if (fault == QLatin1String("transaction"))
            b[8] ^= 0x55;
        else if (fault == QLatin1String("drop"))
            b.clear();
        else if (fault == QLatin1String("announceMore"))
            setLength(b, lengthOf(b) + 1000);
        else if (fault == QLatin1String("announceLess"))
            setLength(b, lengthOf(b) - 4);
    };
    // The queue holds one entry per container the device sends, data first and then the response.
    // To spoil only the response, an empty function takes the place of the data container.
    channel->mangle.push_back(which == 0 ? change : nullptr);
    if (which == 1)
        channel->mangle.push_back(change);
    QByteArray info("kept");
    // Marker values that a failed call must not touch. In the response rows the data phase has
    // already arrived intact, so this also proves that data is handed over only after a matching
    // response.
    QList<quint32> responseParameters{7};
    QCOMPARE(rig.camera.transact(0x1001, {}, QByteArray(), &responseParameters, &info, 1000), quint16(0));
    QCOMPARE(usb(rig)->lastStatus(), status);
    // A failed transaction leaves what the caller had.
    QCOMPARE(info, QByteArray("kept"));
    QCOMPARE(responseParameters, QList<quint32>{7});
    // An entry left in the queue would mean the fault never went over the wire, or would hit the
    // next transaction instead.
    QVERIFY(channel->mangle.empty());
    // The link is back: the next transactions answer as before.
    QCOMPARE(rig.camera.transact(0x1001, {}, QByteArray(), nullptr, &info, 1000), quint16(0x2001));
    QCOMPARE(info, rig.device.deviceInfoDataset());
    QCOMPARE(rig.camera.propertyValue16(0x5007), quint16(560));
    // Leftover bytes would be taken for the start of a later answer, so the failed transaction
    // must have been drained completely.
    QCOMPARE(channel->pendingBytes(), size_t(0));
}

void TestUsbPtp::resynchronisation_data()
{
    QTest::addColumn<PtpEndpoint>("endpoint");
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("download");
    // The skip column is the number of transfers on that endpoint that still succeed. The object
    // of 4 MiB + 1000 bytes takes five reads with its header, so skip 1 stalls the second read of
    // data, skip 5 the response and skip 0 the first read.
    QTest::newRow("bulk-in stalls in the data phase") << PtpEndpoint::BulkIn << 1 << true;
    QTest::newRow("bulk-in stalls at the response") << PtpEndpoint::BulkIn << 5 << true;
    QTest::newRow("bulk-in stalls at the first read") << PtpEndpoint::BulkIn << 0 << true;
    // On the way out the transfers are the command (0), the data (1) and the zero-length packet
    // (2). The last two rows therefore need a data phase out and set download to false.
    QTest::newRow("bulk-out stalls at the command") << PtpEndpoint::BulkOut << 0 << true;
    QTest::newRow("bulk-out stalls in the data phase") << PtpEndpoint::BulkOut << 1 << false;
    QTest::newRow("bulk-out stalls at the zero-length packet") << PtpEndpoint::BulkOut << 2 << false;
}

void TestUsbPtp::resynchronisation()
{
    QFETCH(PtpEndpoint, endpoint);
    QFETCH(int, skip);
    QFETCH(bool, download);
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    SimulatedPtpChannel* channel = rig.channel();
    const quint32 handle = rig.device.capture();
    // Four full transfers of data and a bit: a stall can land inside the data phase.
    rig.device.objects[handle].data = pattern(4 * 1024 * 1024 + 1000);
    // Armed only after connecting, so that the transfers of the connection do not use up the skip
    // count.
    channel->failTransfer(endpoint, skip, PtpStatus::Stall);
    if (download) {
        QByteArray data;
        QCOMPARE(rig.camera.transact(0x1009, {handle}, QByteArray(), nullptr, &data, 100), quint16(0));
        QCOMPARE(usb(rig)->lastStatus(), PtpStatus::Stall);
    } else {
        // A data phase out of 500 bytes: 512 with the header, so a zero-length packet follows.
        QCOMPARE(rig.camera.transact(0x1016, {0x5007}, QByteArray(500, '\x01'), nullptr, nullptr, 0), quint16(0));
        QCOMPARE(usb(rig)->lastStatus(), PtpStatus::Stall);
    }
    // The next transaction works: the halts are cleared and nothing of the failed one is left.
    QCOMPARE(rig.camera.imageData(handle), rig.device.objects.value(handle).data);
    QCOMPARE(rig.camera.propertyValue16(0x5007), quint16(560));
    // A stalled endpoint stays halted until the host clears it, so without this the next transfer
    // would stall again.
    QVERIFY(channel->clearedHalts > 0);
    // A data phase out cut short is cancelled: the device would wait for the rest.
    QCOMPARE(channel->cancels, endpoint == PtpEndpoint::BulkOut && skip > 0 ? 1 : 0);
    QCOMPARE(channel->pendingBytes(), size_t(0));
    // Clearing the halts must be enough. A reset would also end the session, which has to survive
    // a stall.
    QCOMPARE(channel->resets, 0);
    QVERIFY(rig.device.sessionOpen());
}

void TestUsbPtp::wedgedDeviceIsReset()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    SimulatedPtpChannel* channel = rig.channel();
    channel->wedged = true;
    // The call that meets the hanging device still fails, with 0 as its value; the recovery
    // happens inside this call and serves the next one.
    QCOMPARE(rig.camera.propertyValue16(0x5007), quint16(0));
    QCOMPARE(usb(rig)->lastStatus(), PtpStatus::Timeout);
    // Drained, asked for its status, reset, asked until ready, and the session opened again.
    QCOMPARE(channel->resets, 1);
    // One status request before the reset and at least three after it, until the device reports
    // ready.
    QVERIFY(channel->statusRequests >= 1 + 3);
    QVERIFY(rig.device.sessionOpen());
    const int mark = rig.mark();
    QCOMPARE(rig.camera.propertyValue16(0x5007), quint16(560));
    // The mark was taken after the failed call, so OpenSession does not appear here: the session
    // had already been opened again by then.
    QCOMPARE(rig.since(mark), QStringList{"1015(5007)"});
    // The new session starts its numbering again, so the read goes out as transaction 1 and not
    // with the next number of the old session.
    QCOMPARE(commands(channel).mid(commands(channel).size() - 2), (QStringList{"1002:0", "1015:1"}));
}

void TestUsbPtp::unpluggedCameraFailsAtOnce()
{
    SimulatedRig rig(Personality::Nikon);
    TwCameraList list;
    rig.connectCamera();
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    // The device vanishes behind the driver's back; nothing tells the camera object, which finds
    // out at its next transfer.
    rig.source.unplug(SimulatedRig::deviceId);
    QCOMPARE(rig.camera.propertyValue16(0x5007), quint16(0));
    QCOMPARE(usb(rig)->lastStatus(), PtpStatus::NoDevice);
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains(QLatin1String("no device")));
    // The driver closes its side by itself on NoDevice. That is what lets later calls fail without
    // a transfer, with a line in the debug log in place of another error.
    QVERIFY(!usb(rig)->isOpen());
    // Later ones do not touch the bus and report nothing more.
    QSignalSpy debug(&rig.camera, &TwCameraControl::debugLog);
    QCOMPARE(rig.camera.transact(0x1001, {}, QByteArray(), nullptr, nullptr, 0), quint16(0));
    QCOMPARE(errors.count(), 1);
    QVERIFY(debug.value(0).value(0).toString().contains(QLatin1String("no device")));
}

void TestUsbPtp::disconnectMidTransfer()
{
    SimulatedRig rig(Personality::Generic);
    rig.connectCamera();
    const quint32 handle = rig.device.capture();
    rig.device.objects[handle].data = pattern(3 * 1024 * 1024);
    // Two reads succeed and the third fails, while data is still outstanding.
    rig.channel()->failTransfer(PtpEndpoint::BulkIn, 2, PtpStatus::NoDevice);
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    // The megabytes already received are thrown away: a caller gets the whole image or nothing.
    QVERIFY(rig.camera.imageData(handle).isEmpty());
    QCOMPARE(usb(rig)->lastStatus(), PtpStatus::NoDevice);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!usb(rig)->isOpen());
    // Closing has to cope with a channel that is already gone, since a caller may not have noticed
    // the loss.
    rig.camera.closeSession();
}

void TestUsbPtp::enumeration()
{
    SimulatedCamera nikon(Personality::Nikon);
    SimulatedCamera canon(Personality::Canon);
    SimulatedPtpDeviceSource source;
    source.plug(usbDevice("usb:1-2"), &nikon);
    source.plug(usbDevice("usb:3-1.4", "Descriptor name"), &canon);
    TwCameraList list;
    QSignalSpy updated(&list, &TwCameraList::listUpdated);

    // Add: one camera per device, named by its DeviceInfo.
    QCOMPARE(TwUsbPtpCameraControl::updateDeviceList(&list, &source), 2);
    QCOMPARE(list.allCameras.size(), 2);
    QCOMPARE(list.shownCameras, list.allCameras);
    // One listUpdated for each camera added, so two here; the counts further down build on this
    // number.
    QCOMPARE(updated.count(), 2);
    auto* first = qobject_cast<TwUsbPtpCameraControl*>(list.allCameras.at(0));
    auto* second = qobject_cast<TwUsbPtpCameraControl*>(list.allCameras.at(1));
    QVERIFY(first && second);
    QCOMPARE(first->deviceId, QStringLiteral("usb:1-2"));
    QCOMPARE(second->deviceId, QStringLiteral("usb:3-1.4"));
    QCOMPARE(first->model(), nikon.model);
    // This device has a product descriptor as well, but the model from its DeviceInfo wins over
    // "Descriptor name".
    QCOMPARE(second->model(), canon.model);
    QCOMPARE(second->manufacturer(), canon.manufacturer);
    QVERIFY(first->present && second->present);
    // Reading the DeviceInfo opened the device for a moment. It must be let go again, or other
    // programs could not use the camera while it is merely listed.
    QVERIFY(!first->isOpen());

    // Keep: the same devices again make nothing new and read nothing.
    const int opens = source.opens;
    QCOMPARE(TwUsbPtpCameraControl::updateDeviceList(&list, &source), 2);
    QCOMPARE(list.allCameras, (QList<TwCameraControl*>{first, second}));
    QCOMPARE(updated.count(), 2);
    // Known devices are recognised by their identifier and not opened again, so a refresh does not
    // disturb a camera in use.
    QCOMPARE(source.opens, opens);

    // Delete: a device gone takes its camera with it, an open one too.
    QPointer<TwUsbPtpCameraControl> gone(first);
    first->openSession();
    QVERIFY(first->isOpen());
    source.unplug("usb:1-2");
    QCOMPARE(TwUsbPtpCameraControl::updateDeviceList(&list, &source), 1);
    // The camera object must be destroyed by the time updateDeviceList() returns; the QPointer
    // turns null at that moment. From here on first is dangling.
    QVERIFY(gone.isNull());
    QCOMPARE(list.allCameras, QList<TwCameraControl*>{second});
    QCOMPARE(list.shownCameras, QList<TwCameraControl*>{second});
    QCOMPARE(updated.count(), 3);

    // The same port again is a new camera with the same identifier.
    source.plug(usbDevice("usb:1-2"), &nikon);
    TwUsbCameraEnumeration enumeration(&source);
    // From here the list reaches the USB devices by itself: refresh() goes through the enumeration
    // and no longer needs a direct call of updateDeviceList().
    list.setPortableDeviceEnumeration(&enumeration);
    list.refresh();
    QCOMPARE(list.allCameras.size(), 2);
    // The camera that came back is appended, so it stands behind second although its port was
    // listed first before.
    QCOMPARE(qobject_cast<TwUsbPtpCameraControl*>(list.allCameras.at(1))->deviceId, QStringLiteral("usb:1-2"));
    QVERIFY(enumeration.ownsCamera(list.allCameras.at(1)));

    // Nothing attached: every USB camera goes.
    source.unplug("usb:1-2");
    source.unplug("usb:3-1.4");
    QCOMPARE(TwUsbPtpCameraControl::updateDeviceList(&list, &source), 0);
    QVERIFY(list.allCameras.isEmpty());
    // The enumeration is declared after the list and destroyed before it, so the list has to give
    // up its pointer first.
    list.setPortableDeviceEnumeration(nullptr);
}

void TestUsbPtp::enumerationKeepsWhatItCannotList()
{
    SimulatedCamera nikon(Personality::Nikon);
    SimulatedPtpDeviceSource source;
    source.plug(usbDevice("usb:1-2"), &nikon);
    TwCameraList list;
    TwUsbPtpCameraControl::updateDeviceList(&list, &source);
    QCOMPARE(list.allCameras.size(), 1);
    // A failed listing also returns 0, like an empty one, but says nothing about which devices are
    // gone. The camera therefore stays in the list and is only marked as not present.
    source.listFails = true;
    QCOMPARE(TwUsbPtpCameraControl::updateDeviceList(&list, &source), 0);
    QCOMPARE(list.allCameras.size(), 1);
    QVERIFY(!list.allCameras.at(0)->present);
    qDeleteAll(list.allCameras);
}

void TestUsbPtp::cameraThatCannotBeOpened_data()
{
    QTest::addColumn<PtpStatus>("failure");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("listedAs");
    QTest::addColumn<QString>("said");
    // The columns hold the open failure, the product descriptor, the model expected in the list
    // and a part of the error text. Without a product descriptor the name is built from the vendor
    // and product ids, in hexadecimal.
    QTest::newRow("busy, named by its descriptors") << PtpStatus::Busy << "EOS 80D" << "EOS 80D"
                                                    << "in use by another program";
    QTest::newRow("no access, known by its ids") << PtpStatus::Access << "" << "USB camera 04a9:3218" << "udev rule";
    QTest::newRow("other failure") << PtpStatus::Io << "" << "USB camera 04a9:3218" << "could not be opened: broken";
}

void TestUsbPtp::cameraThatCannotBeOpened()
{
    QFETCH(PtpStatus, failure);
    QFETCH(QString, product);
    QFETCH(QString, listedAs);
    QFETCH(QString, said);
    SimulatedCamera canon(Personality::Canon);
    SimulatedPtpDeviceSource source;
    SimulatedPtpDeviceSource::Entry& entry = source.plug(usbDevice("usb:2-1", product.toStdString(), "Canon Inc."), &canon);
    // Set before the list is updated, so the DeviceInfo cannot be read even once and the
    // descriptors are the only source for the names.
    entry.openFailure = failure;
    entry.openFailureWhy = "broken";
    TwCameraList list;
    TwUsbPtpCameraControl::updateDeviceList(&list, &source);
    // A camera that cannot be opened is still shown, so the user can choose it and learn the
    // reason.
    QCOMPARE(list.shownCameras.size(), 1);
    TwCameraControl* camera = list.shownCameras.at(0);
    QCOMPARE(camera->model(), listedAs);
    QCOMPARE(camera->manufacturer(), QStringLiteral("Canon Inc."));
    // The spy starts after the listing, so the first message it holds comes from openSession() and
    // not from the attempt to read the DeviceInfo.
    QSignalSpy errors(camera, &TwCameraControl::errorLog);
    camera->openSession();
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.at(0).at(0).toString().contains(said), qPrintable(errors.at(0).at(0).toString()));
    QVERIFY(!static_cast<TwPtpCameraControl*>(camera)->sessionOpen);
    qDeleteAll(list.allCameras);
}

void TestUsbPtp::hotplugRaisesTheNotification()
{
    SimulatedCamera nikon(Personality::Nikon);
    SimulatedPtpDeviceSource source;
    TwCameraList list;
    TwUsbCameraEnumeration enumeration(&source);
    list.setPortableDeviceEnumeration(&enumeration);
    // The watcher passes arrivals and departures to the list as deviceChanged, and the refresh
    // timer answers with a refresh after its 100 ms. All three helpers refer to the list and are
    // declared after it, so they are destroyed before it.
    TwUsbDeviceWatcher watcher(&source, &list);
    QVERIFY(watcher.isWatching());
    TwCameraRefreshTimer refresh(&list);
    QCOMPARE(refresh.timer()->interval(), 100);
    QSignalSpy changed(&list, &TwCameraList::deviceChanged);
    QSignalSpy updated(&list, &TwCameraList::listUpdated);

    // The arrival reaches the list through the event loop, and the refresh follows.
    source.plug(usbDevice("usb:1-3"), &nikon);
    // plug() has returned and the signal is still missing: the news is queued and not delivered
    // from inside the source's callback.
    QCOMPARE(changed.count(), 0);
    // The QTRY macros run the event loop while they wait, without which neither the queued signal
    // nor the timer would ever fire. The 10 seconds are an upper limit for slow machines; the wait
    // ends as soon as the value fits.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(list.allCameras.size(), 1, 10000);
    QCOMPARE(list.allCameras.at(0)->model(), nikon.model);

    // The departure too.
    source.unplug("usb:1-3");
    // The count goes on from the arrival, so the departure makes it 2.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(list.allCameras.isEmpty(), 10000);
    list.setPortableDeviceEnumeration(nullptr);
}

// Nothing here draws, so a QCoreApplication is enough; it still provides the event loop that the
// hotplug test needs.
QTEST_GUILESS_MAIN(TestUsbPtp)
#include "tst_usbptp.moc"
