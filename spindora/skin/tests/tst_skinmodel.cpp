// The skin model: anchored geometry, grid snapping, selection frames and hit tests, the tree
// operations, searches and target resolution, the editor's tree rows, code names and the SVG
// rendering.
#include "spindora/outputbase/SkinTextParser.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QImageReader>
#include <QStandardPaths>
#include <QtTest>

namespace {

// A Resizable container at the absolute position (100, 50), 200 x 100, below the root of a
// 400 x 300 skin.
struct Canvas {
    // Declared before the box pointer because the elements are built with its address. Elements
    // left in its tree are not deleted by the tests, while those taken out of it are.
    Skin skin;
    SkinElementContainer* box = nullptr;

    // The size is set before the box is placed. The box keeps its default anchor, so its x and y
    // count from the canvas's top left corner and equal its absolute position.
    Canvas()
    {
        skin.setWidth(400);
        skin.setHeight(300);
        box = new SkinElementContainer(&skin);
        box->setWidth(200);
        box->setHeight(100);
        skin.rootElement()->appendChild(box);
        box->setX(100);
        box->setY(50);
    }

    // Appends at the end of the parent's children, so an element added later lies on top of an
    // earlier one in the hit tests. Without an id the element is unnamed; position and size stay
    // at the kind's defaults.
    template <class Kind>
    Kind* add(SkinElement* parent, const QString& id = QString())
    {
        auto* element = new Kind(&skin);
        element->setId(id);
        parent->appendChild(element);
        return element;
    }
};

// Reports its own destruction through a counter outside it, which lets a test see when the skin
// deletes a parser. Parsing itself is inherited.
class CountingParser : public SkinTextParser {
public:
    // The counter is borrowed and must outlive the parser, since the destructor still writes to
    // it.
    explicit CountingParser(int* deleted)
        : m_deleted(deleted)
    {
    }
    ~CountingParser() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// A plain element with the id, appended to the parent's children.
SkinElement* addElement(Skin& skin, SkinElement* parent, const QString& id)
{
    auto* element = new SkinElement(&skin);
    element->setId(id);
    parent->appendChild(element);
    return element;
}

// Lists the direct children only, in child order. Names are given out in another order, so the
// expected lists of the test read backwards. The test class has a slot of the same name that hides
// this function, hence the leading :: in the calls there.
QStringList codeNames(const SkinElement* parent)
{
    QStringList names;
    for (const SkinElement* child : parent->children())
        names << child->codeName();
    return names;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase before the
// rest. A slot ending in _data is no test of its own: it fills the table for the slot without that
// ending, which then runs once per row and reads its values with QFETCH.
class TestSkinModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptySkin();
    void anchoredGeometry_data();
    void anchoredGeometry();
    void setAnchorKeepsThePlace();
    void gridSnap_data();
    void gridSnap();
    void sizes();
    void selectionRects_data();
    void selectionRects();
    void markerClones();
    void boundingRectWithChildren();
    void hitTests();
    void elementAt();
    void treeOperations();
    void actionsAndModifiersChangeHands();
    void copiesShareTheirContents();
    void findDescendant();
    void resolveTarget();
    void collectIdsAndTreeRows();
    void identifiers_data();
    void identifiers();
    void codeNames();
    void renderSvg();
    void textParserIsOwned();
};

void TestSkinModel::initTestCase()
{
    // Sends the writable standard locations to test directories, so that a run does not touch the
    // user's own settings. It has to happen before anything asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSkinModel::emptySkin()
{
    Skin skin;
    QCOMPARE(skin.width(), 640);
    QCOMPARE(skin.height(), 480);
    QCOMPARE(skin.grid(), 1);
    QCOMPARE(skin.version(), 0);
    QVERIFY(skin.fileName().isEmpty());
    QVERIFY(skin.rootElement());
    QCOMPARE(skin.rootElement()->type(), int(SkinElementType::Element));
    // The root has no size of its own to set here; its rectangle follows the skin's width and
    // height.
    QCOMPARE(skin.rootElement()->boundingRect(), QRect(0, 0, 640, 480));
    QVERIFY(skin.sounds().isEmpty());
    QVERIFY(!skin.textParser());

    // Values away from the defaults, so that the checks after clear() can tell what was reset from
    // what was kept.
    skin.setMarginLeft(3);
    skin.setFileName(QStringLiteral("a.twsk"));
    skin.setVersion(1);
    skin.setGrid(8);
    skin.setWidth(100);
    skin.appendSound(new SkinSound(&skin));
    skin.rootElement()->appendChild(new SkinElement(&skin));
    // Grid, size, elements and sounds go back to those of a new skin. The left margin, the file
    // name and the version survive.
    skin.clear();
    QCOMPARE(skin.grid(), 1);
    QCOMPARE(skin.width(), 640);
    QVERIFY(skin.rootElement()->children().isEmpty());
    QVERIFY(skin.sounds().isEmpty());
    QCOMPARE(skin.marginLeft(), 3);
    QCOMPARE(skin.fileName(), QStringLiteral("a.twsk"));
    QCOMPARE(skin.version(), 1);
}

// Anchors are numbered row by row: the column is anchor % 3, the row anchor / 3, and each step
// moves the origin by half the parent's size. Anchor 5 is column 2, row 1: in the box x = 100 +
// 200 + 7 = 307 and y = 50 + 50 + 3 = 103, on the canvas x = 400 + 7 = 407 and y = 150 + 3 = 153.
void TestSkinModel::anchoredGeometry_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QPoint>("inBox");
    QTest::addColumn<QPoint>("onCanvas");
    // x = 7, y = 3 from the anchor; the box spans 100..300 x 50..150, the canvas 400 x 300.
    QTest::newRow("0 top left") << 0 << QPoint(107, 53) << QPoint(7, 3);
    // The centre rows have the same x in both columns because the box is centred across the
    // canvas: 100 + 200 / 2 and 400 / 2 are both 200. Only y tells the two parents apart here.
    QTest::newRow("1 top centre") << 1 << QPoint(207, 53) << QPoint(207, 3);
    QTest::newRow("2 top right") << 2 << QPoint(307, 53) << QPoint(407, 3);
    QTest::newRow("3 middle left") << 3 << QPoint(107, 103) << QPoint(7, 153);
    QTest::newRow("4 middle") << 4 << QPoint(207, 103) << QPoint(207, 153);
    QTest::newRow("5 middle right") << 5 << QPoint(307, 103) << QPoint(407, 153);
    QTest::newRow("6 bottom left") << 6 << QPoint(107, 153) << QPoint(7, 303);
    QTest::newRow("7 bottom centre") << 7 << QPoint(207, 153) << QPoint(207, 303);
    QTest::newRow("8 bottom right") << 8 << QPoint(307, 153) << QPoint(407, 303);
}

// Two elements with the same anchor, x and y but different parents, so that a difference between
// them can only come from the parent's rectangle.
void TestSkinModel::anchoredGeometry()
{
    QFETCH(int, anchor);
    QFETCH(QPoint, inBox);
    QFETCH(QPoint, onCanvas);
    Canvas canvas;
    auto* inside = canvas.add<SkinElementRectangle>(canvas.box);
    auto* top = canvas.add<SkinElementRectangle>(canvas.skin.rootElement());
    for (SkinElement* element : {static_cast<SkinElement*>(inside), static_cast<SkinElement*>(top)}) {
        element->setAnchor(anchor);
        element->setX(7);
        element->setY(3);
    }
    QCOMPARE(inside->absolutePosition(), inBox);
    QCOMPARE(top->absolutePosition(), onCanvas);
    // The anchor moves the origin in the parent, not the corner of the element that is pinned.
    // With anchor 8 the top left corner still sits at the computed point, so the 100 x 20
    // rectangle starts at (307, 153), outside the box.
    QCOMPARE(inside->boundingRect(), QRect(inBox, QSize(100, 20)));
    // originX() and originY() give the anchor point in absolute coordinates: for anchor 4 in the
    // box (207, 103) - (7, 3) = (200, 100).
    QCOMPARE(inside->absolutePosition() - QPoint(7, 3), QPoint(inside->originX(), inside->originY()));
}

// Changing the anchor rewrites x and y so that the element stays where it is on the canvas.
void TestSkinModel::setAnchorKeepsThePlace()
{
    Skin skin;
    skin.setWidth(400);
    skin.setHeight(300);
    auto* element = new SkinElementRectangle(&skin);
    skin.rootElement()->appendChild(element);
    // The anchor goes before x and y. Set afterwards, it would convert them: x = -50 from the left
    // edge would become -450 from the right one.
    element->setAnchor(8);
    element->setX(-50);
    element->setY(-40);
    // Anchor 8 puts the origin at (400, 300), so -50 and -40 give (350, 260). From anchor 0 the
    // same place reads as x = 350, y = 260.
    QCOMPARE(element->absolutePosition(), QPoint(350, 260));
    element->setAnchor(0);
    QCOMPARE(element->anchor(), 0);
    QCOMPARE(element->x(), 350);
    QCOMPARE(element->y(), 260);

    // All 81 pairs of old and new anchor, each on a fresh canvas so that no rounding or leftover
    // from one pair reaches the next. The parent is the box, whose own offset must cancel out as
    // well.
    for (int from = 0; from < 9; ++from) {
        for (int to = 0; to < 9; ++to) {
            Canvas canvas;
            auto* e = canvas.add<SkinElementText>(canvas.box);
            e->setAnchor(from);
            e->setX(11);
            e->setY(-13);
            const QPoint before = e->absolutePosition();
            e->setAnchor(to);
            QCOMPARE(e->anchor(), to);
            QCOMPARE(e->absolutePosition(), before);
        }
    }

    // Valid anchors are 0 to 8. With a number outside them the element from above stays at anchor
    // 0 and in its place.
    for (int bad : {-1, 9, 100}) {
        element->setAnchor(bad);
        QCOMPARE(element->anchor(), 0);
        QCOMPARE(element->absolutePosition(), QPoint(350, 260));
    }
}

// The rows fit this rule: take position % grid with the sign C++ gives it; if it is at least grid
// / 2 in whole numbers, go up to the next line, otherwise drop it. 14 % 10 = 4 is below 5 and
// gives 10; 15 % 10 = 5 gives 20.
void TestSkinModel::gridSnap_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<bool>("snap");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("stored");
    QTest::newRow("14 down") << 10 << true << 14 << 10;
    QTest::newRow("15 up") << 10 << true << 15 << 20;
    QTest::newRow("on the grid") << 10 << true << 30 << 30;
    QTest::newRow("zero") << 10 << true << 0 << 0;
    // The remainder of a negative position is negative or zero and does not reach half the grid,
    // so it is just dropped: -7 goes to 0 although -10 is nearer, and -16 goes to -10 although -20
    // is nearer.
    QTest::newRow("-7 to zero") << 10 << true << -7 << 0;
    QTest::newRow("-3 to zero") << 10 << true << -3 << 0;
    QTest::newRow("-15 towards zero") << 10 << true << -15 << -10;
    QTest::newRow("-16 towards zero") << 10 << true << -16 << -10;
    QTest::newRow("odd grid") << 3 << true << 1 << 3;
    // Half of 3 is 1 in whole numbers and 4 % 3 = 1 reaches it, so 4 goes up to 6 although 3 is
    // nearer.
    QTest::newRow("odd grid, half is 1") << 3 << true << 4 << 6;
    QTest::newRow("odd grid on the line") << 3 << true << 6 << 6;
    // A grid of 1 has to leave positions alone: its half is 0, which a remainder of 0 would
    // already reach, and 14 would move to 15. Zero and negative grids switch snapping off too,
    // which also avoids a division by zero.
    QTest::newRow("grid 1") << 1 << true << 14 << 14;
    QTest::newRow("grid 0") << 0 << true << 14 << 14;
    QTest::newRow("negative grid") << -10 << true << 14 << 14;
    QTest::newRow("snap off") << 10 << false << 14 << 14;
}

// What is snapped is the absolute position, not the distance from the anchor. The middle anchor
// makes the two differ, and the parent box is offset from the canvas as well.
void TestSkinModel::gridSnap()
{
    QFETCH(int, grid);
    QFETCH(bool, snap);
    QFETCH(int, position);
    QFETCH(int, stored);
    Canvas canvas;
    canvas.skin.setGrid(grid);
    auto* element = canvas.add<SkinElementRectangle>(canvas.box);
    element->setAnchor(4);
    element->setAbsoluteX(position, snap);
    element->setAbsoluteY(position, snap);
    QCOMPARE(element->absoluteX(), stored);
    QCOMPARE(element->absoluteY(), stored);
    // x and y stay relative to the anchor in the middle of the box.
    QCOMPARE(element->x(), stored - 200);
    // For the row that stores 20 the anchor point (200, 100) gives x = -180 and y = -80.
    QCOMPARE(element->y(), stored - 100);
}

void TestSkinModel::sizes()
{
    Canvas canvas;
    QCOMPARE(canvas.skin.rootElement()->width(), 400);
    QCOMPARE(canvas.skin.rootElement()->height(), 300);
    auto* plain = canvas.add<SkinElement>(canvas.box);
    QCOMPARE(plain->boundingRect().size(), QSize(5, 5));
    auto* hotspot = canvas.add<SkinElementHotspot>(canvas.box);
    QCOMPARE(hotspot->boundingRect().size(), QSize(5, 5));
    auto* image = canvas.add<SkinElementImage>(canvas.box);
    // An image takes its size from its picture, so it is empty until one is set.
    QCOMPARE(image->boundingRect().size(), QSize(0, 0));
    image->setImage(SkinTest::pattern(17, 9));
    QCOMPARE(image->boundingRect().size(), QSize(17, 9));

    auto* box = canvas.add<SkinElementResizable>(canvas.box);
    QCOMPARE(box->boundingRect().size(), QSize(100, 20));
    // The setters return the number they were given even when the size does not follow it: after 5
    // and -3 the rectangle is still 100 x 20. The return value therefore does not tell whether the
    // size changed.
    QCOMPARE(box->setWidth(5), 5);
    QCOMPARE(box->setHeight(-3), -3);
    QCOMPARE(box->boundingRect().size(), QSize(100, 20));
    // Six is taken where 5 was not. The second argument lifts that lower limit, so the height can
    // go down to 3.
    QCOMPARE(box->setWidth(6), 6);
    QCOMPARE(box->setHeight(3, true), 3);
    QCOMPARE(box->boundingRect().size(), QSize(6, 3));

    // Not appended to any parent, so the test deletes it itself at the end.
    auto* rectangle = new SkinElementRectangle(&canvas.skin);
    QCOMPARE(rectangle->borderWidth(), 1);
    // These temporaries live only for their statement and do not join the tree, so the skin keeps
    // no pointer to them.
    QVERIFY(!SkinElementText(&canvas.skin).textColor().isValid());
    QCOMPARE(SkinElementText(&canvas.skin).text(), QStringLiteral("text"));
    QVERIFY(SkinElementButton(&canvas.skin).handCursor());
    QVERIFY(!SkinElementImage(&canvas.skin).handCursor());
    delete rectangle;
}

void TestSkinModel::selectionRects_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("border");
    QTest::addColumn<QRect>("expected");
    // Every element sits at (20, 30); Resizable kinds are 100 x 20. Inclusive corners.
    QTest::newRow("plain") << int(SkinElementType::Element) << 0 << QRect(QPoint(19, 29), QPoint(24, 34));
    // The frame starts one pixel before the element and ends on its last pixel: 20..119 across
    // gives 19..119.
    QTest::newRow("resizable") << int(SkinElementType::Resizable) << 0 << QRect(QPoint(19, 29), QPoint(119, 49));
    QTest::newRow("rectangle border 1") << int(SkinElementType::Rectangle) << 1
                                        << QRect(QPoint(17, 27), QPoint(120, 50));
    // Rectangles start two pixels before the element, and half the border, rounded up, is added on
    // each side. Border 1 adds 1: 20 - 2 - 1 = 17 and 119 + 1 = 120. Border 5 adds 3: 20 - 2 - 3 =
    // 15 and 119 + 3 = 122.
    QTest::newRow("rectangle border 0") << int(SkinElementType::Rectangle) << 0
                                        << QRect(QPoint(18, 28), QPoint(119, 49));
    QTest::newRow("text border 5") << int(SkinElementType::Text) << 5 << QRect(QPoint(15, 25), QPoint(122, 52));
    // The frame of a hotspot is larger than its 5 x 5 rectangle: 20 x 20 around its position, 10
    // pixels before it and 9 after.
    QTest::newRow("hotspot") << int(SkinElementType::Hotspot) << 0 << QRect(QPoint(10, 20), QPoint(29, 39));
    QTest::newRow("marker without clones") << int(SkinElementType::Marker) << 0
                                           << QRect(QPoint(13, 23), QPoint(41, 51));
}

