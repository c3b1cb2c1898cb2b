// One element of a skin: the base of the twelve element kinds (SkinElementKinds.h). Elements form
// a tree below the skin's root element; the order of children is drawing order, the last child on
// top. Every element carries its actions and modifiers (SkinActions.h).
//
// Geometry: nothing absolute is stored. An element's x and y are measured from its anchor, one
// of nine points of its parent (of the canvas for a top-level element): column anchor % 3 (left,
// centre, right) and row anchor / 3 (top, middle, bottom). absoluteX/Y follow the parent chain on
// every call.
//
// Ownership: an element owns its children, actions and modifiers; deleting it deletes its whole
// subtree. The copy constructors copy every field, the child, action and modifier lists included
// (the same objects, not copies of them): the caller that goes on using both elements decides
// which one owns them and calls releaseContents on the other before it is deleted.
//
// Threads: none of its own; a skin is used by one thread at a time.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

class GlbConfigSkinElement;
class Skin;
class SkinElementAction;
class SkinElementModifier;
class ZipArchive;

class SkinElement {
public:
    explicit SkinElement(Skin* skin);
    SkinElement(const SkinElement& other);
    SkinElement& operator=(const SkinElement&) = delete;

    // --- Geometry ---------------------------------------------------------------------------
    // The point x and y are measured from: the parent's (or the canvas's) left, centre or right
    // and top, middle or bottom, as the anchor says.
    virtual int originX() const;
    virtual int originY() const;
    virtual ~SkinElement();
    virtual int absoluteX() const;
    virtual int absoluteY() const;
    virtual int x() const { return m_x; }
    virtual int y() const { return m_y; }
    // 5 x 5 for an element with a parent, the canvas for one without (the root).
    virtual int width() const;
    virtual int height() const;
    // Places the element at the absolute position ax (ay), keeping its anchor; with snapToGrid
    // and a skin grid above 1 the position is first rounded to the grid, negative positions
    // towards zero.
    virtual void setAbsoluteX(int ax, bool snapToGrid);
    virtual void setAbsoluteY(int ay, bool snapToGrid);
    // Moves by dx (dy) and snaps to the grid.
    virtual void moveX(int dx);
    virtual void moveY(int dy);
    // Whether the editor hits the element at (x, y): inside selectionRect and not locked.
    virtual bool containsPoint(int x, int y, bool exact) const;
    virtual bool intersects(const QRect& rect) const;
    // Writes the element into node: its own keys, actions and modifiers, then its children into
    // new <element> nodes, then the keys of its kind. Pictures and files go into the archive under
    // the code name (Skin::prepareCodeIds must have run), or without an archive into the keys as
    // Base64 text. counter counts the elements written; a negative counter marks the root, whose
    // own keys are left out.
    virtual void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const;
    // Reads the element and its subtree from node, pictures and files from the archive (or from
    // Base64 text without one), converting old files while the skin's version is 0.
    virtual void load(GlbConfigSkinElement* node, ZipArchive* archive);
    virtual QRect boundingRect() const;
    virtual QPoint absolutePosition() const;
    // The editor's frame and hit area.
    virtual QRect selectionRect() const;
    // boundingRect united with those of the whole subtree; markers add their clones unless
    // excludeClones is set.
    virtual QRect boundingRectWithChildren(bool excludeClones) const;
    // The kind, one of SkinElementType (SkinKeywords.h).
    virtual int type() const;

    void setX(int x) { m_x = x; }
    void setY(int y) { m_y = y; }
    int anchor() const { return m_anchor; }
    // Changes the anchor and keeps the element where it is on the canvas (x and y change);
    // values outside 0..8 are ignored.
    void setAnchor(int anchor);
    // The element's own pivot for rotation and scaling, coded like the anchor.
    int center() const { return m_center; }
    void setCenter(int center) { m_center = center; }

