// Writes the Flash template movies into a folder; run by the build with the player that Haxe
// compiled. Any failure stops the build with its reason.
#include "spindora/output/swf/templates/FlashTemplateMovies.h"

#include <QDir>
#include <QString>

#include <cstdio>

// Builds both movies in memory before saving either, so a player that cannot be turned into a
// template leaves no movie written. A failed save of the second still leaves the first in the
// folder. Returns 2 for a wrong argument count, 1 for a failed step.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Usage: %s OUTPUT_FOLDER COMPILED_PLAYER.swf FLASH8_PLAYER.as\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The path "." makes the folder itself with any missing parents, and an existing folder counts
    // as success.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "Cannot create the folder %s\n", argv[1]);
        return 1;
    }
    SwfFile flash10;
    QString error;
    if (!FlashTemplateMovies::flash10Template(QString::fromLocal8Bit(argv[2]), &flash10, &error)) {
        std::fprintf(stderr, "Cannot build the Flash 9/10 template: %s\n", qPrintable(error));
        return 1;
    }
    SwfFile flash8;
    if (!FlashTemplateMovies::flash8Template(QString::fromLocal8Bit(argv[3]), &flash8, &error)) {
        std::fprintf(stderr, "Cannot build the Flash 8 template: %s\n", qPrintable(error));
        return 1;
    }
    struct Movie {
        const char* name;
        SwfFile movie;
        bool compress;
    };
    // The flag picks the file signature, CWS when compressed and FWS when not. The array holds
    // copies, so a save error must be read from m.movie, not from flash10 or flash8.
    Movie movies[] = {{FlashTemplateMovies::flash10FileName, flash10, true},
                      {FlashTemplateMovies::flash8FileName, flash8, false}};
    for (Movie& m : movies) {
        const QString path = folder.filePath(QString::fromLatin1(m.name));
        if (!m.movie.save(path, m.compress)) {
            std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(m.movie.errorString()));
            return 1;
        }
    }
    return 0;
}
