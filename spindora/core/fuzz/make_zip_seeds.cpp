// Writes the seed corpus of the ZIP reader fuzzer: archives from our own writer (empty, stored,
// deflated, folders, UTF-8 names, many entries), plus one cut short and one with a comment.
#include "spindora/core/ZipArchive.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>

namespace {

QByteArray text(int size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "<skin><element type=\"button\"/></skin>\n";
    return bytes.left(size);
}

QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 seed = 7;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

QByteArray archiveOf(const QList<QPair<QString, QByteArray>>& entries, bool compress = true)
{
    ZipArchive archive;
    archive.setCompress(compress);
    for (const auto& entry : entries)
        archive.addFile(entry.second, entry.first);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return archive.write(&buffer) == ZipArchive::Ok ? buffer.data() : QByteArray();
}

bool writeSeed(const QString& folder, int index, const QByteArray& bytes)
{
    QFile file(folder + QStringLiteral("/seed%1.zip").arg(index));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_zip_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    QList<QByteArray> seeds;
    seeds << archiveOf({});
    seeds << archiveOf({{QStringLiteral("skin.xml"), text(2000)}});
    seeds << archiveOf({{QStringLiteral("skin.xml"), text(300)}, {QStringLiteral("a.bin"), noise(200)}}, false);
    seeds << archiveOf({{QStringLiteral("images\\buttons\\play.png"), noise(64)},
                        {QStringLiteral("images/empty.txt"), QByteArray()},
                        {QStringLiteral("sounds/"), QByteArray()}});
    seeds << archiveOf({{QStringLiteral("Grüße/☃.txt"), text(100)}, {QStringLiteral("été.txt"), QByteArray("x")}});
    QList<QPair<QString, QByteArray>> many;
    for (int i = 0; i < 40; ++i)
        many.append({QStringLiteral("tiles/%1.jpg").arg(i), i % 2 ? noise(i) : text(i * 10)});
    seeds << archiveOf(many);
    const QByteArray whole = archiveOf({{QStringLiteral("index.html"), text(800)}, {QStringLiteral("player.js"), text(1500)}});
    seeds << whole.left(whole.size() - 30);
    QByteArray commented = whole;
    commented[commented.size() - 2] = 7;   // comment length 7
    seeds << commented + "comment";

    int index = 0;
    for (const QByteArray& seed : seeds) {
        if (seed.isEmpty() || !writeSeed(folder, index++, seed)) {
            std::fprintf(stderr, "make_zip_seeds: cannot write seed %d into %s\n", index, argv[1]);
            return 1;
        }
    }
    return 0;
}