    // --- Fields ------------------------------------------------------------------------------
    Skin* skin() const { return m_skin; }
    // The user's name of the element; need not be unique.
    QString id() const { return m_id; }
    void setId(const QString& id) { m_id = id; }
    // The unique identifier Skin::prepareCodeIds derives from the id; empty until then.
    QString codeName() const { return m_codeName; }
    void setCodeName(const QString& name) { m_codeName = name; }
    // The id of a hotspot this element stands in for; empty for none.
    QString hotspotProxy() const { return m_hotspotProxy; }
    void setHotspotProxy(const QString& id) { m_hotspotProxy = id; }
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha) { m_alpha = alpha; }
    // Degrees.
    float angle() const { return m_angle; }
    void setAngle(float angle) { m_angle = angle; }
    float scaleX() const { return m_scaleX; }
    void setScaleX(float scale) { m_scaleX = scale; }
    float scaleY() const { return m_scaleY; }
    void setScaleY(float scale) { m_scaleY = scale; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool handCursor() const { return m_handCursor; }
    void setHandCursor(bool hand) { m_handCursor = hand; }
    // Left out of the Flash skin XML, or out of the HTML5 skin.
    bool notInFlash() const { return m_notInFlash; }
    void setNotInFlash(bool left) { m_notInFlash = left; }
    bool notInHTML5() const { return m_notInHTML5; }
    void setNotInHTML5(bool left) { m_notInHTML5 = left; }
    // The editor's transient mark; never stored.
    bool marked() const { return m_marked; }
    void setMarked(bool marked) { m_marked = marked; }
    void setMarkRecursive(bool marked);
    // Shown on the editor's canvas, branch open in its tree, locked against editing (stored).
    bool guiVisible() const { return m_guiVisible; }
    void setGuiVisible(bool shown) { m_guiVisible = shown; }
    bool guiTreeOpen() const { return m_guiTreeOpen; }
    void setGuiTreeOpen(bool open) { m_guiTreeOpen = open; }
    bool guiLock() const { return m_guiLock; }
    void setGuiLock(bool locked) { m_guiLock = locked; }
    // The depth in the editor's tree, as layoutTreeRows set it.
    int treeDepth() const { return m_treeDepth; }

    // --- Tree --------------------------------------------------------------------------------
    SkinElement* parent() const { return m_parent; }
    const QVector<SkinElement*>& children() const { return m_children; }
    // Detaches the element from its parent's children and appends it to parent's (unless it is
    // there already); a null parent leaves it detached. An element never becomes a descendant of
    // itself: such a call changes nothing.
    void setParent(SkinElement* parent);
    // The number of children before the call; child becomes the last one.
    int appendChild(SkinElement* child);
    // Detaches child from its parent, then inserts it at index (clamped to the list).
    void insertChild(int index, SkinElement* child);
    // Takes element out of this subtree (not deleted); false when it is not in it.
    bool removeDescendant(SkinElement* element);
    bool isAncestorOf(const SkinElement* element) const;
    // Creates the element node describes (its "type"; a node without one is an Image, or a Button
    // with an over picture, and nothing without a picture), loads it and appends it as the last
    // child. Null when the node describes nothing.
    SkinElement* createChildFromNode(GlbConfigSkinElement* node, ZipArchive* archive);

    // --- Actions and modifiers ---------------------------------------------------------------
    const QVector<SkinElementAction*>& actions() const { return m_actions; }
    // Takes ownership; index clamped to the list.
    void insertAction(int index, SkinElementAction* action);
    void appendAction(SkinElementAction* action);
    // Gives up ownership of the action at index; null when out of range.
    SkinElementAction* takeAction(int index);
    const QVector<SkinElementModifier*>& modifiers() const { return m_modifiers; }
    void insertModifier(int index, SkinElementModifier* modifier);
    void appendModifier(SkinElementModifier* modifier);
    SkinElementModifier* takeModifier(int index);
    // Empties the child, action and modifier lists without deleting anything (for the copy that
    // does not own them).
    void releaseContents();
    // A copy made by the copy constructor of the element's kind: it shares element's child,
    // action and modifier lists (release them before deleting it).
    static SkinElement* shallowCopy(const SkinElement* element);
    // A copy of the element with its whole subtree, actions and modifiers, all new objects that
    // belong to skin; no parent. Pictures and data are shared implicitly until either side
    // changes them, so a copy for another thread costs no encoding.
    SkinElement* deepCopy(Skin* skin) const;

    // --- Search ------------------------------------------------------------------------------
    // The first element below this one (depth first, pre-order, this one not compared) whose id
    // equals id, or with regExp whose id the expression matches exactly. Null when none.
    SkinElement* findDescendant(const QString& id, bool regExp) const;
    SkinElement* findDescendantMatching(const QRegularExpression& expression) const;
    // "$self" this element, "$parent" its parent; anything else the first element found below
    // this element, then below its parent, then below the skin's root.
    SkinElement* resolveTarget(const QString& target, bool regExp);
    // The element the editor selects at (x, y): the topmost element that is no container,
    // looking inside containers; elements hidden on the canvas and their subtrees are skipped.
    SkinElement* elementAt(int x, int y, bool exact);
    // Appends the non-empty ids of this element and its subtree not yet in ids, pre-order.
    void collectIds(QStringList& ids) const;
    // Sets treeDepth for the subtree and answers the rows its branch shows in the editor's tree
    // (this element only for depth >= 0; the children only while the branch is open).
    int layoutTreeRows(int depth);

protected:
    // The anchor as read from a file, without moving the element.
    void assignAnchor(int anchor) { m_anchor = anchor; }

private:
    int m_x = 0;
    int m_y = 0;
    int m_anchor = 0;
    int m_center = 4;
    SkinElement* m_parent = nullptr;
    QString m_id;
    QString m_codeName;
    QString m_hotspotProxy;
    float m_alpha = 1.0f;
    float m_angle = 0.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    bool m_visible = true;
    bool m_handCursor = false;
    bool m_notInFlash = false;
    bool m_notInHTML5 = false;
    bool m_marked = false;
    bool m_guiVisible = true;
    bool m_guiTreeOpen = true;
    bool m_guiLock = false;
    int m_treeDepth = 0;
    Skin* m_skin = nullptr;
    QVector<SkinElement*> m_children;
    QVector<SkinElementAction*> m_actions;
    QVector<SkinElementModifier*> m_modifiers;
};

// The code identifier of an id: blanks become "_", only 0-9, a-z and "_" remain, an empty
// result becomes "_", a leading digit gets "_" in front, and runs of "_" shrink to one.
QString identifierFromId(const QString& id);
