// A small painted table for editing an ordered list of records row by row: a header row, one row
// per record and a final "add" row, with a handle column on the left (drag a row to another
// place) and a button column on the right (delete a record, add one). Columns can be resized by
// dragging their borders; rows are selected by click, Ctrl-click and Shift-click and opened by a
// double-click.
//
// The table knows nothing of the records: a subclass gives the cell texts and carries out every
// edit (editRow, deleteRow, moveRow, the context menu). The selection holds row indices, so a
// subclass that changes its list of records must clear or adjust it (clearSelection,
// setRowCount do so).
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class TwEditTable : public QWidget {
    Q_OBJECT
public:
    explicit TwEditTable(QWidget* parent = nullptr);
    ~TwEditTable() override;

    int rowCount() const { return m_rowCount; }
    int rowHeight() const { return m_rowHeight; }
    int handleWidth() const { return m_handleWidth; }
    int buttonWidth() const { return m_buttonWidth; }
    int tableWidth() const { return m_tableWidth; }
    int columnCount() const { return int(m_columns.size()); }
    int columnWidth(int column) const;
    QString columnTitle(int column) const;
    // The x of the border right of column (0 .. columnCount - 2).
    int columnBorder(int column) const;
    QString rowLabel() const { return m_rowLabel; }
    bool multiSelection() const { return m_multiSelection; }
    // The selected rows in the order they were selected.
    const QVector<int>& selection() const { return m_selection; }
    int anchorRow() const { return m_anchorRow; }
    int hoverRow() const { return m_hoverRow; }
    // The row whose edit or delete runs, -1 outside.
    int actionRow() const { return m_actionRow; }
    bool contextMenuOpen() const { return m_contextMenuOpen; }
    bool isDraggingRow() const { return m_dragging; }
    bool isResizingColumn() const { return m_resizing; }

    // The row of a y coordinate: -1 on the header, rowCount() on the add row.
    int rowAt(int y) const { return y / m_rowHeight - 1; }

    // Sets the fixed height to (rows + 2) x row height + 2 and repaints.
    void updateHeight();

signals:
    void selectionChanged();

public slots:
    virtual void showContextMenu(QPoint pos);

protected:
    virtual QString cellText(int row, int column) const = 0;
    // A row of rowCount() or more stands for a new record.
    virtual void editRow(int row) = 0;
    virtual void deleteRow(int row) = 0;
    // Moves the record of row from before the record now at to (0 .. rowCount() + 1; rowCount()
    // and rowCount() + 1 both mean the end).
    virtual void moveRow(int from, int to) = 0;

    void addColumn(const QString& title, int width);
    void setRowLabel(const QString& label) { m_rowLabel = label; }
    void setMultiSelection(bool on) { m_multiSelection = on; }
    // A new number of records: selected rows and the anchor past the end are dropped.
    void setRowCount(int rows);
    void clearSelection();
    void selectOnly(int row);
    void setHoverRow(int row) { m_hoverRow = row; }
    void setContextMenuOpen(bool open) { m_contextMenuOpen = open; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Column {
        int width = 0;
        float fraction = 0.0f;
        QString title;
    };

    void recomputeFractions();
    void runRowOperation(int row, bool edit);
    // The border within grab distance of x, the later one when two are; -1 when none.
    int borderNear(int x) const;
    void paintCells(class QPainter& painter, int row, int top, bool drawBackground, const QColor& textColour);

    QString m_rowLabel;
    bool m_multiSelection = false;
    std::vector<std::unique_ptr<Column>> m_columns;
    QVector<int> m_selection;
    int m_anchorRow = -1;
    int m_rowCount = 0;
    int m_rowHeight = 24;
    int m_tableWidth = 29;
    int m_handleWidth = 12;
    int m_buttonWidth = 16;

    QImage m_handleImage;
    QImage m_handleImageFaded;
    QImage m_deleteInactive;
    QImage m_deleteInactiveFaded;
    QImage m_deleteActive;
    QImage m_addInactive;
    QImage m_addActive;

    bool m_resizing = false;
    int m_resizeColumn = -1;
    int m_resizePressX = 0;
    int m_resizeWidth = 0;
    int m_resizeLastWidth = 0;

    bool m_dragging = false;
    int m_dragRow = -1;
    int m_dragPressY = 0;
    int m_dragY = 0;

    int m_hoverRow = -1;
    int m_actionRow = -1;
    bool m_pointerOnButton = false;
    bool m_contextMenuOpen = false;
};
