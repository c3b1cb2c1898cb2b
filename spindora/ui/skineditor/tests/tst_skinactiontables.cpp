// The action and modifier tables and their editor dialogs on a small skin: the vocabulary, the
// dialogs' fields per action type and what OK commits (unknown ids included), the tables' cells,
// target lists, commit routing, selection after list changes, hovering, drops and context menu.
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/ActionEditor.h"
#include "spindora/ui/skineditor/EditTable.h"
#include "spindora/ui/skineditor/ModifierEditor.h"
#include "spindora/ui/skineditor/SkinActionVocabulary.h"

#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <functional>
#include <memory>

using namespace SkinEditorTest;
using namespace SkinTest;

// Works the two tables and their editors without a window around them: each test builds a table on
// a fresh SkinModel2, hands it an element and sends it mouse, drag or menu events, or puts an
// editor directly on a row. Nothing receives the edit signals except QSignalSpy, so the element's
// lists stay as init filled them unless a test changes them itself. The spies store arguments as
// QVariant, which is why the pointer types are declared as metatypes here and registered in
// initTestCase. Records that arrive as new ones belong to the test, which frees them.
Q_DECLARE_METATYPE(SkinElement*)
Q_DECLARE_METATYPE(SkinElementAction*)
Q_DECLARE_METATYPE(SkinElementModifier*)

namespace {

// The fields of an action copied by value, so that a committed record can be compared with an
// expected row or with the original, although they are different objects.
struct ActionFields {
    int type;
    int source;
    QString value;
    QString value2;
    QString target;
};

ActionFields fieldsOf(const SkinElementAction* action)
{
    return {action->actionType(), action->source(), action->value(), action->value2(), action->target()};
}

bool operator==(const ActionFields& a, const ActionFields& b)
{
    return a.type == b.type && a.source == b.source && a.value == b.value && a.value2 == b.value2
           && a.target == b.target;
}

// Found by QCOMPARE for its failure text; QtTest frees the returned buffer. The three strings go
// into one arg() call because chained calls would also replace markers inside the values: a value
// of "%4" would be overwritten by value2.
char* toString(const ActionFields& f)
{
    return QTest::toString(QStringLiteral("type %1 source %2 value '%3' value2 '%4' target '%5'")
                               .arg(f.type)
                               .arg(f.source)
                               .arg(f.value, f.value2, f.target));
}

// Selects by the stored id, not by position or text, and so triggers the same index change as a
// user's choice. A failed check leaves only this helper: the box keeps its entry and the calling
// test runs on.
void selectData(QComboBox* box, int id)
{
    const int index = box->findData(id);
    QVERIFY2(index >= 0, qPrintable(QString::number(id)));
    box->setCurrentIndex(index);
}

// Runs work on the modal dialog of type D once the table has opened it (polled, bounded).
template <typename D>
void onNextDialog(QWidget* table, std::function<void(D*)> work)
{
    // Call this before the click that opens the dialog: the modal dialog blocks the caller, and
    // the timer then fires inside the dialog's own event loop. As a child of the table, the timer
    // cannot outlive it.
    auto* timer = new QTimer(table);
    // Shared, because the lambda's own copies are const and the count must last from one tick to
    // the next.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, table, [table, timer, work, tries] {
        D* dialog = table->findChild<D*>();
        if (dialog == nullptr || !dialog->isVisible()) {
            // At one tick every 10 ms, the 501st miss gives up after about five seconds. The work
            // then never runs.
            if (++*tries > 500)
                timer->deleteLater();
            return;
        }
        // Stopped before the work starts, so that no further tick can run it a second time if it
        // spins an event loop.
        timer->stop();
        timer->deleteLater();
        work(dialog);
    });
    timer->start(10);
}

// The centre of a cell in table coordinates. The column border is taken as the right edge, and row
// + 1 skips the header: with rows of 24 pixels, row 0 gives y = 24 + 12 = 36. Passing rowCount()
// hits the add row below the records.
QPoint cellPoint(const TwEditTable& table, int row, int column = 0)
{
    return QPoint(table.columnBorder(column) - table.columnWidth(column) / 2,
                  (row + 1) * table.rowHeight() + table.rowHeight() / 2);
}

} // namespace

// Lets the data tables carry an expected record as a column. It stands outside the unnamed
// namespace because the macro specialises a Qt template, which has to happen at global scope.
Q_DECLARE_METATYPE(ActionFields)

class TestSkinActionTables : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void vocabulary();
    void actionParameters_data();
    void actionParameters();
    void targetListSwap();
    void typeChangeClearsValues();
    void actionCommit_data();
    void actionCommit();
    void unknownIdsSurviveOk_data();
    void unknownIdsSurviveOk();
    void modifierEditor();
    void targetLists();
    void cells();
    void commitRouting_data();
    void commitRouting();
    void selectionFollowsList();
    void hoverTarget();
    void drops_data();
    void drops();
    void contextMenu_data();
    void contextMenu();

