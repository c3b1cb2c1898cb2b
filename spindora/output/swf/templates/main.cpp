// Writes the Flash template movies into the folder given as the only argument; run by the build.
#include "spindora/output/swf/templates/FlashTemplateMovies.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "Cannot create the folder %s\n", argv[1]);
        return 1;
    }
    struct Movie {
        const char* name;
        SwfFile movie;
        bool compress;
    };
    Movie movies[] = {{FlashTemplateMovies::flash10FileName, FlashTemplateMovies::flash10Template(), true},
                      {FlashTemplateMovies::flash8FileName, FlashTemplateMovies::flash8Template(), false}};
    for (Movie& m : movies) {
        const QString path = folder.filePath(QString::fromLatin1(m.name));
        if (!m.movie.save(path, m.compress)) {
            std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(m.movie.errorString()));
            return 1;
        }
    }
    return 0;
}
