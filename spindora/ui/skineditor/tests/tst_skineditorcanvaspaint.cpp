// The canvas's painting, grabbed offscreen: a few pixel probes per paint rule (grid, margins,
// frame colours per state and lock, corner marks, highlight width, text inset and corner radius,
// hidden subtrees, button states, marker clones) at zoom 1, 2 and 4, and whole grabs compared
// with a tolerance against reference pictures in canvas-references/ (checked by eye once). Set
// SKINCANVAS_WRITE_REFERENCES=1 to write new references after a deliberate change; a failing
// comparison leaves the grab beside the test as "<name>-actual.png".
#include "CanvasTestSupport.h"
#include "SkinEditorTestSupport.h"

#include "spindora/ui/skineditor/SkinEditor2.h"

#include <QFontDatabase>
#include <functional>

using namespace CanvasTest;

namespace {

// pixelAt() results are compared with these by ==, with no tolerance, so a probe has to sit on a
// pixel painted in full strength and not on a blended edge.
const QColor white(255, 255, 255);
const QColor gridGrey = QColor(Qt::lightGray);
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor green(0, 200, 0);
const QColor yellow(255, 255, 0);
const QColor mouseOverBlue(38, 117, 197);
const QColor selectedGreen(91, 161, 73);
const QColor cyan(113, 250, 252);

// One pixel and what is expected there. The position counts pixels of the grab, so it already
// includes the zoom: skin x 98 at zoom 4 is probed near x 392.
struct Probe {
    QPoint at; // device pixels
    QColor colour;
    bool equal; // false: anything but this colour
};

// One row of the probe test. setup fills a fresh model before any canvas exists, then the model is
// grabbed at zoom in state, and each probe is checked against that one picture.
struct PaintCase {
    const char* name;
    double zoom;
    SkinEditor2::DisplayState state;
    std::function<void(SkinModel2&)> setup;
    QVector<Probe> probes;
};

// A rectangle without border, background off, at (100, 100), 50 x 30: its frame runs from
// (98, 98) to (149, 129) (the selection rectangle reaches past a rectangle's border).
SkinElementRectangle* plainBox(SkinModel2& model, const QString& id = QStringLiteral("box"))
{
    // Border and background are switched off so that nothing but the frame paints at its edge. The
    // default frame is 98 to 129 high, which is why many cases probe the left edge at y 113,
    // halfway down and clear of the corners.
    auto* box = SkinTest::addElement<SkinElementRectangle>(model, model.rootElement(), id);
    box->setBorderWidth(0);
    box->setBackgroundEnabled(false);
    box->setX(100);
    box->setY(100);
    box->setWidth(50);
    box->setHeight(30);
    return box;
}

void selectBox(SkinModel2& model, bool current)
{
    // Takes the root's first child, so the box must have been added before anything else. A case
    // that puts another element first has to select its box directly.
    SkinElement* box = model.rootElement()->children().first();
    if (current)
        model.setCurrentElement(box);
    model.addToSelection(box);
}

// A one-colour picture, so that a single probe tells which of an element's pictures was painted.
QImage solid(const QColor& colour, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The table is built once, on first use, and shared by probes_data() and probes(). Rows are passed
// between the two by index, because a PaintCase holds a std::function and is not a type QtTest can
// carry in a column without registration.
const QVector<PaintCase>& paintCases()
{
    static const QVector<PaintCase> cases = {
        {"grid 1 draws lines every 5 pixels", 1, SkinEditor2::Normal, [](SkinModel2& m) { m.setGrid(1); },
         {{{0, 3}, gridGrey, true}, {{5, 3}, gridGrey, true}, {{3, 10}, gridGrey, true}, {{3, 3}, white, true},
          {{7, 8}, white, true}}},
        {"grid 3 draws dots", 1, SkinEditor2::Normal, [](SkinModel2& m) { m.setGrid(3); },
         {{{3, 3}, gridGrey, true}, {{6, 9}, gridGrey, true}, {{4, 3}, white, true}, {{3, 4}, white, true}}},
        {"grid 4 draws lines every 4 pixels", 1, SkinEditor2::Normal, [](SkinModel2& m) { m.setGrid(4); },
         {{{4, 1}, gridGrey, true}, {{2, 8}, gridGrey, true}, {{2, 1}, white, true}, {{5, 6}, white, true}}},
        {"grid at zoom 2 scales", 2, SkinEditor2::Normal, [](SkinModel2& m) { m.setGrid(4); },
         {{{8, 3}, gridGrey, true}, {{4, 3}, white, true}, {{13, 13}, white, true}}},
        {"margins drawn only above 0", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // The left margin is expected at x 22 and the bottom one at 480 - 30 = 450. Neither
             // number is a multiple of the grid's 4, so no grid line runs under these probes. The
             // top and right margins are left unset, and the last two probes check that no red
             // shows at those sides.
             m.setGrid(4);
             m.setMarginLeft(22);
             m.setMarginBottom(30);
         },
         {{{22, 1}, red, true}, {{1, 450}, red, true}, {{2, 0}, red, false}, {{639, 2}, red, false}}},
        {"selected frame red", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // Selected but not current: the frame is one pixel wide, so the neighbours at x 97
             // and x 99 must not be red.
             plainBox(m);
             selectBox(m, false);
         },
         {{{98, 113}, red, true}, {{97, 113}, red, false}, {{99, 113}, red, false}}},
        {"selected frame blue in mouse-over", 1, SkinEditor2::MouseOver,
         [](SkinModel2& m) {
             plainBox(m);
             selectBox(m, false);
         },
         {{{98, 113}, mouseOverBlue, true}}},
        {"selected frame green in selected state", 1, SkinEditor2::Selected,
         [](SkinModel2& m) {
             plainBox(m);
             selectBox(m, false);
         },
         {{{98, 113}, selectedGreen, true}}},
        {"locked frame grey", 1, SkinEditor2::Selected,
         [](SkinModel2& m) {
             // The state is Selected, which would give a green frame as in the case before. Grey
             // here shows that the lock wins over the state's colour.
             plainBox(m)->setGuiLock(true);
             selectBox(m, false);
         },
         {{{98, 113}, gridGrey, true}, {{99, 113}, white, true}}},
        {"frame grey below a locked container", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // The lock is on the group and not on the box, so the grey frame shows that a lock
             // reaches down to the children.
             auto* group = SkinTest::addElement<SkinElementContainer>(m, m.rootElement(), QStringLiteral("group"));
             group->setGuiLock(true);
             group->setX(400);
             auto* box = plainBox(m);
             box->setParent(group);
             // Set after the change of parent, so that the frame stays at x 98 for the probe
             // although the group itself stands at x 400.
             box->setAbsoluteX(100, false);
             // The group is the root's first child here, so selectBox() would pick the wrong
             // element.
             m.addToSelection(box);
         },
         {{{98, 113}, gridGrey, true}, {{99, 113}, white, true}}},
        {"current frame 2 wide with corner marks of 20", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // The frame now runs from y 98 to about 159. With marks of 20 at both ends this
             // leaves a bare stretch in the middle, where y 128 shows the plain width of 2. At the
             // usual height of 30 the marks would cover the whole edge.
             plainBox(m)->setHeight(60);
             selectBox(m, true);
         },
         // The left edge 2 wide below the corner mark; the top-left mark 5 wide and 20 long.
         {{{97, 128}, red, true},
          {{98, 128}, red, true},
          {{99, 128}, red, false},
          {{96, 128}, red, false},
          {{110, 96}, red, true},
          {{117, 96}, red, true},
          {{124, 96}, red, false}}},
        {"highlight 2 wide at zoom 1", 1, SkinEditor2::Normal,
         [](SkinModel2& m) { m.setHighlightedElement(plainBox(m)); },
         {{{97, 113}, cyan, true}, {{98, 113}, cyan, true}, {{96, 113}, cyan, false}, {{99, 113}, cyan, false}}},
        {"highlight 8 skin pixels wide at zoom 4", 4, SkinEditor2::Normal,
         [](SkinModel2& m) { m.setHighlightedElement(plainBox(m)); },
         // The left edge at skin x 98 (device 392), 8 skin pixels (32 device) wide.
         {{{377, 452}, cyan, true}, {{406, 452}, cyan, true}, {{372, 452}, cyan, false}, {{410, 452}, cyan, false}}},
        {"hidden container hides its selected child", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // The child is green, selected and current, so it would show both a fill and a red
             // frame if the hidden parent did not suppress them. The two probes look for one each.
             auto* group = SkinTest::addElement<SkinElementContainer>(m, m.rootElement(), QStringLiteral("group"));
             group->setGuiVisible(false);
             auto* box = SkinTest::addElement<SkinElementRectangle>(m, group, QStringLiteral("child"));
             box->setBackgroundColor(green);
             box->setX(100);
             box->setY(100);
             m.setCurrentElement(box);
             m.addToSelection(box);
         },
         {{{110, 112}, green, false}, {{98, 113}, red, false}}},
        {"rectangle border, background and rounded corner", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // plainBox() turned border and background off; both are switched on again here.
             // Besides the two corner probes, (110, 99) lies on the straight part of the top
             // border and (120, 110) well inside the fill.
             auto* box = plainBox(m);
             box->setBorderWidth(3);
             box->setBorderRadius(10);
             box->setBorderColor(red);
             box->setBackgroundEnabled(true);
             box->setBackgroundColor(yellow);
         },
         // Corner radius 10 - 3 = 7: a square corner's border would cover (99, 99) to (101, 101).
         {{{99, 99}, red, false}, {{101, 99}, red, false}, {{110, 99}, red, true}, {{120, 110}, yellow, true}}},
        {"button shows the over picture in mouse-over", 1, SkinEditor2::MouseOver,
         [](SkinModel2& m) {
             // The pictures are 10 x 10 at (50, 50), so the probe at (53, 53) lies inside
             // whichever one is painted.
             auto* button = SkinTest::addElement<SkinElementButton>(m, m.rootElement(), QStringLiteral("b"));
             button->setImage(solid(red, 10, 10));
             button->setOverImage(solid(blue, 10, 10));
             button->setX(50);
             button->setY(50);
         },
         {{{53, 53}, blue, true}}},
        {"button without active picture shows the over one when selected", 1, SkinEditor2::Selected,
         [](SkinModel2& m) {
             // No active picture is set, so the Selected state has to fall back. The over picture
             // comes before the normal one: blue, not red.
             auto* button = SkinTest::addElement<SkinElementButton>(m, m.rootElement(), QStringLiteral("b"));
             button->setImage(solid(red, 10, 10));
             button->setOverImage(solid(blue, 10, 10));
             button->setX(50);
             button->setY(50);
         },
         {{{53, 53}, blue, true}}},
        {"button without over picture shows the normal one in mouse-over", 1, SkinEditor2::MouseOver,
         [](SkinModel2& m) {
             // With no over picture either, the fallback ends at the normal one, so red is
             // expected.
             auto* button = SkinTest::addElement<SkinElementButton>(m, m.rootElement(), QStringLiteral("b"));
             button->setImage(solid(red, 10, 10));
             button->setX(50);
             button->setY(50);
         },
         {{{53, 53}, red, true}}},
        {"marker shows its clone at its place", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // The clone stays visible at its own place, (53, 53), and is painted a second time at
             // the marker, where (306, 206) lies 6 pixels in from (300, 200). The black probe at
             // (310, 200) belongs to the marker's own mark, which is drawn as well.
             auto* clone = SkinTest::addElement<SkinElementImage>(m, m.rootElement(), QStringLiteral("clone"));
             clone->setImage(solid(blue, 10, 10));
             clone->setX(50);
             clone->setY(50);
             auto* marker = SkinTest::addElement<SkinElementMarker>(m, m.rootElement(), QStringLiteral("mark"));
             marker->setX(300);
             marker->setY(200);
             marker->setNormalCloneId(QStringLiteral("clone"));
         },
         {{{53, 53}, blue, true}, {{306, 206}, blue, true}, {{310, 200}, QColor(Qt::black), true}}},
        {"marker naming itself shows only its mark", 1, SkinEditor2::Normal,
         [](SkinModel2& m) {
             // A marker that painted itself as its clone would come back to its own painting again
             // and again. The spot that was blue in the case before must stay white here, with the
             // black mark still drawn.
             auto* marker = SkinTest::addElement<SkinElementMarker>(m, m.rootElement(), QStringLiteral("mark"));
             marker->setX(300);
             marker->setY(200);
             marker->setNormalCloneId(QStringLiteral("mark"));
             marker->setActiveCloneId(QStringLiteral("nothing"));
         },
         {{{310, 200}, QColor(Qt::black), true}, {{306, 206}, white, true}}},
    };
    return cases;
}

