/*
 * Simulates a camera SDK in memory, so that code written against the CanonSdk interface can run
 * without a camera. SDK calls pass through enter(), which counts and logs them and can return a
 * prepared failure before the call does its work. Cameras and their items stay in tables under
 * their own references, while lists, streams and live view images are counted references that last
 * until release(). Commands and property writes queue their events; the handlers run only when
 * deliverEvents() is called or an event is fired directly.
 */
#include "tools/simcamera/simcanonsdk.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstring>

namespace {

constexpr CanonSdk::Error handleError = 0x61;
constexpr CanonSdk::Error indexError = 0x63;
constexpr CanonSdk::Error lengthError = 0x64;
constexpr CanonSdk::Error memoryAllocationError = 0x03;
constexpr CanonSdk::Error propertyUnavailable = 0x50;
constexpr CanonSdk::Error invalidPropertyValue = 0x201C;
constexpr CanonSdk::Error operationRefused = 0xA005;
constexpr CanonSdk::Error portDisconnected = 0xC1;
constexpr CanonSdk::Error streamWriteFailed = 0xA8;
constexpr CanonSdk::Error liveViewNotReady = 0xA102;
// The object event a new picture comes with.
constexpr quint32 pictureEvent = 0x208;

// Copies at most size - 1 bytes into the zeroed field, so the text always ends in a zero byte: ten
// bytes into a field of eight leave the first seven and the terminator. The size must be at least
// 1, as size - 1 would wrap around for 0.
void copyText(char* field, size_t size, const QByteArray& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), std::min(size - 1, size_t(text.size())));
}

QString hex(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

} // namespace

// The table is indexed by the value of the enumerator, so its order must match that of Call. A
// call added in one place has to be added at the same position in the other, or the log shows
// wrong names.
QString SimCanonSdk::callName(Call call)
{
    static const char* const names[] = {
        "Initialize", "GetCameraList", "GetChildCount", "GetChildAtIndex", "Release", "GetDeviceInfo",
        "OpenSession", "CloseSession", "SendCommand", "GetPropertyData", "SetPropertyData",
        "GetPropertyDescription", "GetDirectoryItemInfo", "CreateMemoryStream", "Download",
        "DownloadComplete", "GetStreamPointer", "GetStreamLength", "CreateLiveViewImage",
        "DownloadLiveViewImage", "SetObjectEventHandler", "SetPropertyEventHandler", "SetStateEventHandler",
    };
    return QString::fromLatin1(names[int(call)]);
}

// The mark is drawn into the picture so that two pictures can be told apart. Drawing text with
// QPainter needs a QGuiApplication in the process.
QByteArray SimCanonSdk::makeJpeg(int width, int height, int mark)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 60, 90));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(mark));
    // Ends painting before the image is saved, so that nothing drawn is still pending.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// Registers a camera with its starting properties and plugs it in. The lambda fills the local
// object, which goes into the table only at the end, so properties have to be set before that
// insertion.
SimCanonSdk::Ref SimCanonSdk::addCamera(const QString& description, const QByteArray& bodyId)
{
    const Ref reference = nextCamera++;
    Camera camera;
    camera.description = description;
    camera.bodyId = bodyId;
    auto property = [&camera](quint32 id, quint32 value, QList<qint32> allowed) {
        Property p;
        p.value = value;
        p.allowed = allowed;
        camera.properties.insert(id, p);
    };
    // An empty list of allowed values means no restriction: setPropertyData() then checks only
    // that the property is writable.
    property(BatteryLevel, 75, {});
    camera.properties[BatteryLevel].writable = false;
    property(SaveTo, 1, {1, 2, 3});
    property(ImageQuality, 0x00130F0F, {0x00130F0F, 0x00120F0F, 0x01130F0F, 0x00640F0F, 0x00640013});
    property(WhiteBalance, 0, {0, 1, 2, 3, 4, 5, 8, 9});
    property(ShootingMode, 3, {0, 1, 2, 3, 5, 9});
    camera.properties[ShootingMode].writable = false;   // the mode dial decides
    property(IsoSpeed, 0x48, {0x00, 0x48, 0x50, 0x58, 0x60, 0x68});
    // getPropertyDescription() hands the values out in the order written here, which is not
    // numeric order, so a caller cannot count on a sorted list.
    property(Aperture, 0x30, {0x38, 0x20, 0x30, 0x28, 0x40});
    property(ShutterSpeed, 0x68, {0x0C, 0x60, 0x70, 0x68, 0x80});
    property(LiveViewOutput, 0, {});
    // Two records with different meanings: cameras holds what exists, listed holds what is plugged
    // in.
    cameras.insert(reference, camera);
    listed.append(reference);
    return reference;
}

