// Little-endian readers and writers of Picture Transfer Protocol datasets (ISO 15740) and the
// tables that name operation, response, event, property and object-format codes, with the Nikon,
// Canon and MTP vendor extensions the driver knows.
//
// Datasets come from a device and are never trusted: every reader treats a byte beyond the end of
// the array as 0, so a short dataset decodes to zeros and empty strings, and no reader allocates
// or loops by a count it read without checking it against the bytes that are there.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace PtpDataType {
enum : quint16 {
    Undefined = 0x0000,
    Int8 = 0x0001,
    UInt8 = 0x0002,
    Int16 = 0x0003,
    UInt16 = 0x0004,
    Int32 = 0x0005,
    UInt32 = 0x0006,
    Int64 = 0x0007,
    UInt64 = 0x0008,
    Int128 = 0x0009,
    UInt128 = 0x000A,
    String = 0xFFFF,
};
}

// The longest text a PTP string holds: its count byte includes the terminating null.
constexpr int ptpStringMaxUnits = 254;

quint8 readUInt8(const QByteArray& data, int offset);
quint16 readUInt16(const QByteArray& data, int offset);
quint32 readUInt32(const QByteArray& data, int offset);
quint64 readUInt64(const QByteArray& data, int offset);

QString readPtpString(const QByteArray& data, int* offset);
// Texts longer than ptpStringMaxUnits code units are cut there, so the count byte stays true.
QByteArray writePtpString(const QString& text);

QVariant readPtpValue(const QByteArray& data, quint16 datatype, int* offset);
int ptpValueSize(quint16 datatype);
// The data phase that sets a value of the datatype: integers low byte first, cut to the type's
// size (128-bit types in their lower eight bytes), strings as PTP strings, others nothing.
QByteArray writePtpValue(const QVariant& value, quint16 datatype);

// Reads a 32-bit count followed by 16-bit codes at *offset; never reads more codes than the
// data holds.
QList<quint16> readPtpCodeArray(const QByteArray& data, int* offset);

QString operationName(quint16 code);
QString responseName(quint16 code);
QString eventName(quint16 code);
QString propertyName(quint16 code);
QString formatName(quint16 code);
QString liveViewProhibitionText(quint32 bits);
