// The action, modifier and canvas-settings commands through the real editor window: the panel's
// signals reach the window's slots, which push the commands. Checked on the element's lists, the
// skin's XML after redo and undo, the command texts, and which commands merge. Commands are also
// dropped in every state, so that a sanitizer run sees every record freed exactly once.
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinActionCommands.h"

#include <memory>

using namespace SkinEditorTest;
using namespace SkinTest;

namespace {

// Drives a real DialogSkin2 by emitting the signals of its properties panel, then checks the undo
// stack, the element's lists and the skin's XML. Before each test, init builds a new window and
// puts its records straight into the model, so the stack starts empty and text(0) names the first
// command a test causes. Records are compared by pointer where identity matters and through this
// helper where only their order does. Undo counts as correct when writeXml gives the same bytes as
// before the edit. The ownership checks drop commands in different states and then read the
// records that must have survived.
QStringList values(const SkinElement* element)
{
    QStringList list;
    for (const SkinElementAction* action : element->actions())
        list << action->value();
    return list;
}

// An element edit as the canvas branch pushes it: another class with the settings' ids.
class ForeignCommand : public QUndoCommand {
public:
    // The id is chosen by the test, because QUndoStack offers a new command to the top one only
    // when both return the same id and that id is not -1.
    explicit ForeignCommand(int id)
        : m_id(id)
    {
    }
    int id() const override { return m_id; }
    // Refusing here keeps a later settings command from being absorbed into this one. Undo and
    // redo are those of QUndoCommand, so the command leaves the skin as it is.
    bool mergeWith(const QUndoCommand*) override { return false; }

private:
    int m_id;
};

} // namespace

class TestSkinActionCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createUndoRedo();
    void modifyUndoThenClear();
    void rearrange_data();
    void rearrange();
    void deleteSeveralAndUndo();
    void deleteAll_data();
    void deleteAll();
    void settingsMerge_data();
    void settingsMerge();
    void settingsRefuseOtherClasses();
    void ownershipInEveryState();

private:
    // Has to outlive the window, so that a prompt raised while the window closes still finds a
    // handler; cleanup keeps that order.
    std::unique_ptr<PromptRecorder> m_prompts;
    DialogSkin2* m_window = nullptr;
    // Model and stack are fetched from the window and not deleted here. After cleanup these
    // pointers are stale until the next init sets them again.
    SkinModel2* m_model = nullptr;
    QUndoStack* m_stack = nullptr;
    SkinElementRectangle* m_box = nullptr;
    SkinElementText* m_label = nullptr;
};

// The recorder comes before the window, so prompts are answered from its constructor on. The
// settings are cleared first because the tests of this program share one store and the window must
// start from defaults.
void TestSkinActionCommands::init()
{
    QSettings().clear();
    m_prompts = std::make_unique<PromptRecorder>();
    m_window = new DialogSkin2;
    m_model = m_window->model();
    m_stack = m_window->undoStack();
    m_box = addElement<SkinElementRectangle>(*m_model, m_model->rootElement(), QStringLiteral("box"));
    m_label = addElement<SkinElementText>(*m_model, m_model->rootElement(), QStringLiteral("label"));
    // Three actions that differ only in their value, so that values() can show their order as A,
    // B, C.
    for (const char* value : {"A", "B", "C"})
        addAction(m_box, 32, 3, QLatin1String(value), QString(), QStringLiteral("label"));
    addAction(m_label, 33, 8, QStringLiteral("L"), QString(), QStringLiteral("box"));
    addModifier(m_box, 1, 1, 0.0f, 1.0f);
    // The records above went in without a command, so the window is told of the change by hand.
    emit m_model->changed();
}

void TestSkinActionCommands::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_prompts.reset();
}

