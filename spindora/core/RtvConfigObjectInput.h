// The input image series of a project ("input"): grid dimensions, input type, file-name pattern,
// and the list of image cells below "images".
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QList>

// One image cell ("image").
class RtvConfigObjectInputImage : public TwConfigNode {
    Q_OBJECT
    // Column, row, state and animation in decimal, joined by commas ("0,0,0,0" is the first cell).
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId SCRIPTABLE true STORED true)
    Q_PROPERTY(QString filename READ filename WRITE setFilename SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectInputImage(const QDomNode& node);

    QString orderId() const { return getString("orderid"); }
    void setOrderId(const QString& value) { setString("orderid", value); }
    QString filename() const { return getString("filename"); }
    void setFilename(const QString& value) { setString("filename", value); }
};

// The image list ("images"): one RtvConfigObjectInputImage per "image" child, in document order.
// The list owns its image nodes.
class RtvConfigObjectInputImages : public TwConfigNode {
    Q_OBJECT
public:
    explicit RtvConfigObjectInputImages(const QDomNode& node);
    ~RtvConfigObjectInputImages() override;

    // Appends a new "image" element and its node.
    RtvConfigObjectInputImage* addImage();
    // Detaches every "image" element of the list from the document and deletes its node: image
    // nodes are reached only through this list, and the project rewrites the list on every sync.
    void removeAllImages();

    QList<RtvConfigObjectInputImage*> images;
};

class RtvConfigObjectInput : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int columns READ columns WRITE setColumns SCRIPTABLE true STORED true)
    Q_PROPERTY(int rows READ rows WRITE setRows SCRIPTABLE true STORED true)
    Q_PROPERTY(int states READ states WRITE setStates SCRIPTABLE true STORED true)
    Q_PROPERTY(int animations READ animations WRITE setAnimations SCRIPTABLE true STORED true)
    // 0 individual images, 1 image strip, 2 QuickTime VR movie, 3 image sequence; stored as a
    // keyword of inputTypeKeys under "type".
    Q_PROPERTY(int inputType READ inputType WRITE setInputType SCRIPTABLE true STORED true)
    // A script expression evaluated per image cell to get the file name of an image sequence.
    Q_PROPERTY(QString sequencePattern READ sequencePattern WRITE setSequencePattern SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectInput(const QDomNode& node);
    ~RtvConfigObjectInput() override;

    int columns() const { return getInt("columns", 12); }
    void setColumns(int value) { setInt("columns", value); }
    int rows() const { return getInt("rows", 1); }
    void setRows(int value) { setInt("rows", value); }
    int states() const { return getInt("states", 1); }
    void setStates(int value) { setInt("states", value); }
    int animations() const { return getInt("animations", 1); }
    void setAnimations(int value) { setInt("animations", value); }
    int inputType() const;
    void setInputType(int value);
    QString sequencePattern() const;
    void setSequencePattern(const QString& value) { setString("sequencepattern", value); }

    // The fixed child over "images"; made by the constructor, owned by this node.
    RtvConfigObjectInputImages* images = nullptr;
};
