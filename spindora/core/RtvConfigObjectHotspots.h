// The hotspots of a project ("hotspots"): for each hotspot its identity, link and text, how it is
// reused across the image grid, and its geometry as points and polygons on single image cells.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QList>
#include <QStringList>

// The position of a hotspot on one image cell ("pointitem").
class RtvConfigObjectHotspotPointItem : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int column READ column WRITE setColumn SCRIPTABLE true STORED true)
    Q_PROPERTY(int row READ row WRITE setRow SCRIPTABLE true STORED true)
    Q_PROPERTY(int state READ state WRITE setState SCRIPTABLE true STORED true)
    Q_PROPERTY(int xPos READ xPos WRITE setXPos SCRIPTABLE true STORED true)
    Q_PROPERTY(int yPos READ yPos WRITE setYPos SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectHotspotPointItem(const QDomNode& node);

    int column() const { return getInt("column", 0); }
    void setColumn(int value) { setInt("column", value); }
    int row() const { return getInt("row", 0); }
    void setRow(int value) { setInt("row", value); }
    int state() const { return getInt("state", 0); }
    void setState(int value) { setInt("state", value); }
    int xPos() const { return getInt("xpos", 0); }
    void setXPos(int value) { setInt("xpos", value); }
    int yPos() const { return getInt("ypos", 0); }
    void setYPos(int value) { setInt("ypos", value); }
};

// The polygons of a hotspot on one image cell ("polyitem").
class RtvConfigObjectHotspotPolyItem : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int column READ column WRITE setColumn SCRIPTABLE true STORED true)
    Q_PROPERTY(int row READ row WRITE setRow SCRIPTABLE true STORED true)
    Q_PROPERTY(int state READ state WRITE setState SCRIPTABLE true STORED true)
    // One polygon text per polygon ("(x,y)" per vertex, no separators), each in its own "polygons"
    // element.
    Q_PROPERTY(QStringList polygons READ polygons WRITE setPolygons SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectHotspotPolyItem(const QDomNode& node);

    int column() const { return getInt("column", 0); }
    void setColumn(int value) { setInt("column", value); }
    int row() const { return getInt("row", 0); }
    void setRow(int value) { setInt("row", value); }
    int state() const { return getInt("state", 0); }
    void setState(int value) { setInt("state", value); }
    QStringList polygons() const { return getStringList("polygons"); }
    void setPolygons(const QStringList& value) { setStringList("polygons", value); }
};

// One hotspot ("hotspot").
class RtvConfigObjectHotspotItem : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId SCRIPTABLE true STORED true)
    // The skin element that displays the hotspot.
    Q_PROPERTY(QString skinId READ skinId WRITE setSkinId SCRIPTABLE true STORED true)
    Q_PROPERTY(QString title READ title WRITE setTitle SCRIPTABLE true STORED true)
    Q_PROPERTY(QString url READ url WRITE setUrl SCRIPTABLE true STORED true)
    Q_PROPERTY(QString target READ target WRITE setTarget SCRIPTABLE true STORED true)
    Q_PROPERTY(bool reuseColumn READ reuseColumn WRITE setReuseColumn SCRIPTABLE true STORED true)
    Q_PROPERTY(bool reuseRow READ reuseRow WRITE setReuseRow SCRIPTABLE true STORED true)
    Q_PROPERTY(bool reuseState READ reuseState WRITE setReuseState SCRIPTABLE true STORED true)
    // 0 area, 1 point, 2 polygon; stored under "type" as a keyword of hotspotItemTypeKeys.
    Q_PROPERTY(int itemType READ itemType WRITE setItemType SCRIPTABLE true STORED true)
public:
    // One point item per "pointitem" child and one poly item per "polyitem" child.
    explicit RtvConfigObjectHotspotItem(const QDomNode& node);
    ~RtvConfigObjectHotspotItem() override;

    QString id() const { return getString("id"); }
    void setId(const QString& value) { setString("id", value); }
    QString skinId() const { return getString("skinid"); }
    void setSkinId(const QString& value) { setString("skinid", value); }
    QString title() const { return getString("title"); }
    void setTitle(const QString& value) { setString("title", value); }
    QString url() const { return getString("url"); }
    void setUrl(const QString& value) { setString("url", value); }
    QString target() const { return getString("target"); }
    void setTarget(const QString& value) { setString("target", value); }
    bool reuseColumn() const { return getInt("reusecolumn", 0) != 0; }
    void setReuseColumn(bool value) { setInt("reusecolumn", value ? 1 : 0); }
    bool reuseRow() const { return getInt("reuserow", 0) != 0; }
    void setReuseRow(bool value) { setInt("reuserow", value ? 1 : 0); }
    bool reuseState() const { return getInt("reusestate", 0) != 0; }
    void setReuseState(bool value) { setInt("reusestate", value ? 1 : 0); }
    int itemType() const;
    void setItemType(int value);

    // Append a new, empty "pointitem" or "polyitem" element and its node.
    RtvConfigObjectHotspotPointItem* addPointItem();
    RtvConfigObjectHotspotPolyItem* addPolyItem();

    // Moves the geometry by -dx, -dy: every point item, then every polygon vertex of every poly
    // item. Used when images are exported cropped, so that hotspots keep their place.
    void shiftPositions(int dx, int dy);

    // One node per "pointitem" and per "polyitem" child, in document order; owned by this node.
    QList<RtvConfigObjectHotspotPointItem*> pointItems;
    QList<RtvConfigObjectHotspotPolyItem*> polyItems;
};

class RtvConfigObjectHotspots : public TwConfigNode {
    Q_OBJECT
    // Bit set of how hotspot geometry is reused across the grid: 0x10 across columns, 0x20 across
    // rows, 0x40 across states; every value read carries 0x08. Stored under "reuse" as words.
    Q_PROPERTY(int reuseType READ reuseType WRITE setReuseType SCRIPTABLE true STORED true)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled SCRIPTABLE true STORED true)
public:
    // One hotspot node per "hotspot" child, each a QObject child named hs0, hs1, ... by list index.
    explicit RtvConfigObjectHotspots(const QDomNode& node);
    ~RtvConfigObjectHotspots() override;

    int reuseType() const;
    void setReuseType(int value);
    bool enabled() const { return getInt("enabled", 0) != 0; }
    void setEnabled(bool value) { setInt("enabled", value ? 1 : 0); }

    // Appends a new, empty "hotspot" element and its node, then renames all hotspots.
    RtvConfigObjectHotspotItem* addHotspot();
    // Detaches the hotspot's element, drops it from the list and renames the others; the node is
    // not deleted (it keeps this node as parent, without a name).
    void removeHotspot(RtvConfigObjectHotspotItem* item);
    // Detaches every hotspot element and deletes every hotspot node.
    void removeAllHotspots();
    // shiftPositions of every hotspot, in list order.
    void shiftPositions(int dx, int dy);

    QList<RtvConfigObjectHotspotItem*> hotspots;

private:
    // Gives each hotspot this node as parent and the name "hs" and its list index.
    void renameHotspots();
};