void TestSkinActionCommands::createUndoRedo()
{
    const QByteArray before = m_model->writeXml(nullptr);
    // From the signal on, the record belongs to the command. The list must then hold this very
    // pointer, not a copy, both after the push and after the redo.
    auto* action = new SkinElementAction(m_box);
    action->setActionType(44);
    action->setSource(3);
    action->setTarget(QStringLiteral("_main"));
    emit m_window->properties()->signalCreateAction(m_box, action);
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), QStringLiteral("Create Action"));
    QCOMPARE(m_box->actions().last(), action);
    const QByteArray after = m_model->writeXml(nullptr);
    QVERIFY(after != before);
    // Counting the opening tags shows that exactly one action was added to the file, which the
    // plain inequality above would not.
    QCOMPARE(after.count("<action>"), before.count("<action>") + 1);
    m_stack->undo();
    QCOMPARE(m_box->actions().size(), 3);
    QCOMPARE(m_model->writeXml(nullptr), before);
    m_stack->redo();
    QCOMPARE(m_box->actions().last(), action);
    QCOMPARE(m_model->writeXml(nullptr), after);
}

// Replaces a record and clears the stack once in each state. The command owns whichever record is
// not in the element's list: the new one after undo, the old one after redo. Reading the surviving
// record after clear() would touch freed memory if the command had deleted the wrong one.
void TestSkinActionCommands::modifyUndoThenClear()
{
    SkinElementModifier* old = m_box->modifiers().first();
    auto* changed = new SkinElementModifier(m_box);
    changed->setType(2);
    changed->setSource(11);
    changed->setFactor(3.0f);
    const QByteArray before = m_model->writeXml(nullptr);
    emit m_window->properties()->signalModifyModifier(m_box, changed, old);
    QCOMPARE(m_stack->text(0), QStringLiteral("Modify Modifier"));
    QCOMPARE(m_box->modifiers(), QVector<SkinElementModifier*>{changed});
    QVERIFY(m_model->writeXml(nullptr) != before);
    m_stack->undo();
    m_stack->clear(); // frees the new record, which is out of the list now
    QCOMPARE(m_box->modifiers(), QVector<SkinElementModifier*>{old});
    QCOMPARE(old->type(), 1);
    QCOMPARE(m_model->writeXml(nullptr), before);

    // The same for actions, cleared while the new record is in the list.
    SkinElementAction* oldAction = m_box->actions().at(1);
    auto* newAction = new SkinElementAction(m_box);
    newAction->setActionType(41);
    newAction->setSource(3);
    emit m_window->properties()->signalModifyAction(m_box, newAction, oldAction);
    QCOMPARE(m_stack->text(0), QStringLiteral("Modify Action"));
    QCOMPARE(m_box->actions().at(1), newAction);
    m_stack->clear(); // frees the old record
    QCOMPARE(m_box->actions().at(1)->actionType(), 41);
}

// "to" is a gap in the list as it stands before the move, not the final index. Moving A to 2 in A,
// B, C means the gap before C, which gives B, A, C with A at index 1. Position 3 is the end, and 4
// is treated like 3.
void TestSkinActionCommands::rearrange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("A to 2") << 0 << 2 << QStringList{"B", "A", "C"};
    QTest::newRow("C to 0") << 2 << 0 << QStringList{"C", "A", "B"};
    QTest::newRow("A to the end") << 0 << 3 << QStringList{"B", "C", "A"};
    QTest::newRow("A past the end") << 0 << 4 << QStringList{"B", "C", "A"};
    QTest::newRow("B to 1 (itself)") << 1 << 1 << QStringList{"A", "B", "C"};
    QTest::newRow("B to 0") << 1 << 0 << QStringList{"B", "A", "C"};
}

void TestSkinActionCommands::rearrange()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    emit m_window->properties()->signalRearrangeAction(m_box, m_box->actions().at(from), to);
    // Holds for the row that moves B onto itself too: the order stays the same, but a command is
    // still pushed.
    QCOMPARE(m_stack->text(0), QStringLiteral("Rearrange Action"));
    QCOMPARE(values(m_box), order);
    m_stack->undo();
    QCOMPARE(values(m_box), (QStringList{"A", "B", "C"}));
    m_stack->redo();
    QCOMPARE(values(m_box), order);

    // Modifiers move the same way.
    addModifier(m_box, 2, 2, 0.0f, 1.0f);
    SkinElementModifier* first = m_box->modifiers().first();
    emit m_window->properties()->signalRearrangeModifier(m_box, first, 2);
    // The action's command is still on the stack, so the modifier's is found as the last one
    // executed: the index is 2 here, which makes it entry 1.
    QCOMPARE(m_stack->text(m_stack->index() - 1), QStringLiteral("Rearrange Modifier"));
    QCOMPARE(m_box->modifiers().last(), first);
}

