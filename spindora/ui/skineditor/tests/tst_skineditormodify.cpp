// The property-edit command through the window's slot: which elements of a mixed selection one
// edit changes, that undo gives back the skin exactly (its XML), which series of edits merge into
// one step, that a foreign command of the same id is refused, and that snapshots never free what
// the live elements hold (run under ASan to see the last).
#include "CanvasTestSupport.h"
#include "SkinEditorTestSupport.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/ui/skineditor/ModifyElementsUndoCommand.h"
#include "spindora/ui/skineditor/SkinElementCommands.h"

#include <functional>
#include <memory>

using namespace SkinEditorTest;
using namespace CanvasTest;
using P = SkinProperties;

namespace {

// Each test selects elements, fills a template element with a value and emits the canvas signal,
// then checks the elements and the undo stack. Every row starts with a fresh window holding one
// element of each kind, found by these ids. Where XML is compared, the copy taken before the edit
// shows both what changed and what undo must restore. Changed ids are collected in the order of
// this list, so expected lists must keep that order.
const QStringList allKinds = {"rect", "text", "box", "img", "btn", "svg", "swf", "ext", "hot", "mark"};

// One edit and its expected reach. The template's class counts as well as the property: unload on
// hide set to true reaches swf and ext from an swf template, but nothing from an external one.
struct PropertyCase {
    const char* name;
    P::PropertiesElements property;
    std::function<SkinElement*(Skin*)> makeTemplate;
    QStringList changed;
};

// Turns a setter into a factory, so that a row builds its template only when it runs, in that
// row's skin. Callers name Kind because it cannot be deduced from a lambda. The setter is captured
// by value since the factory outlives this call.
template <class Kind>
std::function<SkinElement*(Skin*)> make(std::function<void(Kind*)> set)
{
    return [set](Skin* skin) {
        auto* element = new Kind(skin);
        set(element);
        return element;
    };
}

const QVector<PropertyCase>& propertyCases()
{
    // Static because appliesByKind() keeps a reference to a row, and its data function hands out
    // only indexes into this list.
    static const QVector<PropertyCase> cases = {
        {"id on every kind", P::PropId, make<SkinElement>([](auto* e) { e->setId(QStringLiteral("same")); }),
         allKinds},
        {"x on every kind", P::PropX, make<SkinElement>([](auto* e) { e->setAbsoluteX(77, false); }), allKinds},
        {"anchor beyond 8 refused", P::PropAnchor, make<SkinElement>([](auto* e) { e->setAnchor(9); }), {}},
        {"width on boxes, forced below 5", P::PropWidth,
         make<SkinElementRectangle>([](auto* e) { e->setWidth(3, true); }),
         {"rect", "text", "box", "svg", "swf", "ext"}},
        {"border colour on rectangles and texts", P::PropBorderColor,
         make<SkinElementRectangle>([](auto* e) { e->setBorderColor(Qt::red); }), {"rect", "text"}},
        {"border colour from a plain template", P::PropBorderColor,
         make<SkinElement>([](auto*) {}), {}},
        {"text on texts", P::PropText, make<SkinElementText>([](auto* e) { e->setText(QStringLiteral("new")); }),
         {"text"}},
        {"mask on containers", P::PropContainerMask, make<SkinElementContainer>([](auto* e) { e->setMask(true); }),
         {"box"}},
        {"image on images and buttons", P::PropImage,
         make<SkinElementImage>([](auto* e) { e->setImage(SkinTest::pattern(5, 5, 9)); }), {"img", "btn"}},
        {"over image on buttons", P::PropButtonOverImage,
         make<SkinElementButton>([](auto* e) { e->setOverImage(SkinTest::pattern(5, 5, 9)); }), {"btn"}},
        {"svg normal state", P::PropSvgNormal,
         make<SkinElementSvg>([](auto* e) { e->setSvgNormal(SkinTest::blueCircleSvg()); }), {"svg"}},
        {"unload on hide from an swf template", P::PropSwfUnloadOnHide,
         make<SkinElementSwf>([](auto* e) { e->setUnloadOnHide(true); }), {"swf", "ext"}},
        {"unload on hide from an external template", P::PropSwfUnloadOnHide,
         make<SkinElementExternal>([](auto* e) { e->setUnloadOnHide(true); }), {}},
        {"url on externals", P::PropExternalUrl,
         make<SkinElementExternal>([](auto* e) { e->setUrl(QStringLiteral("http://example.org/")); }), {"ext"}},
        {"distortion distance on hotspots", P::PropHotspotDistance,
         make<SkinElementHotspot>([](auto* e) { e->setDistortDistance(12.0f); }), {"hot"}},
        {"clone id on markers", P::PropMarkerActiveClone,
         make<SkinElementMarker>([](auto* e) { e->setActiveCloneId(QStringLiteral("rect")); }), {"mark"}},
        {"a sound property changes nothing", P::PropSoundLevel, make<SkinElement>([](auto*) {}), {}},
    };
    return cases;
}

// A command of another class with the id of the x property, as the skin-settings commands have.
class ForeignCommand : public QUndoCommand {
public:
    // QUndoStack tries a merge only between commands of equal id. With any other id the stack
    // would never ask, and the refusal would go untested.
    int id() const override { return P::PropX; }
    void redo() override {}
    void undo() override {}
    bool mergeWith(const QUndoCommand*) override { return false; }
};

} // namespace

