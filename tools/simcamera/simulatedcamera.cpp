/*
 * Answers PTP operations in memory as a generic, Nikon or Canon camera. transact() is the way in:
 * it applies the busy, failure, truncation and inflation settings around answer(), which checks
 * that the operation is supported and a session is open, then dispatches on the operation code.
 * The handlers share the property table, the object map and the event queue; captures and accepted
 * property writes add events, and 0x90C7 hands them out and empties the queue. Apart from 0x1001,
 * a supported operation needs a session opened with 0x1002 first.
 */
#include "tools/simcamera/simulatedcamera.h"

#include "spindora/camera/TwPtpCodes.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QtMath>

namespace {

// The device writes its datasets with its own encoder, not the driver's, so the two check each
// other.
void put8(QByteArray& b, quint8 v) { b.append(char(v)); }
// Low byte first, as PTP orders its integers: 0x1234 becomes 34 12. The wider writers build on
// this one, so the order is decided here alone.
void put16(QByteArray& b, quint16 v) { put8(b, quint8(v)); put8(b, quint8(v >> 8)); }
void put32(QByteArray& b, quint32 v) { put16(b, quint16(v)); put16(b, quint16(v >> 16)); }
void put64(QByteArray& b, quint64 v) { put32(b, quint32(v)); put32(b, quint32(v >> 32)); }

// A PTP string is a count byte, UTF-16 units and a terminating zero, with the zero included in the
// count. "D750" gives count 5 and 11 bytes in total.
void putString(QByteArray& b, const QString& text)
{
    // The empty string is the single byte 0, without a terminator.
    if (text.isEmpty()) {
        put8(b, 0);
        return;
    }
    // 254 units plus the terminator make 255, the largest count the single byte can hold.
    const QString cut = text.left(254);
    put8(b, quint8(cut.size() + 1));
    for (const QChar c : cut)
        put16(b, c.unicode());
    put16(b, 0);
}

// Code arrays carry a 32-bit count, unlike the enumeration and event lists below, whose count has
// 16 bits. Three codes take 4 + 6 = 10 bytes.
void putCodes(QByteArray& b, const QList<quint16>& codes)
{
    put32(b, quint32(codes.size()));
    for (const quint16 code : codes)
        put16(b, code);
}

// The datatype alone decides the width, whatever type the QVariant holds. Signed values keep their
// two's complement bits when narrowed: -3 as 0x0001 is the byte FD. An unknown datatype writes
// nothing.
void putValue(QByteArray& b, quint16 datatype, const QVariant& v)
{
    switch (datatype) {
    case 0x0001: case 0x0002: put8(b, quint8(v.toLongLong())); break;
    case 0x0003: case 0x0004: put16(b, quint16(v.toLongLong())); break;
    case 0x0005: case 0x0006: put32(b, quint32(v.toLongLong())); break;
    case 0x0007: case 0x0008: put64(b, quint64(v.toLongLong())); break;
    case 0x0009: case 0x000A: put64(b, quint64(v.toLongLong())); put64(b, 0); break;
    case 0xFFFF: putString(b, v.toString()); break;
    default: break;
    }
}

// Reads a little-endian number of up to 8 bytes. Bytes past the end of the buffer count as zero,
// so short input gives a smaller number instead of an out-of-range read.
quint64 get(const QByteArray& b, int at, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size && at + i < b.size(); ++i)
        v |= quint64(quint8(b.at(at + i))) << (8 * i);
    return v;
}

// The reverse of putValue() for data the host sends. The casts through qint8, qint16 and qint32
// restore the sign, so FD as 0x0001 reads as -3. Of the 128-bit types only the low 8 bytes are
// read.
QVariant getValue(const QByteArray& b, quint16 datatype)
{
    switch (datatype) {
    case 0x0001: return int(qint8(get(b, 0, 1)));
    case 0x0002: return int(get(b, 0, 1));
    case 0x0003: return int(qint16(get(b, 0, 2)));
    case 0x0004: return int(get(b, 0, 2));
    case 0x0005: return int(qint32(get(b, 0, 4)));
    case 0x0006: return uint(get(b, 0, 4));
    case 0x0007: case 0x0009: return qint64(get(b, 0, 8));
    case 0x0008: case 0x000A: return quint64(get(b, 0, 8));
    case 0xFFFF: {
        const int count = b.isEmpty() ? 0 : quint8(b.at(0));
        // Zero units are skipped, which drops the terminator that the count includes.
        QString text;
        for (int i = 0; i < count; ++i)
            if (const quint16 unit = quint16(get(b, 1 + 2 * i, 2)))
                text.append(QChar(unit));
        return text;
    }
    default: return QVariant();
    }
}