// Takes the camera off the list only. Its entry, settings and items stay, so calls that check the
// list answer portDisconnected for it and not handleError.
void SimCanonSdk::unplug(Ref camera)
{
    listed.removeAll(camera);
}

// The camera comes back under its old reference. The test keeps a camera that is still plugged in
// from being listed twice.
void SimCanonSdk::replug(Ref camera)
{
    if (!listed.contains(camera))
        listed.append(camera);
}

// The reference must come from addCamera(), since the subscript would create an empty camera for
// an unknown one. Item numbers run on across cameras, which lets item() find the owner from the
// item reference alone.
SimCanonSdk::Ref SimCanonSdk::addItem(Ref camera, const QString& fileName, const QByteArray& data)
{
    const Ref reference = nextItem++;
    Item item;
    item.fileName = fileName;
    item.data = data;
    cameras[camera].items.insert(reference, item);
    return reference;
}

// Calls the handler at once, past the queue. An unknown camera or one without a handler is passed
// over silently, as in the two functions below.
void SimCanonSdk::fireObjectEvent(Ref reference, quint32 event, Ref item)
{
    const Camera* c = camera(reference);
    if (c && c->objectHandler)
        c->objectHandler(event, item, c->objectContext);
}

void SimCanonSdk::firePropertyEvent(Ref reference, quint32 event, quint32 property, quint32 parameter)
{
    const Camera* c = camera(reference);
    if (c && c->propertyHandler)
        c->propertyHandler(event, property, parameter, c->propertyContext);
}

void SimCanonSdk::fireStateEvent(Ref reference, quint32 event, quint32 parameter)
{
    const Camera* c = camera(reference);
    if (c && c->stateHandler)
        c->stateHandler(event, parameter, c->stateContext);
}

// Copies the queue and empties it before the first handler runs, so the loop does not walk a list
// that handlers are adding to.
void SimCanonSdk::deliverEvents()
{
    // A handler may make new events (a download, a write); they wait for the next delivery.
    const QList<Event> events = pendingEvents;
    pendingEvents.clear();
    for (const Event& e : events) {
        // The fields change meaning with the kind: parameter is the item for an object event, the
        // property for a property event and the plain parameter for a state event. Only property
        // events use parameter2.
        switch (e.kind) {
        case Event::Object: fireObjectEvent(e.camera, e.event, e.parameter); break;
        case Event::Property: firePropertyEvent(e.camera, e.event, e.parameter, e.parameter2); break;
        case Event::State: fireStateEvent(e.camera, e.event, e.parameter); break;
        }
    }
}

// Acts as if the user turned a dial: the checks for writable and allowed values are skipped and
// nothing goes into writes. The event is queued even when the value is the same. Both reference
// and property should exist, as the subscripts create missing entries.
void SimCanonSdk::changeOnCamera(Ref reference, quint32 property, quint32 value)
{
    cameras[reference].properties[property].value = value;
    pendingEvents.append({Event::Property, reference, PropertyValueChanged, property, 0});
}

// Lets the call pass the given number of times and fail from then on. With after = 2 the first and
// second call succeed, the third fails, and so do later ones until the failure is cleared. Passing
// ok as the error clears it.
void SimCanonSdk::setFailure(Call call, Error error, int after)
{
    if (error == ok)
        failures.remove(call);
    else
        failures.insert(call, {error, after});
}

// Fails the call for one property from the next time on, with no countdown. It matters only for
// reading, writing and describing properties, the calls that tell enter() which property they are
// about.
void SimCanonSdk::setPropertyFailure(Call call, quint32 property, Error error)
{
    if (error == ok)
        propertyFailures.remove({call, property});
    else
        propertyFailures.insert({call, property}, error);
}

