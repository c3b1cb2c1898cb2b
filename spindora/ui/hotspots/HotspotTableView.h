// The table of the hotspot editor's "Hotspot List" page. A model reset closes open cell editors
// without taking what they hold, and the page's add buttons take no focus from the cell typed in:
// the editor takes an open cell's text into the model on demand before it changes the records.
// GUI thread only.
#pragma once

#include <QTableView>

class HotspotTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    // Takes what each open cell editor holds into the model, as leaving the cell does, and
    // closes it.
    void commitOpenEditors();
};
