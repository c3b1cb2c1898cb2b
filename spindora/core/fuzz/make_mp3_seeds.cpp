// Writes the seed corpus of the MPEG audio frame parser fuzzer: frame sequences built here for
// each MPEG version, with an ID3v2 tag, garbage, another layer, a free-format header and a frame
// cut short.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>

namespace {

QByteArray frame(uchar b1, uchar b2, uchar b3, int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 37) % 251);   // no 0xFF
    bytes[0] = char(0xFF);
    bytes[1] = char(b1);
    bytes[2] = char(b2);
    bytes[3] = char(b3);
    return bytes;
}

bool writeSeed(const QString& folder, int index, const QByteArray& bytes)
{
    QFile file(folder + QStringLiteral("/seed%1.mp3").arg(index));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mp3_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    const QByteArray mpeg1 = frame(0xFB, 0x90, 0x00, 417);           // 128 kbit/s, 44100 Hz
    const QByteArray padded = frame(0xFB, 0x92, 0x40, 418);          // the same, padded, joint stereo
    const QByteArray mpeg2 = frame(0xF3, 0x80, 0xC0, 208);           // 64 kbit/s, 22050 Hz, mono
    const QByteArray mpeg25 = frame(0xE3, 0x48, 0x80, 288);          // 32 kbit/s, 8000 Hz
    const QByteArray layer2 = frame(0xFD, 0x90, 0x00, 417);
    const QByteArray freeFormat = frame(0xFB, 0x00, 0x00, 100);
    QByteArray id3("ID3\x03\x00\x00\x00\x00\x00\x10", 10);
    id3 += QByteArray("\xff\xfb\x90\x00 picture.....", 16);

    QList<QByteArray> seeds;
    seeds << mpeg1 + padded + mpeg1;
    seeds << mpeg2 + mpeg2 + mpeg2;
    seeds << mpeg25 + mpeg25;
    seeds << id3 + mpeg1 + mpeg1;
    seeds << mpeg1 + QByteArray("junk\xff\x12\xff\xe0", 8) + layer2 + freeFormat + mpeg1;
    seeds << mpeg1 + mpeg1.left(200);
    seeds << QByteArray(3, '\xff') + mpeg1 + QByteArray("TAG") + QByteArray(125, 'x');

    int index = 0;
    for (const QByteArray& seed : seeds) {
        if (!writeSeed(folder, index++, seed)) {
            std::fprintf(stderr, "make_mp3_seeds: cannot write seed %d into %s\n", index, argv[1]);
            return 1;
        }
    }
    return 0;
}