void TestSkinModel::selectionRects()
{
    QFETCH(int, kind);
    QFETCH(int, border);
    QFETCH(QRect, expected);
    Skin skin;
    SkinElement* element = nullptr;
    switch (kind) {
    case SkinElementType::Element:
        element = new SkinElement(&skin);
        break;
    case SkinElementType::Resizable:
        element = new SkinElementResizable(&skin);
        break;
    case SkinElementType::Rectangle:
    case SkinElementType::Text: {
        // Both branches yield a rectangle pointer because the text element derives from the
        // rectangle, so one setBorderWidth() call serves both kinds.
        auto* rectangle = kind == SkinElementType::Text ? new SkinElementText(&skin) : new SkinElementRectangle(&skin);
        rectangle->setBorderWidth(border);
        element = rectangle;
        break;
    }
    case SkinElementType::Hotspot:
        element = new SkinElementHotspot(&skin);
        break;
    // Only the marker rows are meant to land here. A row for another kind needs its own case, or
    // it would be tested as a marker without notice.
    default:
        element = new SkinElementMarker(&skin);
        break;
    }
    // Appended to the root at the default anchor, so x and y are the absolute position the
    // expected frames count from.
    skin.rootElement()->appendChild(element);
    element->setX(20);
    element->setY(30);
    QCOMPARE(element->selectionRect(), expected);
    if (kind == SkinElementType::Marker)
        QCOMPARE(element->selectionRect().size(), QSize(29, 29));
}