// Compares by content, since the allowed values are entered as int while a decoded 0x0006 value is
// a uint. If either side is a string, both are compared as text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.type() == QVariant::String || b.type() == QVariant::String)
        return a.toString() == b.toString();
    return a.toLongLong() == b.toLongLong();
}

// A minimal Exif block: IFD0 with Make, Model, Orientation, DateTime and the mark's angle as the
// image description.
QByteArray exifBlock(const QString& make, const QString& model, const QString& description)
{
    struct Entry { quint16 tag; quint16 type; QByteArray value; };
    auto ascii = [](const QString& s) { QByteArray a = s.toLatin1(); a.append('\0'); return a; };
    // Already in file byte order, because the entry loop copies values as raw bytes.
    QByteArray orientation;
    put16(orientation, 1);
    // TIFF wants the entries of a directory in ascending tag order; a new one belongs at its
    // sorted place.
    const QList<Entry> entries = {
        {0x010E, 2, ascii(description)},
        {0x010F, 2, ascii(make)},
        {0x0110, 2, ascii(model)},
        {0x0112, 3, orientation},
        {0x0132, 2, ascii(QStringLiteral("2026:01:01 12:00:00"))},
    };
    // "II" declares little-endian, matching put16() and put32(). The explicit length keeps the
    // zero byte, which would otherwise end the literal.
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    // Entry count, 12 bytes per entry and the link to the next directory: 2 + 60 + 4 = 66 for five
    // entries.
    const int ifdSize = 2 + 12 * entries.size() + 4;
    // Where the values outside the directory begin, counted from the "II": 8 + 66 = 74. The order
    // in which tiff, ifd and values are joined below must match this.
    int extra = 8 + ifdSize;
    QByteArray ifd, values;
    put16(ifd, quint16(entries.size()));
    for (const Entry& e : entries) {
        put16(ifd, e.tag);
        put16(ifd, e.type);
        // The count is in units of the type, not bytes: the 2-byte orientation counts as one
        // short, while text counts its characters including the zero.
        put32(ifd, quint32(e.type == 3 ? e.value.size() / 2 : e.value.size()));
        // Values of up to 4 bytes sit in the entry itself, padded at the end; longer ones leave an
        // offset there. "mark 30" with its zero takes 8 bytes at 74, so the make follows at 82.
        if (e.value.size() <= 4) {
            ifd.append(e.value.leftJustified(4, '\0'));
        } else {
            put32(ifd, quint32(extra + values.size()));
            values.append(e.value);
            // Keeps the next value on an even offset, as TIFF requires.
            if (values.size() % 2)
                values.append('\0');
        }
    }
    // Zero says that no further directory follows.
    put32(ifd, 0);
    QByteArray segment("Exif\0\0", 6);
    segment += tiff + ifd + values;
    QByteArray app1("\xFF\xE1", 2);
    // The JPEG segment length is big-endian, unlike the TIFF data inside, and counts its own two
    // bytes but not the FF E1 marker.
    app1.append(char((segment.size() + 2) >> 8));
    app1.append(char((segment.size() + 2) & 0xFF));
    return app1 + segment;
}

} // namespace

