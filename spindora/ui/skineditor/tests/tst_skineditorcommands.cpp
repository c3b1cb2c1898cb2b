// The skin editor's element commands, driven through the window's slots and menus on the
// kitchen-sink skin: what each edit does to geometry, parents and child order, and that undo,
// redo and undo again give back the skin exactly (compared as its XML).
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"

#include "spindora/ui/skineditor/SkinElementCommands.h"

#include <memory>

using namespace SkinEditorTest;

namespace {

// Names the edits that apply() can perform. They travel through the test data as int, and several
// tests use the same edit to look at different effects of it.
enum Edit {
    MoveOne,
    MoveParentAndChild,
    ResizeMixed,
    DeleteOne,
    DeleteNested,
    RearrangeIntoContainer,
    RearrangeWithinParent,
    ConvertImage,
    ConvertButtonWithActions,
    AlignLeft,
    AlignBottomNested,
    DistributeHorizontal,
};

} // namespace

// The tests change the skin through the window, as a user would, and then look at the model and
// the undo stack behind it.
class TestSkinEditorCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void undoRedoRestoresSkin_data();
    void undoRedoRestoresSkin();
    void moveParentWithChildMovesChildOnce();
    void resizeKeepsMinimumAndNonBoxes();
    void deleteAndUndoRestoresPlace();
    void rearrangeIntoContainerInTreeOrder();
    void rearrangeWithinParent_data();
    void rearrangeWithinParent();
    void alignSkipsElementsInPlace();
    void distribute_data();
    void distribute();
    void convertKeepsActionsAfterStackCleared();
    void emptySelectionPushesNothing_data();
    void emptySelectionPushesNothing();
    void commandsDeletedInEveryState_data();
    void commandsDeletedInEveryState();

private:
    // Null when no element has the id, which some tests use to see that an element is gone. Look
    // an element up again after a conversion: the id then belongs to a new object.
    SkinElement* element(const char* id) const { return m_model->rootElement()->findDescendant(QLatin1String(id), false); }
    void select(std::initializer_list<const char*> ids);
    void apply(Edit edit);
    void triggerEdge(const QString& menu, const QString& edge);

    // Created before the window and released after it, so that prompts raised while the window is
    // built or destroyed are recorded too.
    std::unique_ptr<PromptRecorder> m_prompts;
    // A plain pointer because one test lets the window close and delete itself; it sets this to
    // null so that cleanup() does not delete it twice.
    DialogSkin2* m_window = nullptr;
    // The model and the stack are fetched from the window in every init(). The test does not
    // delete them itself, and they are not to be used after the window is gone.
    SkinModel2* m_model = nullptr;
    QUndoStack* m_stack = nullptr;
};

void TestSkinEditorCommands::init()
{
    // QtTest calls init() before every row, so each one starts from empty settings. They are
    // cleared before the window is built, which could otherwise pick up what an earlier row left
    // behind.
    QSettings().clear();
    m_prompts = std::make_unique<PromptRecorder>();
    m_window = new DialogSkin2;
    m_model = m_window->model();
    m_stack = m_window->undoStack();
    // The skin is built straight on the model and not through commands, so the stack is still
    // empty and tests can count from 0. The signal is sent by hand afterwards to tell listeners
    // about the new content.
    SkinTest::buildKitchenSink(*m_model);
    emit m_model->changed();
}

void TestSkinEditorCommands::cleanup()
{
    // Does nothing when the test has already closed the window and cleared the pointer.
    delete m_window;
    m_window = nullptr;
    // Checked after the window is gone, so that a prompt during its destruction counts as well.
    QCOMPARE(m_prompts->unexpected, 0);
    m_prompts.reset();
}

void TestSkinEditorCommands::select(std::initializer_list<const char*> ids)
{
    // Starts from nothing selected, so an edit applied after another one does not inherit its
    // selection.
    m_model->clearSelection();
    for (const char* id : ids) {
        SkinElement* found = element(id);
        QVERIFY2(found, id);
        // True for the first id, which becomes the current element; later ones are just added. The
        // order of the ids therefore decides which element is current.
        if (!m_model->currentElement)
            m_model->setCurrentElement(found);
        m_model->addToSelection(found);
    }
}