void TestSkinModel::markerClones()
{
    Canvas canvas;
    auto* normal = canvas.add<SkinElementRectangle>(canvas.box, QStringLiteral("dot"));
    normal->setWidth(40);
    normal->setHeight(30);
    // Reaches beyond its parent on purpose: 30 + 20 = 50 across and 25 + 10 = 35 down, against the
    // parent's 40 x 30. The marker's rectangle has to include this overhang.
    auto* inner = canvas.add<SkinElementRectangle>(normal);
    inner->setX(30);
    inner->setY(25);
    inner->setWidth(20);
    inner->setHeight(10);
    // Unnamed elements are no clones of markers whose ids are empty.
    canvas.add<SkinElementRectangle>(canvas.skin.rootElement())->setWidth(300);

    auto* marker = canvas.add<SkinElementMarker>(canvas.skin.rootElement());
    marker->setX(10);
    marker->setY(20);
    // Without a clone the frame runs from 7 pixels before the position to 21 after it: 10 - 7 = 3
    // and 10 + 21 = 31.
    QCOMPARE(marker->selectionRect(), QRect(QPoint(3, 13), QPoint(31, 41)));

    // The clone with its child (50 x 35 from its own corner), moved to the marker.
    marker->setNormalCloneId(QStringLiteral("dot"));
    // The argument picks the clone: false the normal one, true the active one. No active clone is
    // set yet, so that rectangle is the marker's position with no size.
    QCOMPARE(marker->boundingRectWithChildren(false), QRect(10, 20, 50, 35));
    QCOMPARE(marker->boundingRectWithChildren(true), QRect(10, 20, 0, 0));
    // The top left corner stays 7 pixels out, while the far corner now follows the clone, two
    // pixels beyond its last pixel: 10 + 50 - 1 + 2 = 61 and 20 + 35 - 1 + 2 = 56.
    QCOMPARE(marker->selectionRect(), QRect(QPoint(3, 13), QPoint(61, 56)));
    // An id that no element has adds nothing and leaves the normal clone's rectangle as it was.
    marker->setActiveCloneId(QStringLiteral("missing"));
    QCOMPARE(marker->boundingRectWithChildren(false), QRect(10, 20, 50, 35));

    // A marker that clones itself or its own container ends.
    marker->setNormalCloneId(QString());
    // The first id leads the marker to itself, the second to the box that contains it. Following
    // either without a stop would recurse until the stack is used up; the check asks only for a
    // valid frame, not for a certain size.
    auto* nested = canvas.add<SkinElementMarker>(canvas.box, QStringLiteral("self"));
    nested->setNormalCloneId(QStringLiteral("self"));
    canvas.box->setId(QStringLiteral("box"));
    nested->setActiveCloneId(QStringLiteral("box"));
    QVERIFY(nested->selectionRect().isValid());
}

