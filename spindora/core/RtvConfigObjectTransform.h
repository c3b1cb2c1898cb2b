// The per-image offsets of the image processing ("transform"): one offset per image cell
// (individual transforms) and one dewobble correction per row and state.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QList>

// The offset of one image cell ("individualtransform").
class RtvConfigObjectTransformIndividual : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int column READ column WRITE setColumn SCRIPTABLE true STORED true)
    Q_PROPERTY(int row READ row WRITE setRow SCRIPTABLE true STORED true)
    Q_PROPERTY(int state READ state WRITE setState SCRIPTABLE true STORED true)
    Q_PROPERTY(int offX READ offX WRITE setOffX SCRIPTABLE true STORED true)
    Q_PROPERTY(int offY READ offY WRITE setOffY SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectTransformIndividual(const QDomNode& node);

    int column() const { return getInt("column", 0); }
    void setColumn(int value) { setInt("column", value); }
    int row() const { return getInt("row", 0); }
    void setRow(int value) { setInt("row", value); }
    int state() const { return getInt("state", 0); }
    void setState(int value) { setInt("state", value); }
    int offX() const { return getInt("offx", 0); }
    void setOffX(int value) { setInt("offx", value); }
    int offY() const { return getInt("offy", 0); }
    void setOffY(int value) { setInt("offy", value); }
};

// The dewobble of one row and state ("dewobbletransform").
class RtvConfigObjectTransformDewobble : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int row READ row WRITE setRow SCRIPTABLE true STORED true)
    Q_PROPERTY(int state READ state WRITE setState SCRIPTABLE true STORED true)
    Q_PROPERTY(int anchorImage READ anchorImage WRITE setAnchorImage SCRIPTABLE true STORED true)
    Q_PROPERTY(int majorOffX READ majorOffX WRITE setMajorOffX SCRIPTABLE true STORED true)
    Q_PROPERTY(int majorOffY READ majorOffY WRITE setMajorOffY SCRIPTABLE true STORED true)
    Q_PROPERTY(int minorOffX READ minorOffX WRITE setMinorOffX SCRIPTABLE true STORED true)
    Q_PROPERTY(int minorOffY READ minorOffY WRITE setMinorOffY SCRIPTABLE true STORED true)
    Q_PROPERTY(int rowOffX READ rowOffX WRITE setRowOffX SCRIPTABLE true STORED true)
    Q_PROPERTY(int rowOffY READ rowOffY WRITE setRowOffY SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectTransformDewobble(const QDomNode& node);

    int row() const { return getInt("row", 0); }
    void setRow(int value) { setInt("row", value); }
    int state() const { return getInt("state", 0); }
    void setState(int value) { setInt("state", value); }
    int anchorImage() const { return getInt("anchorimage", 0); }
    void setAnchorImage(int value) { setInt("anchorimage", value); }
    int majorOffX() const { return getInt("majoroffx", 0); }
    void setMajorOffX(int value) { setInt("majoroffx", value); }
    int majorOffY() const { return getInt("majoroffy", 0); }
    void setMajorOffY(int value) { setInt("majoroffy", value); }
    int minorOffX() const { return getInt("minoroffx", 0); }
    void setMinorOffX(int value) { setInt("minoroffx", value); }
    int minorOffY() const { return getInt("minoroffy", 0); }
    void setMinorOffY(int value) { setInt("minoroffy", value); }
    int rowOffX() const { return getInt("rowoffx", 0); }
    void setRowOffX(int value) { setInt("rowoffx", value); }
    int rowOffY() const { return getInt("rowoffy", 0); }
    void setRowOffY(int value) { setInt("rowoffy", value); }
};

class RtvConfigObjectTransform : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable WRITE setEnable SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectTransform(const QDomNode& node);
    ~RtvConfigObjectTransform() override;

    bool enable() const { return getInt("enable", 0) != 0; }
    void setEnable(bool value) { setInt("enable", value ? 1 : 0); }

    // A new "individualtransform" with "row", "column" and "state" written in this order.
    RtvConfigObjectTransformIndividual* addIndividualTransform(int row, int column, int state);
    // The first item whose row, column and state equal the arguments (missing values read 0), or
    // null.
    RtvConfigObjectTransformIndividual* individualTransform(int row, int column, int state) const;
    // Detaches the item's element and drops it from the list; the node is not deleted.
    void removeIndividualTransform(RtvConfigObjectTransformIndividual* item);

    // A new "dewobbletransform" with "row" and "state" written in this order.
    RtvConfigObjectTransformDewobble* addDewobbleTransform(int row, int state);
    RtvConfigObjectTransformDewobble* dewobbleTransform(int row, int state) const;
    void removeDewobbleTransform(RtvConfigObjectTransformDewobble* item);

    // One node per "individualtransform" and per "dewobbletransform" child, in document order;
    // owned by this node.
    QList<RtvConfigObjectTransformIndividual*> individualTransforms;
    QList<RtvConfigObjectTransformDewobble*> dewobbleTransforms;
};
