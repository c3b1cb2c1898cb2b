/*
 * Handles the completion side of a PTP transaction: once responseCode and dataIn are filled,
 * finished() turns the answer into a property update, a live view frame or a downloaded image.
 * Results leave through the property object or through signals emitted on the camera. The three
 * derived kinds end finished() with deleteLater(), so the object stays readable until control
 * returns to the event loop.
 */
#include "spindora/camera/TwPtpCommand.h"

#include "spindora/camera/CameraLogging.h"
#include "spindora/camera/TwPtpCameraControl.h"
#include "spindora/camera/TwPtpCameraProperty.h"
#include "spindora/camera/TwPtpCodes.h"

namespace {
int commandsAlive = 0;   // GUI thread only, as every command
}

TwPtpCommand::TwPtpCommand(TwPtpCameraControl* camera)
    : QObject(nullptr)
    , camera(camera)
{
    ++commandsAlive;
}

TwPtpCommand::~TwPtpCommand()
{
    --commandsAlive;
}

int TwPtpCommand::liveCount()
{
    return commandsAlive;
}

void TwPtpCommand::finished() {}

TwPtpPropertyCommand::TwPtpPropertyCommand(TwPtpCameraControl* camera, TwPtpCameraProperty* property)
    : TwPtpCommand(camera)
    , property(property)
{
}

TwPtpPropertyCommand::~TwPtpPropertyCommand()
{
    qCDebug(lcCamera) << "cmd done";
}

void TwPtpPropertyCommand::finished()
{
    // Recorded before the success check, so a refused set leaves its response code on the property
    // too.
    if (operationCode == 0x1016)
        property->lastSetResponse = responseCode;
    if (responseCode == 0x2001) {
        if (operationCode == 0x1014) {
            property->parseDescription(dataIn);
            property->updateValue();
        } else if (operationCode == 0x1015) {
            property->storeValue(readPtpValue(dataIn, property->datatype, nullptr));
        }
    } else {
        emit camera->debugLog(QStringLiteral("Property error: %1").arg(responseName(responseCode)));
    }
    deleteLater();
}

TwPtpLiveViewCommand::TwPtpLiveViewCommand(TwPtpCameraControl* camera)
    : TwPtpCommand(camera)
{
}

// Offsets are tried from the largest down, so a match at 512 wins over one at 128. An answer too
// short for an offset reads as 0 there and cannot match.
QByteArray TwPtpLiveViewCommand::liveViewFrame(const QByteArray& answer)
{
    for (const int offset : {512, 384, 256, 128})
        if (readUInt8(answer, offset) == 0xFF && readUInt8(answer, offset + 1) == 0xD8)
            return answer.mid(offset);
    return answer.mid(64);
}

void TwPtpLiveViewCommand::finished()
{
    if (responseCode != 0x2001)
        qCDebug(lcCamera).noquote() << "Live View error: " + responseName(responseCode);
    else if (dataIn.size() > 600)
        emit camera->newLiveViewImage(liveViewFrame(dataIn));
    deleteLater();
}

TwPtpDownloadImageCommand::TwPtpDownloadImageCommand(TwPtpCameraControl* camera)
    : TwPtpCommand(camera)
{
}

void TwPtpDownloadImageCommand::finished()
{
    // An OK answer without data emits nothing, and first() needs a non-empty parameter list.
    if (responseCode == 0x2001 && !dataIn.isEmpty() && !parameters.isEmpty()) {
        const QString name = camera->fileName(parameters.first());
        qCDebug(lcCamera).noquote() << "Image FN " + name;
        emit camera->newImage(dataIn, name);
    }
    deleteLater();
}