void SimCanonSdk::clearFailures()
{
    failures.clear();
    propertyFailures.clear();
}

int SimCanonSdk::callCount(Call call) const
{
    return counts.value(call, 0);
}

// Common entry of the SDK calls. Counting and logging come first, so failed calls are seen as
// well. A failure set for the property goes before one set for the call and does not use up its
// countdown. Callers test the result with a plain if, which relies on ok being zero.
CanonSdk::Error SimCanonSdk::enter(Call call, quint32 property, const QString& arguments)
{
    ++counts[call];
    calls << callName(call) + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments);
    const auto byProperty = propertyFailures.constFind({call, property});
    if (byProperty != propertyFailures.constEnd())
        return byProperty.value();
    auto failure = failures.find(call);
    if (failure == failures.end())
        return ok;
    // Counts down in the stored entry itself, which is why the lookup above is not a const one.
    if (failure->after > 0) {
        --failure->after;
        return ok;
    }
    return failure->error;
}

SimCanonSdk::Ref SimCanonSdk::newCounted(const Counted& entry)
{
    const Ref reference = nextCounted++;
    references.insert(reference, entry);
    return reference;
}

// Gives null for a wrong kind as well as for an unknown reference, so a list passed where a stream
// is wanted ends in handleError. The pointer leads into the table and should not be kept once
// entries are added or removed.
SimCanonSdk::Counted* SimCanonSdk::counted(Ref reference, Counted::Kind kind)
{
    const auto found = references.find(reference);
    return found == references.end() || found->kind != kind ? nullptr : &found.value();
}

SimCanonSdk::Camera* SimCanonSdk::camera(Ref reference)
{
    const auto found = cameras.find(reference);
    return found == cameras.end() ? nullptr : &found.value();
}

// Searches the cameras one by one, as an item reference does not say where it belongs. The owner
// is written only when the item is found and may be null if the caller does not need it.
SimCanonSdk::Item* SimCanonSdk::item(Ref reference, Ref* owner)
{
    for (auto c = cameras.begin(); c != cameras.end(); ++c) {
        const auto found = c->items.find(reference);
        if (found != c->items.end()) {
            if (owner)
                *owner = c.key();
            return &found.value();
        }
    }
    return nullptr;
}

CanonSdk::Error SimCanonSdk::initialize()
{
    ++initializeCalls;
    return enter(Call::Initialize);
}

// The result is cleared before the failure check, so a failed call leaves 0 and not an old
// reference. The other calls that create something do the same.
CanonSdk::Error SimCanonSdk::getCameraList(Ref* list)
{
    *list = 0;
    if (const Error e = enter(Call::GetCameraList))
        return e;
    Counted made;
    made.kind = Counted::List;
    // A copy taken now: unplugging a camera later does not change a list that was already handed
    // out.
    made.cameras = listed;
    *list = newCounted(made);
    return ok;
}

CanonSdk::Error SimCanonSdk::getChildCount(Ref list, quint32* count)
{
    if (const Error e = enter(Call::GetChildCount))
        return e;
    const Counted* found = counted(list, Counted::List);
    if (!found)
        return handleError;
    *count = quint32(found->cameras.size());
    return ok;
}

// Hands out the camera's own reference and makes no counted entry for it, so there is nothing for
// release() to remove.
CanonSdk::Error SimCanonSdk::getChildAtIndex(Ref list, qint32 index, Ref* child)
{
    *child = 0;
    if (const Error e = enter(Call::GetChildAtIndex, 0, QString::number(index)))
        return e;
    const Counted* found = counted(list, Counted::List);
    if (!found)
        return handleError;
    if (index < 0 || index >= found->cameras.size())
        return indexError;
    *child = found->cameras.at(index);
    return ok;
}

// Knows only the references made by newCounted(). Releasing one a second time finds nothing and is
// counted in badReleases. A prepared failure returns earlier: the entry stays and no bad release
// is counted.
CanonSdk::Error SimCanonSdk::release(Ref reference)
{
    if (const Error e = enter(Call::Release, 0, hex(reference)))
        return e;
    if (!references.remove(reference)) {
        ++badReleases;
        return handleError;
    }
    return ok;
}

