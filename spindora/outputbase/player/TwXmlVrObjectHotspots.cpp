// The hotspot sections of the player configuration: "qthotspots" with the area hotspots (drawn per
// frame as colour-index pictures) and the label style, and "hotspots" with the point and polygon
// hotspots, their positions per frame as fractions of the frame, a copy of the label style and the
// polygon style.
#include "spindora/outputbase/player/TwXmlVrObject.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectOutputPlayer.h"
#include "spindora/core/TwPolygonText.h"
#include "spindora/outputbase/player/PlayerXmlValues.h"
#include "spindora/project/TwObjectProject.h"

#include <QPointF>

using PlayerXml::colorText;
using PlayerXml::doubleText;
using PlayerXml::flagText;
using PlayerXml::floatText;

namespace {

// Bits of an item's "reuse": the item stands for every column, row or state of the grid.
constexpr int reusesColumn = 1;
constexpr int reusesRow = 2;
constexpr int reusesState = 4;

// Packs the three switches into one number that setCell tests again: an item reused over columns
// and states gives 1 | 4 = 5, one reused nowhere gives 0.
int reuseFlags(const RtvConfigObjectHotspotItem* item)
{
    return (item->reuseColumn() ? reusesColumn : 0) | (item->reuseRow() ? reusesRow : 0) |
           (item->reuseState() ? reusesState : 0);
}

// A source-picture pixel as a fraction of the frame (column, row, state): measured from the
// frame's crop rectangle, moved by the frame's own offsets.
QPointF relativePosition(const TwObjectProject* project, int x, int y, int column, int row, int state)
{
    // The crop is asked for per column, row and state, so the same source pixel can give different
    // fractions in two frames.
    const QRect crop = project->imageCropRect(nullptr, column, row, state);
    // An empty crop leaves nothing to measure against; the position then is the frame's corner.
    const double width = crop.width();
    // Held as double so that the divisions below keep their fraction; with int operands they would
    // cut it off.
    const double height = crop.height();
    // With a crop that starts at x = 100 and is 400 wide, pixel 300 becomes (300 - 100) / 400 =
    // 0.5. Nothing is clamped: a pixel left of or above the crop gives a negative value, one
    // beyond its far side a value above 1. Each axis guards its own zero size.
    return QPointF(width > 0 ? (x - crop.left()) / width : 0.0, height > 0 ? (y - crop.top()) / height : 0.0);
}

// "column", "row" and "state" of a position; a reused dimension is written as 0.
void setCell(QDomElement& element, int reuse, int column, int row, int state)
{
    // The bit test binds tighter than the ?: operator, so no brackets are needed. With reuse 5,
    // column 3, row 2 and state 1 are written as 0, 2 and 0.
    element.setAttribute(QStringLiteral("column"), reuse & reusesColumn ? 0 : column);
    element.setAttribute(QStringLiteral("row"), reuse & reusesRow ? 0 : row);
    element.setAttribute(QStringLiteral("state"), reuse & reusesState ? 0 : state);
}

// Shared by all three kinds of item, so an attribute added here appears on point, polygon and area
// hotspots alike.
void setLink(QDomElement& element, const RtvConfigObjectHotspotItem* item)
{
    element.setAttribute(QStringLiteral("id"), item->id());
    element.setAttribute(QStringLiteral("title"), item->title());
    element.setAttribute(QStringLiteral("url"), item->url());
    element.setAttribute(QStringLiteral("target"), item->target());
}

QStringList viewModeKeywords()
{
    QStringList keywords;
    for (const QByteArray& keyword : qAsConst(viewModeKeys))
        keywords.append(QString::fromLatin1(keyword));
    return keywords;
}

} // namespace

