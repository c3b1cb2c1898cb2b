// Reading an object movie back: the time of QuickTimeVrObjectFile::loadObjectMovie (parsing and
// indexing every sample) and of fetching every frame, for 36 and 3600 frames. Each frame is
// 4 KB. Linear growth means the 3600-frame movie takes about 100 times as long per run.
//
// Usage: bench_quicktime [runs]
#include "QtvrTestMovie.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct Timing {
    double loadMs = 0;
    double framesMs = 0;
};

Timing measure(const QString& path, int frames, int runs)
{
    Timing best {1e300, 1e300};
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QuickTimeVrObjectFile movie;
        if (movie.loadObjectMovie(path) != 0) {
            std::fprintf(stderr, "bench_quicktime: cannot read %s\n", qPrintable(path));
            std::exit(1);
        }
        const double load = timer.nsecsElapsed() / 1e6;
        timer.restart();
        qint64 bytes = 0;
        for (int i = 0; i < frames; ++i)
            bytes += movie.sampleData(3, i).size();
        const double fetch = timer.nsecsElapsed() / 1e6;
        if (bytes != qint64(frames) * 4096) {
            std::fprintf(stderr, "bench_quicktime: frames missing\n");
            std::exit(1);
        }
        best.loadMs = qMin(best.loadMs, load);
        best.framesMs = qMin(best.framesMs, fetch);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? qMax(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("%8s %12s %14s %16s\n", "samples", "load (ms)", "frames (ms)", "load per sample (us)");
    for (int columns : {36, 3600}) {
        QtvrTest::MovieSettings settings;
        settings.columns = columns;
        for (int i = 0; i < columns; ++i)
            settings.frames << QByteArray(4096, char(i));
        QuickTimeVrObjectFile movie;
        QtvrTest::buildObjectMovie(movie, settings);
        const QString path = dir.filePath(QStringLiteral("bench%1.mov").arg(columns));
        if (movie.save(path) != 0)
            return 1;
        const Timing timing = measure(path, columns, runs);
        std::printf("%8d %12.3f %14.3f %16.3f\n", columns, timing.loadMs, timing.framesMs,
                    timing.loadMs * 1000.0 / columns);
    }
    return 0;
}