CanonSdk::Error SimCanonSdk::getDeviceInfo(Ref reference, DeviceInfo* info)
{
    if (const Error e = enter(Call::GetDeviceInfo))
        return e;
    const Camera* c = camera(reference);
    if (!c)
        return handleError;
    // An unknown reference and an unplugged camera give different errors, so this test has to
    // follow the lookup.
    if (!listed.contains(reference))
        return portDisconnected;
    std::memset(info, 0, sizeof *info);
    // The same port text for every camera, so it cannot serve to tell two of them apart.
    copyText(info->reserved, sizeof info->reserved, QByteArrayLiteral("usb:001-002"));
    copyText(info->description, sizeof info->description, c->description.toUtf8());
    return ok;
}

CanonSdk::Error SimCanonSdk::openSession(Ref reference)
{
    if (const Error e = enter(Call::OpenSession))
        return e;
    Camera* c = camera(reference);
    if (!c)
        return handleError;
    if (!listed.contains(reference))
        return portDisconnected;
    c->sessionOpen = true;
    // Counts successful openings only; opening a session that is already open succeeds and counts
    // again.
    ++c->sessionsOpened;
    return ok;
}

// Does not ask whether the camera is still plugged in, so a session can be closed after unplug().
CanonSdk::Error SimCanonSdk::closeSession(Ref reference)
{
    if (const Error e = enter(Call::CloseSession))
        return e;
    Camera* c = camera(reference);
    if (!c)
        return handleError;
    c->sessionOpen = false;
    return ok;
}

CanonSdk::Error SimCanonSdk::sendCommand(Ref reference, quint32 command, qint32 parameter)
{
    // Recorded whether it fails or not: tests compare what was sent.
    commands.append({reference, command, parameter});
    if (const Error e = enter(Call::SendCommand, 0, hex(command) + QLatin1Char(' ') + hex(quint32(parameter))))
        return e;
    Camera* c = camera(reference);
    if (!c)
        return handleError;
    if (!listed.contains(reference))
        return portDisconnected;
    // The only command with an effect here; others are recorded and answered with ok. The counter
    // gives both name and mark, so the first picture is IMG_0001.JPG showing 1. It is shared by
    // the cameras, so two of them do not produce the same name.
    if (command == TakePicture) {
        ++pictures;
        const Ref picture = addItem(reference, QStringLiteral("IMG_%1.JPG").arg(pictures, 4, 10, QLatin1Char('0')),
                                    makeJpeg(320, 240, pictures));
        // The item is stored before its event is queued, so a handler can ask for it at once.
        pendingEvents.append({Event::Object, reference, pictureEvent, picture, 0});
    }
    return ok;
}

CanonSdk::Error SimCanonSdk::getPropertyData(Ref reference, quint32 property, qint32, quint32 size, void* data)
{
    if (const Error e = enter(Call::GetPropertyData, property, hex(property)))
        return e;
    const Camera* c = camera(reference);
    if (!c)
        return handleError;
    // The body id is text kept outside the property table, so it is answered before the lookup.
    // The size must match exactly; a larger buffer is refused as well.
    if (property == BodyId) {
        if (size != textPropertySize)
            return lengthError;
        copyText(static_cast<char*>(data), size, c->bodyId);
        return ok;
    }
    const auto found = c->properties.constFind(property);
    if (found == c->properties.constEnd())
        return propertyUnavailable;
    if (size != sizeof(quint32))
        return lengthError;
    std::memcpy(data, &found->value, sizeof(quint32));
    return ok;
}