class TestSkinEditorModify : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void appliesByKind_data();
    void appliesByKind();
    void merging_data();
    void merging();
    void foreignCommandNeverMerges();
    void swfMovieGivesItsSize_data();
    void swfMovieGivesItsSize();
    void snapshotsNeverFreeLiveContent();

private:
    SkinElement* element(const QString& id) const { return m_model->rootElement()->findDescendant(id, false); }
    void select(const QStringList& ids);
    // Emits the canvas's own signal, so the edit reaches the stack through the window and not
    // through a command built here. The template is handed over: no test deletes it afterwards.
    void modify(SkinElement* templateElement, P::PropertiesElements property)
    {
        emit m_window->canvas()->signalModifySelectedElements(templateElement, property);
    }

    // Made before the window and reset after its deletion, so it is there for the window's whole
    // life, destructor included.
    std::unique_ptr<PromptRecorder> m_prompts;
    DialogSkin2* m_window = nullptr;
    SkinModel2* m_model = nullptr;
    QUndoStack* m_stack = nullptr;
};

void TestSkinEditorModify::init()
{
    QSettings().clear();
    m_prompts = std::make_unique<PromptRecorder>();
    m_window = new DialogSkin2;
    m_model = m_window->model();
    m_stack = m_window->undoStack();
    buildOneOfEach(*m_model);
    emit m_model->changed();
}

void TestSkinEditorModify::cleanup()
{
    delete m_window;
    m_prompts.reset();
}

void TestSkinEditorModify::select(const QStringList& ids)
{
    m_model->clearSelection();
    for (const QString& id : ids) {
        SkinElement* each = element(id);
        QVERIFY2(each, qPrintable(id));
        if (!m_model->currentElement)
            m_model->setCurrentElement(each);
        m_model->addToSelection(each);
    }
}

void TestSkinEditorModify::appliesByKind_data()
{
    // The rows carry an index because QFETCH needs a type known to the meta-object system, and
    // PropertyCase is not declared as one.
    QTest::addColumn<int>("index");
    for (int i = 0; i < propertyCases().size(); ++i)
        QTest::newRow(propertyCases().at(i).name) << i;
}

void TestSkinEditorModify::appliesByKind()
{
    QFETCH(int, index);
    const PropertyCase& row = propertyCases().at(index);
    select(allKinds);
    // By pointer: the id row renames them all.
    QMap<QString, SkinElement*> elements;
    QMap<QString, QByteArray> before;
    for (const QString& id : allKinds) {
        elements.insert(id, element(id));
        before.insert(id, elementXml(element(id)));
    }
    const QByteArray skinBefore = skinXml(*m_model);

    modify(row.makeTemplate(m_model), row.property);
    // The count is 1 for every row: a step is pushed even when no element changes, as with anchor
    // 9.
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), QStringLiteral("Modify Elements"));
    QStringList changed;
    for (const QString& id : allKinds) {
        // The map keys stay the old ids even when the elements are renamed. In the width row the
        // XML of img, btn, hot and mark stays equal, which leaves the six expected ids.
        if (elementXml(elements.value(id)) != before.value(id))
            changed << id;
    }
    QCOMPARE(changed, row.changed);

    m_stack->undo();
    QCOMPARE(skinXml(*m_model), skinBefore);
    m_stack->redo();
    QStringList changedAgain;
    for (const QString& id : allKinds) {
        if (elementXml(elements.value(id)) != before.value(id))
            changedAgain << id;
    }
    QCOMPARE(changedAgain, row.changed);
    // A second undo shows that the redo did not spoil the state the command keeps for going back.
    m_stack->undo();
    QCOMPARE(skinXml(*m_model), skinBefore);
}

