// The table of the hotspot editor's "Hotspot List" page: every hotspot of the editor in one
// table, the point hotspots first, then the polygon hotspots, each in list order, then the area
// hotspots by ascending index. Columns "Type", "ID", "Skin ID", "Title", "URL", "Target"; the
// texts of point and polygon hotspots and the title, URL and target of area hotspots can be
// edited in place.
//
// The model keeps no data of its own: it reads and writes the editor's collections, and the
// editor calls reset() after every change of them. GUI thread only.
#pragma once

#include <QAbstractTableModel>

class DialogObjectHotspot;
class TwObjectProject;

class HotspotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    HotspotModel(DialogObjectHotspot* editor, TwObjectProject* project);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edit role only. An id typed into the table follows the rule of the page's "ID:" field: an
    // empty id or one another hotspot of the same kind holds is refused with the page's warning,
    // and the old id stays.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The collections changed: every view reads them again.
    void reset();

private:
    DialogObjectHotspot* m_editor;
    TwObjectProject* m_project;
};
