// The skin editor's clipboard: the text that cut and copy write (read back by Python's XML
// parser as an independent reader), what paste makes of elements, pictures, plain text and
// documents it does not take, and the skin after undo.
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"
#include "ToolTestSupport.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/EditTable.h"
#include "spindora/ui/skineditor/SkinClipboard.h"
#include "spindora/ui/skineditor/SkinProperties.h"

#include <QClipboard>
#include <QDomDocument>
#include <QMimeData>

using namespace SkinEditorTest;
using namespace SkinTest;

class TestSkinClipboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void copyText();
    void copyReadByPython();
    void cutNestedSelection();
    void pasteIntoCurrentElement();
    void paste_data();
    void paste();
    void actionsAndModifiersRoundTrip();
    void pasteCommandOwnsUndoneElement();
    void tableItemsCopyAndPaste_data();
    void tableItemsCopyAndPaste();
    void tableItemsCut_data();
    void tableItemsCut();

private:
    // Selects the first rows rows of the current element's action (or modifier) table, as
    // clicks and Ctrl-clicks do, and answers the table.
    EditTable* selectTableRows(bool modifiers, int rows);
    // The skin's elements as text: the reference for "the skin after undo".
    QString skinText() const;
    QStringList ids(const SkinElement* parent) const;

    DialogSkin2* m_window = nullptr;
    SkinModel2* m_model = nullptr;
    QUndoStack* m_stack = nullptr;
    // A container "box" at (100, 50) holding "inner" at (5, 6) with a picture, an action and a
    // modifier; a text "note" at (300, 200).
    SkinElement* m_box = nullptr;
    SkinElement* m_inner = nullptr;
    SkinElement* m_note = nullptr;
};

void TestSkinClipboard::initTestCase()
{
    QSettings().clear();
}

void TestSkinClipboard::init()
{
    m_window = new DialogSkin2;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_model = m_window->model();
    m_stack = m_window->undoStack();
    m_box = addElement<SkinElementContainer>(*m_model, m_model->rootElement(), QStringLiteral("box"));
    m_box->setX(100);
    m_box->setY(50);
    auto* inner = addElement<SkinElementImage>(*m_model, m_box, QStringLiteral("inner"));
    inner->setImage(pattern(3, 2));
    inner->setX(5);
    inner->setY(6);
    addAction(inner, 32, 1, QStringLiteral("v"), QString(), QStringLiteral("$self"));
    addModifier(inner, 3, 11, 0.0f, 2.0f);
    m_inner = inner;
    m_note = addElement<SkinElementText>(*m_model, m_model->rootElement(), QStringLiteral("note"));
    m_note->setX(300);
    m_note->setY(200);
    emit m_model->changed();
    QApplication::clipboard()->clear();
}

void TestSkinClipboard::cleanup()
{
    m_stack->setClean();
    delete m_window;
    m_window = nullptr;
}

QString TestSkinClipboard::skinText() const
{
    return QString::fromUtf8(Skin::elementsToXml(m_model->rootElement()->children()));
}

QStringList TestSkinClipboard::ids(const SkinElement* parent) const
{
    QStringList list;
    for (const SkinElement* child : parent->children())
        list << child->id();
    return list;
}

void TestSkinClipboard::copyText()
{
    m_model->setCurrentElement(m_note);
    m_model->addToSelection(m_note);
    m_model->addToSelection(m_inner);
    invoke(m_window, "copy");
    const QString text = QApplication::clipboard()->text();
    QDomDocument document;
    QVERIFY(document.setContent(text));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("skin"));
    // Selection order; positions absolute (inner: 100 + 5, 50 + 6); indent 2.
    const QDomNodeList nodes = root.childNodes();
    QCOMPARE(nodes.count(), 2);
    QCOMPARE(nodes.at(0).firstChildElement(QStringLiteral("id")).text(), QStringLiteral("note"));
    QCOMPARE(nodes.at(1).firstChildElement(QStringLiteral("id")).text(), QStringLiteral("inner"));
    QCOMPARE(nodes.at(1).firstChildElement(QStringLiteral("x")).text(), QStringLiteral("105"));
    QCOMPARE(nodes.at(1).firstChildElement(QStringLiteral("y")).text(), QStringLiteral("56"));
    QVERIFY(text.contains(QLatin1String("\n  <element>")));
    // Copying changes nothing.
    QCOMPARE(m_stack->count(), 0);
}

