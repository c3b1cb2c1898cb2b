/*
 * Chooses the mask polygons that apply to a cell and paints them into a one-bit picture. Matching
 * nodes are copied into records that the list owns, the records are drawn through a transform from
 * picture to output pixels, and the selected borders are added in output pixels. The project's
 * maskImage runs the whole path with a temporary list; maskPolygons hands the records to a caller,
 * who must release them with clearMaskPolygons.
 */
#include "spindora/project/TwMaskPoly.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectMasks.h"
#include "spindora/project/TwObjectProject.h"

#include <QPainter>
#include <QTransform>

namespace {

const RtvConfigObjectMasks* masksNode(const RtvConfigObject* configuration)
{
    if (!configuration || !configuration->imageprocessing)
        return nullptr;
    return configuration->imageprocessing->masks;
}

} // namespace

// The flags are independent and one match is enough. A node at column 3, row 0 with reuseRow
// applies to column 3, row 2 in any state, but not to column 4.
bool maskPolyApplies(const RtvConfigObjectMaskPoly* node, int column, int row, int state)
{
    if (!node)
        return false;
    const int nodeColumn = node->column();
    const int nodeRow = node->row();
    if (nodeColumn == column && nodeRow == row && node->state() == state)
        return true;
    if (nodeColumn == column && node->reuseRow())
        return true;
    if (nodeRow == row && node->reuseColumn())
        return true;
    return nodeColumn == column && nodeRow == row && node->reuseState();
}

// Pointers taken from the list earlier dangle after this call.
void clearMaskPolygons(QVector<TwMaskPoly*>& list)
{
    qDeleteAll(list);
    list.clear();
}

// The list must be empty or hold records made with new, since the old ones are deleted first, even
// when masks is null.
void collectMaskPolygons(QVector<TwMaskPoly*>& list, const RtvConfigObjectMasks* masks, int column, int row,
                         int state)
{
    clearMaskPolygons(list);
    if (!masks)
        return;
    for (const RtvConfigObjectMaskPoly* node : masks->maskPolys) {
        if (!maskPolyApplies(node, column, row, state))
            continue;
        // A copy, so the record does not depend on the node once it is filled.
        auto* record = new TwMaskPoly;
        record->id = node->id();
        record->column = node->column();
        record->row = node->row();
        record->state = node->state();
        record->reuseColumn = node->reuseColumn();
        record->reuseRow = node->reuseRow();
        record->reuseState = node->reuseState();
        record->polygon = stringToPolygon(node->polygon());
        list.append(record);
    }
}

QImage renderMaskImage(const QVector<TwMaskPoly*>& polygons, const RtvConfigObjectMasks* masks, const QSize& size,
                       const QRect& cropRect, float scale, const QPointF& offset)
{
    if (size.isEmpty())
        return QImage();
    QImage mask(size, QImage::Format_Mono);
    if (mask.isNull()) // too large to allocate
        return mask;
    // Index 0 is black, 1 white; set (white) pixels are the masked ones.
    mask.fill(0);

    QPainter painter(&mask);
    // Hard edges: the feathering of the processing chain works on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

    const double s = double(scale);
    // Maps p to s * p plus a fixed shift. With scale 0.5, offset (100, 40) and a crop corner at
    // (10, 5), vertex (200, 100) lands on (40, 25).
    painter.setTransform(QTransform(s, 0.0, 0.0, s, -s * offset.x() - cropRect.left(),
                                    -s * offset.y() - cropRect.top()));
    // The outline as well as the inside: the editor shows the outline as part of the mask.
    QPen pen(Qt::white);
    // A cosmetic pen keeps its width under the transform; otherwise the outline would grow or
    // shrink with the scale.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    for (const TwMaskPoly* record : polygons) {
        if (record && !record->polygon.isEmpty())
            painter.drawPolygon(record->polygon, Qt::OddEvenFill);
    }

    // The border lines are given in mask pixels, so the polygon transform must be gone before they
    // are drawn.
    painter.resetTransform();
    QPen border(Qt::white, 1);
    border.setCosmetic(true);
    painter.setPen(border);
    const int w = size.width();
    const int h = size.height();
    if (masks) {
        if (masks->maskLeft())
            painter.drawLine(0, 0, 0, h - 1);
        if (masks->maskTop())
            painter.drawLine(0, 0, w - 1, 0);
        if (masks->maskRight())
            painter.drawLine(w - 1, 0, w - 1, h - 1);
        if (masks->maskBottom())
            painter.drawLine(0, h - 1, w - 1, h - 1);
    }
    painter.end();
    return mask;
}

void TwObjectProject::maskPolygons(QVector<TwMaskPoly*>& list, int column, int row, int state) const
{
    collectMaskPolygons(list, masksNode(m_configuration), column, row, state);
}

// A cell without polygons still gets a mask with the selected borders, all black if there are
// none.
QImage TwObjectProject::maskImage(int column, int row, int state, const QSize& size, const QRect& cropRect,
                                  float scale, const QPointF& offset) const
{
    QVector<TwMaskPoly*> polygons;
    maskPolygons(polygons, column, row, state);
    const QImage mask = renderMaskImage(polygons, masksNode(m_configuration), size, cropRect, scale, offset);
    // The painted mask holds no reference to the records, so they can go before it is returned.
    clearMaskPolygons(polygons);
    return mask;
}
