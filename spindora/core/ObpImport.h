// Import of project files of the older panorama product Orbicam (".obp") that describe an object
// movie: grid size, input type and image names, user data, control settings, start view, and
// hotspot titles and links are carried into the current project. Settings the file does not
// mention keep their values; nothing is loaded first.
//
// The file is Latin-1 text of key=value lines; the key is the text before the first "=", both
// sides trimmed; lines without "=" or starting with it are ignored and a later line wins over an
// earlier one with the same key.
//
// A foreign file is taken as it comes: unknown keys and malformed lines are skipped, numbers that
// do not read count as 0, and nothing it holds can make the import crash, hang or claim
// unbounded memory:
// - the file is read only up to maximumFileSize;
// - grid dimensions are at least 1, and a grid above maximumCells cells is not applied (the
//   dimensions and input type stay as they were);
// - start positions are computed only from finite numbers that fit the grid;
// - the sequence pattern takes the file's "cubefile" name as a string literal of the pattern's
//   script language, so that the name cannot inject script code.
//
// The project class's importObp(fileName) is: setFileName(projectFileName(fileName)), then
// importFile with its configuration and its image grid (an ObpImportGrid over the project). It
// shows nothing: when the file cannot be opened, the window that asked for the import shows the
// critical box of openErrorTitle and openErrorText with the reason as its detail. The import
// needs no widgets.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class RtvConfigObject;

// The image grid of the project the import writes into. The configuration holds the grid's
// dimensions and image list; the project keeps the grid itself beside it and joins the two with
// these operations.
class ObpImportGrid {
public:
    virtual ~ObpImportGrid();
    // Rebuilds the grid from the configuration, so that new dimensions take effect.
    virtual void loadImagesFromConfig() = 0;
    virtual int columns() const = 0;
    virtual int rows() const = 0;
    virtual int states() const = 0;
    // Gives the cell (column, row, state, animation 0) the image file path as it stands.
    virtual void setImageFilePath(int column, int row, int state, const QString& path) = 0;
    // Writes the grid (dimensions and image list) back into the configuration.
    virtual void syncImagesToConfig() = 0;
};

// A grid that lives in the configuration only: its dimensions are the input node's, and a cell's
// path goes straight to the image node of that cell (made when missing). For callers that hold
// a configuration without a project.
class ObpConfigGrid : public ObpImportGrid {
public:
    explicit ObpConfigGrid(RtvConfigObject* root);
    void loadImagesFromConfig() override;
    int columns() const override { return m_columns; }
    int rows() const override { return m_rows; }
    int states() const override { return m_states; }
    void setImageFilePath(int column, int row, int state, const QString& path) override;
    void syncImagesToConfig() override;

private:
    RtvConfigObject* m_root;
    int m_columns = 1;
    int m_rows = 1;
    int m_states = 1;
};

namespace ObpImport {

// Orbicam project files are a few kilobytes of text.
constexpr qint64 maximumFileSize = 16 * 1024 * 1024;
// Far beyond any turntable series (72 columns x 36 rows x 10 states is 25920 cells).
constexpr qint64 maximumCells = 1 << 18;
// Hotspot numbers read: 0 to 254.
constexpr int hotspotCount = 255;

// fileName with every ".obp" replaced by ".rtvr", so that a later save writes beside the import.
QString projectFileName(const QString& obpFileName);

// The key=value entries of the file's text.
QMap<QString, QString> parseEntries(const QByteArray& text);

// The string literal of the pattern's script language (single quotes) that reads text.
QString scriptStringLiteral(const QString& text);

// Carries the entries into the configuration under root and into grid.
void applyEntries(const QMap<QString, QString>& entries, RtvConfigObject* root, ObpImportGrid* grid);

// Reads the file and applies its entries. Answers 0 after an import (also a partial one), or -1
// when the file cannot be opened or is larger than maximumFileSize, with a translated reason in
// *errorMessage. Shows nothing.
int importFile(const QString& fileName, RtvConfigObject* root, ObpImportGrid* grid, QString* errorMessage = nullptr);

// The title and the text of the critical message box (one OK button) that the window shows when
// the file cannot be opened: "VANTOR Spindora" (never translated) and "Orbicam file can't be
// opened!" (in the project's translation context). importFile's reason goes in the box's detail.
QString openErrorTitle();
QString openErrorText();

} // namespace ObpImport