void TestSkinClipboard::copyReadByPython()
{
    if (!ToolTest::has(QStringLiteral("python3")))
        QSKIP("python3 is missing");
    m_model->addToSelection(m_box);
    invoke(m_window, "copy");
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("clip.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QApplication::clipboard()->text().toUtf8());
    file.close();
    // The root, the nested element and the embedded picture, read by another parser.
    const QString script = QStringLiteral(
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "e = r.findall('element')\n"
        "print(r.tag, len(e), e[0].findtext('id'), [c.findtext('id') for c in e[0].findall('element')])\n");
    QByteArray output;
    QCOMPARE(ToolTest::run(ToolTest::find(QStringLiteral("python3")), {QStringLiteral("-c"), script, file.fileName()},
                           QString(), &output),
             0);
    QCOMPARE(output.trimmed(), QStringLiteral("skin 1 box ['inner']"));
}

void TestSkinClipboard::cutNestedSelection()
{
    // The outer and the inner element selected: only the outer is copied and removed, with its
    // subtree; one undo step per element, its own text.
    const QString before = skinText();
    m_model->setCurrentElement(m_box);
    m_model->addToSelection(m_box);
    m_model->addToSelection(m_inner);
    invoke(m_window, "cut");
    QDomDocument document;
    QVERIFY(document.setContent(QApplication::clipboard()->text()));
    QCOMPARE(document.documentElement().childNodes().count(), 1);
    QCOMPARE(ids(m_model->rootElement()), QStringList{"note"});
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), QStringLiteral("Cut Element \"box\""));
    QVERIFY(m_model->selectedElements.isEmpty());
    QCOMPARE(m_model->currentElement, nullptr);
    m_stack->undo();
    QCOMPARE(skinText(), before);

    // Two top-level elements: one macro.
    m_model->clearSelection();
    m_model->addToSelection(m_box);
    m_model->addToSelection(m_note);
    invoke(m_window, "cut");
    QCOMPARE(m_stack->text(m_stack->index() - 1), QStringLiteral("Cut Elements"));
    QVERIFY(m_model->rootElement()->children().isEmpty());
    // And the cut elements come back where they were.
    invoke(m_window, "paste");
    QCOMPARE(ids(m_model->rootElement()), (QStringList{"box", "note"}));
    QCOMPARE(m_model->rootElement()->children().at(0)->children().at(0)->absolutePosition(), QPoint(105, 56));
}

void TestSkinClipboard::pasteIntoCurrentElement()
{
    const QString before = skinText();
    m_model->setCurrentElement(m_note);
    m_model->addToSelection(m_note);
    invoke(m_window, "copy");
    // Paste with box current: the copy becomes box's child at note's canvas position, keeps
    // its id, and box and the copy are selected.
    m_model->clearSelection();
    m_model->setCurrentElement(m_box);
    m_model->addToSelection(m_box);
    invoke(m_window, "paste");
    QCOMPARE(ids(m_box), (QStringList{"inner", "note"}));
    SkinElement* copy = m_box->children().last();
    QVERIFY(copy != m_note);
    QCOMPARE(copy->absolutePosition(), QPoint(300, 200));
    QCOMPARE(copy->x(), 200);
    QCOMPARE(m_model->selectedElements, (QList<SkinElement*>{m_box, copy}));
    QCOMPARE(m_stack->text(0), QStringLiteral("Paste Element \"note\""));
    m_stack->undo();
    QCOMPARE(skinText(), before);
    QCOMPARE(m_model->selectedElements, QList<SkinElement*>{m_box});
    m_stack->redo();
    QCOMPARE(m_box->children().last(), copy);
}