void TestSkinEditorModify::merging_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<bool>("otherSelectionBetween");
    QTest::addColumn<int>("steps");
    QTest::newRow("x three times") << int(P::PropX) << false << 1;
    QTest::newRow("x, another selection, x") << int(P::PropX) << true << 2;
    QTest::newRow("text typed") << int(P::PropText) << false << 1;
    QTest::newRow("image three times") << int(P::PropImage) << false << 3;
    QTest::newRow("swf movie three times") << int(P::PropSwfData) << false << 3;
}

void TestSkinEditorModify::merging()
{
    QFETCH(int, property);
    QFETCH(bool, otherSelectionBetween);
    QFETCH(int, steps);
    const auto prop = P::PropertiesElements(property);
    const QByteArray original = skinXml(*m_model);
    // Makes the template for edit n, each time with a new value: x 20, 21, 22; text "a", "ab",
    // "abc"; movies 50, 51, 52 wide; images 4, 5, 6 wide. The two elements not returned are
    // deleted here. The text template also serves the x rows, since x applies to every kind.
    auto makeTemplate = [&](int n) -> SkinElement* {
        auto* text = new SkinElementText(m_model);
        text->setAbsoluteX(20 + n, false);
        text->setText(QStringLiteral("abc").left(n + 1));
        auto* swf = new SkinElementSwf(m_model);
        swf->setSwfData(swfMovie(50 + n, 40));
        auto* image = new SkinElementImage(m_model);
        image->setImage(SkinTest::pattern(4 + n, 4));
        if (prop == P::PropImage) {
            delete text;
            delete swf;
            return image;
        }
        if (prop == P::PropSwfData) {
            delete text;
            delete image;
            return swf;
        }
        delete swf;
        delete image;
        return text;
    };
    const QStringList first = prop == P::PropText ? QStringList{"text"}
                              : prop == P::PropImage ? QStringList{"img"}
                              : prop == P::PropSwfData ? QStringList{"swf"}
                                                       : QStringList{"rect", "text"};
    select(first);
    modify(makeTemplate(0), prop);
    if (otherSelectionBetween) {
        // rect is in both selections, so a merge that compared only the property would join edits
        // of different sets of elements.
        select({"rect"});
        modify(makeTemplate(1), prop);
        select(first);
    }
    modify(makeTemplate(1), prop);
    modify(makeTemplate(2), prop);
    // With the other selection there are three steps: x 20 on both elements, x 21 on rect alone,
    // then x 21 and 22 on both, merged. Without it, x and text end as one step, while image and
    // movie edits stay three.
    QCOMPARE(m_stack->count(), otherSelectionBetween ? 3 : steps);
    if (first.size() == 1)
        QCOMPARE(m_stack->text(0), QStringLiteral("Modify Element \"%1\"").arg(first.first()));
    if (prop == P::PropText)
        QCOMPARE(static_cast<SkinElementText*>(element("text"))->text(), QStringLiteral("abc"));
    if (prop == P::PropX)
        QCOMPARE(element("rect")->absoluteX(), 22);
    // However many steps there are, the starting XML must come back, so a merged step has to keep
    // the state from before its first edit, not its last.
    while (m_stack->canUndo())
        m_stack->undo();
    QCOMPARE(skinXml(*m_model), original);
    // A merged step redone gives the last value of the series.
    while (m_stack->canRedo())
        m_stack->redo();
    if (prop == P::PropText)
        QCOMPARE(static_cast<SkinElementText*>(element("text"))->text(), QStringLiteral("abc"));
    if (prop == P::PropX)
        QCOMPARE(element("text")->absoluteX(), 22);
}