void TestSkinModel::boundingRectWithChildren()
{
    Canvas canvas;
    auto* child = canvas.add<SkinElementRectangle>(canvas.box);
    child->setX(-10);
    child->setY(90);
    // The child covers 90..189 x 140..159 and the box 100..299 x 50..149. The union takes the
    // child's left and bottom edges and the box's top and right ones.
    QCOMPARE(canvas.box->boundingRectWithChildren(false), QRect(QPoint(90, 50), QPoint(299, 159)));
    auto* empty = canvas.add<SkinElementImage>(canvas.box);
    // Puts the empty image at x = 600 on the canvas, so that counting its position would stretch
    // the rectangle visibly.
    empty->setX(500);
    // A picture without pixels adds nothing.
    QCOMPARE(canvas.box->boundingRectWithChildren(false), QRect(QPoint(90, 50), QPoint(299, 159)));
    // The first probe shares the pixels 295..299 x 145..149 with the box; the second starts one
    // pixel past its last column.
    QVERIFY(canvas.box->intersects(QRect(295, 145, 10, 10)));
    QVERIFY(!canvas.box->intersects(QRect(300, 150, 10, 10)));
}

// The last argument of containsPoint() asks for an exact test: false checks against the selection
// frame, true against the pixels of the picture.
void TestSkinModel::hitTests()
{
    Canvas canvas;
    auto* image = canvas.add<SkinElementImage>(canvas.skin.rootElement());
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 255));
    // One fully transparent pixel and one with alpha 1. The image sits at (20, 20), so canvas
    // point (23, 24) reads pixel (3, 4) and (25, 25) reads pixel (5, 5). Any alpha above zero is
    // enough for an exact hit, as the second one shows.
    picture.setPixel(3, 4, qRgba(255, 255, 255, 0));
    picture.setPixel(5, 5, qRgba(0, 0, 0, 1));
    image->setImage(picture);
    image->setX(20);
    image->setY(20);
    QVERIFY(image->containsPoint(23, 24, false));
    QVERIFY(!image->containsPoint(23, 24, true));
    QVERIFY(image->containsPoint(25, 25, true));
    QVERIFY(image->containsPoint(20, 20, true));
    // The frame one pixel beyond the corner hits only without exact.
    QVERIFY(image->containsPoint(19, 19, false));
    QVERIFY(!image->containsPoint(19, 19, true));
    // The frame ends on the last pixel, 20 + 10 - 1 = 29, so 30 is already outside.
    QVERIFY(!image->containsPoint(30, 30, false));
    // A locked element is out of reach for both tests, even at a point that hit a moment ago.
    image->setGuiLock(true);
    QVERIFY(!image->containsPoint(25, 25, false));
    QVERIFY(!image->containsPoint(25, 25, true));

    auto* button = canvas.add<SkinElementButton>(canvas.skin.rootElement());
    button->setImage(picture);
    button->setX(20);
    button->setY(20);
    // The button tests its picture in the same way: pixel (3, 4) is transparent, its neighbour (2,
    // 4) is opaque.
    QVERIFY(!button->containsPoint(23, 24, true));
    QVERIFY(button->containsPoint(22, 24, true));
}