QColor pixelAt(const QImage& image, const QPoint& at)
{
    // The position must lie inside the image, which probes() ensures in part by checking the size
    // of the grab first.
    return QColor(image.pixel(at)).toRgb();
}

// The number of pixels whose channels differ by more than fuzzy.
int differingPixels(const QImage& a, const QImage& b, int fuzzy)
{
    // Walks the size of a, so b must be at least as large; references() compares the sizes before
    // it calls this. A pixel counts once however many channels differ. With fuzzy 24 a difference
    // of 24 still passes and 25 counts.
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > fuzzy || std::abs(qGreen(p) - qGreen(q)) > fuzzy ||
                std::abs(qBlue(p) - qBlue(q)) > fuzzy)
                ++count;
        }
    }
    return count;
}

} // namespace

// Each test function builds its own model and gets a new canvas from every grab(), so no painting
// state passes from one row to the next.
class TestSkinEditorCanvasPaint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void probes_data();
    void probes();
    void textInsetAndColour();
    void references_data();
    void references();

private:
    QImage grab(SkinModel2& model, double zoom, SkinEditor2::DisplayState state);
};

// When this check fails QtTest runs none of the other test functions, so a missing font is
// reported once and not as a row of differing pictures.
void TestSkinEditorCanvasPaint::initTestCase()
{
    // The grabs are compared against pictures drawn with Debian's DejaVu fonts.
    QVERIFY2(QFontDatabase().families().contains(QStringLiteral("DejaVu Sans")),
             "fonts-dejavu-core is missing (see tools/install-deps.sh)");
}

