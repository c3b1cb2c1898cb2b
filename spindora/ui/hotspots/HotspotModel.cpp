#include "spindora/ui/hotspots/HotspotModel.h"

#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/hotspots/HotspotImageWidget.h"

#include <QLineEdit>

#include <iterator>

namespace {

enum Column { TypeColumn, IdColumn, SkinIdColumn, TitleColumn, UrlColumn, TargetColumn, ColumnCount };

// The texts a point or polygon record shows per column.
template <typename Record>
QString recordText(const Record& record, int column)
{
    switch (column) {
    case IdColumn:
        return record.id;
    case SkinIdColumn:
        return record.skinId;
    case TitleColumn:
        return record.title;
    case UrlColumn:
        return record.url;
    case TargetColumn:
        return record.target;
    default:
        return QString();
    }
}

template <typename Record>
void setRecordText(Record& record, int column, const QString& text)
{
    switch (column) {
    case IdColumn:
        record.id = text;
        break;
    case SkinIdColumn:
        record.skinId = text;
        break;
    case TitleColumn:
        record.title = text;
        break;
    case UrlColumn:
        record.url = text;
        break;
    case TargetColumn:
        record.target = text;
        break;
    default:
        break;
    }
}

QString areaIdText(int index, const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Hotspot %1").arg(index) : QStringLiteral("%1 - ").arg(index) + title;
}

} // namespace

HotspotModel::HotspotModel(DialogObjectHotspot* editor, TwObjectProject* project)
    : QAbstractTableModel(editor), m_editor(editor), m_project(project)
{
}

void HotspotModel::reset()
{
    beginResetModel();
    endResetModel();
}

int HotspotModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const HotspotImageWidget* view = m_editor->hotspotView;
    return int(view->pointHotspots.size() + view->polyHotspots.size()) + m_editor->areaHotspots.size();
}

int HotspotModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HotspotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case TypeColumn:
        return tr("Type");
    case IdColumn:
        return tr("ID");
    case SkinIdColumn:
        return tr("Skin ID");
    case TitleColumn:
        return tr("Title");
    case UrlColumn:
        return tr("URL");
    case TargetColumn:
        return tr("Target");
    default:
        return QVariant();
    }
}

QVariant HotspotModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const int column = index.column(), row = index.row();
    if (column < 0 || column >= ColumnCount)
        return QVariant();
    const HotspotImageWidget* view = m_editor->hotspotView;
    const int p = int(view->pointHotspots.size()), q = int(view->polyHotspots.size());
    if (row < p)
        return column == TypeColumn ? QStringLiteral("Point") : recordText(*view->pointHotspots.at(size_t(row)), column);
    if (row < p + q)
        return column == TypeColumn ? QStringLiteral("Polygon")
                                    : recordText(*view->polyHotspots.at(size_t(row - p)), column);
    const int position = row - p - q;
    if (position >= m_editor->areaHotspots.size())
        return QVariant();
    const auto it = std::next(m_editor->areaHotspots.constBegin(), position);
    switch (column) {
    case TypeColumn:
        return QStringLiteral("Area");
    case IdColumn:
        return areaIdText(it.key(), it->title);
    case TitleColumn:
        return it->title;
    case UrlColumn:
        return it->url;
    case TargetColumn:
        return it->target;
    default:
        return QString();
    }
}

Qt::ItemFlags HotspotModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    if (index.column() == TypeColumn)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool HotspotModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    HotspotImageWidget* view = m_editor->hotspotView;
    const int column = index.column(), row = index.row();
    const int p = int(view->pointHotspots.size()), q = int(view->polyHotspots.size());
    const QString text = value.toString();
    if (row < p + q && column != TypeColumn) {
        PointHotspot* point = row < p ? view->pointHotspots.at(size_t(row)).get() : nullptr;
        PolyHotspot* poly = row < p ? nullptr : view->polyHotspots.at(size_t(row - p)).get();
        const int kind = point ? DialogObjectHotspot::PointKind : DialogObjectHotspot::PolygonKind;
        const QString oldId = point ? point->id : poly->id;
        if (column == IdColumn && text != oldId &&
            !(point ? m_editor->pointIdAcceptable(point, text) : m_editor->polygonIdAcceptable(poly, text))) {
            m_editor->refuseId();
            return false;
        }
        if (point)
            setRecordText(*point, column, text);
        else
            setRecordText(*poly, column, text);
        const bool current = point ? point == view->currentPointHotspot : poly == view->currentPolyHotspot;
        m_editor->relabelListItems(kind, oldId, point ? point->id : poly->id, point ? point->title : poly->title);
        if (current) {
            QLineEdit* const fields[] = {nullptr, m_editor->idEdit, m_editor->skinIdEdit, m_editor->titleEdit,
                                         m_editor->urlEdit, m_editor->targetEdit};
            fields[column]->setText(text);
        }
        view->update();
    } else if (row >= p + q && row - p - q < m_editor->areaHotspots.size()) {
        const auto it = std::next(m_editor->areaHotspots.begin(), row - p - q);
        if (column == TitleColumn)
            it->title = text;
        else if (column == UrlColumn)
            it->url = text;
        else if (column == TargetColumn)
            it->target = text;
        if (column >= TitleColumn && it.key() == m_editor->currentAreaHotspot())
            m_editor->showAreaHotspotTexts();
    }
    // The area id column shows the title, so the whole row may have changed.
    emit dataChanged(this->index(row, 0), this->index(row, ColumnCount - 1));
    return true;
}