private:
    // Rebuilt for each test. The element pointers below lead into this skin, so they are stale
    // between cleanup and the next init.
    std::unique_ptr<SkinModel2> m_model;
    SkinElementContainer* m_parent = nullptr;
    SkinElementRectangle* m_element = nullptr;
    SkinElementText* m_other = nullptr;
};

void TestSkinActionTables::initTestCase()
{
    // Done once, before the first test, since the registration lasts for the whole program.
    qRegisterMetaType<SkinElement*>();
    qRegisterMetaType<SkinElementAction*>();
    qRegisterMetaType<SkinElementModifier*>();
}

void TestSkinActionTables::init()
{
    m_model = std::make_unique<SkinModel2>();
    // The box sits inside the panel, which makes the panel its "$parent"; the label lies at the
    // root as an element that can be named as a target.
    m_parent = addElement<SkinElementContainer>(*m_model, m_model->rootElement(), QStringLiteral("panel"));
    m_element = addElement<SkinElementRectangle>(*m_model, m_parent, QStringLiteral("box"));
    m_other = addElement<SkinElementText>(*m_model, m_model->rootElement(), QStringLiteral("Label"));
    // The tests address these actions by row: 0 has an element target, 1 has no target field but a
    // leftover second value, 2 has a media target and 3 has its second value repeated as target.
    // Row 4 is therefore the add row.
    addAction(m_element, 20, 3, QStringLiteral("45"), QString(), QStringLiteral("Label"));  // Set Element Angle
    addAction(m_element, 1, 5, QStringLiteral("2"), QStringLiteral("old2"), QString());      // Pan Left
    addAction(m_element, 44, 3, QStringLiteral("1"), QString(), QStringLiteral("_main"));    // Play Media
    addAction(m_element, 7, 3, QStringLiteral("http://x"), QStringLiteral("_blank"), QStringLiteral("_blank"));
    addModifier(m_element, 1, 1, 0.0f, 1.0f);
    addModifier(m_element, 5, 9, -0.5f, 2.25f);
}

void TestSkinActionTables::cleanup()
{
    m_model.reset();
}

void TestSkinActionTables::vocabulary()
{
    // Every offered id has a name of its own, and its entry is found by its id.
    QSet<QString> names;
    for (int type : actionTypeOrder()) {
        QVERIFY2(!actionTypeName(type).isEmpty(), qPrintable(QString::number(type)));
        names.insert(actionTypeName(type));
    }
    QCOMPARE(actionTypeOrder().size(), 52);
    // As many different names as ids, so no two types offered share a name.
    QCOMPARE(names.size(), 52);
    QCOMPARE(eventOrder().size(), 17);
    // 17 and 18 are not offered for choice, yet 18 has a name below, so a record that carries it
    // can still be shown in words.
    QVERIFY(!eventOrder().contains(17) && !eventOrder().contains(18));
    // An id without an entry gives an empty name, not an error.
    QCOMPARE(actionTypeName(39), QString());
    QCOMPARE(actionTypeName(54), QString());
    QCOMPARE(actionTypeName(47), QStringLiteral("Play/Pause Media"));
    QCOMPARE(eventName(4), QStringLiteral("Mouse double-click"));
    QCOMPARE(eventName(18), QStringLiteral("Deactivate"));
    QCOMPARE(modifierTypeName(5), QStringLiteral("Move X"));
    QCOMPARE(modifierSourceName(8), QStringLiteral("1/tan(FoV)"));
    QCOMPARE(modifierSourceName(12), QString());
    // The order of the list in the dialog, which is deliberately not compared as a sorted set: the
    // ids do not ascend.
    QCOMPARE(modifierTypeOrder(), (QVector<int>{0, 5, 6, 2, 3, 4, 1}));
}