void TestSkinClipboard::paste_data()
{
    // Clipboard text; the ids of the root's children afterwards; the undo steps.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rootIds");
    QTest::addColumn<QStringList>("steps");
    const QString two = QStringLiteral("<skin><element><type>rectangle</type><id>r1</id><x>7</x><y>8</y></element>"
                                       "<element><type>text</type><id>t1</id></element></skin>");
    QTest::newRow("two elements: one macro")
        << two << QStringList{"box", "note", "r1", "t1"} << QStringList{"Paste Elements"};
    QTest::newRow("an element and a comment count as two")
        << QStringLiteral("<skin><!-- c --><element><type>rectangle</type><id>r1</id></element></skin>")
        << QStringList{"box", "note", "r1"} << QStringList{"Paste Elements"};
    QTest::newRow("malformed nodes paste nothing for them")
        << QStringLiteral("<skin><element><type>nosuchkind</type></element><note/>"
                          "<element><type>rectangle</type><id>ok</id></element></skin>")
        << QStringList{"box", "note", "ok"} << QStringList{"Paste Elements"};
    QTest::newRow("an HTML fragment is XML of another root: nothing")
        << QStringLiteral("<b>bold</b>") << QStringList{"box", "note"} << QStringList{};
    QTest::newRow("actions with nothing selected: nothing")
        << QStringLiteral("<actions><action><type>hide</type></action></actions>") << QStringList{"box", "note"}
        << QStringList{};
    QTest::newRow("a plain word: a text element")
        << QStringLiteral("word") << QStringList{"box", "note", "Text 1"}
        << QStringList{"Create Text Element via Paste"};
    QTest::newRow("an entity declaration is refused like the skin reader does: text")
        << QStringLiteral("<!DOCTYPE skin [<!ENTITY x \"y\">]><skin><element><type>text</type></element></skin>")
        << QStringList{"box", "note", "Text 1"} << QStringList{"Create Text Element via Paste"};
}

void TestSkinClipboard::paste()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rootIds);
    QFETCH(QStringList, steps);
    const QString before = skinText();
    QApplication::clipboard()->setText(text);
    invoke(m_window, "paste");
    QCOMPARE(ids(m_model->rootElement()), rootIds);
    QStringList texts;
    for (int i = 0; i < m_stack->count(); ++i)
        texts << m_stack->text(i);
    QCOMPARE(texts, steps);
    if (text.contains(QLatin1String("<x>7</x>")))
        QCOMPARE(m_model->rootElement()->findDescendant(QStringLiteral("r1"), false)->absolutePosition(), QPoint(7, 8));
    if (rootIds.contains(QStringLiteral("Text 1"))) {
        auto* made = dynamic_cast<SkinElementText*>(m_model->rootElement()->children().last());
        QVERIFY(made);
        QCOMPARE(made->text(), text);
    }
    // Pasted elements are the selection (and the first of them current).
    if (!steps.isEmpty()) {
        QCOMPARE(m_model->selectedElements.size(), rootIds.size() - 2);
        QCOMPARE(m_model->currentElement, m_model->rootElement()->children().at(2));
    }
    while (m_stack->canUndo())
        m_stack->undo();
    QCOMPARE(skinText(), before);
}

void TestSkinClipboard::actionsAndModifiersRoundTrip()
{
    // The text form of the action and modifier tables' copies, read back with their values.
    const QString actions = SkinClipboard::actionsText(m_inner->actions());
    const QString modifiers = SkinClipboard::modifiersText(m_inner->modifiers());
    QDomDocument document;
    QVERIFY(SkinClipboard::parse(actions, &document));
    int nodes = 0;
    QVector<SkinElementAction*> readActions = SkinClipboard::actionsFromDocument(document, m_note, &nodes);
    QCOMPARE(nodes, 1);
    QCOMPARE(readActions.size(), 1);
    QCOMPARE(readActions.first()->actionType(), 32);
    QCOMPARE(readActions.first()->source(), 1);
    QCOMPARE(readActions.first()->value(), QStringLiteral("v"));
    QCOMPARE(readActions.first()->target(), QStringLiteral("$self"));
    QCOMPARE(readActions.first()->element(), m_note);
    qDeleteAll(readActions);
    // A document of the other kind gives nothing.
    QVERIFY(SkinClipboard::modifiersFromDocument(document, m_note, &nodes).isEmpty());
    QVERIFY(SkinClipboard::parse(modifiers, &document));
    QVector<SkinElementModifier*> readModifiers = SkinClipboard::modifiersFromDocument(document, m_note, &nodes);
    QCOMPARE(readModifiers.size(), 1);
    QCOMPARE(readModifiers.first()->type(), 3);
    QCOMPARE(readModifiers.first()->source(), 11);
    QCOMPARE(readModifiers.first()->factor(), 2.0f);
    qDeleteAll(readModifiers);
}

