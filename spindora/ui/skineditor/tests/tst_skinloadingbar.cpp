// "Add Default Loading Bar": the structure and every value, field by field, and one undo that
// removes it all.
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"

using namespace SkinEditorTest;

class TestSkinLoadingBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QSettings().clear();
        initSkinKeywordTables();
    }
    void fields_data();
    void fields();
    void oneUndoRemovesAll();

private:
    SkinElement* addBar(DialogSkin2& window);
};

SkinElement* TestSkinLoadingBar::addBar(DialogSkin2& window)
{
    QAction* action = findAction(&window, QStringLiteral("Add Default Loading Bar"));
    if (!action)
        return nullptr;
    action->trigger();
    return window.model()->rootElement()->findDescendant(QStringLiteral("default loading bar"), false);
}

void TestSkinLoadingBar::fields_data()
{
    // element id; property; expected value as text.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::newRow("container place") << "default loading bar" << "absolute" << "10,10";
    QTest::newRow("container size") << "default loading bar" << "size" << "180x30";
    QTest::newRow("container children") << "default loading bar" << "children" << "loading text,loading bar";
    QTest::newRow("container hides itself when loaded") << "default loading bar" << "actions" << "loaded:hide:$self";
    QTest::newRow("text place") << "loading text" << "absolute" << "10,10";
    QTest::newRow("text size") << "loading text" << "size" << "180x18";
    QTest::newRow("text") << "loading text" << "text" << "<b>Loading...$p%</b>";
    QTest::newRow("text without background") << "loading text" << "background" << "off";
    QTest::newRow("text without border") << "loading text" << "border" << "0";
    QTest::newRow("text left") << "loading text" << "align" << "0";
    QTest::newRow("bar place") << "loading bar" << "absolute" << "10,30";
    QTest::newRow("bar size") << "loading bar" << "size" << "180x10";
    QTest::newRow("bar border") << "loading bar" << "border" << "2";
    QTest::newRow("bar centre") << "loading bar" << "centre" << "3";
    QTest::newRow("bar border colour") << "loading bar" << "borderColour" << "0,0,128,255";
    QTest::newRow("bar background colour") << "loading bar" << "backgroundColour" << "0,0,255,76";
    QTest::newRow("bar follows the progress") << "loading bar" << "modifiers" << "scalex:loading:0:1";
}

void TestSkinLoadingBar::fields()
{
    QFETCH(QString, id);
    QFETCH(QString, property);
    QFETCH(QString, value);
    PromptRecorder prompts;
    DialogSkin2 window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(addBar(window));
    SkinElement* element = window.model()->rootElement()->findDescendant(id, false);
    QVERIFY(element);
    auto* rectangle = dynamic_cast<SkinElementRectangle*>(element);
    auto colour = [](const QColor& c) {
        return QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    QString actual;
    if (property == QLatin1String("absolute")) {
        actual = QStringLiteral("%1,%2").arg(element->absoluteX()).arg(element->absoluteY());
    } else if (property == QLatin1String("size")) {
        actual = QStringLiteral("%1x%2").arg(element->width()).arg(element->height());
    } else if (property == QLatin1String("children")) {
        QStringList ids;
        // In child order (drawing order).
        for (SkinElement* child : element->children())
            ids << child->id();
        actual = ids.join(QLatin1Char(','));
    } else if (property == QLatin1String("actions")) {
        QStringList list;
        for (SkinElementAction* action : element->actions())
            list << skinEventSourceNames.value(action->source()) + QLatin1Char(':') +
                        skinActionTypeNames.value(action->actionType()) + QLatin1Char(':') + action->target();
        actual = list.join(QLatin1Char(';'));
    } else if (property == QLatin1String("modifiers")) {
        QStringList list;
        for (SkinElementModifier* modifier : element->modifiers())
            list << QStringLiteral("%1:%2:%3:%4")
                        .arg(skinModifierTypeNames.value(modifier->type()), skinModifierSourceNames.value(modifier->source()))
                        .arg(double(modifier->offset()))
                        .arg(double(modifier->factor()));
        actual = list.join(QLatin1Char(';'));
    } else if (property == QLatin1String("text")) {
        actual = static_cast<SkinElementText*>(element)->text();
    } else if (property == QLatin1String("background")) {
        actual = rectangle->backgroundEnabled() ? QStringLiteral("on") : QStringLiteral("off");
    } else if (property == QLatin1String("border")) {
        actual = QString::number(rectangle->borderWidth());
    } else if (property == QLatin1String("align")) {
        actual = QString::number(static_cast<SkinElementText*>(element)->textAlign());
    } else if (property == QLatin1String("centre")) {
        actual = QString::number(element->center());
    } else if (property == QLatin1String("borderColour")) {
        actual = colour(rectangle->borderColor());
    } else if (property == QLatin1String("backgroundColour")) {
        actual = colour(rectangle->backgroundColor());
    }
    QCOMPARE(actual, value);
    window.undoStack()->setClean();
}

void TestSkinLoadingBar::oneUndoRemovesAll()
{
    PromptRecorder prompts;
    DialogSkin2 window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* other = SkinTest::addElement<SkinElementRectangle>(*window.model(), window.model()->rootElement(),
                                                             QStringLiteral("other"));
    SkinElement* bar = addBar(window);
    QVERIFY(bar);
    QCOMPARE(window.undoStack()->count(), 1);
    QCOMPARE(window.undoStack()->text(0), QStringLiteral("Add Default Loading Bar"));
    QCOMPARE(window.model()->selectedElements, QList<SkinElement*>{bar});
    window.undoStack()->undo();
    QCOMPARE(window.model()->rootElement()->children(), QVector<SkinElement*>{other});
    QVERIFY(window.model()->selectedElements.isEmpty());
    window.undoStack()->redo();
    QCOMPARE(window.model()->rootElement()->children().last(), bar);
    // Undone and then dropped from the stack: the command frees it.
    window.undoStack()->undo();
    window.undoStack()->clear();
    QCOMPARE(window.model()->rootElement()->children(), QVector<SkinElement*>{other});
}

SKINEDITOR_TEST_MAIN(TestSkinLoadingBar)
#include "tst_skinloadingbar.moc"
