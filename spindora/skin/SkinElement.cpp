/*
 * Implements the element tree that editing and copying of a skin work on: position, parentage,
 * owned actions and modifiers, search and hit testing. Positions are computed on demand by
 * climbing the parent chain, so moving a parent moves its subtree without touching it. Setters go
 * the other way, subtracting the origin from an absolute position. Changes to the tree keep two
 * sides in step, the parent pointer of a child and the child list of its parent. Searches, hit
 * tests and copies then descend through those child lists recursively.
 */
#include "spindora/skin/SkinElement.h"

#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/SkinLogging.h"

SkinElement::SkinElement(Skin* skin)
    : m_skin(skin)
{
}

// The parent pointer is copied too, although the parent's child list does not hold the copy.
SkinElement::SkinElement(const SkinElement& other) = default;

// The element does not take itself out of its parent's list. Detach a single element before
// deleting it, or the parent will delete it a second time. Detaching here instead would change the
// parent's list while qDeleteAll walks through it.
SkinElement::~SkinElement()
{
    qDeleteAll(m_children);
    qDeleteAll(m_actions);
    qDeleteAll(m_modifiers);
}

// --- Geometry ------------------------------------------------------------------------------------

int SkinElement::originX() const
{
    const int base = m_parent ? m_parent->absoluteX() : 0;
    const int span = m_parent ? m_parent->width() : (m_skin ? m_skin->width() : 0);
    // Anchor 5 is column 2 and row 1: in a parent at absolute x 100 with width 200 the origin is
    // 300, its right edge.
    switch (m_anchor % 3) {
    case 1:
        return base + span / 2;
    case 2:
        return base + span;
    default:
        return base;
    }
}

int SkinElement::originY() const
{
    const int base = m_parent ? m_parent->absoluteY() : 0;
    const int span = m_parent ? m_parent->height() : (m_skin ? m_skin->height() : 0);
    // A row outside 0 to 2, from an anchor stored unchecked by assignAnchor, counts as the top
    // row.
    switch (m_anchor / 3) {
    case 1:
        return base + span / 2;
    case 2:
        return base + span;
    default:
        return base;
    }
}

int SkinElement::absoluteX() const
{
    return originX() + x();
}

int SkinElement::absoluteY() const
{
    return originY() + y();
}

QPoint SkinElement::absolutePosition() const
{
    return QPoint(absoluteX(), absoluteY());
}

int SkinElement::width() const
{
    // The test is for a parent, not for being the root, so a plain element that is detached
    // reports the canvas size until it is attached again.
    if (m_parent)
        return 5;
    return m_skin ? m_skin->width() : 0;
}

int SkinElement::height() const
{
    if (m_parent)
        return 5;
    return m_skin ? m_skin->height() : 0;
}

namespace {

// The position rounded to the grid: the nearer grid line, a remainder of half the grid upwards;
// negative positions move towards zero (the remainder carries the sign of the position).
int snapped(int position, const Skin* skin)
{
    const int grid = skin ? skin->grid() : 1;
    if (grid <= 1)
        return position;
    // With grid 10, 14 gives 10 and 15 gives 20. For -17 the remainder is -7, which is below 5, so
    // the result is -10.
    const int rest = position % grid;
    return rest < grid / 2 ? position - rest : position + grid - rest;
}

} // namespace

void SkinElement::setAbsoluteX(int ax, bool snapToGrid)
{
    // Rounding comes before the origin is subtracted, so elements line up on the canvas grid and
    // not on one that starts at their parent. With grid 10 and origin 103, 117 becomes 120 and x
    // is stored as 17.
    if (snapToGrid)
        ax = snapped(ax, m_skin);
    m_x = ax - originX();
}

void SkinElement::setAbsoluteY(int ay, bool snapToGrid)
{
    if (snapToGrid)
        ay = snapped(ay, m_skin);
    m_y = ay - originY();
}

void SkinElement::moveX(int dx)
{
    // The sum is snapped, not the step, so a small move can have no effect: with grid 10, moving
    // from 20 by 4 lands on 20 again, by 5 on 30.
    setAbsoluteX(absoluteX() + dx, true);
}

void SkinElement::moveY(int dy)
{
    setAbsoluteY(absoluteY() + dy, true);
}