void TestSkinModel::elementAt()
{
    Canvas canvas; // the box spans 100..300 x 50..150
    SkinElement* root = canvas.skin.rootElement();
    // On the canvas this one covers 110..209 x 60..79 and the next one 150..249 x 60..79. So x =
    // 160 lies in both and x = 115 in this one only.
    auto* under = canvas.add<SkinElementRectangle>(canvas.box, QStringLiteral("under"));
    under->setX(10);
    under->setY(10);
    auto* over = canvas.add<SkinElementRectangle>(canvas.box, QStringLiteral("over"));
    over->setX(50);
    over->setY(10);

    QCOMPARE(root->elementAt(160, 65, false), over);   // both hit: the later, topmost one
    QCOMPARE(root->elementAt(115, 65, false), under);
    QCOMPARE(root->elementAt(250, 120, false), canvas.box); // only the container
    QCOMPARE(root->elementAt(5, 5, false), root);            // nothing but the canvas

    // A hidden branch is skipped whole.
    canvas.box->setGuiVisible(false);
    // The box holds both rectangles, so hiding it leaves only the root, which is the answer when
    // nothing else is hit.
    QCOMPARE(root->elementAt(160, 65, false), root);
    canvas.box->setGuiVisible(true);
    over->setGuiVisible(false);
    QCOMPARE(root->elementAt(160, 65, false), under);
    over->setGuiVisible(true);
    // Hiding or locking the topmost element lets the point through to the one below. The lock
    // stays on until the end of the test, so the last check finds the lower rectangle as well.
    over->setGuiLock(true);
    QCOMPARE(root->elementAt(160, 65, false), under);

    // Two top-level containers hit: the root gives the first one in its children.
    auto* second = canvas.add<SkinElementContainer>(root, QStringLiteral("second"));
    second->setWidth(400);
    second->setHeight(300);
    // The second container covers the whole canvas and lies later in the children, yet the box is
    // given. Among containers the order is thus the reverse of that for the rectangles above.
    QCOMPARE(root->elementAt(250, 120, false), canvas.box);
    QCOMPARE(root->elementAt(350, 250, false), second);
    // A non-container on top of them wins.
    QCOMPARE(root->elementAt(160, 65, false), under);
}

void TestSkinModel::treeOperations()
{
    Canvas canvas;
    SkinElement* root = canvas.skin.rootElement();
    auto* a = new SkinElement(&canvas.skin);
    auto* b = new SkinElement(&canvas.skin);
    auto* c = new SkinElement(&canvas.skin);
    // appendChild() returns the index of the new child. The box already has index 0, so these two
    // get 1 and 2.
    QCOMPARE(root->appendChild(a), 1);
    QCOMPARE(root->appendChild(b), 2);
    QCOMPARE(a->parent(), root);
    QCOMPARE(root->children(), (QVector<SkinElement*>{canvas.box, a, b}));
    root->insertChild(0, c);
    QCOMPARE(root->children(), (QVector<SkinElement*>{c, canvas.box, a, b}));
    // Moving within the same parent: detached first, then inserted.
    root->insertChild(3, c);
    // Taking c out first leaves three children, so index 3 means the end. An index must be counted
    // without the element being moved.
    QCOMPARE(root->children(), (QVector<SkinElement*>{canvas.box, a, b, c}));
    // An index past the end is brought down to the end.
    root->insertChild(99, a);
    QCOMPARE(root->children(), (QVector<SkinElement*>{canvas.box, b, c, a}));
    // setParent() takes the element out of its old parent's children as well, so an element is in
    // one list at a time.
    b->setParent(canvas.box);
    QCOMPARE(root->children(), (QVector<SkinElement*>{canvas.box, c, a}));
    QCOMPARE(canvas.box->children(), QVector<SkinElement*>{b});
    QVERIFY(root->isAncestorOf(b));
    QVERIFY(canvas.box->isAncestorOf(b));
    QVERIFY(!b->isAncestorOf(canvas.box));
    QVERIFY(!b->isAncestorOf(b));

    // No element becomes its own descendant.
    canvas.box->setParent(b);
    QCOMPARE(canvas.box->parent(), root);
    // Each way of attaching has to refuse this by itself. A cycle would make walks over the tree
    // endless and cut the branch off from the root.
    b->appendChild(canvas.box);
    QCOMPARE(canvas.box->parent(), root);
    b->insertChild(0, canvas.box);
    QCOMPARE(canvas.box->parent(), root);
    b->setParent(b);
    QCOMPARE(b->parent(), canvas.box);

    // Works at any depth, since b is a grandchild of the root. It only detaches: the element lives
    // on without a parent, and the result is false when it is not below the caller.
    QVERIFY(root->removeDescendant(b));
    QVERIFY(!b->parent());
    QVERIFY(canvas.box->children().isEmpty());
    QVERIFY(!root->removeDescendant(b));
    QVERIFY(!canvas.box->removeDescendant(a));
    QVERIFY(root->removeDescendant(a));
    b->setParent(nullptr);
    // Detached elements belong to the caller. The box and c are still in the tree and must not be
    // deleted here.
    delete a;
    delete b;
    QCOMPARE(root->children(), (QVector<SkinElement*>{canvas.box, c}));
}

