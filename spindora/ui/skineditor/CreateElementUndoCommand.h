// The one way a new element enters the skin: drawn with a tool, imported from a picture, SVG or
// SWF file, dropped, pasted or built as the default loading bar.
//
// The first redo makes the element (the kind's defaults, the given absolute position, the drawn
// size where the kind takes one, a free id "Base n", the payload) and appends it to the parent;
// later redos put the same object back, with its first id. A drawn side of 5 pixels or less
// keeps the kind's default size. The new element joins the selection and becomes current when
// nothing is; undo gives back the current element of the moment the command was built.
//
// Ownership: while the element is in the skin the skin owns it; after undo the command owns it
// and deletes it with itself. A command never redone owns nothing, and a live element is never
// freed by it. GUI thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUndoCommand>

class SkinElement;
class SkinModel2;

class CreateElementUndoCommand : public QObject, public QUndoCommand {
    Q_OBJECT
public:
    // kind: a value of SkinEditor2::ElementTool (1 to 9), or 10 for a tour-node marker. parent:
    // the given element, else the model's current element, else the root.
    CreateElementUndoCommand(SkinModel2* model, int kind, int x, int y, int width, int height,
                             SkinElement* parent = nullptr, QUndoCommand* parentCommand = nullptr);
    ~CreateElementUndoCommand() override;
    CreateElementUndoCommand(const CreateElementUndoCommand&) = delete;
    CreateElementUndoCommand& operator=(const CreateElementUndoCommand&) = delete;

    // The payload, set before the command is pushed: the picture of an image or button, the
    // normal-state data of an SVG element, the movie of an SWF element.
    void setImage(const QImage& image) { m_image = image; }
    void setSvgData(const QByteArray& data) { m_svgData = data; }
    void setSwfData(const QByteArray& data) { m_swfData = data; }

    void redo() override;
    void undo() override;

    // The element the first redo made; null before.
    SkinElement* element() const { return m_element; }
    SkinElement* parentElement() const { return m_parent; }
    bool ownsElement() const { return m_ownsElement; }

    // tr("%1 %L2") with base and the smallest n from 1 that no element of the model uses.
    static QString uniqueId(const SkinModel2* model, const QString& base);
    // The base name of a kind's ids ("Rectangle", "Text", ...); empty for kinds that make nothing.
    static QString baseName(int kind);

    static constexpr int MarkerKind = 10;

private:
    SkinElement* makeElement() const;

    SkinModel2* m_model;
    int m_kind;
    int m_x;
    int m_y;
    int m_width;
    int m_height;
    SkinElement* m_parent;
    SkinElement* m_savedCurrent;
    SkinElement* m_element = nullptr;
    bool m_ownsElement = false;
    QImage m_image;
    QByteArray m_svgData;
    QByteArray m_swfData;
};