void SkinElement::setAnchor(int anchor)
{
    if (anchor < 0 || anchor > 8)
        return;
    // Both positions must be read before the anchor changes, because they depend on it. They are
    // put back without snapping, so the element does not shift. In a parent 200 wide, x 150 at
    // anchor 0 becomes -50 at anchor 2.
    const int ax = absoluteX();
    const int ay = absoluteY();
    m_anchor = anchor;
    setAbsoluteX(ax, false);
    setAbsoluteY(ay, false);
}

QRect SkinElement::boundingRect() const
{
    return QRect(absoluteX(), absoluteY(), width(), height());
}

QRect SkinElement::selectionRect() const
{
    const int ax = absoluteX();
    const int ay = absoluteY();
    // QRect takes both corners as inclusive. At x 10 with width 5 the frame spans 9 to 14: one
    // pixel more than the bounding rectangle at the left and top, the same edge at the right and
    // bottom.
    return QRect(QPoint(ax - 1, ay - 1), QPoint(ax + width() - 1, ay + height() - 1));
}

QRect SkinElement::boundingRectWithChildren(bool excludeClones) const
{
    QRect rect = boundingRect();
    for (const SkinElement* child : m_children)
        rect = rect.united(child->boundingRectWithChildren(excludeClones));
    return rect;
}

bool SkinElement::intersects(const QRect& rect) const
{
    return rect.intersects(boundingRect());
}

bool SkinElement::containsPoint(int x, int y, bool) const
{
    // exact makes no difference in this base version. A locked element lets the hit pass to
    // whatever else elementAt finds at the point, its own children included.
    return !m_guiLock && selectionRect().contains(x, y);
}

int SkinElement::type() const
{
    return SkinElementType::Element;
}

// --- Tree ----------------------------------------------------------------------------------------

void SkinElement::setParent(SkinElement* parent)
{
    // isAncestorOf does not count an element as its own ancestor, hence the separate test. A cycle
    // would make the climb in absoluteX endless.
    if (parent && (parent == this || isAncestorOf(parent))) {
        qCWarning(lcSkin) << "an element cannot become a descendant of itself:" << m_id;
        return;
    }
    // Leaving the old parent comes first, so setting the same parent again moves the element to
    // the end of the list, on top of its siblings.
    if (m_parent)
        m_parent->m_children.removeOne(this);
    m_parent = parent;
    if (parent && !parent->m_children.contains(this))
        parent->m_children.append(this);
}

int SkinElement::appendChild(SkinElement* child)
{
    // If child already belongs here, it ends one place below the returned number: with children A
    // and B, appending A returns 2 and leaves A at index 1.
    const int before = m_children.size();
    if (child)
        child->setParent(this);
    return before;
}

void SkinElement::insertChild(int index, SkinElement* child)
{
    if (!child || child == this || child->isAncestorOf(this)) {
        qCWarning(lcSkin) << "an element cannot become a descendant of itself";
        return;
    }
    // Detaching first means index counts the list without child. With A, B, C, inserting A at 2
    // gives B, C, A. It also shortens the list before the clamp below reads its size.
    child->setParent(nullptr);
    m_children.insert(qBound(0, index, m_children.size()), child);
    child->m_parent = this;
}

bool SkinElement::removeDescendant(SkinElement* element)
{
    if (!element)
        return false;
    if (m_children.contains(element)) {
        m_children.removeOne(element);
        element->m_parent = nullptr;
        return true;
    }
    // The search goes on into the subtrees only when element is no direct child, and it stops at
    // the first success, since an element has one place in the tree.
    for (SkinElement* child : qAsConst(m_children)) {
        if (child->removeDescendant(element))
            return true;
    }
    return false;
}

bool SkinElement::isAncestorOf(const SkinElement* element) const
{
    // Climbs from element upwards, so the cost is the depth of the tree and not the size of the
    // subtree. Null gives false.
    for (const SkinElement* e = element ? element->m_parent : nullptr; e; e = e->m_parent) {
        if (e == this)
            return true;
    }
    return false;
}

// --- Actions and modifiers -----------------------------------------------------------------------

namespace {

// Actions and modifiers alike: an insert gives the item to the element at the index bounded to
// the list (nothing for no item); a take hands the item back, none for an index outside the list.
template <class Item>
void insertItem(QVector<Item*>& list, int index, Item* item, SkinElement* element)
{
    if (!item)
        return;
    // The item is not removed from an element that held it before. Take it from there first, or
    // both elements will delete it.
    item->setElement(element);
    list.insert(qBound(0, index, list.size()), item);
}

template <class Item>
Item* takeItem(QVector<Item*>& list, int index)
{
    if (index < 0 || index >= list.size())
        return nullptr;
    // The item handed back still points to its former element until it is inserted again or given
    // another one.
    return list.takeAt(index);
}

} // namespace