void TestSkinEditorCommands::triggerEdge(const QString& menu, const QString& edge)
{
    QMenu* submenu = findMenu(m_window, menu);
    QVERIFY(submenu);
    // The text must match exactly, including any mnemonic sign. Reaching the end of the loop means
    // that the menu has no such entry, and the test fails.
    for (QAction* action : submenu->actions()) {
        if (action->text() == edge) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(edge));
}

void TestSkinEditorCommands::apply(Edit edit)
{
    // The slots are called by name, so a renamed slot or a changed argument type still compiles;
    // the call then does nothing and the tests see no command. Window and test share a thread, so
    // a call has finished when it returns and the stack can be read at once.
    switch (edit) {
    case MoveOne:
        select({"logo"});
        QMetaObject::invokeMethod(m_window, "slotMoveSelectedElements", Q_ARG(int, 5), Q_ARG(int, -3));
        break;
    case MoveParentAndChild:
        // Play is a child of panel, so it must not be moved both by its own selection and along
        // with its parent.
        select({"panel", "Play", "logo"});
        QMetaObject::invokeMethod(m_window, "slotMoveSelectedElements", Q_ARG(int, 10), Q_ARG(int, 7));
        break;
    case ResizeMixed:
        select({"frame", "logo", "caption"});
        // The arguments are the changes in x, y, width and height: 2 to the right, 3 down, 20
        // narrower and 4 higher.
        QMetaObject::invokeMethod(m_window, "slotResizeSelectedElements", Q_ARG(int, 2), Q_ARG(int, 3),
                                  Q_ARG(int, -20), Q_ARG(int, 4));
        break;
    case DeleteOne:
        select({"logo"});
        invoke(m_window, "slotDeleteSelectedElements");
        break;
    case DeleteNested:
        // The ids are deliberately mixed in depth and order: caption sits in innermost, while
        // panel and logo are children of the root.
        select({"caption", "panel", "logo", "Button"});
        invoke(m_window, "slotDeleteSelectedElements");
        break;
    case RearrangeIntoContainer:
        // Not in tree order, so that the result shows whether the command sorts by the tree or by
        // the selection.
        select({"movie", "frame", "icon", "caption"});
        QMetaObject::invokeMethod(m_window, "slotRearrangeSelectedElements",
                                  Q_ARG(SkinElement*, element("inner")), Q_ARG(int, 0));
        break;
    case RearrangeWithinParent:
        select({"frame", "logo"});
        QMetaObject::invokeMethod(m_window, "slotRearrangeSelectedElements",
                                  Q_ARG(SkinElement*, m_model->rootElement()), Q_ARG(int, 6));
        break;
    case ConvertImage:
        select({"logo", "frame"});
        invoke(m_window, "slotConvertSelectedToButton");
        break;
    case ConvertButtonWithActions:
        select({"Play"});
        invoke(m_window, "slotConvertSelectedToButton");
        break;
    case AlignLeft:
        select({"logo", "frame", "icon"});
        triggerEdge(QStringLiteral("Align Elements"), QStringLiteral("Left Edges"));
        break;
    case AlignBottomNested:
        // Moving panel also shifts its child Play, so aligning both has to take the parent's move
        // into account.
        select({"frame", "panel", "Play"});
        triggerEdge(QStringLiteral("Align Elements"), QStringLiteral("Bottom Edges"));
        break;
    case DistributeHorizontal:
        select({"logo", "frame", "icon", "movie"});
        triggerEdge(QStringLiteral("Distribute Elements"), QStringLiteral("Horizontal Centers"));
        break;
    }
}