QImage TestSkinEditorCanvasPaint::grab(SkinModel2& model, double zoom, SkinEditor2::DisplayState state)
{
    // The canvas is created after the model was filled and missed any signals sent until then, so
    // slotUpdateEditor() is called by hand. It has no parent and is destroyed on return, before
    // the caller's model.
    SkinEditor2 canvas(&model, nullptr);
    canvas.slotUpdateEditor();
    canvas.setZoom(zoom);
    canvas.displayState = state;
    // Without an alpha channel the pixels compare directly with the reference, which is converted
    // to the same format.
    return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TestSkinEditorCanvasPaint::probes_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < paintCases().size(); ++i)
        QTest::newRow(paintCases().at(i).name) << i;
}

void TestSkinEditorCanvasPaint::probes()
{
    QFETCH(int, index);
    const PaintCase& row = paintCases().at(index);
    SkinModel2 model;
    row.setup(model);
    const QImage image = grab(model, row.zoom, row.state);
    // Checked before the probes because their positions assume this size: the model's 640 x 480
    // times the zoom, so 2560 x 1920 at zoom 4.
    QCOMPARE(image.size(), QSize(int(640 * row.zoom), int(480 * row.zoom)));
    for (const Probe& probe : row.probes) {
        const QColor found = pixelAt(image, probe.at);
        const QString where = QStringLiteral("at (%1, %2): %3, expected %4%5")
                                  .arg(probe.at.x())
                                  .arg(probe.at.y())
                                  .arg(found.name(), probe.equal ? QString() : QStringLiteral("anything but "),
                                       probe.colour.name());
        // The probe passes when match and expectation agree. White found where red is ruled out
        // gives false == false, which is a pass.
        QVERIFY2((found == probe.colour) == probe.equal, qPrintable(where));
    }
}