void TestSkinModel::actionsAndModifiersChangeHands()
{
    Skin skin;
    auto* element = new SkinElement(&skin);
    skin.rootElement()->appendChild(element);
    // Built without an element; adding an action to an element sets its back pointer.
    auto* first = new SkinElementAction(nullptr);
    auto* second = new SkinElementAction(nullptr);
    element->appendAction(first);
    element->insertAction(0, second);
    QCOMPARE(element->actions(), (QVector<SkinElementAction*>{second, first}));
    QCOMPARE(first->element(), element);
    QCOMPARE(element->takeAction(1), first);
    // An index out of range takes nothing and gives null, while a negative index for insertion, as
    // below, means the front.
    QVERIFY(!element->takeAction(5));
    element->insertAction(-3, first);
    QCOMPARE(element->actions(), (QVector<SkinElementAction*>{first, second}));

    auto* modifier = new SkinElementModifier(nullptr);
    element->appendModifier(modifier);
    QCOMPARE(modifier->element(), element);
    // Taking a modifier hands it to the caller, who must delete it. The two actions stay in the
    // element, so they are not deleted here.
    QCOMPARE(element->takeModifier(0), modifier);
    QVERIFY(element->modifiers().isEmpty());
    delete modifier;

    // Sounds follow the same pattern with the skin in the element's place: appending sets the back
    // pointer, taking gives up ownership.
    auto* sound = new SkinSound(nullptr);
    skin.appendSound(sound);
    QCOMPARE(sound->skin(), &skin);
    QCOMPARE(skin.takeSound(0), sound);
    QVERIFY(!skin.takeSound(0));
    delete sound;
}

void TestSkinModel::copiesShareTheirContents()
{
    Skin skin;
    auto* image = new SkinElementImage(&skin);
    skin.rootElement()->appendChild(image);
    image->setId(QStringLiteral("pic"));
    image->setX(12);
    image->setAnchor(4);
    image->setAlpha(0.5f);
    image->setQuality(70);
    image->setImageFormat(2);
    image->setFirstFrame(true);
    image->setHandCursor(true);
    image->setImage(SkinTest::pattern(4, 4));
    auto* child = new SkinElement(&skin);
    image->appendChild(child);
    image->appendAction(new SkinElementAction(image));

    // The copy changes the kind while keeping the contents. It holds the same child and action
    // pointers as the image and names the same parent, so for a while two elements refer to one
    // set of contents.
    SkinElementButton button(*image);
    QCOMPARE(button.type(), int(SkinElementType::Button));
    QCOMPARE(button.id(), QStringLiteral("pic"));
    QCOMPARE(button.x(), image->x());
    QCOMPARE(button.anchor(), 4);
    QCOMPARE(button.alpha(), 0.5f);
    QCOMPARE(button.quality(), 70);
    QCOMPARE(button.imageFormat(), 2);
    QVERIFY(button.firstFrame());
    QVERIFY(button.handCursor());
    QCOMPARE(button.image(), image->image());
    QVERIFY(button.overImage().isNull() && button.activeImage().isNull());
    QCOMPARE(button.parent(), skin.rootElement());
    QCOMPARE(button.children(), image->children());
    QCOMPARE(button.actions(), image->actions());
    // The image keeps them; the button gives them up before it goes.
    button.releaseContents();
    // Releasing empties the button's own lists without deleting what was in them. If both kept the
    // pointers, each would still refer to the children when it is destroyed.
    QVERIFY(button.children().isEmpty());
    QCOMPARE(image->children().size(), 1);

    SkinElementText text(&skin);
    text.setText(QStringLiteral("hello"));
    text.setBorderWidth(4);
    SkinElementText copy(text);
    QCOMPARE(copy.text(), QStringLiteral("hello"));
    QCOMPARE(copy.borderWidth(), 4);
}

// The tree is a > x > "Button 1", then a second x and "button 2" beside a. The doubled id shows
// the search order, and the two spellings of button show how case is treated.
void TestSkinModel::findDescendant()
{
    Skin skin;
    SkinElement* root = skin.rootElement();
    auto* a = new SkinElement(&skin);
    a->setId(QStringLiteral("a"));
    auto* a1 = new SkinElement(&skin);
    a1->setId(QStringLiteral("x"));
    auto* a1a = new SkinElement(&skin);
    a1a->setId(QStringLiteral("Button 1"));
    auto* b = new SkinElement(&skin);
    b->setId(QStringLiteral("x"));
    auto* c = new SkinElement(&skin);
    c->setId(QStringLiteral("button 2"));
    root->appendChild(a);
    a->appendChild(a1);
    a1->appendChild(a1a);
    root->appendChild(b);
    root->appendChild(c);

    // Depth first, pre-order: the x inside a before the later sibling x.
    QCOMPARE(root->findDescendant(QStringLiteral("x"), false), a1);
    QCOMPARE(b->findDescendant(QStringLiteral("x"), false), nullptr); // itself not compared
    QCOMPARE(root->findDescendant(QStringLiteral("X"), false), nullptr);
    // Without the second argument the text is a plain id, so the dot and the star stand for
    // themselves.
    QCOMPARE(root->findDescendant(QStringLiteral("button.*"), false), nullptr);
    QCOMPARE(root->findDescendant(QStringLiteral("button.*"), true), c);   // case-sensitive
    // Both button elements match this pattern. The one deep inside a is met first and wins.
    QCOMPARE(root->findDescendant(QStringLiteral("[Bb]utton \\d"), true), a1a);
    // The expression must cover the whole id; a match on part of "Button 1" does not count. A
    // pattern that cannot be compiled finds nothing.
    QCOMPARE(root->findDescendant(QStringLiteral("utton 1"), true), nullptr); // exact match only
    QCOMPARE(root->findDescendant(QStringLiteral("(unclosed"), true), nullptr);
    // This variant takes a finished expression, here with its own anchors at both ends.
    QCOMPARE(root->findDescendantMatching(QRegularExpression(QStringLiteral("^a$"))), a);
}

