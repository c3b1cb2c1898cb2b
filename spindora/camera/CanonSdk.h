// The calls of the Canon camera SDK that the Canon driver (TwCameraControlCanon) and its properties
// make, as our own interface. The maker's library is not part of this build: the program runs on
// NullCanonSdk (initialisation succeeds, no camera is ever listed) and the tests on SimCanonSdk
// (tools/simcamera). A binding to the maker's library would be one more implementation of this
// class and nothing above it would change.
//
// Conventions of every call: the result is a 32-bit error code, 0 meaning success (the driver's
// texts for the codes are TwCameraControlCanon::errorText). Camera lists, cameras, directory items,
// memory streams and live-view images are opaque 32-bit references, 0 meaning none. The driver
// releases the lists, streams and live-view images it obtains; camera references are kept as the
// cameras' identities and directory items belong to the SDK, so neither is released.
//
// Threads: GUI thread only. The SDK calls the registered event handlers on the GUI thread.
#pragma once

#include <QtGlobal>

class QObject;

class CanonSdk
{
public:
    using Ref = quint32;
    using Error = quint32;
    static constexpr Error ok = 0;

    // sendCommand: the commands and their parameters.
    enum Command : quint32 {
        TakePicture = 0,          // parameter 0
        KeepAlive = 1,            // parameter 0
        LiveViewAutoFocus = 0x102,   // parameter 1 on, 0 off
        DriveFocus = 0x103,       // 1 to 3 near (small to large steps), 0x8001 to 0x8003 far
    };
    static constexpr qint32 driveFocusFar = 0x8000;

    // The event kinds a handler is registered for.
    enum EventKind : quint32 { PropertyEvents = 0x100, ObjectEvents = 0x200, StateEvents = 0x300 };
    // Property events: a value changed, the allowed values changed.
    enum PropertyEvent : quint32 { PropertyValueChanged = 0x101, PropertyDescriptionChanged = 0x102 };
    // Object events that announce a new picture on the camera (the parameter is its directory item).
    static constexpr quint32 newPictureEvents[] = {0x204, 0x208, 0x209};

    // The camera properties the driver and its properties use (32-bit values unless told).
    enum Property : quint32 {
        BatteryLevel = 0x08,
        SaveTo = 0x0B,             // 2 into the computer's memory (shoot to RAM), 1 on the card
        BodyId = 0x15,             // text, up to 255 bytes of UTF-8
        ImageQuality = 0x100,
        WhiteBalance = 0x106,
        ShootingMode = 0x400,
        IsoSpeed = 0x402,
        Aperture = 0x405,
        ShutterSpeed = 0x406,
        LiveViewOutput = 0x500,    // bit 1 (value 2) set while live view is on
    };
    static constexpr quint32 liveViewOutputOn = 2;
    static constexpr quint32 textPropertySize = 255;

    // Records the SDK fills. Only the fields named here are read; the rest is the SDK's own.
    struct DeviceInfo {
        char reserved[256];
        char description[256];   // NUL-terminated text: the camera's model
        quint32 reserved2[2];
    };
    struct PropertyDescription {
        qint32 reserved[2];
        qint32 count;            // how many of values are allowed values, in the camera's order
        qint32 values[128];
    };
    static constexpr int maxAllowedValues = 128;
    struct DirectoryItemInfo {
        quint32 size;            // bytes of the file
        quint32 reserved[3];
        char fileName[256];      // NUL-terminated text: the name the camera stores the file under
    };

    // Handlers: the event, its parameter(s) and the context given at registration (the camera
    // object); they return 0.
    using ObjectEventHandler = Error (*)(quint32 event, Ref item, QObject* context);
    using PropertyEventHandler = Error (*)(quint32 event, quint32 property, quint32 parameter, QObject* context);
    using StateEventHandler = Error (*)(quint32 event, quint32 parameter, QObject* context);

    virtual ~CanonSdk() = default;

    // Once at start-up; the result is not checked and the SDK is never terminated.
    virtual Error initialize() = 0;

    // Enumeration: the list of attached cameras, its length, the camera at an index. A camera's
    // reference is the same in every list for as long as it stays attached.
    virtual Error getCameraList(Ref* list) = 0;
    virtual Error getChildCount(Ref list, quint32* count) = 0;
    virtual Error getChildAtIndex(Ref list, qint32 index, Ref* child) = 0;
    virtual Error release(Ref reference) = 0;