void TestSkinEditorCommands::undoRedoRestoresSkin_data()
{
    QTest::addColumn<int>("edit");
    // The expected command text: one element is named by its id, several get the plural form.
    QTest::addColumn<QString>("text");
    QTest::newRow("move one") << int(MoveOne) << "Move Element \"logo\"";
    QTest::newRow("move parent and child") << int(MoveParentAndChild) << "Move Elements";
    QTest::newRow("resize mixed") << int(ResizeMixed) << "Resize Elements";
    QTest::newRow("delete one") << int(DeleteOne) << "Delete Element \"logo\"";
    QTest::newRow("delete nested") << int(DeleteNested) << "Delete Elements";
    QTest::newRow("rearrange into container") << int(RearrangeIntoContainer) << "Rearrange Elements";
    QTest::newRow("rearrange within parent") << int(RearrangeWithinParent) << "Rearrange Elements";
    QTest::newRow("convert image") << int(ConvertImage) << "Convert Images to Buttons";
    QTest::newRow("convert button with actions") << int(ConvertButtonWithActions)
                                                 << "Convert Image \"Play\" to Button";
    QTest::newRow("align left") << int(AlignLeft) << "Align Elements";
    QTest::newRow("align bottom nested") << int(AlignBottomNested) << "Align Elements";
    QTest::newRow("distribute") << int(DistributeHorizontal) << "Distribute Elements";
}

void TestSkinEditorCommands::undoRedoRestoresSkin()
{
    QFETCH(int, edit);
    QFETCH(QString, text);
    const QByteArray before = m_model->writeXml(nullptr);
    apply(Edit(edit));
    // One edit is one entry on the stack, however many elements it touches, so a single undo takes
    // all of it back.
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), text);
    const QByteArray after = m_model->writeXml(nullptr);
    // Without this an edit that did nothing would pass every comparison below.
    QVERIFY(after != before);

    m_stack->undo();
    QCOMPARE(m_model->writeXml(nullptr), before);
    m_stack->redo();
    QCOMPARE(m_model->writeXml(nullptr), after);
    // The second undo finds commands that restore the skin correctly once but lose part of their
    // saved state during redo.
    m_stack->undo();
    QCOMPARE(m_model->writeXml(nullptr), before);
    m_stack->redo();
    // Clearing deletes the commands while the edit is done. The skin must not change, so elements
    // now in the tree may not be deleted with them.
    m_stack->clear();
    QCOMPARE(m_model->writeXml(nullptr), after);
}

void TestSkinEditorCommands::moveParentWithChildMovesChildOnce()
{
    // Absolute positions are compared, since Play's position relative to panel does not show the
    // parent's move.
    const QPoint panel = element("panel")->absolutePosition();
    const QPoint play = element("Play")->absolutePosition();
    const QPoint logo = element("logo")->absolutePosition();
    apply(MoveParentAndChild);
    QCOMPARE(element("panel")->absolutePosition(), panel + QPoint(10, 7));
    QCOMPARE(element("Play")->absolutePosition(), play + QPoint(10, 7));
    QCOMPARE(element("logo")->absolutePosition(), logo + QPoint(10, 7));
    // Two commands: panel and logo; Play moves with the panel.
    QCOMPARE(m_stack->command(0)->childCount(), 2);
}

void TestSkinEditorCommands::resizeKeepsMinimumAndNonBoxes()
{
    auto* frame = static_cast<SkinElementResizable*>(element("frame"));
    // Set directly on the element and not through a command, so undo has to come back to 14.
    frame->setWidth(14);
    const QRect logo = element("logo")->boundingRect();
    const QPoint framePosition = frame->absolutePosition();
    const int captionX = element("caption")->absoluteX();
    apply(ResizeMixed);
    // 14 - 20 would be -6, so the width stops at the minimum of 10. The height goes from 6 to 6 +
    // 4 = 10 and just reaches it.
    QCOMPARE(frame->width(), 10);
    QCOMPARE(frame->height(), 10);
    QCOMPARE(frame->absolutePosition(), framePosition + QPoint(2, 3));
    // The logo is selected too but has no size to change, and it is not moved by the 2 and 3
    // either.
    QCOMPARE(element("logo")->boundingRect(), logo);
    QCOMPARE(element("caption")->width(), 30);
    QCOMPARE(element("caption")->absoluteX(), captionX + 2);
    m_stack->undo();
    QCOMPARE(frame->width(), 14);
    QCOMPARE(frame->height(), 6);
    QCOMPARE(frame->absolutePosition(), framePosition);
}

