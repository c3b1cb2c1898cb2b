// Shared by the fuzz harnesses of the image engine and by the programs that write their seed
// corpora: the set-up of a harness process and the main of a seed generator.
#pragma once

#include "spindora/core/fuzz/TwFuzzLog.h"
#include "spindora/image/TwImage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <functional>

namespace TwFuzz {

// Small enough that no input can make a reader allocate much.
constexpr qint64 pixelLimit = qint64(1) << 20;

// Once per harness process: no log, settings apart from the user's (constructing an image reads
// them) and the pixel limit above.
inline void setUpHarness()
{
    static const bool done = [] {
        silenceLog();
        QStandardPaths::setTestModeEnabled(true);
        TwImage::setMaxPixelCount(pixelLimit);
        return true;
    }();
    (void)done;
}

// The main of a seed generator called as "program <folder>": makeSeeds runs once the settings are
// set apart, and seed i is written as seed<i><suffix> into the folder. An empty seed means that
// the writer that should have made it failed, so it fails the generator, as does a file that
// cannot be written. 0 when every seed was written, 1 on a failure, 2 on a wrong call.
inline int writeSeedCorpus(int argc, char** argv, const char* program, const char* suffix,
                           const std::function<QList<QByteArray>()>& makeSeeds)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", program);
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QList<QByteArray> seeds = makeSeeds();
    for (int index = 0; index < seeds.size(); ++index) {
        const QByteArray& seed = seeds.at(index);
        if (seed.isEmpty()) {
            std::fprintf(stderr, "%s: seed %d came out empty\n", program, index);
            return 1;
        }
        QFile file(folder + QStringLiteral("/seed%1").arg(index) + QLatin1String(suffix));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size() || !file.flush()) {
            std::fprintf(stderr, "%s: cannot write seed %d into %s\n", program, index, argv[1]);
            return 1;
        }
    }
    return 0;
}

} // namespace TwFuzz