void SkinElement::insertAction(int index, SkinElementAction* action)
{
    insertItem(m_actions, index, action, this);
}

void SkinElement::appendAction(SkinElementAction* action)
{
    insertAction(m_actions.size(), action);
}

SkinElementAction* SkinElement::takeAction(int index)
{
    return takeItem(m_actions, index);
}

void SkinElement::insertModifier(int index, SkinElementModifier* modifier)
{
    insertItem(m_modifiers, index, modifier, this);
}

void SkinElement::appendModifier(SkinElementModifier* modifier)
{
    insertModifier(m_modifiers.size(), modifier);
}

// Picks the copy constructor by the dynamic type. A new kind needs its own branch ahead of its
// base class; otherwise the base branch matches and the copy loses the fields of the kind.
SkinElement* SkinElement::shallowCopy(const SkinElement* element)
{
    // Subclasses before their bases: a text is a rectangle, a button an image.
    if (const auto* text = dynamic_cast<const SkinElementText*>(element))
        return new SkinElementText(*text);
    if (const auto* container = dynamic_cast<const SkinElementContainer*>(element))
        return new SkinElementContainer(*container);
    if (const auto* rectangle = dynamic_cast<const SkinElementRectangle*>(element))
        return new SkinElementRectangle(*rectangle);
    if (const auto* button = dynamic_cast<const SkinElementButton*>(element))
        return new SkinElementButton(*button);
    if (const auto* image = dynamic_cast<const SkinElementImage*>(element))
        return new SkinElementImage(*image);
    if (const auto* svg = dynamic_cast<const SkinElementSvg*>(element))
        return new SkinElementSvg(*svg);
    if (const auto* swf = dynamic_cast<const SkinElementSwf*>(element))
        return new SkinElementSwf(*swf);
    if (const auto* external = dynamic_cast<const SkinElementExternal*>(element))
        return new SkinElementExternal(*external);
    if (const auto* hotspot = dynamic_cast<const SkinElementHotspot*>(element))
        return new SkinElementHotspot(*hotspot);
    if (const auto* marker = dynamic_cast<const SkinElementMarker*>(element))
        return new SkinElementMarker(*marker);
    if (const auto* resizable = dynamic_cast<const SkinElementResizable*>(element))
        return new SkinElementResizable(*resizable);
    return new SkinElement(*element);
}

SkinElement* SkinElement::deepCopy(Skin* skin) const
{
    SkinElement* copy = shallowCopy(this);
    // Must come before anything is appended: the lists still hold the original's objects, which
    // the copy would otherwise delete along with its own. Clearing the copy's lists leaves the
    // original's lists intact.
    copy->releaseContents();
    copy->m_skin = skin;
    copy->m_parent = nullptr;
    for (const SkinElementAction* action : m_actions) {
        auto* actionCopy = new SkinElementAction(*action);
        actionCopy->setElement(copy);
        copy->m_actions.append(actionCopy);
    }
    for (const SkinElementModifier* modifier : m_modifiers) {
        auto* modifierCopy = new SkinElementModifier(*modifier);
        modifierCopy->setElement(copy);
        copy->m_modifiers.append(modifierCopy);
    }
    for (const SkinElement* child : m_children) {
        // The recursive copy comes back without a parent, so the two sides of the link can be set
        // directly, and the order of the children is kept. Ids and code names are carried over as
        // they are.
        SkinElement* childCopy = child->deepCopy(skin);
        childCopy->m_parent = copy;
        copy->m_children.append(childCopy);
    }
    return copy;
}

SkinElementModifier* SkinElement::takeModifier(int index)
{
    return takeItem(m_modifiers, index);
}

void SkinElement::releaseContents()
{
    // The dropped objects are not told: their parent and element pointers stay as they were.
    m_children.clear();
    m_actions.clear();
    m_modifiers.clear();
}

void SkinElement::setMarkRecursive(bool marked)
{
    m_marked = marked;
    for (SkinElement* child : qAsConst(m_children))
        child->setMarkRecursive(marked);
}