void TestSkinEditorCommands::deleteAndUndoRestoresPlace()
{
    SkinElement* root = m_model->rootElement();
    SkinElement* logo = element("logo");
    // The logo has siblings on both sides, so an undo that put it back first or last would be
    // noticed.
    QCOMPARE(root->children().indexOf(logo), 1);
    apply(DeleteOne);
    QVERIFY(!element("logo"));
    // Neither the selection nor the current element may go on pointing at an element that has left
    // the tree.
    QVERIFY(m_model->selectedElements.isEmpty());
    QVERIFY(!m_model->currentElement);
    m_stack->undo();
    // Searched by pointer: undo has to put back the same object, not a copy with the same id.
    QCOMPARE(root->children().indexOf(logo), 1);
}

void TestSkinEditorCommands::rearrangeIntoContainerInTreeOrder()
{
    SkinElement* root = m_model->rootElement();
    SkinElement* inner = element("inner");
    const QVector<SkinElement*> rootBefore = root->children();
    const QVector<SkinElement*> innerBefore = inner->children();
    const QPoint movie = element("movie")->absolutePosition();
    apply(RearrangeIntoContainer);
    // Tree order, breadth first: frame, icon, movie (children of the root), then caption.
    QCOMPARE(inner->children(), (QVector<SkinElement*>{element("frame"), element("icon"), element("movie"),
                                                       element("caption"), element("innermost")}));
    // The parent has changed but the place on the skin has not, so the position relative to the
    // parent was recalculated.
    QCOMPARE(element("movie")->absolutePosition(), movie);
    m_stack->undo();
    QCOMPARE(root->children(), rootBefore);
    QCOMPARE(inner->children(), innerBefore);
    // caption came from a deeper level than the others, and undo must return it to that parent and
    // not to the root.
    QCOMPARE(element("caption")->parent(), element("innermost"));
}

void TestSkinEditorCommands::rearrangeWithinParent_data()
{
    // The index counts the children as they stand before the move, with frame at 2. For 6 that is
    // the place before ext; once frame is taken out of its old place it ends up at 5, behind
    // movie. An index of 40 puts it last, while -1 leaves the order as it was.
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("to the bottom") << 0 << QStringLiteral("frame,panel,logo,hotspot template,icon,movie,ext,mark,group").split(QLatin1Char(','));
    QTest::newRow("above a later sibling") << 6 << QStringLiteral("panel,logo,hotspot template,icon,movie,frame,ext,mark,group").split(QLatin1Char(','));
    QTest::newRow("append") << -1 << QStringLiteral("panel,logo,frame,hotspot template,icon,movie,ext,mark,group").split(QLatin1Char(','));
    QTest::newRow("beyond the end") << 40 << QStringLiteral("panel,logo,hotspot template,icon,movie,ext,mark,group,frame").split(QLatin1Char(','));
}

void TestSkinEditorCommands::rearrangeWithinParent()
{
    QFETCH(int, index);
    QFETCH(QStringList, order);
    SkinElement* root = m_model->rootElement();
    const QVector<SkinElement*> before = root->children();
    select({"frame"});
    QMetaObject::invokeMethod(m_window, "slotRearrangeSelectedElements", Q_ARG(SkinElement*, root), Q_ARG(int, index));
    QStringList ids;
    for (SkinElement* child : root->children())
        ids << child->id();
    QCOMPARE(ids, order);
    // For -1 nothing is pushed, so the undo below runs for the other rows only.
    QCOMPARE(m_stack->count(), index == -1 ? 0 : 1);
    if (m_stack->count())
        m_stack->undo();
    QCOMPARE(root->children(), before);
}