// An empty label text stands for a hidden field. "firstTarget" is the first entry of the target
// list, which is checked even where the box is hidden: "_main" for the media types and "$self" for
// the rest.
void TestSkinActionTables::actionParameters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("value2");
    QTest::addColumn<bool>("target");
    QTest::addColumn<QString>("firstTarget");
    const QString self = QStringLiteral("$self");
    const QString main = QStringLiteral("_main");
    QTest::newRow("0 none") << 0 << "" << "" << false << self;
    QTest::newRow("1 pan left") << 1 << "Speed:" << "" << false << self;
    QTest::newRow("7 go to url") << 7 << "URL:" << "Target:" << false << self;
    QTest::newRow("8 next panorama") << 8 << "URL:" << "Pan/Tilt/FoV:" << false << self;
    QTest::newRow("9 default view") << 9 << "" << "" << false << self;
    QTest::newRow("10 move to default") << 10 << "Speed:" << "" << false << self;
    QTest::newRow("11 move to view") << 11 << "Pan/Tilt/FoV:" << "Speed:" << false << self;
    QTest::newRow("17 toggle position") << 17 << "Offset X/Y:" << "" << true << self;
    QTest::newRow("19 change relative") << 19 << "Offset X/Y (/Limit X/Y):" << "" << true << self;
    QTest::newRow("22 toggle angle") << 22 << "Angle:" << "" << true << self;
    QTest::newRow("23 auto rotate") << 23 << "Speed:" << "" << false << self;
    QTest::newRow("28 toggle scale") << 28 << "Scale X/Y:" << "" << true << self;
    QTest::newRow("30 change alpha") << 30 << "Alpha:" << "" << true << self;
    QTest::newRow("41 toggle visibility") << 41 << "" << "" << true << self;
    QTest::newRow("42 trigger click") << 42 << "" << "" << true << self;
    QTest::newRow("43 set text") << 43 << "Text:" << "" << true << self;
    QTest::newRow("44 play media") << 44 << "Loop:" << "" << true << main;
    QTest::newRow("46 pause media") << 46 << "" << "" << true << main;
    QTest::newRow("48 activate media") << 48 << "Mode:" << "" << true << main;
    QTest::newRow("50 change volume") << 50 << "Level:" << "" << true << main;
    QTest::newRow("51 viewstate") << 51 << "State:" << "Speed:" << false << self;
    QTest::newRow("53 polygon mode") << 53 << "Mode:" << "" << false << self;
    QTest::newRow("38 video backward") << 38 << "" << "" << false << self;
}

void TestSkinActionTables::actionParameters()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(QString, value2);
    QFETCH(bool, target);
    QFETCH(QString, firstTarget);
    ActionsTable table(m_model.get(), nullptr);
    table.setElement(m_element);
    // The row after the last record opens the editor on a new action, so nothing stored influences
    // the fields.
    ActionEditor editor(table.rowCount(), &table);
    selectData(editor.actionBox(), type);
    QCOMPARE(editor.valueLabel()->text(), value);
    QCOMPARE(editor.value2Label()->text(), value2);
    // Asks isHidden() because the dialog is never shown: isVisible() would be false for each
    // field, while isHidden() tells whether the editor itself hid it.
    QCOMPARE(!editor.valueEdit()->isHidden(), !value.isEmpty());
    QCOMPARE(!editor.value2Edit()->isHidden(), !value2.isEmpty());
    QCOMPARE(!editor.targetBox()->isHidden(), target);
    QCOMPARE(!editor.targetLabel()->isHidden(), target);
    QCOMPARE(editor.targetBox()->itemText(0), firstTarget);
}

// Element and media types use different target lists. On a switch between them, the default of one
// list becomes the default of the other, "$self" to "_main" and back, while a typed target is
// kept.
void TestSkinActionTables::targetListSwap()
{
    ActionsTable table(m_model.get(), nullptr);
    table.setElement(m_element);
    ActionEditor editor(table.rowCount(), &table);
    QCOMPARE(editor.actionBox()->currentData().toInt(), 0);
    QCOMPARE(editor.sourceBox()->currentData().toInt(), 0);
    QVERIFY(editor.targetBox()->isHidden());
    QCOMPARE(editor.targetBox()->currentText(), QStringLiteral("$self"));
    selectData(editor.actionBox(), 44);
    QCOMPARE(editor.targetBox()->currentText(), QStringLiteral("_main"));
    // Without sounds in the skin, the media list holds just its two fixed names, "_main" and
    // "_background".
    QCOMPARE(editor.targetBox()->count(), 2);
    selectData(editor.actionBox(), 32);
    QCOMPARE(editor.targetBox()->currentText(), QStringLiteral("$self"));
    // Any other text stays across the switch.
    editor.targetBox()->setEditText(QStringLiteral("Label"));
    selectData(editor.actionBox(), 45);
    QCOMPARE(editor.targetBox()->currentText(), QStringLiteral("Label"));
}

// Going from type 20 to 29 and back must leave the value empty: a type change clears the field,
// and returning to the record's own type does not fetch the stored "45" again.
void TestSkinActionTables::typeChangeClearsValues()
{
    ActionsTable table(m_model.get(), nullptr);
    table.setElement(m_element);
    ActionEditor editor(0, &table);
    QCOMPARE(editor.valueLabel()->text(), QStringLiteral("Angle:"));
    QCOMPARE(editor.valueEdit()->text(), QStringLiteral("45"));
    QCOMPARE(editor.targetBox()->currentText(), QStringLiteral("Label"));
    QCOMPARE(editor.sourceBox()->currentData().toInt(), 3);
    selectData(editor.actionBox(), 29);
    selectData(editor.actionBox(), 20);
    QCOMPARE(editor.valueEdit()->text(), QString());
}