SimulatedCamera::SimulatedCamera(Personality personality)
    : kind(personality)
{
    // This list is both what DeviceInfo reports and the gate in answer(). A new operation needs an
    // entry here, or for one personality below, as well as a case there.
    operations = {0x1001, 0x1002, 0x1003, 0x1004, 0x1007, 0x1008, 0x1009, 0x100E, 0x1014, 0x1015, 0x1016};
    events = {0x4002, 0x4006, 0x400D};
    addProperty(0x5001, 0x0002, false, 80, {}, 0, 100, 1);
    addProperty(0x5003, 0xFFFF, true, QStringLiteral("6000x4000"),
                {QStringLiteral("6000x4000"), QStringLiteral("3008x2000")});
    addProperty(0x5004, 0x0002, true, 2, {0, 1, 2, 4});
    addProperty(0x5005, 0x0004, true, 2, {2, 4, 6, 7, 0x8010});
    addProperty(0x5007, 0x0004, true, 560, {560, 280, 400, 800});
    addProperty(0x5008, 0x0004, false, 5000, {}, 1800, 5500, 1);
    addProperty(0x500D, 0x0006, true, 20, {15, 20, 2500, 20000, 200000});
    addProperty(0x500E, 0x0004, true, 1, {1, 2, 3, 4});
    addProperty(0x500F, 0x0004, true, 100, {100, 200, 400, 800});
    switch (kind) {
    case Personality::Generic:
        manufacturer = QStringLiteral("Generic Imaging");
        model = QStringLiteral("Simulated PTP Camera");
        break;
    case Personality::Nikon:
        manufacturer = QStringLiteral("Nikon Corporation");
        model = QStringLiteral("D750");
        operations << 0x90C0 << 0x90C1 << 0x90C7 << 0x90C8 << 0x90CB << 0x9201 << 0x9202 << 0x9203 << 0x9204;
        events << 0xC101;
        // 0xD10B decides whether captures go to SDRAM. 0xD1A2 is the live-view state that 0x9201
        // and 0x9202 set, and a non-zero 0xD1A4 makes 0x9201 refuse. The last two are read-only to
        // the host; changeOnCamera() can still set them.
        addProperty(0xD092, 0x0002, true, 1, {0, 1});
        addProperty(0xD10B, 0x0002, true, 0, {0, 1});
        addProperty(0xD1A2, 0x0002, false, 0, {0, 1});
        addProperty(0xD1A4, 0x0006, false, 0u);
        addProperty(0xD1B1, 0x0001, false, -3, {}, -18, 18, 1);
        break;
    case Personality::Canon:
        manufacturer = QStringLiteral("Canon Inc.");
        model = QStringLiteral("Canon EOS 5D Mark IV");
        operations << 0x910F << 0x9110 << 0x911C << 0x9127 << 0x9154;
        // Reached only through the Canon operations, not listed in DeviceInfo.
        addProperty(0xD1B0, 0x0006, true, 0u);
        break;
    }
}

void SimulatedCamera::addProperty(quint16 code, quint16 datatype, bool writable, QVariant current,
                                  QList<QVariant> values, QVariant minimum, QVariant maximum, QVariant step)
{
    Property p;
    p.code = code;
    p.datatype = datatype;
    p.writable = writable;
    p.factory = current;
    p.current = current;
    p.values = values;
    p.minimum = minimum;
    p.maximum = maximum;
    p.step = step;
    // Form 2 is an enumeration, 1 a range, 0 neither, and a value list wins over a range.
    // isValid() asks whether a minimum was passed, not whether it is non-zero, so 0x5001 with
    // minimum 0 still gets a range.
    p.form = !values.isEmpty() ? 2 : minimum.isValid() ? 1 : 0;
    properties.insert(code, p);
}

// The failure lasts until it is cleared with response 0. With withData the operation is still
// carried out and its data returned, and only the response is replaced.
void SimulatedCamera::setFailure(quint16 operation, quint16 response, bool withData)
{
    // Dropped first, so that a later call without withData does not inherit the mark of an earlier
    // one.
    failuresWithData.remove(operation);
    if (response == 0) {
        failures.remove(operation);
        return;
    }
    failures[operation] = response;
    if (withData)
        failuresWithData.insert(operation);
}

void SimulatedCamera::setTruncation(quint16 operation, int bytes)
{
    // A negative count removes the limit, whereas 0 is a real limit that leaves the data phase
    // empty.
    if (bytes < 0)
        truncations.remove(operation);
    else
        truncations[operation] = bytes;
}

void SimulatedCamera::setInflation(quint16 operation, int bytes)
{
    // A count of 0 or less switches this off, because transact() pads only for positive counts.
    inflations[operation] = bytes;
}