void TestSkinEditorCommands::alignSkipsElementsInPlace()
{
    // frame and icon are placed at the same x beforehand, so logo is the one element that has to
    // move.
    element("frame")->setAbsoluteX(100, false);
    element("icon")->setAbsoluteX(100, false);
    const int logoX = element("logo")->absoluteX();
    select({"frame", "icon", "logo"});
    triggerEdge(QStringLiteral("Align Elements"), QStringLiteral("Left Edges"));
    QCOMPARE(element("logo")->absoluteX(), 100);
    QCOMPARE(m_stack->count(), 1);
    // The elements already at 100 get no command of their own; the single child is the move of
    // logo.
    QCOMPARE(m_stack->command(0)->childCount(), 1);
    QCOMPARE(static_cast<const MoveElementUndoCommand*>(m_stack->command(0)->child(0)) != nullptr, true);
    m_stack->undo();
    QCOMPARE(element("logo")->absoluteX(), logoX);
}

void TestSkinEditorCommands::distribute_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QList<int>>("expected");
    // The outermost positions stay and the rest is spread evenly between them: from 0 to 100 the
    // middle one belongs at 50. Of the two boxes at 0 the first added moves there and the second
    // stays.
    QTest::newRow("two at the start") << QList<int>{0, 0, 100} << QList<int>{50, 0, 100};
    // Three gaps between 0 and 90 make a step of 90 / 3 = 30.
    QTest::newRow("four") << QList<int>{0, 10, 20, 90} << QList<int>{0, 30, 60, 90};
    // Places are given by position and not by order of selection. Sorted, the boxes stand at 0,
    // 10, 20 and 90; the one at 10 goes to 30 and the one at 20 to 60, and the list keeps the
    // order in which they were added.
    QTest::newRow("unordered") << QList<int>{90, 0, 20, 10} << QList<int>{90, 0, 60, 30};
}

void TestSkinEditorCommands::distribute()
{
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, expected);
    QVector<SkinElement*> boxes;
    // Also needed so that the first box below becomes the current element.
    m_model->clearSelection();
    for (int i = 0; i < positions.size(); ++i) {
        auto* box = SkinTest::addElement<SkinElementRectangle>(*m_model, m_model->rootElement(),
                                                               QStringLiteral("box%1").arg(i));
        box->setAbsoluteX(positions.at(i), false);
        boxes << box;
        if (!m_model->currentElement)
            m_model->setCurrentElement(box);
        m_model->addToSelection(box);
    }
    triggerEdge(QStringLiteral("Distribute Elements"), QStringLiteral("Left Edges"));
    for (int i = 0; i < boxes.size(); ++i)
        QCOMPARE(boxes.at(i)->absoluteX(), expected.at(i));
}

void TestSkinEditorCommands::convertKeepsActionsAfterStackCleared()
{
    auto* play = static_cast<SkinElementButton*>(element("Play"));
    SkinElement* panel = element("panel");
    const int index = panel->children().indexOf(play);
    // A copy of the list of pointers, kept to check later that the very same action objects are
    // handed over and back.
    const QVector<SkinElementAction*> actions = play->actions();
    QVERIFY(actions.size() > 50);
    apply(ConvertButtonWithActions);
    auto* button = static_cast<SkinElementButton*>(element("Play"));
    // Conversion replaces the element with a new object under the same id, even if it was a button
    // already. The new one takes over place, selection and current element.
    QVERIFY(button != play);
    QCOMPARE(panel->children().indexOf(button), index);
    QCOMPARE(m_model->selectedElements, QList<SkinElement*>{button});
    QCOMPARE(m_model->currentElement, button);
    QCOMPARE(button->actions(), actions);
    // The over picture is not taken along; the old button still has it after undo, as the last
    // check shows.
    QVERIFY(button->overImage().isNull());
    // The actions must also name their new owner, not just appear in its list.
    QCOMPARE(actions.first()->element(), button);

    m_stack->undo();
    QCOMPARE(element("Play"), play);
    QCOMPARE(m_model->currentElement, play);
    // Cleared while undone, which lets the commands go when the replacement button is out of the
    // tree. The actions are back with play by then and must survive.
    m_stack->clear();
    QCOMPARE(play->actions(), actions);
    QCOMPARE(actions.last()->element(), play);
    QVERIFY(!play->overImage().isNull());
}

