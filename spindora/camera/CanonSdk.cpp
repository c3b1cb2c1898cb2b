#include "spindora/camera/CanonSdk.h"

namespace {

// The one list the null SDK hands out; it never holds a camera.
constexpr CanonSdk::Ref emptyList = 1;
constexpr CanonSdk::Error deviceNotFound = 0x80;
constexpr CanonSdk::Error indexError = 0x63;
constexpr CanonSdk::Error handleError = 0x61;

} // namespace

CanonSdk::Error NullCanonSdk::initialize() { return ok; }

CanonSdk::Error NullCanonSdk::getCameraList(Ref* list)
{
    *list = emptyList;
    return ok;
}

CanonSdk::Error NullCanonSdk::getChildCount(Ref list, quint32* count)
{
    if (list != emptyList)
        return handleError;
    *count = 0;
    return ok;
}

CanonSdk::Error NullCanonSdk::getChildAtIndex(Ref, qint32, Ref* child)
{
    *child = 0;
    return indexError;
}

CanonSdk::Error NullCanonSdk::release(Ref reference)
{
    return reference == emptyList ? ok : handleError;
}

// Nothing below is reached without a camera; a caller that tries anyway is told there is none.
CanonSdk::Error NullCanonSdk::getDeviceInfo(Ref, DeviceInfo*) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::openSession(Ref) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::closeSession(Ref) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::sendCommand(Ref, quint32, qint32) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::getPropertyData(Ref, quint32, qint32, quint32, void*) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::setPropertyData(Ref, quint32, qint32, quint32, const void*) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::getPropertyDescription(Ref, quint32, PropertyDescription*) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::getDirectoryItemInfo(Ref, DirectoryItemInfo*) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::createMemoryStream(quint32, Ref* stream)
{
    *stream = 0;
    return deviceNotFound;
}
CanonSdk::Error NullCanonSdk::download(Ref, quint32, Ref) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::downloadComplete(Ref) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::getStreamPointer(Ref, const void** pointer)
{
    *pointer = nullptr;
    return deviceNotFound;
}
CanonSdk::Error NullCanonSdk::getStreamLength(Ref, quint32* length)
{
    *length = 0;
    return deviceNotFound;
}
CanonSdk::Error NullCanonSdk::createLiveViewImage(Ref, Ref* image)
{
    *image = 0;
    return deviceNotFound;
}
CanonSdk::Error NullCanonSdk::downloadLiveViewImage(Ref, Ref) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::setObjectEventHandler(Ref, quint32, ObjectEventHandler, QObject*) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::setPropertyEventHandler(Ref, quint32, PropertyEventHandler, QObject*) { return deviceNotFound; }
CanonSdk::Error NullCanonSdk::setStateEventHandler(Ref, quint32, StateEventHandler, QObject*) { return deviceNotFound; }