// For types without a target box, the second value's text ends up as the target, even while its
// field is hidden. So the unchanged Pan Left moves "old2" from value2 to target, and Go To URL
// stores "_top" in both. Changing row 0 to Pan Left clears the texts first, so its target becomes
// empty and "Label" is lost.
void TestSkinActionTables::actionCommit_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("value2");
    QTest::addColumn<QString>("target");
    QTest::addColumn<ActionFields>("expected");
    // type -1 keeps the record's type; empty texts leave the fields as the dialog shows them.
    QTest::newRow("go to url stores value2 as target")
        << 4 << 7 << "http://a" << "_top" << "" << ActionFields{7, 3, "http://a", "_top", "_top"};
    QTest::newRow("pan left unchanged keeps old value2 as target")
        << 1 << -1 << "" << "" << "" << ActionFields{1, 5, "2", "", "old2"};
    QTest::newRow("changed to pan left has empty target")
        << 0 << 1 << "3" << "" << "" << ActionFields{1, 3, "3", "", ""};
    QTest::newRow("hide element with target")
        << 4 << 32 << "" << "" << "Label" << ActionFields{32, 3, "", "", "Label"};
}

void TestSkinActionTables::actionCommit()
{
    QFETCH(int, row);
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(QString, value2);
    QFETCH(QString, target);
    QFETCH(ActionFields, expected);
    ActionsTable table(m_model.get(), nullptr);
    table.setElement(m_element);
    ActionEditor editor(row, &table);
    // A new action starts on source 0, while the expected records of row 4 carry 3. Existing rows
    // keep their own source, such as 5 for row 1.
    if (row >= table.rowCount())
        selectData(editor.sourceBox(), 3);
    // The type has to be set before the texts, because changing it clears them.
    if (type >= 0)
        selectData(editor.actionBox(), type);
    if (!value.isEmpty())
        editor.valueEdit()->setText(value);
    if (!value2.isEmpty())
        editor.value2Edit()->setText(value2);
    if (!target.isEmpty())
        editor.targetBox()->setEditText(target);
    QSignalSpy commit(&editor, &ActionEditor::signalCommitAction);
    editor.accept();
    QCOMPARE(commit.count(), 1);
    // The signal hands over a new record that no list holds, so the test must free it.
    std::unique_ptr<SkinElementAction> action(commit.first().first().value<SkinElementAction*>());
    QCOMPARE(fieldsOf(action.get()), expected);
    // The new record already names its element, although it has not been added to that element's
    // list.
    QCOMPARE(action->element(), static_cast<SkinElement*>(m_element));
    QCOMPARE(editor.result(), int(QDialog::Accepted));
}

// Ids that the dialog's lists may not offer, on the source side and on the type side. Pressing OK
// without a change must neither replace them by a listed id nor count as "None".
void TestSkinActionTables::unknownIdsSurviveOk_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("source");
    QTest::newRow("source activate") << 32 << 17;
    QTest::newRow("source deactivate") << 32 << 18;
    QTest::newRow("type 39") << 39 << 3;
    QTest::newRow("type 40") << 40 << 3;
    QTest::newRow("type from a newer file") << 77 << 3;
    QTest::newRow("source from a newer file") << 20 << 44;
}

void TestSkinActionTables::unknownIdsSurviveOk()
{
    QFETCH(int, type);
    QFETCH(int, source);
    // A type the dialog offers stores the fields it shows; one it does not keeps all of them.
    const QString value2 = actionTypeOrder().contains(type) ? QString() : QStringLiteral("v2");
    // Appended behind the four records of init, so it is found in the last record row.
    SkinElementAction* original =
        addAction(m_element, type, source, QStringLiteral("v"), value2, QStringLiteral("Label"));
    ActionsTable table(m_model.get(), nullptr);
    table.setElement(m_element);
    const int row = table.rowCount() - 1;
    QSignalSpy modify(&table, &ActionsTable::signalModifyAction);
    QSignalSpy remove(&table, &ActionsTable::signalDeleteAction);
    // Prepared before the double-click, which does not return until the editor has closed.
    onNextDialog<ActionEditor>(&table, [](ActionEditor* editor) { editor->accept(); });
    QTest::mouseDClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, row));
    QCOMPARE(remove.count(), 0);
    QCOMPARE(modify.count(), 1);
    // The signal carries the element, the new record and the old one, in that order. The new one
    // is freed here; the old one still belongs to the element.
    std::unique_ptr<SkinElementAction> committed(modify.first().at(1).value<SkinElementAction*>());
    QCOMPARE(modify.first().at(2).value<SkinElementAction*>(), original);
    QCOMPARE(fieldsOf(committed.get()), fieldsOf(original));
    // Choosing "None" still deletes.
    onNextDialog<ActionEditor>(&table, [](ActionEditor* editor) {
        editor->sourceBox()->setCurrentIndex(editor->sourceBox()->findData(0));
        editor->accept();
    });
    // Nothing carried out the first commit, so the same row still shows the original. Source 0 on
    // an existing record now has to produce a deletion that names it.
    QTest::mouseDClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, row));
    QCOMPARE(remove.count(), 1);
    QCOMPARE(remove.first().at(1).value<SkinElementAction*>(), original);
}