void TestSkinClipboard::pasteCommandOwnsUndoneElement()
{
    // A picture on the clipboard wins over its text and becomes an image element at the canvas
    // origin in the current element; the undone element belongs to the command, which frees
    // it with the stack (the sanitizer builds see a leak or a double free).
    auto* data = new QMimeData;
    data->setImageData(pattern(4, 3));
    data->setText(QStringLiteral("words"));
    QApplication::clipboard()->setMimeData(data);
    m_model->setCurrentElement(m_box);
    invoke(m_window, "paste");
    auto* image = dynamic_cast<SkinElementImage*>(m_box->children().last());
    QVERIFY(image);
    QCOMPARE(image->image().size(), QSize(4, 3));
    QCOMPARE(image->absolutePosition(), QPoint(0, 0));
    QCOMPARE(image->id(), QStringLiteral("Image 1"));
    m_stack->undo();
    QCOMPARE(ids(m_box), QStringList{"inner"});
    m_stack->clear();
    QCOMPARE(ids(m_box), QStringList{"inner"});
}

EditTable* TestSkinClipboard::selectTableRows(bool modifiers, int rows)
{
    SkinProperties* panel = m_window->properties();
    EditTable* table = modifiers ? static_cast<EditTable*>(panel->modifiersTable())
                                 : static_cast<EditTable*>(panel->actionsTable());
    for (int row = 0; row < rows; ++row) {
        const QPoint cell(table->columnBorder(0) - table->columnWidth(0) / 2,
                          (row + 1) * table->rowHeight() + table->rowHeight() / 2);
        QTest::mouseClick(table, Qt::LeftButton, row == 0 ? Qt::NoModifier : Qt::ControlModifier, cell);
    }
    return table;
}

void TestSkinClipboard::tableItemsCopyAndPaste_data()
{
    // Actions or modifiers; how many rows are copied; how many elements are selected for the
    // paste; the undo steps of the paste.
    QTest::addColumn<bool>("modifiers");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("targets");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("one action to three elements: a step each")
        << false << 1 << 3 << QStringList{"Paste Action", "Paste Action", "Paste Action"};
    QTest::newRow("two actions to two elements: one step") << false << 2 << 2 << QStringList{"Paste Actions"};
    QTest::newRow("one modifier to two elements: a step each")
        << true << 1 << 2 << QStringList{"Paste Modifier", "Paste Modifier"};
    QTest::newRow("two modifiers to one element: one step") << true << 2 << 1 << QStringList{"Paste Modifiers"};
    QTest::newRow("nothing selected: nothing") << false << 2 << 0 << QStringList{};
}