void TestSkinEditorModify::foreignCommandNeverMerges()
{
    select({"rect"});
    auto* templateElement = new SkinElement(m_model);
    templateElement->setAbsoluteX(200, false);
    modify(templateElement, P::PropX);
    // The stack offers the merge to the command below, a modify command of the same id.
    m_stack->push(new ForeignCommand);
    // Two steps mean that the modify command refused the foreign one. Equal ids do not prove equal
    // classes, so a merge on the id alone would treat ForeignCommand as a modify command.
    QCOMPARE(m_stack->count(), 2);
    auto* again = new SkinElement(m_model);
    again->setAbsoluteX(210, false);
    modify(again, P::PropX);
    QCOMPARE(m_stack->count(), 3);
    QCOMPARE(element("rect")->absoluteX(), 210);
}

void TestSkinEditorModify::swfMovieGivesItsSize_data()
{
    QTest::addColumn<QByteArray>("movie");
    // The size expected after the edit. 100 x 20 is what the element has before it, so those rows
    // expect the size to stay.
    QTest::addColumn<QSize>("size");
    QTest::newRow("320 x 240 stage") << swfMovie(320, 240) << QSize(320, 240);
    QTest::newRow("stage of 4 x 4 is not stored") << swfMovie(4, 4) << QSize(100, 20);
    QTest::newRow("not a movie") << QByteArray("FWS garbage") << QSize(100, 20);
}

void TestSkinEditorModify::swfMovieGivesItsSize()
{
    QFETCH(QByteArray, movie);
    QFETCH(QSize, size);
    select({"swf"});
    auto* templateElement = new SkinElementSwf(m_model);
    templateElement->setSwfData(movie);
    modify(templateElement, P::PropSwfData);
    auto* swf = static_cast<SkinElementSwf*>(element("swf"));
    // The bytes are stored as given, even when no size is taken from them.
    QCOMPARE(swf->swfData(), movie);
    QCOMPARE(QSize(swf->width(), swf->height()), size);
    // One undo brings back both the size and the empty movie, so the edit and its resizing are a
    // single step.
    m_stack->undo();
    QCOMPARE(QSize(swf->width(), swf->height()), QSize(100, 20));
    QVERIFY(swf->swfData().isEmpty());
}

void TestSkinEditorModify::snapshotsNeverFreeLiveContent()
{
    // The container holds a child, an action and a modifier that its snapshots share.
    auto* box = static_cast<SkinElementContainer*>(element("box"));
    auto* child = SkinTest::addElement<SkinElementRectangle>(*m_model, box, QStringLiteral("child"));
    SkinTest::addAction(box, 7, 3, QStringLiteral("v"), QString(), QString());
    SkinTest::addModifier(box, 2, 1, 0.5f, 1.0f);
    select({"box"});
    auto* templateElement = new SkinElementContainer(m_model);
    templateElement->setMask(true);
    modify(templateElement, P::PropContainerMask);

    // A child added after the edit and taken back again, then the edit undone.
    m_stack->push(new ReparentElementUndoCommand(m_model, element("rect"), box));
    QCOMPARE(box->children().size(), 2);
    // Takes rect out of the box again; the next undo reverts the mask. After both, the box must
    // hold the very same child pointer, not a copy.
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(box->children(), QVector<SkinElement*>{child});
    QCOMPARE(box->actions().size(), 1);
    QCOMPARE(box->modifiers().size(), 1);

    // The commands deleted while their targets live: the content stays whole.
    m_stack->redo();
    // The mask edit is done and the reparenting undone here, so clear() destroys a command in each
    // state. The reads below would touch freed memory if a snapshot had deleted the child or the
    // action.
    m_stack->clear();
    QCOMPARE(child->parent(), box);
    QCOMPARE(child->id(), QStringLiteral("child"));
    QCOMPARE(box->actions().first()->value(), QStringLiteral("v"));
    // clear() drops the history without undoing it, so the redone mask stays.
    QVERIFY(box->mask());
}

SKINEDITOR_TEST_MAIN(TestSkinEditorModify)
#include "tst_skineditormodify.moc"