// Appends both sections to root and returns the "qthotspots" element, already attached, so a
// caller can go on filling it. root is a handle to a shared node, which is why passing it by value
// still changes the document. outputItem with its hotspottext and hotspotstyle must exist, as they
// are used without a check; a configuration is optional.
QDomElement TwXmlVrObject::addHotspots(QDomElement root)
{
    QDomElement qtHotspots = document.createElement(QStringLiteral("qthotspots"));
    root.appendChild(qtHotspots);
    QDomElement hotspots = document.createElement(QStringLiteral("hotspots"));
    root.appendChild(hotspots);

    // Null when there is no configuration or it has no hotspots node; the lines below must allow
    // for both until the early return.
    const RtvConfigObjectHotspots* node = project->configuration() ? project->configuration()->hotspots : nullptr;
    // This "reuse" is the section's own reuseType, not a bit sum from reuseFlags; without a node 8
    // is written.
    qtHotspots.setAttribute(QStringLiteral("reuse"), node ? node->reuseType() : 8);
    qtHotspots.setAttribute(QStringLiteral("enabled"), flagText(node && node->enabled()));

    const RtvConfigObjectOutputPlayerHotspotText* text = outputItem->hotspottext;
    QDomElement label = document.createElement(QStringLiteral("label"));
    label.setAttribute(QStringLiteral("enabled"), flagText(text->enabled()));
    label.setAttribute(QStringLiteral("width"), text->width());
    // An automatic label is as high as its text.
    label.setAttribute(QStringLiteral("height"), text->autoSize() ? 0 : text->height());
    label.setAttribute(QStringLiteral("textcolor"), colorText(text->textColor()));
    label.setAttribute(QStringLiteral("background"), flagText(text->background()));
    label.setAttribute(QStringLiteral("backgroundcolor"), colorText(text->backgroundColor()));
    label.setAttribute(QStringLiteral("border"), flagText(text->border()));
    label.setAttribute(QStringLiteral("bordercolor"), colorText(text->borderColor()));
    label.setAttribute(QStringLiteral("borderradius"), text->borderRadius());
    label.setAttribute(QStringLiteral("wordwrap"), flagText(text->textWrap()));
    // Opacity goes into attributes of its own as a fraction from 0 to 1: a colour with alpha 51 of
    // 255 gives 0.2.
    label.setAttribute(QStringLiteral("textalpha"), doubleText(text->textColor().alphaF()));
    label.setAttribute(QStringLiteral("backgroundalpha"), doubleText(text->backgroundColor().alphaF()));
    label.setAttribute(QStringLiteral("borderalpha"), doubleText(text->borderColor().alphaF()));
    qtHotspots.appendChild(label);
    // A node has one parent only, so appending label itself would move it out of "qthotspots". The
    // deep copy is taken once the label is complete; an attribute set on label later would be
    // absent from it.
    hotspots.appendChild(label.cloneNode(true));

    const RtvConfigObjectOutputHotspotStyle* style = outputItem->hotspotstyle;
    // The check has no result that is used here: the mode is written below as viewMode() returns
    // it.
    PlayerXml::noteUnknownKeyword(style, "viewmode", viewModeKeywords());
    QDomElement polyStyle = document.createElement(QStringLiteral("polystyle"));
    polyStyle.setAttribute(QStringLiteral("mode"), style->viewMode());
    polyStyle.setAttribute(QStringLiteral("backgroundcolor"), colorText(style->backgroundColor()));
    polyStyle.setAttribute(QStringLiteral("bordercolor"), colorText(style->borderColor()));
    polyStyle.setAttribute(QStringLiteral("backgroundalpha"), doubleText(style->backgroundColor().alphaF()));
    polyStyle.setAttribute(QStringLiteral("borderalpha"), doubleText(style->borderColor().alphaF()));
    hotspots.appendChild(polyStyle);

    // Both sections and their styles are in place by now, so a project without hotspots still gets
    // them, just without items.
    if (!node)
        return qtHotspots;
    const QStringList typeKeywords = hotspotItemTypeKeys.values();
    for (const RtvConfigObjectHotspotItem* item : node->hotspots) {
        const int reuse = reuseFlags(item);
        PlayerXml::noteUnknownKeyword(item, "type", typeKeywords);
        switch (item->itemType()) {
        // One element per item, with one "location" child for each stored position, in stored
        // order.
        case 1: {
            QDomElement hotspot = document.createElement(QStringLiteral("hotspot"));
            setLink(hotspot, item);
            hotspot.setAttribute(QStringLiteral("skinid"), item->skinId());
            hotspot.setAttribute(QStringLiteral("reuse"), reuse);
            for (const RtvConfigObjectHotspotPointItem* point : item->pointItems) {
                QDomElement location = document.createElement(QStringLiteral("location"));
                const int column = point->column();
                const int row = point->row();
                const int state = point->state();
                setCell(location, reuse, column, row, state);
                // Measured in the position's own frame, also for a reused dimension.
                const QPointF at = relativePosition(project, point->xPos(), point->yPos(), column, row, state);
                location.setAttribute(QStringLiteral("x"), floatText(float(at.x())));
                location.setAttribute(QStringLiteral("y"), floatText(float(at.y())));
                hotspot.appendChild(location);
            }
            hotspots.appendChild(hotspot);
            break;
        }
        // Built like the point case, but a position can hold several polygons, and no "skinid" is
        // written.
        case 2: {
            QDomElement hotspot = document.createElement(QStringLiteral("polyhotspot"));
            setLink(hotspot, item);
            hotspot.setAttribute(QStringLiteral("reuse"), reuse);
            for (const RtvConfigObjectHotspotPolyItem* position : item->polyItems) {
                QDomElement polygon = document.createElement(QStringLiteral("polygon"));
                const int column = position->column();
                const int row = position->row();
                const int state = position->state();
                setCell(polygon, reuse, column, row, state);
                QStringList polygons;
                for (const QString& polygonText : position->polygons()) {
                    QStringList points;
                    // The stored text is turned into source pixels, and each vertex is then
                    // measured in this position's own frame.
                    for (const QPoint& vertex : stringToPolygon(polygonText)) {
                        const QPointF at = relativePosition(project, vertex.x(), vertex.y(), column, row, state);
                        points.append(QStringLiteral("%1,%2").arg(floatText(float(at.x())), floatText(float(at.y()))));
                    }
                    // A polygon without points adds an empty string and so keeps its place in the
                    // list.
                    polygons.append(points.join(QLatin1Char(';')));
                }
                // The separators nest: a comma inside a vertex, a semicolon between vertices, a
                // bar between polygons. A triangle followed by a second shape reads
                // x,y;x,y;x,y|x,y and so on.
                polygon.setAttribute(QStringLiteral("vertices"), polygons.join(QLatin1Char('|')));
                hotspot.appendChild(polygon);
            }
            hotspots.appendChild(hotspot);
            break;
        }
        // Takes every type other than 1 and 2, unknown values included. Such an item goes into
        // "qthotspots" with its link attributes only; its reuse bits are not written.
        default: {
            // Area hotspots are pictures; the configuration only names them.
            QDomElement hotspot = document.createElement(QStringLiteral("hotspot"));
            setLink(hotspot, item);
            qtHotspots.appendChild(hotspot);
            break;
        }
        }
    }
    return qtHotspots;
}
