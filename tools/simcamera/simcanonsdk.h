// An in-process Canon SDK for tests: cameras that come and go, sessions, 32-bit properties with
// descriptions (allowed values), the body identification text, directory items (pictures) with
// their downloads into memory streams, live-view frames, and the three kinds of event handlers.
//
// Events are delivered synchronously on the calling (GUI) thread: fire*Event calls the registered
// handler at once; events the camera makes by itself (a picture after TakePicture, a value change
// after a property write) wait in pendingEvents until deliverEvents().
//
// Reference counting: every list, stream and live-view image handed out counts until released;
// liveReferences() says how many are outstanding and badReleases counts releases of anything else.
// Fault knobs: setFailure makes one call (for every camera, or one property id) answer an error.
//
// Threads: one thread at a time (the tests use it from the GUI thread).
#pragma once

#include "spindora/camera/CanonSdk.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

class SimCanonSdk : public CanonSdk
{
public:
    enum class Call {
        Initialize, GetCameraList, GetChildCount, GetChildAtIndex, Release, GetDeviceInfo, OpenSession,
        CloseSession, SendCommand, GetPropertyData, SetPropertyData, GetPropertyDescription,
        GetDirectoryItemInfo, CreateMemoryStream, Download, DownloadComplete, GetStreamPointer,
        GetStreamLength, CreateLiveViewImage, DownloadLiveViewImage, SetObjectEventHandler,
        SetPropertyEventHandler, SetStateEventHandler,
    };

    struct Property {
        quint32 value = 0;
        QList<qint32> allowed;     // the description's values, in the camera's order
        bool described = true;     // false: the description call fails ("Property unavailable")
        bool writable = true;
    };

    struct Item {
        QString fileName;
        QByteArray data;
        qint64 claimedSize = -1;   // what the item information says when set, else the real size
        int downloadsCompleted = 0;
    };

    struct Camera {
        QString description;
        QByteArray bodyId;
        bool sessionOpen = false;
        int sessionsOpened = 0;
        QMap<quint32, Property> properties;
        QMap<Ref, Item> items;
        ObjectEventHandler objectHandler = nullptr;
        PropertyEventHandler propertyHandler = nullptr;
        StateEventHandler stateHandler = nullptr;
        QObject* objectContext = nullptr;
        QObject* propertyContext = nullptr;
        QObject* stateContext = nullptr;
        int liveViewFrames = 0;
    };

    struct Event {
        enum Kind { Object, Property, State } kind = Object;
        Ref camera = 0;
        quint32 event = 0;
        quint32 parameter = 0;
        quint32 parameter2 = 0;
    };

    // A camera as a body of the EOS line: battery, aperture, shutter, ISO, shooting mode, white
    // balance, image quality and live-view output, each with a few allowed codes.
    Ref addCamera(const QString& description, const QByteArray& bodyId = QByteArrayLiteral("0123456789"));
    // Unplugged: no longer listed; its reference stays known to the calls.
    void unplug(Ref camera);
    void replug(Ref camera);
    // A picture on the camera's card; the returned reference is its directory item.
    Ref addItem(Ref camera, const QString& fileName, const QByteArray& data);

    // The camera list in order; tests may put a null reference in it.
    QList<Ref> listed;
    QMap<Ref, Camera> cameras;

    void fireObjectEvent(Ref camera, quint32 event, Ref item);
    void firePropertyEvent(Ref camera, quint32 event, quint32 property, quint32 parameter = 0);
    void fireStateEvent(Ref camera, quint32 event, quint32 parameter);
    QList<Event> pendingEvents;
    void deliverEvents();

    // A change on the camera itself: the value changes and a value-changed event waits.
    void changeOnCamera(Ref camera, quint32 property, quint32 value);

    // Fault knobs: the call answers the error (0 clears). With a property id, only calls about that
    // property fail. after: this many calls succeed first.
    void setFailure(Call call, Error error, int after = 0);
    void setPropertyFailure(Call call, quint32 property, Error error);
    void clearFailures();
    // The count every description claims, whatever it holds; -1 tells the truth.
    int descriptionCount = -1;

    int liveReferences() const { return references.size(); }
    int badReleases = 0;
    int initializeCalls = 0;
    // Every command sent (camera, command, parameter), oldest first, failed ones too.
    struct Command {
        Ref camera;
        quint32 command;
        qint32 parameter;
    };
    QList<Command> commands;
    // Every property write (property, value), oldest first.
    QList<QPair<quint32, quint32>> writes;
    // Every call, by name, oldest first.
    QStringList calls;
    int callCount(Call call) const;

    static QString callName(Call call);
    // The bytes of a live-view frame or a picture: a small JPEG.
    static QByteArray makeJpeg(int width, int height, int mark);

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

private:
    struct Counted {
        enum Kind { List, Stream, LiveViewImage } kind = List;
        QList<Ref> cameras;      // a list: the cameras listed when it was made
        QByteArray data;         // a stream: its bytes
        bool fixedSize = false;  // a stream made with a size holds exactly that many bytes
        Ref stream = 0;          // a live-view image: the stream it lies on
    };
    struct Failure {
        Error error = 0;
        int after = 0;
    };

    Error enter(Call call, quint32 property = 0, const QString& arguments = QString());
    Ref newCounted(const Counted& entry);
    // The counted reference of that kind; null for anything else.
    Counted* counted(Ref reference, Counted::Kind kind);
    Camera* camera(Ref reference);
    // The item and the camera it lies on.
    Item* item(Ref reference, Ref* owner = nullptr);

    QMap<Ref, Counted> references;
    QMap<Call, Failure> failures;
    QMap<QPair<Call, quint32>, Error> propertyFailures;
    QMap<Call, int> counts;
    Ref nextCamera = 0x1000;
    Ref nextItem = 0x20000;
    Ref nextCounted = 0x700000;
    int pictures = 0;
};