void TestSkinEditorCanvasPaint::textInsetAndColour()
{
    // Border 3 and radius 10: the text keeps max(10 / 2, 3) = 5 pixels from every side.
    SkinModel2 model;
    model.setGrid(4);
    auto* text = SkinTest::addElement<SkinElementText>(model, model.rootElement(), QStringLiteral("t"));
    text->setX(100);
    text->setY(100);
    text->setWidth(200);
    text->setHeight(60);
    text->setBorderWidth(3);
    text->setBorderRadius(10);
    text->setBorderColor(red);
    text->setBackgroundColor(white);
    text->setTextColor(blue);
    text->setTextAlign(0);
    text->setText(QStringLiteral("HHHH"));
    const QImage image = grab(model, 1, SkinEditor2::Normal);
    // Starts as a null rectangle, which a union ignores, so the first ink pixel becomes the whole
    // rectangle and later ones stretch it.
    QRect ink;
    // The scan reaches beyond the element, which covers 100 to 299 across and 100 to 159 down, so
    // ink that strays out to the left or top is found too.
    for (int y = 95; y < 170; ++y)
        for (int x = 95; x < 310; ++x) {
            const QRgb p = image.pixel(x, y);
            // Takes blue that covers more than about half a pixel. A pixel covered to 40 percent
            // on white is (153, 153, 255) and is left out, as are the red border and the grey
            // grid, whose red is 192.
            if (qBlue(p) > 150 && qRed(p) < 120 && qGreen(p) < 120)
                ink |= QRect(x, y, 1, 1);
        }
    QVERIFY(!ink.isEmpty());
    // "H" has no side bearing to speak of; its top lies below the line's ascent.
    QVERIFY2(ink.left() >= 105 && ink.left() <= 107, qPrintable(QString::number(ink.left())));
    QVERIFY2(ink.top() >= 105 && ink.top() <= 112, qPrintable(QString::number(ink.top())));
    // Aligned right it keeps the same distance from the right side.
    text->setTextAlign(2);
    const QImage right = grab(model, 1, SkinEditor2::Normal);
    int rightmost = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 100; x < 310; ++x) {
            const QRgb p = right.pixel(x, y);
            if (qBlue(p) > 150 && qRed(p) < 120 && qGreen(p) < 120)
                rightmost = std::max(rightmost, x);
        }
    // The element's last column is 299, so 5 pixels of distance end the text at 294 at most. If no
    // ink is found rightmost stays 0 and the lower bound fails.
    QVERIFY2(rightmost >= 292 && rightmost <= 294, qPrintable(QString::number(rightmost)));
}