void TestSkinActionTables::modifierEditor()
{
    auto* odd = new SkinElementModifier(m_element);
    odd->setType(9);
    odd->setSource(31);
    odd->setFactor(1.23456f);
    odd->setOffset(12.345f);
    // The element takes over the record, which becomes row 2 after the two modifiers of init.
    m_element->appendModifier(odd);
    ModifiersTable table(m_model.get(), nullptr);
    table.setElement(m_element);

    ModifierEditor editor(2, &table);
    QCOMPARE(editor.typeBox()->currentData().toInt(), 9);
    QCOMPARE(editor.sourceBox()->currentData().toInt(), 31);
    QSignalSpy commit(&editor, &ModifierEditor::signalCommitModifier);
    editor.accept();
    std::unique_ptr<SkinElementModifier> modifier(commit.first().first().value<SkinElementModifier*>());
    QCOMPARE(modifier->type(), 9);
    QCOMPARE(modifier->source(), 31);
    // OK stores what the spin boxes hold, so the numbers are rounded even without an edit: the
    // offset to one decimal, 12.345 to 12.3, and the factor to three, 1.23456 to 1.235.
    QCOMPARE(modifier->offset(), 12.3f);
    QCOMPARE(modifier->factor(), 1.235f);

    // A new modifier starts with factor 1 and offset 0. Values outside the range are clamped by
    // the boxes: 5000 becomes 999 and -20000 becomes -9999.
    ModifierEditor fresh(table.rowCount(), &table);
    QCOMPARE(fresh.factorBox()->value(), 1.0);
    QCOMPARE(fresh.offsetBox()->value(), 0.0);
    fresh.factorBox()->setValue(5000);
    fresh.offsetBox()->setValue(-20000);
    QCOMPARE(fresh.factorBox()->value(), 999.0);
    QCOMPARE(fresh.offsetBox()->value(), -9999.0);
}

// The fixed names come first and the ids follow, sorted by character code: "$a" before "Label",
// and capitals before small letters. The element with an empty id is left out, since nothing could
// refer to it.
void TestSkinActionTables::targetLists()
{
    addElement<SkinElement>(*m_model, m_model->rootElement(), QStringLiteral("$a"));
    addElement<SkinElement>(*m_model, m_model->rootElement(), QString());
    ActionsTable table(m_model.get(), nullptr);
    table.slotUpdateEditTable();
    QCOMPARE(table.elementTargets(),
             (QStringList{"$self", "$parent", "$a", "Label", "box", "panel"}));
    QCOMPARE(table.mediaTargets(), (QStringList{"_main", "_background"}));
    for (const char* id : {"zeta", "alpha"}) {
        auto* sound = new SkinSound(m_model.get());
        sound->setId(QLatin1String(id));
        m_model->appendSound(sound);
    }
    // The table is not connected to the model here, so the lists are refreshed by a direct call.
    // The sounds were added as zeta, alpha and must come out sorted behind the fixed names.
    table.slotUpdateEditTable();
    QCOMPARE(table.mediaTargets(), (QStringList{"_main", "_background", "alpha", "zeta"}));
}

void TestSkinActionTables::cells()
{
    ActionsTable actions(m_model.get(), nullptr);
    actions.setElement(m_element);
    QCOMPARE(actions.rowCount(), 4);
    // Six rows of 24 pixels, namely the header, four actions and the add row, plus 2 pixels.
    QCOMPARE(actions.height(), 6 * 24 + 2);
    const QStringList row0{"Mouse Click", "Set Element Angle", "45", "Label"};
    // A second value is joined to the first with " / ", as in "2 / old2"; without one, as in row
    // 0, the first stands alone.
    const QStringList row1{"Pressed", "Pan Left", "2 / old2", ""};
    const QStringList row3{"Mouse Click", "Go To URL", "http://x / _blank", "_blank"};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(actions.cellText(0, column), row0.at(column));
        QCOMPARE(actions.cellText(1, column), row1.at(column));
        QCOMPARE(actions.cellText(3, column), row3.at(column));
        // The add row is not a record, so its cells are empty and asking for them is allowed.
        QCOMPARE(actions.cellText(4, column), QString());
    }
    ModifiersTable modifiers(m_model.get(), nullptr);
    modifiers.setElement(m_element);
    QCOMPARE(modifiers.rowCount(), 2);
    QCOMPARE(modifiers.cellText(0, 0), QStringLiteral("Rotate"));
    QCOMPARE(modifiers.cellText(0, 2), QStringLiteral("1.00"));
    QCOMPARE(modifiers.cellText(0, 3), QStringLiteral("0.00"));
    QCOMPARE(modifiers.cellText(1, 1), QStringLiteral("Mouse X"));
    // The last argument given to addModifier appears in column 2 and the one before it in column
    // 3, both with two decimals.
    QCOMPARE(modifiers.cellText(1, 2), QStringLiteral("2.25"));
    QCOMPARE(modifiers.cellText(1, 3), QStringLiteral("-0.50"));
    // No element is a valid state and means a table without records.
    modifiers.setElement(nullptr);
    QCOMPARE(modifiers.rowCount(), 0);
}

