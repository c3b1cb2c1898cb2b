// The light table: a grid of thumbnails in which the user sees and rearranges the pictures of an
// object project. One square per cell of the project's grid, laid out by column and row (or by
// column and state, statesAsRows), with a selection, drag and drop between cells and between
// light tables, file drops from the file manager, Delete into a linked table (the spare images),
// and a context menu to invert or sort the selection and to show a file in the file manager.
//
// The table holds no copy of the grid: every operation reads and changes the cells through the
// virtual project(), and the selection is the cells' own flag, so every view of one project shows
// and changes the same selection. Owners call updateTableSize() and refreshTables() after they
// change the project's dimensions; the table does not follow the project's signals. A read-only
// table (the capture window's, a dialog over a sequence project) changes nothing: no selection,
// no drag, no drop, no Delete, no reordering.
//
// Drag payload, shared by every light table of the program: the MIME type "x-application/rotavue"
// and the linear indices (column + columns x (row + rows x state)) of the dragged cells as ASCII
// decimals in ascending order, joined by ";" ("3;4;9"), nothing else. The indices refer to the
// project of the table the drag started in, which a drop finds as the drag's source widget.
//
// GUI thread only. The drag and the context menu run nested event loops, and a file drop lets
// events through while thumbnails load.
#pragma once

#include "spindora/project/TwObjectImage.h"

#include <QPoint>
#include <QVector>
#include <QWidget>

class QMimeData;
class TwObjectProject;
class TwProgress;

class ObjectLightTable : public QWidget {
    Q_OBJECT
public:
    // The MIME type of the drag payload.
    static const char mimeType[];

    // Drops are accepted only when not readOnly. The owner puts the table into a container
    // (a scroll area) that owns it.
    ObjectLightTable(TwObjectProject* project, QWidget* parent, bool readOnly);
    ~ObjectLightTable() override;

    // The project shown; every use of the project goes through it, so that a subclass can
    // follow another project.
    virtual TwObjectProject* project() const;

    bool isReadOnly() const { return m_readOnly; }
    int imageSize() const { return m_imageSize; }
    int margin() const { return m_margin; }
    // Edge of one cell: the thumbnail square and a margin on each side.
    int cellSize() const { return m_imageSize + 2 * m_margin; }
    int currentState() const { return m_currentState; }
    bool statesAsRows() const { return m_statesAsRows; }
    // The next table of a chain (the spare images), not owned; the owner keeps it valid while set.
    ObjectLightTable* linkedTable() const { return m_linkedTable; }
    void setLinkedTable(ObjectLightTable* table) { m_linkedTable = table; }
    // The cell "Show in Explorer" acts on, and the start of a Shift range.
    TwObjectImagePtr anchorImage() const { return m_anchorImage; }
    TwObjectImagePtr pressedImage() const { return m_pressedImage; }

    // The fixed size: cellSize() x columns wide, cellSize() x (states or rows) high.
    void updateTableSize();
    // Refreshes the linked chain (its size and its own chain), then repaints this table.
    void refreshTables();
    void setCurrentState(int state);
    // Sets the flag, refreshes the linked chain, repaints; the owner calls updateTableSize().
    void setStatesAsRows(bool statesAsRows);
    // The cell shown at a widget position, or null outside the grid.
    TwObjectImagePtr imageAtPosition(int x, int y) const;
    // Top left of the thumbnail square of the shown cell (column, line).
    QPoint cellOrigin(int column, int line) const;
    // Selects every cell with a picture, in all states.
    void selectAllImages();
    void deselectAllImages();
    // Adds one picture file as a new cell at index (-1: the first empty cell, or wherever the
    // project puts it), loading its thumbnail through progress; the file's folder becomes the
    // project's lastImportFolder.
    void addImageFile(const QString& fileName, TwProgress* progress, int index, bool cascade);

    // The drag payload of these cells of the project (see above); cells not in it are left out.
    static QByteArray payload(const TwObjectProject* project, const QVector<TwObjectImagePtr>& cells);
    // The cells a payload names in project, in payload order: pieces that are not decimal
    // numbers, indices without a cell and repeated cells are skipped.
    static QVector<TwObjectImagePtr> cellsOfPayload(const TwObjectProject* project, const QByteArray& payload);
    // What a drag from this table carries: the pressed cell becomes the only selected one when
    // it was not selected, then the payload of the selection. The caller owns the data.
    QMimeData* createDragData();
    // What a drag entering with data from source would do here: Qt::MoveAction for the payload
    // of a light table, Qt::CopyAction for picture files, Qt::IgnoreAction when refused.
    Qt::DropAction dropActionFor(const QMimeData* data, QObject* source) const;
    // Carries out a drop of data from source at pos; the action done, Qt::IgnoreAction when
    // nothing was taken. The drop event handler calls it with the drag's source.
    Qt::DropAction dropData(const QMimeData* data, QObject* source, const QPoint& pos);

public slots:
    // Thumbnail edge in pixels; the margin follows (size / 20, within 2..5).
    void setImageSize(int size);
    // Reverses the order of the selected cells within the places they occupy.
    void invertOrder();
    // Sorts the selected cells by file name within the places they occupy.
    void sortFilenames();
    // Shows the anchor cell's file in the file manager.
    void openInFinder();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The tooltip for a cell: its file and picture size when it has a file, then its position.
    QString toolTipFor(const TwObjectImagePtr& cell) const;
    // Deletes the selection into the linked table (or discards it without one).
    void deleteSelection();

    TwObjectImagePtr m_pressedImage;
    QPoint m_pressPosition;
    TwObjectImagePtr m_anchorImage;

private:
    // Moves the cells of a payload from source's project to before or after target here.
    bool dropPayload(const QByteArray& payload, ObjectLightTable* source, const TwObjectImagePtr& target);
    // Adds the local files of urls at the cell under pos, in name order.
    bool dropFiles(const QList<QUrl>& urls, const QPoint& pos);
    void refreshLinked();
    int shownRows() const;

    int m_margin = 5;
    int m_imageSize = 100;
    int m_currentState = 0;
    bool m_statesAsRows = false;
    TwObjectProject* m_project;
    bool m_readOnly;
    ObjectLightTable* m_linkedTable = nullptr;
};
