#include "spindora/core/TwCrc32.h"

#include <zlib.h>

#include <algorithm>

quint32 twCrc32(const QByteArray& data)
{
    return twCrc32Update(0, data.constData(), data.size());
}

quint32 twCrc32Update(quint32 crc, const char* data, qint64 length)
{
    uLong value = crc;
    const auto* bytes = reinterpret_cast<const Bytef*>(data);
    // zlib counts in uInt; feed very long buffers in slices it can take.
    while (length > 0) {
        const uInt slice = uInt(std::min<qint64>(length, 1 << 30));
        value = ::crc32(value, bytes, slice);
        bytes += slice;
        length -= slice;
    }
    return quint32(value);
}