void TestSkinActionTables::commitRouting_data()
{
    QTest::addColumn<bool>("modifiers");
    QTest::addColumn<int>("row");   // -1: the add row
    QTest::addColumn<int>("source"); // what the dialog commits; 0 "None"
    QTest::addColumn<QString>("signal");
    // What the editor commits and the row it was opened on decide the signal together: a real
    // source modifies or creates, "None" deletes an existing record, and "None" on the add row
    // does nothing.
    QTest::newRow("action edited") << false << 1 << 3 << "modify";
    QTest::newRow("action none deletes") << false << 1 << 0 << "delete";
    QTest::newRow("action added") << false << -1 << 3 << "create";
    QTest::newRow("action none on add row") << false << -1 << 0 << "";
    QTest::newRow("modifier edited") << true << 0 << 4 << "modify";
    QTest::newRow("modifier none deletes") << true << 0 << 0 << "delete";
    QTest::newRow("modifier added") << true << -1 << 4 << "create";
    QTest::newRow("modifier none on add row") << true << -1 << 0 << "";
}

void TestSkinActionTables::commitRouting()
{
    QFETCH(bool, modifiers);
    QFETCH(int, row);
    QFETCH(int, source);
    QFETCH(QString, signal);
    // Held by the base class so that both kinds share the steps below. The spies are declared
    // after the table and are therefore destroyed before it.
    std::unique_ptr<EditTable> table;
    std::unique_ptr<QSignalSpy> create, modify, remove;
    if (modifiers) {
        auto* t = new ModifiersTable(m_model.get(), nullptr);
        table.reset(t);
        create = std::make_unique<QSignalSpy>(t, &ModifiersTable::signalCreateModifier);
        modify = std::make_unique<QSignalSpy>(t, &ModifiersTable::signalModifyModifier);
        remove = std::make_unique<QSignalSpy>(t, &ModifiersTable::signalDeleteModifier);
        // The dialog's answer is arranged while the concrete table type is still known; the click
        // that opens the dialog follows further down for both kinds.
        onNextDialog<ModifierEditor>(t, [source](ModifierEditor* editor) {
            editor->typeBox()->setCurrentIndex(editor->typeBox()->findData(2));
            editor->sourceBox()->setCurrentIndex(editor->sourceBox()->findData(source));
            editor->accept();
        });
    } else {
        auto* t = new ActionsTable(m_model.get(), nullptr);
        table.reset(t);
        create = std::make_unique<QSignalSpy>(t, &ActionsTable::signalCreateAction);
        modify = std::make_unique<QSignalSpy>(t, &ActionsTable::signalModifyAction);
        remove = std::make_unique<QSignalSpy>(t, &ActionsTable::signalDeleteAction);
        onNextDialog<ActionEditor>(t, [source](ActionEditor* editor) {
            editor->actionBox()->setCurrentIndex(editor->actionBox()->findData(33));
            editor->sourceBox()->setCurrentIndex(editor->sourceBox()->findData(source));
            editor->accept();
        });
    }
    table->setElement(m_element);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    // The data function cannot know the number of records, so -1 is turned into the add row here:
    // row 4 for the actions and row 2 for the modifiers.
    const int clicked = row < 0 ? table->rowCount() : row;
    QTest::mouseDClick(table.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(*table, clicked));
    // Checks the three counts together, so a commit that sent a second signal besides the right
    // one would fail.
    QCOMPARE(create->count(), signal == QLatin1String("create") ? 1 : 0);
    QCOMPARE(modify->count(), signal == QLatin1String("modify") ? 1 : 0);
    QCOMPARE(remove->count(), signal == QLatin1String("delete") ? 1 : 0);
    // The receiver owns created and modified records; the element's own ones are passed as they are.
    const void* own = modifiers ? static_cast<const void*>(m_element->modifiers().at(qMax(row, 0)))
                                : static_cast<const void*>(m_element->actions().at(qMax(row, 0)));
    if (signal == QLatin1String("create")) {
        if (modifiers)
            delete create->first().at(1).value<SkinElementModifier*>();
        else
            delete create->first().at(1).value<SkinElementAction*>();
    } else if (signal == QLatin1String("modify")) {
        QCOMPARE(modifiers ? static_cast<const void*>(modify->first().at(2).value<SkinElementModifier*>())
                           : static_cast<const void*>(modify->first().at(2).value<SkinElementAction*>()),
                 own);
        if (modifiers)
            delete modify->first().at(1).value<SkinElementModifier*>();
        else
            delete modify->first().at(1).value<SkinElementAction*>();
    } else if (signal == QLatin1String("delete")) {
        QCOMPARE(modifiers ? static_cast<const void*>(remove->first().at(1).value<SkinElementModifier*>())
                           : static_cast<const void*>(remove->first().at(1).value<SkinElementAction*>()),
                 own);
    }
    // The table asks for a change but does not make it: with no receiver connected, both lists
    // keep their size.
    QCOMPARE(m_element->actions().size(), 4);
    QCOMPARE(m_element->modifiers().size(), 2);
}