// The order of the checks decides the error when several things are wrong: unknown property, then
// size, then read-only, then a value that is not allowed. A refused write changes nothing and is
// not recorded in writes.
CanonSdk::Error SimCanonSdk::setPropertyData(Ref reference, quint32 property, qint32, quint32 size, const void* data)
{
    if (const Error e = enter(Call::SetPropertyData, property, hex(property)))
        return e;
    Camera* c = camera(reference);
    if (!c)
        return handleError;
    const auto found = c->properties.find(property);
    if (found == c->properties.end())
        return propertyUnavailable;
    if (size != sizeof(quint32))
        return lengthError;
    if (!found->writable)
        return operationRefused;
    quint32 value = 0;
    std::memcpy(&value, data, sizeof value);
    if (!found->allowed.isEmpty() && !found->allowed.contains(qint32(value)))
        return invalidPropertyValue;
    // Accepted writes are recorded even if they set the value already there, but only a real
    // change queues an event. Writing 0x50 twice over 0x48 gives two entries and one event.
    writes.append({property, value});
    if (found->value != value) {
        found->value = value;
        pendingEvents.append({Event::Property, reference, PropertyValueChanged, property, 0});
    }
    return ok;
}

CanonSdk::Error SimCanonSdk::getPropertyDescription(Ref reference, quint32 property, PropertyDescription* description)
{
    if (const Error e = enter(Call::GetPropertyDescription, property, hex(property)))
        return e;
    const Camera* c = camera(reference);
    if (!c)
        return handleError;
    const auto found = c->properties.constFind(property);
    if (found == c->properties.constEnd() || !found->described)
        return propertyUnavailable;
    std::memset(description, 0, sizeof *description);
    // A descriptionCount of -1 reports the true number of values; any other setting, negative ones
    // included, is reported as it is. The loop below does not follow it and copies the real
    // values, up to maxAllowedValues.
    description->count = descriptionCount >= 0 || descriptionCount < -1 ? descriptionCount : found->allowed.size();
    for (int i = 0; i < found->allowed.size() && i < maxAllowedValues; ++i)
        description->values[i] = found->allowed.at(i);
    return ok;
}

CanonSdk::Error SimCanonSdk::getDirectoryItemInfo(Ref reference, DirectoryItemInfo* info)
{
    if (const Error e = enter(Call::GetDirectoryItemInfo, 0, hex(reference)))
        return e;
    const Item* i = item(reference);
    if (!i)
        return handleError;
    std::memset(info, 0, sizeof *info);
    // A claimedSize of 0 or more is reported in place of the real size, while download() goes by
    // the real data. The two can thus disagree on purpose.
    info->size = i->claimedSize >= 0 ? quint32(i->claimedSize) : quint32(i->data.size());
    copyText(info->fileName, sizeof info->fileName, i->fileName.toUtf8());
    return ok;
}

CanonSdk::Error SimCanonSdk::createMemoryStream(quint32 size, Ref* stream)
{
    *stream = 0;
    if (const Error e = enter(Call::CreateMemoryStream, 0, QString::number(size)))
        return e;
    // Keeps the size within the range of int, to which it is converted below.
    if (size > quint32(0x7FFFFFFF - 64))
        return memoryAllocationError;
    Counted made;
    made.kind = Counted::Stream;
    // A size of 0 makes a stream that takes on the length of what is written; any other size stays
    // fixed for downloads.
    made.fixedSize = size > 0;
    made.data = QByteArray(int(size), '\0');
    *stream = newCounted(made);
    return ok;
}

CanonSdk::Error SimCanonSdk::download(Ref reference, quint32 size, Ref stream)
{
    if (const Error e = enter(Call::Download, 0, hex(reference) + QLatin1Char(' ') + QString::number(size)))
        return e;
    const Item* i = item(reference);
    Counted* target = counted(stream, Counted::Stream);
    if (!i || !target)
        return handleError;
    // Takes no more than the item has: asking for 500 bytes of a 300 byte item yields 300.
    const QByteArray bytes = i->data.left(int(std::min<quint32>(size, quint32(i->data.size()))));
    if (target->fixedSize) {
        // A fixed stream must have room for the size asked for, even if the item is shorter. As
        // bytes is never longer than size, this also keeps the copy within the stream. The stream
        // keeps its length: 300 bytes in a stream of 500 leave the last 200 as they were.
        if (quint32(target->data.size()) < size)
            return streamWriteFailed;
        std::memcpy(target->data.data(), bytes.constData(), size_t(bytes.size()));
    } else {
        target->data = bytes;
    }
    return ok;
}

