/*
 * Turns numbers, strings and pictures into the byte sequences that SWF records are made of. Fields
 * that are not byte-aligned are first written as text of '0' and '1' and then packed, while
 * pictures are flattened to pixel bytes and deflated. The action functions wrap values in push
 * records and add the opcodes that consume them from the player's stack. A push that cannot be
 * encoded gives an empty array, which the functions combining pushes pass on to their caller.
 */
#include "spindora/output/swf/SwfTagBuilders.h"

#include "spindora/output/swf/SwfLogging.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr char actionPush = char(0x96);
constexpr char actionGetVariable = 0x1C;
constexpr char actionSetVariableCode = 0x1D;
constexpr char actionCallMethodCode = 0x52;
constexpr char actionPop = 0x17;
// The record's length field has 16 bits and counts the type byte together with the value.
constexpr int maximumPayload = 0xFFFF;

QByteArray pushRecord(char type, const QByteArray& value)
{
    if (value.size() + 1 > maximumPayload) {
        qCWarning(lcSwf) << "A value of" << value.size() << "bytes does not fit an ActionPush record";
        return {};
    }
    // An integer push, for example, becomes 96 05 00 07 and four value bytes: the length 5 is one
    // type byte plus four.
    return actionPush + littleEndian16(value.size() + 1) + type + value;
}

constexpr int maximumSide = 0xFFFF;

} // namespace

// Keeps the low 16 bits and drops the rest without notice, so callers check the range where it
// matters.
QByteArray littleEndian16(int value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value & 0xFF);
    bytes[1] = char((value >> 8) & 0xFF);
    return bytes;
}

// Bytes missing from a short array count as zero, and values from 0x80000000 up come back
// negative.
int fromLittleEndian32(const QByteArray& bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | (i < bytes.size() ? uchar(bytes.at(i)) : 0u);
    return int(value);
}

// Most significant bit first. Negative values appear in two's complement, bits above the requested
// width are dropped, and positions from 64 up are '0', since shifting a 64-bit value that far is
// undefined.
QString bitString(int64_t value, int bits)
{
    QString text;
    for (int i = bits - 1; i >= 0; --i)
        text.append(i < 64 && (uint64_t(value) >> i) & 1 ? QLatin1Char('1') : QLatin1Char('0'));
    return text;
}

// Fills each byte from its top bit and pads the last one with zeros: "10100" becomes 0xA0.
QByteArray bitStringToBytes(const QString& bits)
{
    QByteArray bytes((bits.size() + 7) / 8, '\0');
    for (int i = 0; i < bits.size(); ++i) {
        if (bits.at(i) == QLatin1Char('1'))
            bytes[i / 8] = char(uchar(bytes.at(i / 8)) | (1 << (7 - i % 8)));
    }
    return bytes;
}

// Reads the text as unsigned, so a leading '1' is no sign: "111" gives 7.
int64_t bitStringToInt(const QString& bits)
{
    uint64_t value = 0;
    for (const QChar c : bits)
        value = value << 1 | (c == QLatin1Char('1') ? 1u : 0u);
    return int64_t(value);
}

// The record stores xMin, xMax, yMin, yMax, which differs from the parameter order. The width
// itself goes into five bits, so bits may be at most 31. With 20 the record has 85 bits and takes
// 11 bytes.
QByteArray swfRect(int xMin, int yMin, int xMax, int yMax, int bits)
{
    return bitStringToBytes(bitString(bits, 5) + bitString(xMin, bits) + bitString(xMax, bits) + bitString(yMin, bits)
                            + bitString(yMax, bits));
}

QByteArray swfDeflate(const QByteArray& bytes)
{
    // compressBound() gives the worst case, so the buffer is large enough for compress2(), which
    // then replaces length with the size actually used.
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray packed(int(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(bytes.constData()),
                  uLong(bytes.size()), 9)
        != Z_OK)
        return {};
    packed.resize(int(length));
    return packed;
}

// Gives an empty array for a null picture or a side above 65535, because the width and height
// fields have 16 bits. The caller puts the character id in front.
QByteArray losslessBitmapBody(const QImage& image)
{
    if (image.isNull() || image.width() > maximumSide || image.height() > maximumSide)
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    pixels.reserve(argb.width() * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(line[x]);
            pixels.append(char(a));
            // Colours are stored multiplied by alpha, rounded down: red 200 with alpha 128 becomes
            // 200 * 128 / 255 = 100.
            pixels.append(char(qRed(line[x]) * a / 255));
            pixels.append(char(qGreen(line[x]) * a / 255));
            pixels.append(char(qBlue(line[x]) * a / 255));
        }
    }
    return QByteArray(1, char(5)) + littleEndian16(argb.width()) + littleEndian16(argb.height()) + swfDeflate(pixels);
}

// One alpha byte per pixel, row by row without padding, then deflated.
QByteArray alphaChannelData(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray alpha;
    alpha.reserve(argb.width() * argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            alpha.append(char(qAlpha(line[x])));
    }
    return swfDeflate(alpha);
}

QByteArray actionPushString(const QByteArray& text)
{
    // The terminating zero and the type byte both count towards the limit, so the longest text is
    // 65533 bytes.
    return pushRecord(0, text + '\0');
}

QByteArray actionPushString(const QString& text)
{
    return actionPushString(text.toUtf8());
}

QByteArray actionPushInt(int value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
    return pushRecord(7, bytes);
}

QByteArray actionPushFloat(float value)
{
    uint32_t bits;
    // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and is stored as
    // 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((bits >> (8 * i)) & 0xFF);
    return pushRecord(1, bytes);
}

QByteArray actionPushBool(bool value)
{
    return pushRecord(5, QByteArray(1, value ? char(0xFF) : char(0x00)));
}

namespace {

QByteArray setVariable(const QByteArray& name, const QByteArray& valuePush)
{
    const QByteArray namePush = actionPushString(name);
    // Without this test the opcode would run with an operand missing from the stack.
    if (namePush.isEmpty() || valuePush.isEmpty())
        return {};
    return namePush + valuePush + actionSetVariableCode;
}

} // namespace

QByteArray actionSetVariable(const QByteArray& name, const QString& value)
{
    return setVariable(name, actionPushString(value));
}

QByteArray actionSetVariable(const QByteArray& name, int value)
{
    return setVariable(name, actionPushInt(value));
}

QByteArray actionSetVariable(const QByteArray& name, float value)
{
    return setVariable(name, actionPushFloat(value));
}

// Text must arrive here as a QString, because a plain char pointer converts to bool and would
// choose this overload.
QByteArray actionSetVariable(const QByteArray& name, bool value)
{
    return setVariable(name, actionPushBool(value));
}

// The caller must have pushed exactly argumentCount arguments before these bytes. The count, the
// object fetched by name and the method name then go on top of them, and the final pop discards
// the call's result so that the stack stays balanced.
QByteArray actionCallMethod(const QByteArray& object, const QByteArray& method, int argumentCount)
{
    const QByteArray objectPush = actionPushString(object);
    const QByteArray methodPush = actionPushString(method);
    if (objectPush.isEmpty() || methodPush.isEmpty())
        return {};
    return actionPushInt(argumentCount) + objectPush + actionGetVariable + methodPush + actionCallMethodCode + actionPop;
}
