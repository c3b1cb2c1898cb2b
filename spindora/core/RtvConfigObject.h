// The root of a project's configuration tree: the node over the element "object" below the
// document element "rotavueconfig". It makes the six fixed children (input, control, userdata,
// imageprocessing, output, hotspots) as QObject children named after their tags, so that template
// scripts reach each one as a property of the root.
#pragma once

#include "spindora/core/TwConfigNode.h"

class RtvConfigObjectUserdata;
class RtvConfigObjectInput;
class RtvConfigObjectControl;
class RtvConfigObjectImageProcessing;
class RtvConfigObjectHotspots;
class RtvConfigObjectOutput;

class RtvConfigObject : public TwConfigNode {
    Q_OBJECT
    // The QuickTime VR object movie that serves as input when the input type is "qtvr".
    Q_PROPERTY(QString filename READ filename WRITE setFilename SCRIPTABLE true STORED true)
    // Base folder of the project's relative image paths ("." in a new project).
    Q_PROPERTY(QString basePath READ basePath WRITE setBasePath SCRIPTABLE true STORED true)
public:
    // Builds the whole tree. Which element becomes the root:
    // - an element named "object": that element;
    // - the document, or its document element: the first "object" element below the document
    //   element (a missing document element is created as "rotavueconfig");
    // - any other child of the document element (a comment, text, a processing instruction or an
    //   element of another name, as the first child of a hand-edited file may be): likewise the
    //   first "object" element beside it;
    // - any other element: that element, as it is;
    // - a null node, or another node without a parent: nothing; the root and its children then
    //   read defaults and drop writes.
    // Where an "object" element is needed and there is none, an empty one is appended to the
    // document element. Other children of the document element are left untouched, so they are
    // saved again. Files the program writes always hold "object" as the first child.
    explicit RtvConfigObject(const QDomNode& node);
    ~RtvConfigObject() override;

    // The element a root built over node wraps (see the constructor), creating what is missing.
    static QDomNode objectNode(const QDomNode& node);
    // The same without creating anything: null where objectNode would create the element.
    static QDomNode findObjectNode(const QDomNode& node);
    // At least how many configuration nodes, and elements they add, a tree built over node
    // would make: one node per list item, and for each output item its fixed parts (a Flash
    // output makes eight elements and nine nodes even from an empty "flash" element). Lets a
    // loader bound what a document of someone else's can make the tree cost, before it is built.
    static qint64 buildCost(const QDomNode& node);

    QString filename() const { return getString("filename"); }
    void setFilename(const QString& value) { setString("filename", value); }
    QString basePath() const { return getString("basepath"); }
    void setBasePath(const QString& value) { setString("basepath", value); }

    void deleteChildren() override;
    void createChildren() override;

    // The fixed children, owned by the root.
    RtvConfigObjectUserdata* userdata = nullptr;
    RtvConfigObjectInput* input = nullptr;
    RtvConfigObjectControl* control = nullptr;
    RtvConfigObjectImageProcessing* imageprocessing = nullptr;
    RtvConfigObjectHotspots* hotspots = nullptr;
    RtvConfigObjectOutput* output = nullptr;

private:
    template <class Node>
    Node* makeChild(const char* tag);
};