// Two elements are called label, one below the button and one beside it. A wrong search order
// would return the wrong one.
void TestSkinModel::resolveTarget()
{
    Skin skin;
    SkinElement* root = skin.rootElement();
    SkinElement* top = addElement(skin, root, "top");
    SkinElement* panel = addElement(skin, root, "panel");
    SkinElement* button = addElement(skin, panel, "button");
    SkinElement* label = addElement(skin, panel, "label");
    SkinElement* deep = addElement(skin, button, "label"); // a label below the button itself
    SkinElement* other = addElement(skin, root, "other");

    QCOMPARE(button->resolveTarget(QStringLiteral("$self"), false), button);
    QCOMPARE(button->resolveTarget(QStringLiteral("$parent"), false), panel);
    QCOMPARE(top->resolveTarget(QStringLiteral("$parent"), false), root);
    // The root has no parent, so the keyword resolves to null there; callers must be ready for
    // that.
    QCOMPARE(root->resolveTarget(QStringLiteral("$parent"), false), nullptr);
    // Below the element first, then below its parent, then in the whole skin.
    QCOMPARE(button->resolveTarget(QStringLiteral("label"), false), deep);
    // Nothing lies below label, so the search moves on to its parent, the panel, and finds the
    // button. In the next line the panel has no match either, and the whole skin is searched.
    QCOMPARE(label->resolveTarget(QStringLiteral("button"), false), button);
    QCOMPARE(button->resolveTarget(QStringLiteral("other"), false), other);
    QCOMPARE(button->resolveTarget(QStringLiteral("lab.*"), true), deep);
    QCOMPARE(button->resolveTarget(QStringLiteral("nothing"), false), nullptr);
}

void TestSkinModel::collectIdsAndTreeRows()
{
    Skin skin;
    SkinElement* root = skin.rootElement();
    SkinElement* a = addElement(skin, root, "a");
    SkinElement* a1 = addElement(skin, a, "b");
    addElement(skin, a1, "");
    addElement(skin, root, "b");
    SkinElement* c = addElement(skin, root, "c");
    addElement(skin, c, "d");

    // The list already holds an id, to show that collecting adds to it and skips what is there.
    // The second b, the c and the empty id are left out, and the rest follows in tree order: a, b,
    // d.
    QStringList ids(QStringLiteral("c"));
    root->collectIds(ids);
    QCOMPARE(ids, (QStringList{"c", "a", "b", "d"}));

    // The argument is the depth given to the element itself; its children get one more. At depth
    // -1 the root takes no row, which leaves 6 of the 7 elements.
    QCOMPARE(root->layoutTreeRows(-1), 7 - 1);
    QCOMPARE(root->treeDepth(), -1);
    QCOMPARE(a1->treeDepth(), 1);
    QCOMPARE(a1->children().at(0)->treeDepth(), 2);
    a->setGuiTreeOpen(false);
    // Closing a hides the two elements below it: a, b, c and d remain. The hidden ones keep their
    // depth. Started at depth 0, the closed a counts as one row itself.
    QCOMPARE(root->layoutTreeRows(-1), 4);
    QCOMPARE(a1->children().at(0)->treeDepth(), 2);
    QCOMPARE(a->layoutTreeRows(0), 1);

    // Marking reaches the whole branch, and clearing it on a leaves the branch of c marked.
    root->setMarkRecursive(true);
    QVERIFY(root->marked() && a->marked() && a1->children().at(0)->marked() && c->children().at(0)->marked());
    a->setMarkRecursive(false);
    QVERIFY(!a1->marked() && c->marked());
}

void TestSkinModel::identifiers_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank") << "my button" << "my_button";
    QTest::newRow("underscore") << "my_button" << "my_button";
    // Capitals are dropped, not turned into small letters: M and B vanish and the blank becomes
    // the underscore. Code that wants them kept must lower the id first.
    QTest::newRow("capitals dropped") << "My Button" << "y_utton";
    // An identifier cannot start with a digit, so an underscore goes in front.
    QTest::newRow("leading digit") << "3d" << "_3d";
    QTest::newRow("non-ASCII only") << QStringLiteral("ÄÖ") << "_";
    QTest::newRow("runs collapse") << "a - b" << "a_b";
    QTest::newRow("many underscores") << "a____b" << "a_b";
    // The result is at least an underscore, since an empty name could not be used in code.
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("punctuation") << "play!" << "play";
    QTest::newRow("accents dropped") << QStringLiteral("café") << "caf";
    QTest::newRow("only blank") << " " << "_";
    QTest::newRow("digits") << "42" << "_42";
}

void TestSkinModel::identifiers()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QCOMPARE(identifierFromId(id), expected);
}