void TestSkinActionCommands::deleteSeveralAndUndo()
{
    const QByteArray before = m_model->writeXml(nullptr);
    const QVector<SkinElementAction*> original = m_box->actions();
    // B goes first, then A, so the two commands remember positions in lists of different length.
    // Undo runs backwards and puts A at 0 and then B at 1; comparing with the saved pointers
    // proves that the same records return to their old places.
    emit m_window->properties()->signalDeleteAction(m_box, original.at(1));
    emit m_window->properties()->signalDeleteAction(m_box, original.at(0));
    emit m_window->properties()->signalDeleteModifier(m_box, m_box->modifiers().first());
    QCOMPARE(m_stack->text(0), QStringLiteral("Delete Action"));
    QCOMPARE(m_stack->text(2), QStringLiteral("Delete Modifier"));
    QCOMPARE(values(m_box), QStringList{"C"});
    QVERIFY(m_box->modifiers().isEmpty());
    m_stack->undo();
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(m_box->actions(), original);
    QCOMPARE(m_model->writeXml(nullptr), before);
}

// With nothing selected a command is still expected on the stack, but it empties no list.
void TestSkinActionCommands::deleteAll_data()
{
    QTest::addColumn<bool>("modifiers");
    QTest::addColumn<int>("selected");
    QTest::newRow("actions of two") << false << 2;
    QTest::newRow("modifiers of two") << true << 2;
    QTest::newRow("nothing selected") << false << 0;
}

void TestSkinActionCommands::deleteAll()
{
    QFETCH(bool, modifiers);
    QFETCH(int, selected);
    // Gives the label a modifier as well, so both elements own records of both kinds. Otherwise
    // the check that the other kind stays untouched would fail on the label.
    addModifier(m_label, 3, 4, 1.0f, 1.0f);
    if (selected > 0) {
        m_model->addToSelection(m_label);
        m_model->addToSelection(m_box);
    }
    const QByteArray before = m_model->writeXml(nullptr);
    emit m_window->properties()->signalDeleteActionsModifiers(modifiers);
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), modifiers ? QStringLiteral("Delete all Modifiers") : QStringLiteral("Delete all Actions"));
    for (SkinElement* element : {static_cast<SkinElement*>(m_box), static_cast<SkinElement*>(m_label)}) {
        const bool emptied = selected > 0;
        QCOMPARE(modifiers ? element->modifiers().isEmpty() : element->actions().isEmpty(), emptied);
        QVERIFY(modifiers ? !element->actions().isEmpty() : !element->modifiers().isEmpty());
    }
    // One undo must bring back the records of both elements, since the deletion was a single
    // command.
    m_stack->undo();
    QCOMPARE(m_model->writeXml(nullptr), before);
    QCOMPARE(values(m_box), (QStringList{"A", "B", "C"}));
}

// "steps" is the number of stack entries left. Merging looks only at the command on top, so top,
// left, top stays at 3 although the first and last margin are the same, while three grid changes
// in a row become 1.
void TestSkinActionCommands::settingsMerge_data()
{
    using P = SkinProperties;
    QTest::addColumn<QList<int>>("properties");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("steps");
    QTest::newRow("width twice") << QList<int>{P::CanvasWidth, P::CanvasWidth} << QList<int>{700, 800} << 1;
    QTest::newRow("width then height") << QList<int>{P::CanvasWidth, P::CanvasHeight} << QList<int>{700, 300} << 2;
    QTest::newRow("margins alternating") << QList<int>{P::CanvasMarginTop, P::CanvasMarginLeft, P::CanvasMarginTop}
                                         << QList<int>{10, 20, 30} << 3;
    QTest::newRow("grid three times") << QList<int>{P::CanvasGrid, P::CanvasGrid, P::CanvasGrid}
                                      << QList<int>{5, 6, 7} << 1;
}