void SimulatedCamera::queueEvent(quint16 code, quint32 parameter)
{
    pendingEvents.append({code, parameter});
}

void SimulatedCamera::changeOnCamera(quint16 code, const QVariant& value)
{
    // An unknown code changes nothing and queues no event. For a known one neither the writable
    // flag nor the allowed values are checked, in contrast to setProperty().
    if (!properties.contains(code))
        return;
    properties[code].current = value;
    queueEvent(0x4006, code);
}

QByteArray SimulatedCamera::makePicture(double degrees, int width, int height) const
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 44, 52));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width / 2.0, height / 2.0);
    const double radius = qMin(width, height) * 0.4;
    painter.setPen(QPen(QColor(200, 200, 200), 2));
    painter.drawEllipse(centre, radius, radius);
    // The mark: a bright spoke from the centre towards the angle, 0 degrees pointing up, clockwise.
    const double a = qDegreesToRadians(degrees);
    // Image y grows downwards, hence the minus before the cosine. At 320x240 the radius is 96, so
    // 90 degrees puts the tip at (256, 120).
    const QPointF tip(centre.x() + radius * qSin(a), centre.y() - radius * qCos(a));
    painter.setPen(QPen(QColor(255, 180, 0), qMax(3, width / 40)));
    painter.drawLine(centre, tip);
    painter.setBrush(QColor(255, 60, 60));
    painter.drawEllipse(tip, width / 25.0, width / 25.0);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    // The Exif block goes right behind the start of image, as cameras write it.
    return jpeg.left(2) + exifBlock(manufacturer, model, QStringLiteral("mark %1").arg(degrees)) + jpeg.mid(2);
}

// Takes a picture, stores it and returns its handle. The object is in the map before its events
// are queued, so a host that reacts to the event finds it.
quint32 SimulatedCamera::capture()
{
    ++counter;
    Object object;
    const char* prefix = kind == Personality::Nikon ? "DSC_" : kind == Personality::Canon ? "IMG_" : "PICT";
    // The number wraps at four digits: counter 7 gives DSC_0007.JPG on a Nikon, and 10000 gives
    // 0000.
    object.name = QStringLiteral("%1%2.JPG").arg(QLatin1String(prefix)).arg(counter % 10000, 4, 10, QLatin1Char('0'));
    if (!nextNames.isEmpty())
        object.name = nextNames.takeFirst();
    // The angle is sampled at the moment of capture and kept in markAngle, which live-view frames
    // draw as well.
    if (markAngleSource)
        markAngle = markAngleSource();
    object.data = makePicture(markAngle, 320, 240);
    // The other personalities have no 0xD10B, so this stays false for them and their pictures get
    // ordinary handles.
    const bool toSdram = kind == Personality::Nikon && properties.value(0xD10B).current.toInt() == 1;
    // Nikon cameras hand pictures in SDRAM out under handles from 0xFFFF0001 up.
    const quint32 handle = toSdram ? 0xFFFF0000u + quint32(counter) : nextHandle++;
    // Storage 0 keeps the picture out of the handle list of 0x1007; the host learns its handle
    // from the 0xC101 event.
    if (toSdram)
        object.storage = 0;
    objects.insert(handle, object);
    queueEvent(toSdram ? 0xC101 : 0x4002, handle);
    queueEvent(0x400D, 0);
    return handle;
}

// Returns a PTP response code: 0x200A for an unknown property, 0x200F for a read-only one, 0x201C
// for a value not allowed. A refused write leaves the value alone and queues nothing; an accepted
// one queues an event even if the value is unchanged.
quint16 SimulatedCamera::setProperty(quint16 code, const QVariant& value)
{
    if (!properties.contains(code))
        return 0x200A;
    Property& p = properties[code];
    if (!p.writable)
        return 0x200F;
    // 0x5004 allows 0, 1, 2 and 4, so 3 is refused. Ranges include both ends, and the step is not
    // checked.
    if (p.form == 2) {
        bool found = false;
        for (const QVariant& v : p.values)
            found = found || sameValue(v, value);
        if (!found)
            return 0x201C;
    } else if (p.form == 1 && (value.toLongLong() < p.minimum.toLongLong() || value.toLongLong() > p.maximum.toLongLong())) {
        return 0x201C;
    }
    p.current = value;
    queueEvent(0x4006, code);
    return 0x2001;
}

