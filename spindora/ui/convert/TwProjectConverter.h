// Converts every picture of an object project, through the whole processing chain at full size,
// into a folder of image files named by a file-name pattern, with each cell's area-hotspot mask
// cut to the crop as "<name>_hs.png", and optionally writes a new project that reads the converted
// pictures as a sequence, has no image processing, and carries the point and polygon hotspots
// moved into the converted pictures' coordinates (crop origin and each cell's offset).
//
// What counts as failure, and when:
// - check() runs before anything is written: every name is evaluated and refused when the
//   pattern throws or is stopped, gives an empty name, the same name for two cells, an absolute
//   name or one leaving the target folder, or the name of one of the project's own source
//   pictures or masks; the target folder is created when missing and must be writable; the
//   project name must be usable. The first problem is the answer, naming the cell.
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
    // The selected format's suffix; the masks take the name up to its last occurrence.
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

    // The plan check() made: one entry per cell with a picture, in grid order.
    struct Cell {
        int column = 0;
        int row = 0;
        int state = 0;
        int animation = 0;
        QString name;
    };
    const QVector<Cell>& cells() const { return m_cells; }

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
};