void TestSkinActionCommands::settingsMerge()
{
    QFETCH(QList<int>, properties);
    QFETCH(QList<int>, values);
    QFETCH(int, steps);
    const QByteArray before = m_model->writeXml(nullptr);
    for (int i = 0; i < properties.size(); ++i) {
        const auto property = SkinProperties::CanvasProperties(properties.at(i));
        emit m_window->properties()->signalSkinSettingsChanged(values.at(i), property);
        // Read back from the model after each signal, so a merged command must still apply its own
        // value.
        QCOMPARE(ModifySkinSettingsCommand::settingValue(m_model, property), values.at(i));
    }
    QCOMPARE(m_stack->count(), steps);
    QCOMPARE(m_stack->text(0), QStringLiteral("Modify Skin Settings"));
    // The canvas takes over the skin's size.
    QCOMPARE(m_window->canvas()->canvasWidth, m_model->width());
    QCOMPARE(m_window->canvas()->canvasHeight, m_model->height());
    // The number of undos differs per row. A merged entry must go back to the value before its
    // first change: 700 then 800 returns to 640, not to 700.
    while (m_stack->canUndo())
        m_stack->undo();
    QCOMPARE(m_model->writeXml(nullptr), before);
    QCOMPARE(m_model->width(), 640);
    QCOMPARE(m_model->grid(), 1);
}

// The first settings command is asked to merge with the foreign one and must refuse by class, not
// just by id. The next settings change then finds the foreign command on top, so it becomes a
// third entry, and undoing it gives 900.
void TestSkinActionCommands::settingsRefuseOtherClasses()
{
    emit m_window->properties()->signalSkinSettingsChanged(900, SkinProperties::CanvasWidth);
    // An element edit with the same id follows: no merge, no cast of the wrong class.
    m_stack->push(new ForeignCommand(SkinProperties::CanvasWidth));
    QCOMPARE(m_stack->count(), 2);
    emit m_window->properties()->signalSkinSettingsChanged(950, SkinProperties::CanvasWidth);
    QCOMPARE(m_stack->count(), 3);
    m_stack->undo();
    QCOMPARE(m_model->width(), 900);
}

void TestSkinActionCommands::ownershipInEveryState()
{
    // Built but never run: each command frees what it was handed.
    delete new CreateActionUndoCommand(m_model, m_box, new SkinElementAction(m_box));
    delete new ModifyModifierUndoCommand(m_model, m_box, new SkinElementModifier(m_box), m_box->modifiers().first());
    // A deletion that never ran has taken nothing out of the list, so destroying it must leave the
    // action alive; the size of 3 below counts on that.
    delete new DeleteActionUndoCommand(m_model, m_box, m_box->actions().first());
    QCOMPARE(m_box->actions().size(), 3);

    // Run, undone, redone, then dropped in both states.
    auto* created = new SkinElementModifier(m_box);
    emit m_window->properties()->signalCreateModifier(m_box, created);
    QCOMPARE(m_stack->text(0), QStringLiteral("Create Modifier"));
    emit m_window->properties()->signalDeleteAction(m_box, m_box->actions().first());
    m_stack->undo();
    m_stack->undo();
    // Has to come before clear(), while the pointer is still owned by the undone command.
    QVERIFY(!m_box->modifiers().contains(created));
    m_stack->clear(); // frees the created modifier, which is out of the list
    emit m_window->properties()->signalDeleteAction(m_box, m_box->actions().first());
    m_stack->clear(); // frees the deleted action
    QCOMPARE(values(m_box), (QStringList{"B", "C"}));
}

// Defines main with the class name as application name. The moc output is included below because
// the class with Q_OBJECT is declared in this source file.
SKINEDITOR_TEST_MAIN(TestSkinActionCommands)
#include "tst_skinactioncommands.moc"
