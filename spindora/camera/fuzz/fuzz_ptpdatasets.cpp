// Feeds arbitrary bytes to the PTP driver as the answer to every transaction, so one input is read
// as a DeviceInfo, every DevicePropDesc and value, an ObjectInfo, a GetEvent list, an object and a
// live-view frame. Nothing may crash, hang, or hold more than the input could describe.
#include "spindora/camera/TwPtpCameraControl.h"
#include "spindora/camera/TwPtpCameraProperty.h"
#include "spindora/camera/TwPtpCodes.h"
#include "spindora/core/fuzz/TwFuzzLog.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

class EchoCamera : public TwPtpCameraControl
{
public:
    QByteArray answer;
    int transactions = 0;

    quint16 transact(quint16, QList<quint32>, QByteArray dataOut, QList<quint32>*, QByteArray* dataIn,
                     int maxDataIn) override
    {
        ++transactions;
        if (dataIn)
            *dataIn = dataOut.isEmpty() && maxDataIn > 0 ? answer.left(maxDataIn) : QByteArray();
        return 0x2001;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::silenceLog();
    static int argc = 1;
    static char name[] = "fuzz_ptpdatasets";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        EchoCamera camera;
        camera.answer = bytes;
        camera.updateProperties();
        // Every listed code is at least two bytes of the input.
        if (camera.properties.size() > bytes.size() / 2 + 2)
            std::abort();
        for (TwPtpCameraProperty* property : qAsConst(camera.properties))
            if (property->allowedValues.size() > bytes.size())
                std::abort();
        camera.captureMode = 2;
        camera.pollEvents();
        camera.fileName(1);
        camera.requestLiveViewImage();
        camera.imageData(1);
        int offset = 0;
        for (quint16 type : {0x0001, 0x0004, 0x0006, 0x0008, 0x0009, 0x000A, 0xFFFF, 0x4002})
            readPtpValue(bytes, type, &offset);
        camera.closeSession();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