// --- Search --------------------------------------------------------------------------------------

SkinElement* SkinElement::findDescendant(const QString& id, bool regExp) const
{
    // The pattern is anchored so that it has to match the whole id: "btn" does not find "btn_2".
    // It is compiled once here and handed down the recursion.
    if (regExp)
        return findDescendantMatching(QRegularExpression(QRegularExpression::anchoredPattern(id)));
    for (SkinElement* child : m_children) {
        if (child->m_id == id)
            return child;
        if (SkinElement* found = child->findDescendant(id, false))
            return found;
    }
    return nullptr;
}

SkinElement* SkinElement::findDescendantMatching(const QRegularExpression& expression) const
{
    // A pattern that does not compile finds nothing.
    if (!expression.isValid())
        return nullptr;
    for (SkinElement* child : m_children) {
        if (expression.match(child->m_id).hasMatch())
            return child;
        if (SkinElement* found = child->findDescendantMatching(expression))
            return found;
    }
    return nullptr;
}

SkinElement* SkinElement::resolveTarget(const QString& target, bool regExp)
{
    if (target == QLatin1String("$self"))
        return this;
    // On an element without a parent, "$parent" falls through and is looked up like an ordinary
    // id.
    if (target == QLatin1String("$parent") && m_parent)
        return m_parent;
    if (SkinElement* found = findDescendant(target, regExp))
        return found;
    // The search widens step by step, so with duplicate ids the nearest match wins. Here it also
    // reaches this element itself and its siblings, which the first search left out.
    if (m_parent) {
        if (SkinElement* found = m_parent->findDescendant(target, regExp))
            return found;
    }
    if (m_skin && m_skin->rootElement())
        return m_skin->rootElement()->findDescendant(target, regExp);
    return nullptr;
}

SkinElement* SkinElement::elementAt(int x, int y, bool exact)
{
    if (!m_guiVisible)
        return nullptr;
    SkinElement* container = nullptr;
    // Runs backwards because the last child is drawn on top and must be hit first.
    for (int i = m_children.size() - 1; i >= 0; --i) {
        SkinElement* hit = m_children.at(i)->elementAt(x, y, exact);
        if (!hit)
            continue;
        if (hit->type() != SkinElementType::Container)
            return hit;
        // Containers are a last resort: an element inside or below one wins.
        container = hit;
    }
    // The root is as large as the canvas, so it contains nearly every point asked for. It gives
    // way to a container found below it; otherwise that container could not be selected.
    const bool isRoot = m_skin && m_skin->rootElement() == this;
    if (containsPoint(x, y, exact) && (!container || !isRoot))
        return this;
    return container;
}

void SkinElement::collectIds(QStringList& ids) const
{
    if (!m_id.isEmpty() && !ids.contains(m_id))
        ids.append(m_id);
    for (const SkinElement* child : m_children)
        child->collectIds(ids);
}

// A start at depth -1 leaves the starting element out of the count. With two children, one of them
// closed over three more, the answer is 2. The closed branch is still walked, so its elements get
// their depth as well.
int SkinElement::layoutTreeRows(int depth)
{
    m_treeDepth = depth;
    int rows = depth >= 0 ? 1 : 0;
    for (SkinElement* child : qAsConst(m_children)) {
        const int childRows = child->layoutTreeRows(depth + 1);
        if (m_guiTreeOpen)
            rows += childRows;
    }
    return rows;
}

// --- Code names ----------------------------------------------------------------------------------

QString identifierFromId(const QString& id)
{
    QString name;
    name.reserve(id.size());
    for (const QChar c : id) {
        const ushort u = c.unicode();
        // Capital letters are dropped like other foreign characters, so the caller lowers the case
        // first: "Play 1" would give "lay_1", "play 1" gives "play_1".
        if (u == ' ' || u == '_')
            name += QLatin1Char('_');
        else if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z'))
            name += c;
    }
    if (name.isEmpty())
        name = QStringLiteral("_");
    if (name.at(0).isDigit())
        name.prepend(QLatin1Char('_'));
    // One pass is not enough for longer runs, as "___" first becomes "__". This comes last so that
    // an underscore put in front of a digit is covered too. "2 - x" goes through "2__x" and
    // "_2__x" to "_2_x".
    while (name.contains(QLatin1String("__")))
        name.replace(QLatin1String("__"), QLatin1String("_"));
    return name;
}