// The dataset has no offsets or tags: a reader finds a field only by walking over those before it,
// so the order and widths here must not change.
QByteArray SimulatedCamera::deviceInfoDataset() const
{
    QByteArray b;
    put16(b, 100);
    put32(b, kind == Personality::Nikon ? 0x0A : kind == Personality::Canon ? 0x0B : 0x06);
    put16(b, 100);
    putString(b, QStringLiteral("microsoft.com: 1.0;"));
    put16(b, 0);
    putCodes(b, operations);
    putCodes(b, events);
    QList<quint16> listed;
    for (const Property& p : properties)
        if (p.code != 0xD1B0)
            listed << p.code;
    putCodes(b, listed);
    putCodes(b, {0x3801});
    putCodes(b, {0x3801, 0x3000});
    putString(b, manufacturer);
    putString(b, model);
    putString(b, deviceVersion);
    putString(b, serialNumber);
    return b;
}

// Factory, current and form values are written in the property's own datatype, so the length
// varies with it. 0x5001, one byte wide with a range, takes 11 bytes. The caller checks that the
// code exists.
QByteArray SimulatedCamera::propertyDescription(quint16 code) const
{
    const Property p = properties.value(code);
    QByteArray b;
    put16(b, p.code);
    put16(b, p.datatype);
    put8(b, p.writable ? 1 : 0);
    putValue(b, p.datatype, p.factory);
    putValue(b, p.datatype, p.current);
    put8(b, p.form);
    if (p.form == 1) {
        putValue(b, p.datatype, p.minimum);
        putValue(b, p.datatype, p.maximum);
        putValue(b, p.datatype, p.step);
    } else if (p.form == 2) {
        put16(b, quint16(p.values.size()));
        for (const QVariant& v : p.values)
            putValue(b, p.datatype, v);
    }
    return b;
}

// The fields before the name take 52 bytes, so the strings start at offset 52. The 320x240
// reported here is fixed and has to agree with the size capture() draws.
QByteArray SimulatedCamera::objectInfoDataset(quint32 handle) const
{
    const Object o = objects.value(handle);
    QByteArray b;
    put32(b, o.storage);
    put16(b, o.format);
    put16(b, 0);
    // A claimedSize of 0 or more overrides the true size, which lets the information disagree with
    // the data 0x1009 sends.
    put32(b, quint32(o.claimedSize >= 0 ? o.claimedSize : o.data.size()));
    put16(b, 0x3808);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 320);
    put32(b, 240);
    put32(b, 24);
    put32(b, 0);
    put16(b, 0);
    put32(b, 0);
    put32(b, 0);
    putString(b, o.name);
    putString(b, QStringLiteral("20260101T120000"));
    putString(b, QStringLiteral("20260101T120000"));
    putString(b, QString());
    return b;
}

// A 16-bit count, then 6 bytes per event: two events take 14 bytes. The queue is left as it is;
// the 0x90C7 handler clears it.
QByteArray SimulatedCamera::eventListDataset() const
{
    QByteArray b;
    put16(b, quint16(pendingEvents.size()));
    for (const auto& event : pendingEvents) {
        put16(b, event.first);
        put32(b, event.second);
    }
    return b;
}

QByteArray SimulatedCamera::liveViewDataset() const
{
    // The vendor header (lens and focus data on a real camera) before the frame.
    QByteArray header(liveViewHeaderSize, '\0');
    header[0] = char(0x02);
    // Draws markAngle as it stands without asking markAngleSource, so a frame does not move the
    // mark by itself.
    return header + makePicture(markAngle, 160, 120);
}

