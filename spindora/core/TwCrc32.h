// The CRC-32 of ZIP, gzip and PNG (ISO-HDLC: polynomial 0x04C11DB7 bit-reversed, initial value
// 0xFFFFFFFF, final complement), shared by the ZIP archive, the gzip writer of the skins and the
// SWF writer. zlib computes it; the value is the one those formats store.
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The CRC-32 of the bytes; 0 for none.
quint32 twCrc32(const QByteArray& data);

// Continues a CRC-32: twCrc32Update(twCrc32(a), b) == twCrc32(a + b). Start with 0.
quint32 twCrc32Update(quint32 crc, const char* data, qint64 length);