void TestSkinEditorCanvasPaint::references_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("state");
    // The row names are also the names of the reference files, so renaming a row means renaming
    // its picture.
    QTest::newRow("one-of-each-100") << 1.0 << int(SkinEditor2::Normal);
    QTest::newRow("one-of-each-200-mouseover") << 2.0 << int(SkinEditor2::MouseOver);
    QTest::newRow("one-of-each-400-selected") << 4.0 << int(SkinEditor2::Selected);
}

void TestSkinEditorCanvasPaint::references()
{
    QFETCH(double, zoom);
    QFETCH(int, state);
    SkinModel2 model;
    model.setWidth(480);
    model.setHeight(140);
    model.setGrid(8);
    model.setMarginLeft(4);
    model.setMarginTop(4);
    buildOneOfEach(model);
    // The casts below check nothing: they rely on buildOneOfEach() giving these ids to elements of
    // these kinds.
    auto* text = static_cast<SkinElementText*>(model.rootElement()->findDescendant(QStringLiteral("text"), false));
    text->setBorderRadius(6);
    text->setBorderWidth(2);
    text->setBorderColor(QColor(40, 90, 160));
    text->setTextColor(QColor(20, 20, 20));
    text->setText(QStringLiteral("Skin text"));
    auto* button = static_cast<SkinElementButton*>(model.rootElement()->findDescendant(QStringLiteral("btn"), false));
    button->setOverImage(solid(QColor(38, 117, 197), 12, 8));
    static_cast<SkinElementMarker*>(model.rootElement()->findDescendant(QStringLiteral("mark"), false))
        ->setNormalCloneId(QStringLiteral("img"));
    // The text is current and the rectangle merely selected, so both kinds of frame appear in one
    // picture, together with the highlight on a third element.
    model.setCurrentElement(text);
    model.addToSelection(text);
    model.addToSelection(model.rootElement()->findDescendant(QStringLiteral("rect"), false));
    model.setHighlightedElement(model.rootElement()->findDescendant(QStringLiteral("hot"), false));

    const QImage image = grab(model, zoom, SkinEditor2::DisplayState(state));
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Empty when the file does not exist. That is checked after the writing branch, since a new
    // row has no reference yet when it is first written.
    const QString reference = QFINDTESTDATA(QStringLiteral("canvas-references/%1.png").arg(name));
    // Unset, 0 or a value that is not a number reads as 0 and leads to the comparison.
    if (qEnvironmentVariableIntValue("SKINCANVAS_WRITE_REFERENCES")) {
        // The source folder, from this file's name as the compiler saw it.
        const QString sourceFolder =
            QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).absoluteFilePath(QFileInfo(QStringLiteral(__FILE__)).path());
        const QString target = QStringLiteral("%1/canvas-references/%2.png").arg(sourceFolder, name);
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QVERIFY(image.save(target));
        // A run that writes has compared nothing, so it is reported as skipped and not as passed.
        QSKIP("reference written");
    }
    QVERIFY2(!reference.isEmpty(), qPrintable(name));
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    // Also catches a reference that could not be read, whose size is empty, and guards the pixel
    // loop in differingPixels().
    QCOMPARE(image.size(), expected.size());
    // Font rendering may differ in a few edge pixels between library versions.
    const int differing = differingPixels(image, expected, 24);
    // One pixel in 500 may differ. At zoom 1 that is 480 * 140 / 500 = 134 pixels, at zoom 4 it is
    // 2150.
    if (differing > image.width() * image.height() / 500) {
        image.save(name + QStringLiteral("-actual.png"));
        QFAIL(qPrintable(QStringLiteral("%1 pixels differ from %2").arg(differing).arg(reference)));
    }
}

SKINEDITOR_TEST_MAIN(TestSkinEditorCanvasPaint)
#include "tst_skineditorcanvaspaint.moc"