CanonSdk::Error SimCanonSdk::downloadComplete(Ref reference)
{
    if (const Error e = enter(Call::DownloadComplete, 0, hex(reference)))
        return e;
    Item* i = item(reference);
    if (!i)
        return handleError;
    // Only counts; the item stays in the table and can be downloaded again.
    ++i->downloadsCompleted;
    return ok;
}

// The pointer leads into the stream's own bytes, so it must not be used after the stream is
// written again or released.
CanonSdk::Error SimCanonSdk::getStreamPointer(Ref stream, const void** pointer)
{
    *pointer = nullptr;
    if (const Error e = enter(Call::GetStreamPointer))
        return e;
    const Counted* found = counted(stream, Counted::Stream);
    if (!found)
        return handleError;
    // An empty stream has no bytes to point at.
    *pointer = found->data.isEmpty() ? nullptr : found->data.constData();
    return ok;
}

CanonSdk::Error SimCanonSdk::getStreamLength(Ref stream, quint32* length)
{
    *length = 0;
    if (const Error e = enter(Call::GetStreamLength))
        return e;
    const Counted* found = counted(stream, Counted::Stream);
    if (!found)
        return handleError;
    *length = quint32(found->data.size());
    return ok;
}

CanonSdk::Error SimCanonSdk::createLiveViewImage(Ref stream, Ref* image)
{
    *image = 0;
    if (const Error e = enter(Call::CreateLiveViewImage))
        return e;
    if (!counted(stream, Counted::Stream))
        return handleError;
    Counted made;
    made.kind = Counted::LiveViewImage;
    // Stores the reference of the stream, not a pointer, so that a stream released in the meantime
    // is noticed when a frame is downloaded.
    made.stream = stream;
    *image = newCounted(made);
    return ok;
}

CanonSdk::Error SimCanonSdk::downloadLiveViewImage(Ref reference, Ref image)
{
    if (const Error e = enter(Call::DownloadLiveViewImage))
        return e;
    Camera* c = camera(reference);
    const Counted* found = counted(image, Counted::LiveViewImage);
    if (!c || !found)
        return handleError;
    // The property starts at 0, so frames are refused until the caller has written a value that
    // contains this bit.
    if (!(c->properties.value(LiveViewOutput).value & liveViewOutputOn))
        return liveViewNotReady;
    Counted* stream = counted(found->stream, Counted::Stream);
    if (!stream)
        return handleError;
    // Replaces the whole contents, also of a stream with a fixed size. The frame number goes up
    // only when a frame is delivered and is drawn into it, so successive frames differ.
    stream->data = makeJpeg(64, 48, ++c->liveViewFrames);
    return ok;
}

// Each camera holds one handler of a kind, and a new one replaces the old. The event argument is
// ignored, so the handler gets every object event; an empty handler turns delivery off, as
// fireObjectEvent() tests for it.
CanonSdk::Error SimCanonSdk::setObjectEventHandler(Ref reference, quint32, ObjectEventHandler handler, QObject* context)
{
    if (const Error e = enter(Call::SetObjectEventHandler))
        return e;
    Camera* c = camera(reference);
    if (!c)
        return handleError;
    c->objectHandler = handler;
    c->objectContext = context;
    return ok;
}

// Works like the object handler, with its own slot and context, so the kinds can be set and
// replaced independently.
CanonSdk::Error SimCanonSdk::setPropertyEventHandler(Ref reference, quint32, PropertyEventHandler handler, QObject* context)
{
    if (const Error e = enter(Call::SetPropertyEventHandler))
        return e;
    Camera* c = camera(reference);
    if (!c)
        return handleError;
    c->propertyHandler = handler;
    c->propertyContext = context;
    return ok;
}

// Nothing in the simulated calls queues a state event, so this handler runs only for events put in
// from outside, as with fireStateEvent().
CanonSdk::Error SimCanonSdk::setStateEventHandler(Ref reference, quint32, StateEventHandler handler, QObject* context)
{
    if (const Error e = enter(Call::SetStateEventHandler))
        return e;
    Camera* c = camera(reference);
    if (!c)
        return handleError;
    c->stateHandler = handler;
    c->stateContext = context;
    return ok;
}
