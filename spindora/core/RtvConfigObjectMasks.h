// The masks of the image processing ("masks"): colour, feathering and border masks, and the mask
// polygons drawn on single image cells.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QList>

// One mask polygon on one image cell ("maskpoly").
class RtvConfigObjectMaskPoly : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId SCRIPTABLE true STORED true)
    Q_PROPERTY(int column READ column WRITE setColumn SCRIPTABLE true STORED true)
    Q_PROPERTY(int row READ row WRITE setRow SCRIPTABLE true STORED true)
    Q_PROPERTY(int state READ state WRITE setState SCRIPTABLE true STORED true)
    // The polygon serves every column of its row.
    Q_PROPERTY(bool reuseColumn READ reuseColumn WRITE setReuseColumn SCRIPTABLE true STORED true)
    // The polygon serves every row of its column.
    Q_PROPERTY(bool reuseRow READ reuseRow WRITE setReuseRow SCRIPTABLE true STORED true)
    Q_PROPERTY(bool reuseState READ reuseState WRITE setReuseState SCRIPTABLE true STORED true)
    // The vertices as "(x,y)" one after another, without separators.
    Q_PROPERTY(QString polygon READ polygon WRITE setPolygon SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectMaskPoly(const QDomNode& node);

    QString id() const { return getString("id"); }
    void setId(const QString& value) { setString("id", value); }
    int column() const { return getInt("column", 0); }
    void setColumn(int value) { setInt("column", value); }
    int row() const { return getInt("row", 0); }
    void setRow(int value) { setInt("row", value); }
    int state() const { return getInt("state", 0); }
    void setState(int value) { setInt("state", value); }
    bool reuseColumn() const { return getInt("reusecolumn", 0) != 0; }
    void setReuseColumn(bool value) { setInt("reusecolumn", value ? 1 : 0); }
    bool reuseRow() const { return getInt("reuserow", 0) != 0; }
    void setReuseRow(bool value) { setInt("reuserow", value ? 1 : 0); }
    bool reuseState() const { return getInt("reusestate", 0) != 0; }
    void setReuseState(bool value) { setInt("reusestate", value ? 1 : 0); }
    QString polygon() const { return getString("polygon"); }
    void setPolygon(const QString& value) { setString("polygon", value); }
};

class RtvConfigObjectMasks : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable WRITE setEnable SCRIPTABLE true STORED true)
    Q_PROPERTY(int feather READ feather WRITE setFeather SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor color READ color WRITE setColor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool maskTop READ maskTop WRITE setMaskTop SCRIPTABLE true STORED true)
    Q_PROPERTY(bool maskBottom READ maskBottom WRITE setMaskBottom SCRIPTABLE true STORED true)
    Q_PROPERTY(bool maskLeft READ maskLeft WRITE setMaskLeft SCRIPTABLE true STORED true)
    Q_PROPERTY(bool maskRight READ maskRight WRITE setMaskRight SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectMasks(const QDomNode& node);
    ~RtvConfigObjectMasks() override;

    using TwConfigNode::setColor;
    bool enable() const { return getInt("enable", 0) != 0; }
    void setEnable(bool value) { setInt("enable", value ? 1 : 0); }
    int feather() const { return getInt("feather", 0); }
    void setFeather(int value) { setInt("feather", value); }
    QColor color() const { return getColor("color", QColor(255, 255, 255)); }
    void setColor(const QColor& value) { TwConfigNode::setColor("color", value); }
    bool maskTop() const { return getInt("masktop", 0) != 0; }
    void setMaskTop(bool value) { setInt("masktop", value ? 1 : 0); }
    bool maskBottom() const { return getInt("maskbottom", 0) != 0; }
    void setMaskBottom(bool value) { setInt("maskbottom", value ? 1 : 0); }
    bool maskLeft() const { return getInt("maskleft", 0) != 0; }
    void setMaskLeft(bool value) { setInt("maskleft", value ? 1 : 0); }
    bool maskRight() const { return getInt("maskright", 0) != 0; }
    void setMaskRight(bool value) { setInt("maskright", value ? 1 : 0); }

    // Appends a new, empty "maskpoly" element and its node.
    RtvConfigObjectMaskPoly* addMaskPoly();
    // The first mask polygon whose id equals id, or null.
    RtvConfigObjectMaskPoly* maskPoly(const QString& id) const;
    // Detaches the polygon's element and drops it from the list; the node is not deleted.
    void removeMaskPoly(RtvConfigObjectMaskPoly* maskPoly);

    // One node per "maskpoly" child, in document order; owned by this node.
    QList<RtvConfigObjectMaskPoly*> maskPolys;
};
