// The light table of the capture window's Images page: the light table made read-only, always
// over the project of the capture window's main window (also after that window loaded or created
// another project), with a menu of its own to reshoot a cell, to show its picture in the capture
// window's preview or in the file manager. A double click shows the cell in the preview.
//
// GUI thread only. The capture window creates the table, puts it into a scroll area and outlives
// it.
#pragma once

#include "spindora/capture/ObjectLightTable.h"

class DlgObjectControl;
class QMenu;

class ObjectControlLightTable : public ObjectLightTable {
    Q_OBJECT
public:
    // window may be null (a table without capture window shows no project).
    explicit ObjectControlLightTable(DlgObjectControl* window);

    TwObjectProject* project() const override;
    DlgObjectControl* captureWindow() const { return m_window; }

    // Makes the cell (column, row, state, animation 0) the anchor (none outside the grid),
    // repaints and shows it in the preview.
    void showImageAt(int column, int row, int state);
    // The context menu for a cell (null: an empty place), as it opens; for the tests. The caller
    // owns it.
    QMenu* createContextMenu(const TwObjectImagePtr& cell);

public slots:
    // Captures the anchor cell again through the capture window's sequence.
    void reshoot();
    // Loads the anchor cell's picture into the capture window's preview, turned as the project
    // says, and brings the preview to the front. A file that cannot be read shows nothing.
    void openInPreview();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DlgObjectControl* m_window;
};