quint16 SimulatedCamera::transact(quint16 operation, const QList<quint32>& parameters, const QByteArray& dataOut,
                                  QList<quint32>* responseParameters, QByteArray* dataIn, int maxDataIn)
{
    QByteArray data;
    quint16 response;
    // Busy comes before failures and runs out by itself: a count of 2 gives two 0x2019 answers,
    // and the third call goes on. A busy answer does not reach answer(), so the camera's state
    // stays as it was.
    if (busy.value(operation) > 0) {
        --busy[operation];
        response = 0x2019;
    } else if (failures.contains(operation)) {
        response = failures.value(operation);
        // The response of answer() is dropped but its effects remain: a failing 0x100E set up this
        // way still takes a picture.
        if (failuresWithData.contains(operation))
            answer(operation, parameters, dataOut, &data);
    } else {
        response = answer(operation, parameters, dataOut, &data);
        // The cut comes before the padding, so truncating to 10 and inflating by 4 gives 14 bytes,
        // the last four being filler.
        if (truncations.contains(operation))
            data = data.left(truncations.value(operation));
        if (inflations.value(operation) > 0)
            data.append(QByteArray(inflations.value(operation), char(0xA5)));
    }
    // The transport reads no more than the data phase it asked for.
    if (dataOut.isEmpty() && maxDataIn > 0)
        data = data.left(maxDataIn);
    else
        data.clear();
    if (dataIn)
        *dataIn = data;
    // Cleared so that the caller does not see values left from an earlier transaction; no
    // operation here returns response parameters.
    if (responseParameters)
        responseParameters->clear();
    Transaction t;
    t.operation = operation;
    t.parameters = parameters;
    // Logged for busy and failed calls too. The incoming size is the one after the cut to
    // maxDataIn, which is what the caller received.
    t.dataOutSize = dataOut.size();
    t.dataInSize = data.size();
    t.response = response;
    log.append(t);
    return response;
}

