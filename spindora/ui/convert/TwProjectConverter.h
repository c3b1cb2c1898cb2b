// Converts every picture of an object project, through the whole processing chain at full size,
// into a folder of image files named by a file-name pattern, with each cell's area-hotspot mask
// cut to the crop as "<name>_hs.png", and optionally writes a new project that reads the converted
// pictures as a sequence, has no image processing, and carries the point and polygon hotspots
// moved into the converted pictures' coordinates (crop origin and each cell's offset).
//
// What counts as failure, and when:
// - check() runs before anything is written: every name is evaluated and refused when the
//   pattern throws or is stopped, gives an empty name, a name ending in another image format's
//   suffix than the chosen format's, the same name for two cells, an absolute name or one
//   leaving the target folder, or the name of one of the files the project reads (its pictures
//   and masks, the project file ...: TwObjectProject::readFiles, compared where the file system
//   puts them); the target folder is created when missing and must be writable; the project name
//   must be usable and the new project must not replace one of those files either. The first
//   problem is the answer, naming the cell.
// - The chosen format decides the writer: a name that ends in no image suffix gets the format's
//   suffix (and the new project's pattern gives it too; a pattern that names some pictures with
//   the suffix and some without cannot make such a project and is refused).
// - run() writes cell after cell; a picture that cannot be loaded or saved is counted and named
//   in failedCells, and the others go on. progress being cancelled stops after the current cell:
//   written files stay, no project is written. The new project is written only when every cell
//   was written, and through the project's checked save.
//
// Files are replaced through the image writers' checked saver, never half-written. Runs on the
// GUI thread (the project lives there); the image work runs on the image engine's pool.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

class TwObjectProject;
class TwProgress;

class TwProjectConverter {
    Q_DECLARE_TR_FUNCTIONS(DialogObjectConvert)
public:
    explicit TwProjectConverter(TwObjectProject* project);

    // The script expression that names each cell's picture (see TwFileNamePattern).
    QString pattern;
    // The selected format's suffix: the format every picture is written in. The masks take the
    // name up to its last occurrence.
    QString suffix = QStringLiteral("tif");
    int quality = 90;
    // The target folder, absolute.
    QString targetFolder;
    bool createProject = false;
    // The new project's name; ".rtvr" is appended unless it ends so (any case).
    QString projectName;

    // The new project's file in the target folder; empty while there is no usable name.
    QString projectFile() const;
    // The checks above; empty when the conversion may start, else a translated message.
    QString check();

    // How a name from the pattern meets the chosen format's suffix.
    enum class NameSuffix {
        Kept,        // it ends in that suffix, or in another the same writer takes ("jpeg" for "jpg")
        Added,       // it ends in no image suffix: the format's suffix is appended
        OtherFormat  // it ends in another image format's suffix: which format is meant is unclear
    };
    static NameSuffix nameSuffix(const QString& name, const QString& suffix);
    // The name a picture is written under: with ".<suffix>" appended where nameSuffix is Added.
    static QString nameInFormat(const QString& name, const QString& suffix);

    // The plan check() made: one entry per cell with a picture, in grid order.
    struct Cell {
        int column = 0;
        int row = 0;
        int state = 0;
        int animation = 0;
        // The name written: the pattern's, with the format's suffix where it gave none.
        QString name;
    };
    const QVector<Cell>& cells() const { return m_cells; }
    // The new project's sequence pattern, which gives the written names (check() made it).
    QString projectPattern() const { return m_projectPattern; }

    struct Result {
        int written = 0;
        // "Column c, Row r[, State s]: reason" per failed cell.
        QStringList failedCells;
        bool cancelled = false;
        // Empty when no project was asked for or written.
        QString projectFile;
        QString projectError;
    };
    // check() must have answered empty. progress may be null.
    Result run(TwProgress* progress);

    // "Column %1, Row %2" (with ", State %3" for a project with states), translated.
    QString cellLabel(const Cell& cell) const;
    // The mask's name for a picture's name: up to the last occurrence of suffix (the whole name
    // when it has none), then "_hs.png".
    static QString maskName(const QString& name, const QString& suffix);

private:
    // Writes the new project; empty on success, else why not.
    QString writeProject(const QString& file);

    TwObjectProject* m_project;
    QVector<Cell> m_cells;
    QString m_projectPattern;
};