void TestSkinActionTables::selectionFollowsList()
{
    ActionsTable table(m_model.get(), nullptr);
    // Connects the model's change signal to the table's refresh, so that emitting it below reaches
    // the table.
    connect(m_model.get(), &SkinModel2::changed, &table, &ActionsTable::slotUpdateEditTable);
    table.setElement(m_element);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, 3));
    QTest::mouseClick(&table, Qt::LeftButton, Qt::ControlModifier, cellPoint(table, 1));
    QCOMPARE(table.selectedActions().size(), 2);

    // Another record leaves the list (a command elsewhere): the rows now name other records.
    std::unique_ptr<SkinElementAction> taken(m_element->takeAction(0));
    emit m_model->changed();
    QVERIFY(table.selectedActions().isEmpty());
    QVERIFY(table.selection().isEmpty());

    // The same element handed in again with a changed list clears too.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, 2));
    // Three records are left, so index 2 is the one just selected. No change signal is sent this
    // time: setElement itself must notice that the list differs, even though the element is the
    // same.
    std::unique_ptr<SkinElementAction> last(m_element->takeAction(2));
    table.setElement(m_element);
    QVERIFY(table.selectedActions().isEmpty());
    // An unchanged list keeps the selection.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, 1));
    table.setElement(m_element);
    // Compared by pointer, so the selection must still mean the same record and not merely the
    // same row.
    QCOMPARE(table.selectedActions(), QVector<SkinElementAction*>{m_element->actions().at(1)});
}

void TestSkinActionTables::hoverTarget()
{
    m_element->actions().at(0)->setTarget(QStringLiteral("$parent"));
    ActionsTable table(m_model.get(), nullptr);
    table.setElement(m_element);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QSignalSpy changed(m_model.get(), &SkinModel2::changed);
    // Column 3 is the target cell. Hovering it resolves "$parent" to the panel and highlights that
    // element in the model; the check polls because the move is handled through the event loop.
    QTest::mouseMove(&table, cellPoint(table, 0, 3));
    QTRY_COMPARE(m_model->highlightedElement, static_cast<SkinElement*>(m_parent));
    QVERIFY(changed.count() >= 1);
    // Leaving the target cell for another column of the same row must remove the highlight.
    QTest::mouseMove(&table, cellPoint(table, 0, 1));
    QTRY_COMPARE(m_model->highlightedElement, static_cast<SkinElement*>(nullptr));
    // Changed without telling the table, so the next hover has to read the target from the record
    // again. "$self" then means the element that owns the action.
    m_element->actions().at(0)->setTarget(QStringLiteral("$self"));
    QTest::mouseMove(&table, cellPoint(table, 0, 3));
    QTRY_COMPARE(m_model->highlightedElement, static_cast<SkinElement*>(m_element));
}

// A drop fits when the action's type takes a target of that kind: elements on Set Element Angle,
// sounds on Play Media. Pan Left has no target, and the add row and the header have no record.
void TestSkinActionTables::drops_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("element on angle") << 0 << "globara/skinelement" << true;
    QTest::newRow("sound on angle") << 0 << "globara/skinsound" << false;
    QTest::newRow("element on play media") << 2 << "globara/skinelement" << false;
    QTest::newRow("sound on play media") << 2 << "globara/skinsound" << true;
    QTest::newRow("element on pan left") << 1 << "globara/skinelement" << false;
    QTest::newRow("element on add row") << 4 << "globara/skinelement" << false;
    QTest::newRow("element on header") << -1 << "globara/skinelement" << false;
}