// Here capitals survive as small letters: "Button" becomes button and "3D" becomes _3d, unlike
// with identifierFromId() alone. Names are unique in the whole skin, not just among siblings.
void TestSkinModel::codeNames()
{
    Skin skin;
    SkinElement* root = skin.rootElement();
    // Two siblings with one id: the first child named last.
    SkinElement* first = addElement(skin, root, QStringLiteral("Button"));
    addElement(skin, root, QStringLiteral("button"));
    SkinElement* group = addElement(skin, root, QStringLiteral("x"));
    addElement(skin, group, QStringLiteral("x"));
    addElement(skin, group, QStringLiteral("x"));
    addElement(skin, group, QStringLiteral("x"));
    addElement(skin, first, QStringLiteral("My Button"));
    addElement(skin, first, QStringLiteral("my button"));
    addElement(skin, first, QStringLiteral("my_button"));
    addElement(skin, root, QStringLiteral("3D"));

    skin.prepareCodeIds();
    QVERIFY(root->codeName().isEmpty());
    // Stack order: the last child of the root first (3d), then group and its children from the
    // last, then the second button, then the first button and its children.
    QCOMPARE(::codeNames(root), (QStringList{"button0", "button", "x", "_3d"}));
    // The group is named before its children and takes the bare x. The children follow from the
    // last to the first with x0, x1 and x2.
    QCOMPARE(::codeNames(group), (QStringList{"x2", "x1", "x0"}));
    QCOMPARE(::codeNames(first), (QStringList{"my_button1", "my_button0", "my_button"}));
    // Again, the same names.
    skin.prepareCodeIds();
    // A second run starts afresh. If it counted the names of the first run as taken, the numbers
    // would grow with each call.
    QCOMPARE(::codeNames(root), (QStringList{"button0", "button", "x", "_3d"}));

    Skin three;
    for (int i = 0; i < 3; ++i)
        addElement(skin, three.rootElement(), QStringLiteral("x"));
    // The last child takes the bare name, the middle one x0 and the first x1.
    three.prepareCodeIds();
    QCOMPARE(::codeNames(three.rootElement()), (QStringList{"x1", "x0", "x"}));
}

void TestSkinModel::renderSvg()
{
    const QByteArray svg = SkinTest::halfRedSvg();
    // Qt loads the SVG support as a plugin at run time. Checking for it first gives a clear
    // message instead of puzzling pixel failures further down.
    QVERIFY2(QImageReader::supportedImageFormats().contains("svg"), "Qt's SVG image plugin (libqt5svg5) is missing");

    QVERIFY(renderSvgToImage(QByteArray(), 10, 10).isNull());
    // Zero for the sizes asks for the SVG's own size. The left half of this picture is red and the
    // right half fully transparent, which is why a pixel on the right compares equal to 0.
    const QImage own = renderSvgToImage(svg, 0, 0);
    QCOMPARE(own.size(), QSize(10, 10));
    QCOMPARE(own.format(), QImage::Format_ARGB32);
    QCOMPARE(own.pixel(1, 5), qRgba(255, 0, 0, 255));
    QCOMPARE(own.pixel(8, 5), 0u);

    // Scaled to the whole picture, aspect ignored.
    const QImage scaled = renderSvgToImage(svg, 40, 20);
    // Across the factor is 4 and down it is 2, so the red half covers x = 0..19 over the full
    // height: 10 and 18 are red, 30 is transparent.
    QCOMPARE(scaled.size(), QSize(40, 20));
    QCOMPARE(scaled.pixel(10, 10), qRgba(255, 0, 0, 255));
    QCOMPARE(scaled.pixel(18, 2), qRgba(255, 0, 0, 255));
    QCOMPARE(scaled.pixel(30, 10), 0u);
    // One side that is not positive is enough to fall back to the SVG's own size; the height of 20
    // is then ignored too.
    QCOMPARE(renderSvgToImage(svg, -1, 20).size(), QSize(10, 10));

    // No SVG: a transparent picture of the size asked for, or none at the SVG's own size.
    const QImage nothing = renderSvgToImage("no svg here", 8, 6);
    QCOMPARE(nothing.size(), QSize(8, 6));
    QCOMPARE(nothing.pixel(4, 3), 0u);
    QVERIFY(renderSvgToImage("no svg here", 0, 0).isNull());
    QCOMPARE(renderSvgToImage(QByteArray(""), 3, 3).size(), QSize(3, 3));

    // Compressed SVG renders like the plain text; data that does not inflate renders nothing.
    const QByteArray compressed = SkinTest::gzip(svg);
    QCOMPARE(renderSvgToImage(compressed, 0, 0), own);
    // Changes two bytes inside the data and leaves the first two, which mark it as gzip, intact.
    // It is thus still taken for compressed data and fails only while inflating.
    QByteArray broken = compressed;
    broken[14] = char(broken[14] ^ 0x5a);
    broken[20] = char(broken[20] ^ 0x5a);
    const QImage damaged = renderSvgToImage(broken, 10, 10);
    QCOMPARE(damaged.size(), QSize(10, 10));
    QCOMPARE(damaged.pixel(1, 5), 0u);
    // Half a stream is no better: what could be inflated before the break is not drawn.
    QCOMPARE(renderSvgToImage(compressed.left(compressed.size() / 2), 10, 10).pixel(1, 5), 0u);

    // Rendering needs no skin. The three states are rendered separately at their own size, and a
    // state without SVG data gets a null picture.
    SkinElementSvg element(nullptr);
    element.setSvgNormal(svg);
    element.setSvgActive(compressed);
    element.renderImages();
    QCOMPARE(element.renderedNormal(), own);
    QVERIFY(element.renderedOver().isNull());
    QCOMPARE(element.renderedActive(), own);
}

void TestSkinModel::textParserIsOwned()
{
    // Declared outside the inner block, because the second parser is deleted with the skin at the
    // end of that block and still counts then.
    int deleted = 0;
    {
        Skin skin;
        skin.setTextParser(new CountingParser(&deleted));
        QVERIFY(skin.textParser());
        // The counting parser does not override parse(), so this shows that the base class returns
        // the text unchanged.
        QCOMPARE(skin.textParser()->parse(QStringLiteral("$(title)")), QStringLiteral("$(title)"));
        // Replacing a parser deletes the old one at once. The new one goes with the skin, which
        // brings the count to 2, so the test must delete neither.
        skin.setTextParser(new CountingParser(&deleted));
        QCOMPARE(deleted, 1);
    }
    QCOMPARE(deleted, 2);
}

// The test class with its Q_OBJECT stands in this source file and not in a header, so the moc
// output has to be included after it; without that the class's meta-object code would be missing
// at link time.
QTEST_MAIN(TestSkinModel)
#include "tst_skinmodel.moc"