void TestSkinClipboard::tableItemsCopyAndPaste()
{
    QFETCH(bool, modifiers);
    QFETCH(int, rows);
    QFETCH(int, targets);
    QFETCH(QStringList, steps);
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    addAction(m_inner, 43, 18, QStringLiteral("second <b>&amp;"), QStringLiteral("w"), QStringLiteral("note"));
    addModifier(m_inner, 1, 2, 3.5f, 0.25f);
    const QString before = skinText();
    const QString sourceItems = modifiers ? SkinClipboard::modifiersText(m_inner->modifiers().mid(0, rows))
                                          : SkinClipboard::actionsText(m_inner->actions().mid(0, rows));

    // Copy through the table's own signal (its context menu): the clipboard holds the rows.
    m_model->setCurrentElement(m_inner);
    m_model->addToSelection(m_inner);
    EditTable* table = selectTableRows(modifiers, rows);
    emit table->signalCutCopy(false);
    QCOMPARE(QApplication::clipboard()->text(), sourceItems);
    QCOMPARE(m_stack->count(), 0);

    // Paste into the selected elements, through the table's paste.
    const QList<SkinElement*> chosen = QList<SkinElement*>{m_note, m_box, m_inner}.mid(0, targets);
    m_model->clearSelection();
    for (SkinElement* element : chosen)
        m_model->addToSelection(element);
    QMap<SkinElement*, int> countsBefore;
    for (SkinElement* element : chosen)
        countsBefore[element] = modifiers ? element->modifiers().size() : element->actions().size();
    emit table->signalPaste();
    QStringList texts;
    for (int i = 0; i < m_stack->count(); ++i)
        texts << m_stack->text(i);
    QCOMPARE(texts, steps);
    // Each target got copies of the rows, in order, owned by it, with the values of the source.
    for (SkinElement* element : chosen) {
        if (modifiers) {
            const QVector<SkinElementModifier*> added = element->modifiers().mid(countsBefore.value(element));
            QCOMPARE(SkinClipboard::modifiersText(added), sourceItems);
            for (SkinElementModifier* modifier : added)
                QCOMPARE(modifier->element(), element);
        } else {
            const QVector<SkinElementAction*> added = element->actions().mid(countsBefore.value(element));
            QCOMPARE(SkinClipboard::actionsText(added), sourceItems);
            for (SkinElementAction* action : added)
                QCOMPARE(action->element(), element);
        }
    }
    while (m_stack->canUndo())
        m_stack->undo();
    QCOMPARE(skinText(), before);
}

void TestSkinClipboard::tableItemsCut_data()
{
    QTest::addColumn<bool>("modifiers");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("step");
    QTest::newRow("one action: still a macro") << false << 1 << QStringLiteral("Cut Action");
    QTest::newRow("two actions") << false << 2 << QStringLiteral("Cut Actions");
    QTest::newRow("one modifier") << true << 1 << QStringLiteral("Cut Modifier");
    QTest::newRow("two modifiers") << true << 2 << QStringLiteral("Cut Modifiers");
}

void TestSkinClipboard::tableItemsCut()
{
    QFETCH(bool, modifiers);
    QFETCH(int, rows);
    QFETCH(QString, step);
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    addAction(m_inner, 43, 18, QStringLiteral("second"), QString(), QStringLiteral("note"));
    addModifier(m_inner, 1, 2, 3.5f, 0.25f);
    const QString before = skinText();
    const QString sourceItems = modifiers ? SkinClipboard::modifiersText(m_inner->modifiers().mid(0, rows))
                                          : SkinClipboard::actionsText(m_inner->actions().mid(0, rows));
    m_model->setCurrentElement(m_inner);
    m_model->addToSelection(m_inner);
    selectTableRows(modifiers, rows);
    // The window's Cut reaches the table's rows as well: they go before the selected element.
    invoke(m_window, "cut");
    QCOMPARE(QApplication::clipboard()->text(), sourceItems);
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), step);
    QCOMPARE(modifiers ? m_inner->modifiers().size() : m_inner->actions().size(), 2 - rows);
    QCOMPARE(ids(m_box), QStringList{"inner"});
    m_stack->undo();
    QCOMPARE(skinText(), before);
    // And back into the element they came from, after the other items.
    m_model->setCurrentElement(m_inner);
    m_model->addToSelection(m_inner);
    m_stack->redo();
    invoke(m_window, "paste");
    QCOMPARE(modifiers ? SkinClipboard::modifiersText(m_inner->modifiers().mid(2 - rows))
                       : SkinClipboard::actionsText(m_inner->actions().mid(2 - rows)),
             sourceItems);
}

SKINEDITOR_TEST_MAIN(TestSkinClipboard)
#include "tst_skinclipboard.moc"