quint16 SimulatedCamera::answer(quint16 operation, const QList<quint32>& parameters, const QByteArray& dataOut,
                                QByteArray* data)
{
    // A missing parameter reads as 0.
    const quint32 p1 = parameters.value(0);
    // The property operations reach every property but 0xD1B0, which only the Canon ones reach.
    const bool deviceProperty = properties.contains(quint16(p1)) && quint16(p1) != 0xD1B0;
    // Tested before the session, so an unsupported operation answers 0x2005 even when no session
    // is open.
    if (!operations.contains(operation))
        return 0x2005;
    // PTP allows DeviceInfo to be read without a session, so this stays ahead of the session
    // check.
    if (operation == 0x1001) {
        *data = deviceInfoDataset();
        return 0x2001;
    }
    if (operation == 0x1002) {
        if (session)
            return 0x201E;
        session = true;
        return 0x2001;
    }
    if (!session)
        return 0x2003;
    switch (operation) {
    // Only the session flag changes: properties, pictures and waiting events survive into the next
    // session.
    case 0x1003:
        session = false;
        return 0x2001;
    case 0x1004:
        put32(*data, 1);
        put32(*data, 0x00010001);
        return 0x2001;
    // The parameters are not looked at, so no filter by storage or format applies. Pictures in
    // SDRAM are left out, yet 0x1008 and 0x1009 serve them to a host that knows the handle.
    case 0x1007: {
        QList<quint32> handles;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            if (it.value().storage != 0)
                handles << it.key();
        put32(*data, quint32(handles.size()));
        for (const quint32 h : handles)
            put32(*data, h);
        return 0x2001;
    }
    case 0x1008:
        if (!objects.contains(p1))
            return 0x2009;
        *data = objectInfoDataset(p1);
        return 0x2001;
    case 0x1009:
        if (!objects.contains(p1))
            return 0x2009;
        *data = objects.value(p1).data;
        return 0x2001;
    case 0x100E:
    case 0x910F:
        capture();
        return 0x2001;
    case 0x1014:
        if (!deviceProperty)
            return 0x200A;
        *data = propertyDescription(quint16(p1));
        return 0x2001;
    case 0x1015:
        if (!deviceProperty)
            return 0x200A;
        putValue(*data, properties.value(quint16(p1)).datatype, properties.value(quint16(p1)).current);
        return 0x2001;
    case 0x1016: {
        if (!deviceProperty)
            return 0x200A;
        const quint16 datatype = properties.value(quint16(p1)).datatype;
        // A string may have any length, so it is compared with itself. Other types must match
        // their width exactly, or 0x201B is returned before anything is decoded.
        const int size = datatype == 0xFFFF ? dataOut.size() : ptpValueSize(datatype);
        if (dataOut.size() != size)
            return 0x201B;
        return setProperty(quint16(p1), getValue(dataOut, datatype));
    }
    // Nikon
    case 0x90C0:
    case 0x90CB:
        if (properties.value(0xD10B).current.toInt() != 1)
            return 0xA004;   // Invalid_Status: the pictures go to the card
        capture();
        return 0x2001;
    case 0x90C1:
        return 0x2001;
    case 0x90C7:
        *data = eventListDataset();
        // Cleared only after the dataset is built, so an event is handed out once. Events cut off
        // by a truncation or by maxDataIn are gone as well.
        pendingEvents.clear();
        return 0x2001;
    case 0x90C8:
        // Counts down the polls after a live-view start: with liveViewStartBusy at 3, three polls
        // answer 0x2019 and the fourth 0x2001.
        if (readyBusyLeft > 0) {
            --readyBusyLeft;
            return 0x2019;
        }
        return 0x2001;
    case 0x9201:
        if (properties.value(0xD1A4).current.toUInt() != 0)
            return 0xA004;
        // Set directly because setProperty() would refuse this read-only property; no event is
        // queued.
        properties[0xD1A2].current = 1;
        readyBusyLeft = liveViewStartBusy;
        return 0x2001;
    case 0x9202:
        properties[0xD1A2].current = 0;
        return 0x2001;
    case 0x9203:
        if (properties.value(0xD1A2).current.toInt() != 1)
            return 0xA00B;
        *data = liveViewDataset();
        return 0x2001;
    case 0x9204:
        // The first parameter must be 1 or 2. The second may go up to 32767, while 32768 answers
        // 0xA00C; if it is missing it counts as 0.
        if (p1 != 1 && p1 != 2)
            return 0x201D;
        return parameters.value(1) > 32767 ? 0xA00C : 0x2001;
    // Canon
    case 0x9110: {
        // The property code is read at offset 4 and its value at offset 8, four bytes each, hence
        // the minimum of 12. The first four bytes are not examined.
        if (dataOut.size() < 12)
            return 0x201D;
        const quint16 code = quint16(get(dataOut, 4, 4));
        if (!properties.contains(code))
            return 0x200A;
        // Stored without the writable and allowed-value checks of setProperty(), so this path
        // accepts values that 0x1016 would refuse.
        properties[code].current = uint(get(dataOut, 8, 4));
        queueEvent(0x4006, code);
        return 0x2001;
    }
    case 0x9127:
        if (!properties.contains(quint16(p1)))
            return 0x200A;
        // The value is sent as 32 bits whatever its datatype, followed by a zero word, so the
        // reply is 8 bytes long.
        put32(*data, quint32(properties.value(quint16(p1)).current.toLongLong()));
        put32(*data, 0);
        return 0x2001;
    // Acknowledged without any effect on the camera's state.
    case 0x911C:
    case 0x9154:
        return 0x2001;
    // Reached when an operation is in the supported list but has no case here; the host sees the
    // same answer as for an unsupported one.
    default:
        return 0x2005;
    }
}

QString SimulatedCamera::transactionText(const Transaction& t)
{
    QStringList parameters;
    for (const quint32 p : t.parameters)
        parameters << QStringLiteral("0x%1").arg(p, 0, 16);
    // One line per transaction, with operation and parameters in hex and sizes in decimal. Reading
    // 0x5007 starts with 1015, shows (0x5007) after the name, then "out 0 in 2".
    return QStringLiteral("%1 %2(%3) out %4 in %5 -> %6")
        .arg(t.operation, 4, 16, QLatin1Char('0'))
        .arg(operationName(t.operation), parameters.join(QLatin1Char(',')))
        .arg(t.dataOutSize)
        .arg(t.dataInSize)
        .arg(responseName(t.response));
}

QString SimulatedCamera::logText() const
{
    QStringList lines;
    for (const Transaction& t : log)
        lines << transactionText(t);
    return lines.join(QLatin1Char('\n'));
}