    virtual Error getDeviceInfo(Ref camera, DeviceInfo* info) = 0;
    // An answer of 2 also leaves the session open.
    virtual Error openSession(Ref camera) = 0;
    virtual Error closeSession(Ref camera) = 0;
    virtual Error sendCommand(Ref camera, quint32 command, qint32 parameter) = 0;

    // Properties: data of the given size (4 for a 32-bit value, textPropertySize for text).
    virtual Error getPropertyData(Ref reference, quint32 property, qint32 parameter, quint32 size, void* data) = 0;
    virtual Error setPropertyData(Ref camera, quint32 property, qint32 parameter, quint32 size, const void* data) = 0;
    virtual Error getPropertyDescription(Ref camera, quint32 property, PropertyDescription* description) = 0;

    // Pictures: the item's information, a memory stream to download into, the completion, and the
    // stream's bytes. A stream made with a size holds at least that many bytes at its pointer; one
    // made with size 0 grows as it is written. The pointer stays valid until the stream is released.
    virtual Error getDirectoryItemInfo(Ref item, DirectoryItemInfo* info) = 0;
    virtual Error createMemoryStream(quint32 size, Ref* stream) = 0;
    virtual Error download(Ref item, quint32 size, Ref stream) = 0;
    virtual Error downloadComplete(Ref item) = 0;
    virtual Error getStreamPointer(Ref stream, const void** pointer) = 0;
    virtual Error getStreamLength(Ref stream, quint32* length) = 0;

    // Live view: an image reference on a memory stream, and one frame downloaded into it.
    virtual Error createLiveViewImage(Ref stream, Ref* image) = 0;
    virtual Error downloadLiveViewImage(Ref camera, Ref image) = 0;

    // Event handlers stay registered for the camera until it goes away.
    virtual Error setObjectEventHandler(Ref camera, quint32 events, ObjectEventHandler handler, QObject* context) = 0;
    virtual Error setPropertyEventHandler(Ref camera, quint32 events, PropertyEventHandler handler, QObject* context) = 0;
    virtual Error setStateEventHandler(Ref camera, quint32 events, StateEventHandler handler, QObject* context) = 0;
};

// The SDK of this build: the maker's library is not available, so initialisation succeeds and the
// camera list is always empty. The enumeration runs, finds nothing and reports no error.
class NullCanonSdk : public CanonSdk
{
public:
    Error initialize() override;
    Error getCameraList(Ref* list) override;
    Error getChildCount(Ref list, quint32* count) override;
    Error getChildAtIndex(Ref list, qint32 index, Ref* child) override;
    Error release(Ref reference) override;
    Error getDeviceInfo(Ref camera, DeviceInfo* info) override;
    Error openSession(Ref camera) override;
    Error closeSession(Ref camera) override;
    Error sendCommand(Ref camera, quint32 command, qint32 parameter) override;
    Error getPropertyData(Ref reference, quint32 property, qint32 parameter, quint32 size, void* data) override;
    Error setPropertyData(Ref camera, quint32 property, qint32 parameter, quint32 size, const void* data) override;
    Error getPropertyDescription(Ref camera, quint32 property, PropertyDescription* description) override;
    Error getDirectoryItemInfo(Ref item, DirectoryItemInfo* info) override;
    Error createMemoryStream(quint32 size, Ref* stream) override;
    Error download(Ref item, quint32 size, Ref stream) override;
    Error downloadComplete(Ref item) override;
    Error getStreamPointer(Ref stream, const void** pointer) override;
    Error getStreamLength(Ref stream, quint32* length) override;
    Error createLiveViewImage(Ref stream, Ref* image) override;
    Error downloadLiveViewImage(Ref camera, Ref image) override;
    Error setObjectEventHandler(Ref camera, quint32 events, ObjectEventHandler handler, QObject* context) override;
    Error setPropertyEventHandler(Ref camera, quint32 events, PropertyEventHandler handler, QObject* context) override;
    Error setStateEventHandler(Ref camera, quint32 events, StateEventHandler handler, QObject* context) override;
};