void TestSkinEditorCommands::emptySelectionPushesNothing_data()
{
    // Holds the name of a slot, the title of a menu or a short word for a slot that takes
    // arguments; the test tells them apart.
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("delete") << QByteArray("slotDeleteSelectedElements");
    QTest::newRow("convert") << QByteArray("slotConvertSelectedToButton");
    QTest::newRow("align") << QByteArray("Align Elements");
    QTest::newRow("distribute") << QByteArray("Distribute Elements");
    QTest::newRow("move") << QByteArray("move");
    QTest::newRow("resize") << QByteArray("resize");
    QTest::newRow("rearrange") << QByteArray("rearrange");
}

void TestSkinEditorCommands::emptySelectionPushesNothing()
{
    QFETCH(QByteArray, slot);
    m_model->clearSelection();
    const QByteArray before = m_model->writeXml(nullptr);
    // Menu titles are recognised by the space, since slotDeleteSelectedElements ends in "Elements"
    // as well. Anything left over is called as a slot without arguments.
    if (slot == "move")
        QMetaObject::invokeMethod(m_window, "slotMoveSelectedElements", Q_ARG(int, 1), Q_ARG(int, 1));
    else if (slot == "resize")
        QMetaObject::invokeMethod(m_window, "slotResizeSelectedElements", Q_ARG(int, 1), Q_ARG(int, 1),
                                  Q_ARG(int, 1), Q_ARG(int, 1));
    else if (slot == "rearrange")
        QMetaObject::invokeMethod(m_window, "slotRearrangeSelectedElements",
                                  Q_ARG(SkinElement*, m_model->rootElement()), Q_ARG(int, 0));
    else if (slot.endsWith("Elements") && slot.contains(' '))
        triggerEdge(QString::fromLatin1(slot), QStringLiteral("Top Edges"));
    else
        invoke(m_window, slot.constData());
    // An empty command would leave the skin alone but add an undo step that does nothing, so the
    // count is checked as well as the XML.
    QCOMPARE(m_stack->count(), 0);
    QCOMPARE(m_model->writeXml(nullptr), before);
}

void TestSkinEditorCommands::commandsDeletedInEveryState_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("done, stack cleared") << 0;
    QTest::newRow("undone, stack cleared") << 1;
    QTest::newRow("done, window closed") << 2;
    QTest::newRow("undone, window closed") << 3;
    QTest::newRow("undone, replaced by a new command") << 4;
}

// Every command that takes elements out of the tree, in every state it can be deleted in: the
// sanitizer builds find a leak or a double free here.
void TestSkinEditorCommands::commandsDeletedInEveryState()
{
    QFETCH(int, state);
    // The edits build on each other: logo and Play are replaced by new buttons, and the last edit
    // then deletes that logo button, so one object is known to several commands.
    apply(ConvertImage);
    apply(ConvertButtonWithActions);
    apply(RearrangeIntoContainer);
    apply(DeleteNested);
    QCOMPARE(m_stack->count(), 4);
    // States 1, 3 and 4 go on with everything undone, 0 and 2 with everything done.
    if (state % 2 == 1 || state == 4) {
        while (m_stack->canUndo())
            m_stack->undo();
    }
    if (state == 4) {
        apply(MoveOne);
        // A push after undo makes the stack delete the four undone commands, so 1 remains and not
        // 5.
        QCOMPARE(m_stack->count(), 1);
    } else if (state < 2) {
        m_stack->clear();
    } else {
        // Given in advance, because closing with unsaved changes may ask and close() would wait
        // for the answer.
        m_prompts->answerButton(QMessageBox::Discard);
        QPointer<DialogSkin2> window = m_window;
        m_window->show();
        m_window->close();
        // The deletion may come from the event loop after close() has returned, so the check waits
        // for the QPointer to turn null.
        QTRY_VERIFY(!window);
        m_window = nullptr;
        // Skips the last check, which needs the closed window's model.
        return;
    }
    // The skin is whole: it writes and every element is reachable.
    QVERIFY(!m_model->writeXml(nullptr).isEmpty());
}

SKINEDITOR_TEST_MAIN(TestSkinEditorCommands)
#include "tst_skineditorcommands.moc"
