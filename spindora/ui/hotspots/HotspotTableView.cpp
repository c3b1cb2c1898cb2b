#include "spindora/ui/hotspots/HotspotTableView.h"

#include <QList>
#include <QPointer>

void HotspotTableView::commitOpenEditors()
{
    QAbstractItemModel* const table = model();
    if (!table)
        return;
    QList<QPointer<QWidget>> editors;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (QWidget* editor = indexWidget(table->index(row, column)))
                editors << editor;
        }
    }
    // The view's own commit: it keeps the editor's focus-out from committing a second time while
    // a refused id's warning runs the event loop.
    for (const QPointer<QWidget>& editor : qAsConst(editors)) {
        if (editor)
            commitData(editor);
        if (editor)
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
