// The skin editor's model: selection rules, the signal after each change, the ancestor questions,
// ids, and what loading does to the selection and the pointers into the old skin.
#include "SkinTestSupport.h"

#include "spindora/ui/skineditor/SkinModel2.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSkinModel2 : public QObject {
    Q_OBJECT

private slots:
    void freshModel();
    void selectionRules();
    void ancestors();
    void ids();
    void loadClearsPointers_data();
    void loadClearsPointers();
};

void TestSkinModel2::freshModel()
{
    SkinModel2 model;
    QVERIFY(model.selectedElements.isEmpty());
    QVERIFY(!model.currentElement);
    QVERIFY(!model.highlightedElement);
    QVERIFY(!model.currentSound);
    QCOMPARE(model.width(), 640);
    QCOMPARE(model.height(), 480);
    QVERIFY(model.rootElement());
    QVERIFY(model.rootElement()->children().isEmpty());
}

void TestSkinModel2::selectionRules()
{
    SkinModel2 model;
    auto* a = SkinTest::addElement<SkinElementRectangle>(model, model.rootElement(), QStringLiteral("a"));
    auto* b = SkinTest::addElement<SkinElementRectangle>(model, model.rootElement(), QStringLiteral("b"));
    QSignalSpy changed(&model, &SkinModel2::changed);

    model.addToSelection(model.rootElement());
    QCOMPARE(changed.count(), 0);
    model.addToSelection(a);
    model.addToSelection(b);
    QCOMPARE(changed.count(), 2);
    model.addToSelection(a);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.selectedElements, (QList<SkinElement*>{a, b}));

    model.setCurrentElement(model.rootElement());
    QVERIFY(!model.currentElement);
    model.setCurrentElement(a);
    QCOMPARE(model.currentElement, a);
    QCOMPARE(changed.count(), 4);

    // The current element stays current when it leaves the selection.
    model.removeFromSelection(a);
    QCOMPARE(model.selectedElements, QList<SkinElement*>{b});
    QCOMPARE(model.currentElement, a);
    QCOMPARE(changed.count(), 5);
    model.removeFromSelection(a);
    QCOMPARE(changed.count(), 5);

    model.clearSelection();
    QVERIFY(model.selectedElements.isEmpty());
    QVERIFY(!model.currentElement);
    QCOMPARE(changed.count(), 6);
}

void TestSkinModel2::ancestors()
{
    SkinModel2 model;
    auto* outer = SkinTest::addElement<SkinElementContainer>(model, model.rootElement(), QStringLiteral("outer"));
    auto* inner = SkinTest::addElement<SkinElementContainer>(model, outer, QStringLiteral("inner"));
    auto* leaf = SkinTest::addElement<SkinElementText>(model, inner, QStringLiteral("leaf"));

    QVERIFY(!model.hasSelectedAncestor(leaf));
    model.addToSelection(outer);
    QVERIFY(model.hasSelectedAncestor(leaf));
    QVERIFY(!model.hasSelectedAncestor(outer));

    // The element's own flags do not count, the root's does.
    leaf->setGuiVisible(false);
    leaf->setGuiLock(true);
    QVERIFY(model.areAncestorsVisible(leaf));
    QVERIFY(!model.isAncestorLocked(leaf));
    model.rootElement()->setGuiVisible(false);
    QVERIFY(!model.areAncestorsVisible(outer));
    model.rootElement()->setGuiVisible(true);
    outer->setGuiLock(true);
    QVERIFY(model.isAncestorLocked(leaf));
    QVERIFY(!model.isAncestorLocked(outer));
}

void TestSkinModel2::ids()
{
    SkinModel2 model;
    auto* a = SkinTest::addElement<SkinElementRectangle>(model, model.rootElement(), QStringLiteral("Play"));
    auto* container = SkinTest::addElement<SkinElementContainer>(model, model.rootElement(), QStringLiteral("box"));
    auto* b = SkinTest::addElement<SkinElementRectangle>(model, container, QStringLiteral("Stop"));
    QVERIFY(!model.isIdFree(QStringLiteral("Play")));
    QVERIFY(model.isIdFree(QStringLiteral("play")));
    QVERIFY(model.isIdUnique(a));
    QVERIFY(model.isIdUnique(nullptr));
    b->setId(QStringLiteral("Play"));
    QVERIFY(!model.isIdUnique(a));
    QVERIFY(!model.isIdUnique(b));
}

void TestSkinModel2::loadClearsPointers_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("skin file") << true;
    QTest::newRow("missing file") << false;
}

// A load deletes the old elements and sounds when it succeeds, so nothing may point into them
// afterwards; a failed load keeps the content and still leaves nothing selected.
void TestSkinModel2::loadClearsPointers()
{
    QFETCH(bool, readable);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("margins.twsk"));
    QVERIFY(SkinTest::writeMarginSkin(path));

    SkinModel2 model;
    SkinTest::buildKitchenSink(model);
    for (SkinElement* element : model.rootElement()->children().mid(0, 3))
        model.addToSelection(element);
    model.setCurrentElement(model.rootElement()->children().at(0));
    model.setHighlightedElement(model.rootElement()->children().at(1));
    model.currentSound = model.sounds().at(0);
    const QByteArray before = model.writeXml(nullptr);

    QSignalSpy changed(&model, &SkinModel2::changed);
    const int result = model.load(readable ? path : folder.filePath(QStringLiteral("gone.twsk")));
    QCOMPARE(result, readable ? 0 : int(Skin::ReadError));
    QCOMPARE(changed.count(), 1);
    QVERIFY(model.selectedElements.isEmpty());
    QVERIFY(!model.currentElement);
    QVERIFY(!model.highlightedElement);
    QVERIFY(!model.currentSound);
    if (readable) {
        QCOMPARE(model.marginLeft(), 1);
        QCOMPARE(model.rootElement()->children().size(), 1);
    } else {
        QCOMPARE(model.writeXml(nullptr), before);
    }
}

QTEST_GUILESS_MAIN(TestSkinModel2)
#include "tst_skinmodel2.moc"
