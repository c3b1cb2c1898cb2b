// Small builders for SWF records: little-endian integers, the bit-packed RECT, the bitmap bodies
// and the ActionScript 1 action records that the Flash 8 writer joins into a DoAction tag.
// Integers are little-endian throughout; text in SWF 6 and later is UTF-8.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

// 2 bytes, low byte first (littleEndian32 of ZipArchive.h gives 4).
QByteArray littleEndian16(int value);
// The int of the first four bytes, low byte first; missing bytes read as 0.
int fromLittleEndian32(const QByteArray& bytes);

// The low bits of value as '0'/'1' characters, most significant first; empty when bits <= 0.
QString bitString(int64_t value, int bits);
// (length + 7) / 8 bytes; character i set to '1' sets bit 7 - i % 8 of byte i / 8.
QByteArray bitStringToBytes(const QString& bits);
// The characters as bits, most significant first; '1' is a one, anything else a zero.
int64_t bitStringToInt(const QString& bits);
// A RECT record with bits bits per field.
QByteArray swfRect(int xMin, int yMin, int xMax, int yMax, int bits);

// The bytes compressed with zlib at level 9, as a zlib stream (no length prefix in front).
QByteArray swfDeflate(const QByteArray& bytes);

// The DefineBitsLossless2 body without the character id: format 5 (32-bit ARGB), width, height
// and the premultiplied ARGB pixels, compressed. Empty for a null picture or one wider or higher
// than the 65535 pixels the record can hold.
QByteArray losslessBitmapBody(const QImage& image);
// The pixels' alpha values in row order, compressed: the alpha channel of DefineBitsJPEG3.
QByteArray alphaChannelData(const QImage& image);

// ActionPush records of one value. A string is written as UTF-8 with a zero byte; one too long
// for a record (more than 65532 bytes) gives an empty result, which callers must refuse.
QByteArray actionPushString(const QByteArray& text);
QByteArray actionPushString(const QString& text);
QByteArray actionPushInt(int value);
QByteArray actionPushFloat(float value);
QByteArray actionPushBool(bool value);

// The records that set the variable name to value; empty when a text does not fit a record.
QByteArray actionSetVariable(const QByteArray& name, const QString& value);
QByteArray actionSetVariable(const QByteArray& name, int value);
QByteArray actionSetVariable(const QByteArray& name, float value);
QByteArray actionSetVariable(const QByteArray& name, bool value);
// The records that call object.method with the argumentCount values the caller pushed before,
// and drop its result.
QByteArray actionCallMethod(const QByteArray& object, const QByteArray& method, int argumentCount);