void TestSkinActionTables::drops()
{
    QFETCH(int, row);
    QFETCH(QString, mime);
    QFETCH(bool, accepted);
    ActionsTable table(m_model.get(), nullptr);
    table.setElement(m_element);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QSignalSpy modify(&table, &ActionsTable::signalModifyAction);
    QMimeData data;
    // The payload is the id that becomes the target. No element is called "dropped", so the table
    // must store the text as it is.
    data.setData(mime, "dropped");
    // A height of 5 pixels lies within the header.
    const QPoint at = row < 0 ? QPoint(60, 5) : cellPoint(table, row);
    QDragEnterEvent enter(at, Qt::LinkAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&table, &enter);
    // Entering is accepted whatever the row, as the pointer may still move to a fitting one; the
    // row decides with the move event.
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::LinkAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&table, &move);
    QCOMPARE(move.isAccepted(), accepted);
    // Sent even where the move was refused, so the drop handler has to make the same decision by
    // itself.
    QDropEvent drop(at, Qt::LinkAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&table, &drop);
    QCOMPARE(modify.count(), accepted ? 1 : 0);
    if (accepted) {
        std::unique_ptr<SkinElementAction> action(modify.first().at(1).value<SkinElementAction*>());
        SkinElementAction* original = m_element->actions().at(row);
        QCOMPARE(modify.first().at(2).value<SkinElementAction*>(), original);
        // A drop commits a copy that differs from the original in its target alone. The original
        // is named as the record to replace and stays unchanged.
        ActionFields expected = fieldsOf(original);
        expected.target = QStringLiteral("dropped");
        QCOMPARE(fieldsOf(action.get()), expected);
    }
}

// Empty strings stand for the separators. "Paste" appears only when the clipboard holds
// well-formed XML whose root fits the table, so "<actions" and a modifiers root on the actions
// table give none. On the add row this leaves no entries at all.
void TestSkinActionTables::contextMenu_data()
{
    QTest::addColumn<bool>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("record row, nothing to paste")
        << false << 0 << "" << QStringList{"Copy", "Cut", "", "Delete all Actions"};
    QTest::newRow("record row with actions") << false << 1 << "<actions/>"
                                             << QStringList{"Copy", "Cut", "", "Paste", "", "Delete all Actions"};
    QTest::newRow("add row with actions") << false << 4 << "<actions/>" << QStringList{"Paste"};
    QTest::newRow("add row with modifiers text") << false << 4 << "<modifiers/>" << QStringList{};
    QTest::newRow("add row, no xml") << false << 4 << "<actions" << QStringList{};
    QTest::newRow("modifiers record row") << true << 0 << "<modifiers/>"
                                          << QStringList{"Copy", "Cut", "", "Paste", "", "Delete all Modifiers"};
}

void TestSkinActionTables::contextMenu()
{
    QFETCH(bool, modifiers);
    QFETCH(int, row);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, entries);
    QApplication::clipboard()->setText(clipboard);
    std::unique_ptr<EditTable> table(modifiers ? static_cast<EditTable*>(new ModifiersTable(m_model.get(), nullptr))
                                               : static_cast<EditTable*>(new ActionsTable(m_model.get(), nullptr)));
    table->setElement(m_element);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    QSignalSpy deleteAll(table.get(), &EditTable::signalDeleteActionsModifiers);
    QStringList shown;
    bool flagWhileOpen = false;
    // Queued before the call below, because an open menu blocks it; the function then runs inside
    // the menu's event loop. With the table as context, it is dropped if the table goes first,
    // which matters when no menu opens and the captured locals end.
    QTimer::singleShot(0, table.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        flagWhileOpen = table->contextMenuOpen();
        for (QAction* action : menu->actions())
            shown << action->text();
        // The last entry is "Delete all ..." on record rows.
        menu->setActiveAction(menu->actions().last());
        // Return triggers the entry and closes the menu, which lets showContextMenu come back.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    table->showContextMenu(cellPoint(*table, row));
    QCOMPARE(shown, entries);
    // The flag must be down again after the call, whether or not a menu was shown.
    QVERIFY(!table->contextMenuOpen());
    if (!entries.isEmpty()) {
        QVERIFY(flagWhileOpen);
    }
    // On a record row the triggered entry was "Delete all", and its argument tells which kind of
    // record is meant. On the add row the last entry is at most "Paste", so no deletion may be
    // asked for.
    if (row < table->rowCount()) {
        QCOMPARE(deleteAll.count(), 1);
        QCOMPARE(deleteAll.first().first().toBool(), modifiers);
        QVERIFY(table->selection().isEmpty());
    } else {
        QCOMPARE(deleteAll.count(), 0);
    }
}

// Defines main with a temporary home and this class's name for the settings. The moc output
// follows because the Q_OBJECT class is declared in this source file.
SKINEDITOR_TEST_MAIN(TestSkinActionTables)
#include "tst_skinactiontables.moc"
