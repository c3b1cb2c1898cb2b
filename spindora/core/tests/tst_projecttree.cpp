// The configuration tree of a project over its XML document: the template for new projects, how
// the tree is built (also over odd documents), what it keeps of elements it does not know, and
// the settings of the root, input, control and user-data nodes, reached by property name. Runs
// under a German locale.
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectMasks.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/core/RtvConfigObjectUserdata.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QLocale>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// The ":/" prefix makes QFile read from resources compiled into the program. initTestCase
// registers them, so nothing may open this path before it has run.
const char* const templatePath = ":/resources/new_project.rtvr";

// Hands back the raw bytes, not a parsed document, so that templateFile can compare them with what
// the toolkit saves, byte for byte. A missing resource ends the whole run, because many tests
// start from the template.
QByteArray templateBytes()
{
    QFile file(QString::fromLatin1(templatePath));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the project template is not in the resources");
    return file.readAll();
}

// A parsed document and the tree over it.
struct Project {
    // Must stay declared before root. Members are destroyed in reverse order, so the tree goes
    // first, while the document its nodes point into is still held here.
    QDomDocument document;
    std::unique_ptr<RtvConfigObject> root;

    // Parses strictly and then builds the tree. Input that is meant to fail parsing cannot go
    // through here; rootElement parses such rows itself. setContent drops text nodes made of
    // whitespace alone, which is why the indentation of a test document never shows up as "#text"
    // in the child lists.
    explicit Project(const QByteArray& xml)
    {
        QString error;
        // QVERIFY would merely return from the constructor and leave root null for the caller, so
        // a broken test document stops the program with the parser's message instead.
        if (!document.setContent(xml, &error))
            qFatal("test document does not parse: %s", qPrintable(error));
        root = std::make_unique<RtvConfigObject>(document);
    }
    // Indent 2 is the layout of both the template and the handwritten project. With another indent
    // the byte comparisons would fail even though the content is equal.
    QByteArray saved() const { return document.toByteArray(2); }
};

// The children of the document element, as "tag" for elements and "#kind" for other nodes.
QStringList topLevel(const QDomDocument& document)
{
    QStringList names;
    // A document without a document element gives a null first child, so the loop ends at once and
    // the list is empty. A processing instruction reports its target as its name: "<?tool x?>" is
    // listed as "tool".
    for (QDomNode n = document.documentElement().firstChild(); !n.isNull(); n = n.nextSibling())
        names << n.nodeName();
    return names;
}

// The same walk for the children of an arbitrary node. Order and repeats are kept, so a second
// "input" shows up as a second entry and an element appended in the wrong place changes the
// result.
QStringList childTags(const QDomNode& node)
{
    QStringList names;
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling())
        names << n.nodeName();
    return names;
}

QString serialise(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    // Indent -1 writes no line breaks or padding, so the text of a node does not depend on how
    // deep it sits and can be compared before and after a tree was built.
    node.save(stream, -1);
    return text;
}

// Gives one text per child instead of one long string, so rootElement can compare just the leading
// entries and allow for elements that were appended behind them.
QStringList serialisedChildren(const QDomNode& node)
{
    QStringList texts;
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling())
        texts << serialise(n);
    return texts;
}

// The children of the document element other than "object", as text.
QStringList serialisedTopLevel(const QDomDocument& document)
{
    QStringList texts;
    for (QDomNode n = document.documentElement().firstChild(); !n.isNull(); n = n.nextSibling()) {
        // "object" is left out because building a tree may add elements inside it. Its siblings
        // have no such excuse and must come out unchanged.
        if (n.nodeName() != QLatin1String("object"))
            texts << serialise(n);
    }
    return texts;
}

// A node of the tree by path: object names joined by "/", "image<i>" for the i-th image node.
TwConfigNode* nodeAt(RtvConfigObject* root, const QString& path)
{
    // An empty path has no parts, so the loop is skipped and the root itself is returned.
    // "imageprocessing/crop" takes two steps down the direct children.
    QObject* node = root;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        static const QRegularExpression imageIndex(QStringLiteral("^image(\\d+)$"));
        const QRegularExpressionMatch match = imageIndex.match(part);
        if (match.hasMatch()) {
            // Images loaded with the file have no QObject parent, so findChild cannot reach them
            // and they are taken from the list. The index is absolute and ignores the parts before
            // it. value() returns null for an index past the end, where at() would assert.
            node = root->input->images->images.value(match.captured(1).toInt());
        } else {
            // Direct children only: a deeper object of the same name must not be found, since that
            // would hide a node hanging in the wrong place.
            node = node ? node->findChild<QObject*>(part, Qt::FindDirectChildrenOnly) : nullptr;
        }
        if (!node)
            return nullptr;
    }
    // The cast gives null if the object found is not a configuration node, so callers need a
    // single null check for both a wrong path and a wrong type.
    return qobject_cast<TwConfigNode*>(node);
}

// A project written in the toolkit's own layout (indent 2), so that saving it unchanged gives the
// same bytes (the toolkit writes a processing instruction unindented). Unknown elements, comments,
// a processing instruction and CDATA sit at every level.
const char* const handWritten = R"(<?xml version='1.0' encoding='utf-8'?>
<!-- Rotavue project file  -->
<rotavueconfig>
  <object>
    <futuresetting mode="fast">
      <depth>3</depth>
    </futuresetting>
    <input>
      <lens>
        <focal>50</focal>
      </lens>
      <images>
        <note>keep me</note>
        <image>
          <orderid>0,0,0,0</orderid>
          <filename>a.jpg</filename>
          <exif camera="X">
            <iso>100</iso>
          </exif>
        </image>
        <!-- second picture -->
        <image>
          <orderid>1,0,0,0</orderid>
          <filename><![CDATA[b&c.jpg]]></filename>
        </image>
      </images>
      <columns>2</columns>
      <rows>1</rows>
      <states>1</states>
      <animations>1</animations>
      <type>images</type>
    </input>
    <userdata>
      <title>Vase</title>
      <tags>
        <tag>blue</tag>
        <tag>glass</tag>
      </tags>
    </userdata>
    <control>
      <speed>7</speed>
      <wraphorizontal>1</wraphorizontal>
    </control>
<?editor hint?>
    <output/>
    <basepath>.</basepath>
    <hotspots/>
    <imageprocessing>
      <crop/>
      <levels/>
      <sharpen/>
      <masks/>
      <transform/>
      <histogram bins="256"/>
    </imageprocessing>
  </object>
  <extension version="2">
    <data>x</data>
  </extension>
</rotavueconfig>
)";

} // namespace

// QtTest runs the private slots in the order declared, initTestCase before the rest, and calls a
// slot once for each row made by the slot of the same name with "_data" appended. The tests share
// no document: each builds its own, so rows and tests may be reordered or run alone. What they do
// share is the process-wide setup of initTestCase.
class TestProjectTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void templateFile();
    void treeShape();
    void missingFixedElements_data();
    void missingFixedElements();
    void rootElement_data();
    void rootElement();
    void nullRoot();
    void unknownElementsKept();
    void propertyRoundTrip_data();
    void propertyRoundTrip();
    void defaults_data();
    void defaults();
    void numbersInText_data();
    void numbersInText();
    void enumProperties_data();
    void enumProperties();
    void enumWriteWithoutKeyword();
    void propertiesByName_data();
    void propertiesByName();
    void userdataClear();
    void imageList();
    void rebuildRoot();
};

void TestProjectTree::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves. Without this
    // call the template path could not be opened. The argument is the base name of the resource
    // collection, not a path.
    Q_INIT_RESOURCE(core);
    // German writes a decimal comma. Making it the default exposes number code that follows the
    // locale: a radius of 0.4 would be stored as "0,4", and propertyRoundTrip would fail.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The C library keeps a locale of its own, used by functions such as strtod and printf. If the
    // system lacks the German one, setlocale returns null and leaves things as they were; the run
    // goes on with weaker coverage, hence a warning and not a failure.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        qWarning("de_DE.UTF-8 is not installed: only the toolkit's default locale is German");
    // Done here, before the first tree exists, so that the keywords of the "type" elements are set
    // up for every test that follows.
    initProjectEnumTables();
}

// Pins the template in two ways: its bytes must survive building a tree and saving, and the tree
// must read the expected starting values from it.
void TestProjectTree::templateFile()
{
    const QByteArray bytes = templateBytes();
    QVERIFY(bytes.startsWith("<?xml version='1.0' encoding='utf-8'?>\n<!-- Rotavue project file  -->\n"
                             "<rotavueconfig>\n  <object>\n    <input>\n      <images>\n"));
    Project project(bytes);
    RtvConfigObject* root = project.root.get();

    // Every fixed element is present, so building adds nothing, and the layout is the toolkit's own.
    QCOMPARE(project.saved(), bytes);
    QCOMPARE(project.document.documentElement().tagName(), QStringLiteral("rotavueconfig"));
    QCOMPARE(topLevel(project.document), QStringList{QStringLiteral("object")});
    // This is the element order in the file, where userdata comes before control. The nodes are
    // made in another order, which treeShape checks.
    QCOMPARE(childTags(root->domNode()),
             QString("input userdata control output basepath hotspots imageprocessing").split(' '));

    QCOMPARE(root->input->images->images.size(), 12);
    // The twelve images match the grid read below: 12 columns by 1 row by 1 state by 1 animation.
    // The first number of an order id counts up, from "0,0,0,0" to "11,0,0,0", and no file is
    // assigned yet.
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(root->input->images->images.at(i)->orderId(), QStringLiteral("%1,0,0,0").arg(i));
        QCOMPARE(root->input->images->images.at(i)->filename(), QString());
    }
    QCOMPARE(root->input->columns(), 12);
    QCOMPARE(root->input->rows(), 1);
    QCOMPARE(root->input->states(), 1);
    QCOMPARE(root->input->animations(), 1);
    QCOMPARE(root->input->inputType(), 0);
    // An absent basepath reads as an empty string, so the "." here shows that the value comes from
    // the template and is not a fallback.
    QCOMPARE(root->basePath(), QStringLiteral("."));
    QCOMPARE(root->filename(), QString());
    // The lists that grow with the user's work start empty. The elements holding them exist all
    // the same, as the child lists below show.
    QVERIFY(root->imageprocessing->guides.isEmpty());
    QVERIFY(root->imageprocessing->masks->maskPolys.isEmpty());
    QVERIFY(root->imageprocessing->transform->individualTransforms.isEmpty());
    QVERIFY(root->imageprocessing->transform->dewobbleTransforms.isEmpty());
    QVERIFY(root->output->items.isEmpty());
    QVERIFY(root->hotspots->hotspots.isEmpty());
    QCOMPARE(childTags(root->imageprocessing->domNode()),
             QString("crop levels sharpen masks transform").split(' '));
    QVERIFY(childTags(root->output->domNode()).isEmpty());
    QVERIFY(childTags(root->hotspots->domNode()).isEmpty());
    QVERIFY(childTags(root->userdata->domNode()).isEmpty());
    // With no settings stored, a new project's control values all come from the fallbacks in code.
    // Changing such a fallback therefore changes projects already saved without that setting.
    QVERIFY(childTags(root->control->domNode()).isEmpty());
}

void TestProjectTree::treeShape()
{
    Project project(templateBytes());
    RtvConfigObject* root = project.root.get();
    QCOMPARE(root->parent(), nullptr);
    QCOMPARE(root->objectName(), QString());

    // QObject children in the order they were made; scripts find them by these names.
    QStringList names;
    // children() returns the objects in the order they were attached, so the names show the build
    // order. It is fixed by the code and does not follow the document, which has userdata ahead of
    // control.
    for (QObject* child : root->children())
        names << child->objectName();
    QCOMPARE(names, QString("input control userdata imageprocessing output hotspots").split(' '));
    // The member pointer and the lookup by name must lead to the same object; otherwise a script
    // and the program would work on different nodes.
    QCOMPARE(root->findChild<QObject*>(QStringLiteral("input"), Qt::FindDirectChildrenOnly), root->input);
    QCOMPARE(root->findChild<QObject*>(QStringLiteral("control"), Qt::FindDirectChildrenOnly), root->control);
    QCOMPARE(root->findChild<QObject*>(QStringLiteral("userdata"), Qt::FindDirectChildrenOnly), root->userdata);
    QCOMPARE(root->findChild<QObject*>(QStringLiteral("imageprocessing"), Qt::FindDirectChildrenOnly),
             root->imageprocessing);
    QCOMPARE(root->findChild<QObject*>(QStringLiteral("output"), Qt::FindDirectChildrenOnly), root->output);
    QCOMPARE(root->findChild<QObject*>(QStringLiteral("hotspots"), Qt::FindDirectChildrenOnly), root->hotspots);

    QCOMPARE(root->input->images->parent(), root->input);
    QCOMPARE(root->input->images->objectName(), QStringLiteral("images"));
    QCOMPARE(root->input->images->domNode().toElement().tagName(), QStringLiteral("images"));
    // Items loaded with the file have no QObject parent; the list owns them.
    QCOMPARE(root->input->images->images.first()->parent(), nullptr);
    // Comparing two QDomNode values asks whether they refer to the same node, not whether they
    // look alike. So the input element really sits inside the root's own element.
    QCOMPARE(root->input->domNode().parentNode(), root->domNode());
    QCOMPARE(root->control->domNode().toElement().tagName(), QStringLiteral("control"));
}

void TestProjectTree::missingFixedElements_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("objectChildren");

    // A missing element goes to the end, behind basepath, and is not slotted in at its usual
    // place. Existing siblings keep their positions.
    QTest::newRow("control missing: appended last")
        << QByteArray("<rotavueconfig><object><input/><userdata/><output/><hotspots/><imageprocessing/>"
                      "<basepath>.</basepath></object></rotavueconfig>")
        << QString("input userdata output hotspots imageprocessing basepath control").split(' ');
    QTest::newRow("empty object: all six in build order")
        << QByteArray("<rotavueconfig><object/></rotavueconfig>")
        << QString("input control userdata imageprocessing output hotspots").split(' ');
    // The second input stays in the document with its 9 columns but is not read: columns() gives
    // 4. Dropping it would lose the user's data.
    QTest::newRow("only the first of two inputs is used")
        << QByteArray("<rotavueconfig><object><input><columns>4</columns></input><input><columns>9</columns></input>"
                      "</object></rotavueconfig>")
        << QString("input input control userdata imageprocessing output hotspots").split(' ');
}

void TestProjectTree::missingFixedElements()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, objectChildren);
    Project project(xml);
    QCOMPARE(childTags(project.root->domNode()), objectChildren);
    // The expected number follows from the row: 4 where the first input says so, otherwise the
    // fallback of 12 because the input element has no columns.
    QCOMPARE(project.root->input->columns(), xml.contains("<columns>4") ? 4 : 12);
    // Building twice over the same document adds nothing more.
    const QByteArray once = project.saved();
    // Both trees are alive over one document here. The second finds all six elements in place, so
    // the saved text stays equal; a builder that appended without looking first would double them.
    RtvConfigObject again(project.document);
    QCOMPARE(project.saved(), once);
}

// buildFrom names the node handed to the constructor, and topLevel the children expected under the
// document element afterwards. The filename tells a found "object" from a new one: "mark" means
// the existing element was used, an empty string that one was created.
void TestProjectTree::rootElement_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("buildFrom");
    QTest::addColumn<QStringList>("topLevel");
    QTest::addColumn<QString>("filename");

    const QByteArray marked("<object><filename>mark</filename></object>");
    QTest::newRow("object first") << "<rotavueconfig>" + marked + "</rotavueconfig>"
                                  << "first child" << QStringList{"object"} << "mark";
    QTest::newRow("from the document") << "<rotavueconfig>" + marked + "</rotavueconfig>"
                                       << "document" << QStringList{"object"} << "mark";
    QTest::newRow("from the document element") << "<rotavueconfig>" + marked + "</rotavueconfig>"
                                               << "document element" << QStringList{"object"} << "mark";
    // Here and in the next rows the first child is not the object. The constructor gets a comment,
    // a text or a processing instruction and still has to find the element beside it.
    QTest::newRow("comment first") << "<rotavueconfig><!-- saved by hand -->" + marked + "</rotavueconfig>"
                                   << "first child" << QStringList{"#comment", "object"} << "mark";
    QTest::newRow("text first") << "<rotavueconfig>stray" + marked + "</rotavueconfig>"
                                << "first child" << QStringList{"#text", "object"} << "mark";
    QTest::newRow("processing instruction first") << "<rotavueconfig><?tool x?>" + marked + "</rotavueconfig>"
                                                  << "first child" << QStringList{"tool", "object"} << "mark";
    // The decoy has an input element inside, so the tree must not settle for the first element it
    // meets. It belongs to the tag "object" alone.
    QTest::newRow("other element first") << "<rotavueconfig><settings><input>9</input></settings>" + marked
                                                + "</rotavueconfig>"
                                         << "first child" << QStringList{"settings", "object"} << "mark";
    QTest::newRow("no object: one is appended") << QByteArray("<rotavueconfig><settings/></rotavueconfig>")
                                                << "first child" << QStringList{"settings", "object"} << "";
    // Built from the document, since an empty document element has no first child to start from.
    QTest::newRow("empty document element") << QByteArray("<rotavueconfig/>") << "document"
                                            << QStringList{"object"} << "";
    QTest::newRow("empty document element, by element") << QByteArray("<rotavueconfig/>") << "document element"
                                                        << QStringList{"object"} << "";
    // The name of an existing document element does not matter: "project" is accepted and is not
    // renamed.
    QTest::newRow("wrong document element") << "<project>" + marked + "</project>" << "first child"
                                            << QStringList{"object"} << "mark";
    // From here on the input does not parse, and the tree has to come up with a "rotavueconfig"
    // and an "object" of its own.
    QTest::newRow("not well-formed") << QByteArray("<rotavueconfig><object>") << "document"
                                     << QStringList{"object"} << "";
    QTest::newRow("empty file") << QByteArray() << "document" << QStringList{"object"} << "";
    // The length is given because the data starts with a zero byte. Without it QByteArray would
    // measure the string up to that byte, and this row would merely repeat the empty file.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe<<", 5) << "document" << QStringList{"object"} << "";
}

void TestProjectTree::rootElement()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, buildFrom);
    QFETCH(QStringList, topLevel);
    QFETCH(QString, filename);

    QDomDocument document;
    // The result is kept and not verified, since some rows are meant to fail. It decides below
    // whether the name of the document element is checked.
    const bool parsed = document.setContent(xml);
    // Both snapshots have to be taken before the tree is built, because building changes the
    // document in place.
    const QStringList othersBefore = serialisedTopLevel(document);
    const QStringList objectBefore =
        serialisedChildren(document.documentElement().firstChildElement(QStringLiteral("object")));
    // QDomNode is a handle: assigning the document copies no content, so a tree built from this
    // variable changes the document declared above.
    QDomNode node = document;
    if (buildFrom == QLatin1String("document element"))
        node = document.documentElement();
    else if (buildFrom == QLatin1String("first child"))
        node = document.documentElement().firstChild();

    RtvConfigObject root(node);
    // The leading "::" is needed because the fetched variable topLevel hides the function of the
    // same name.
    QCOMPARE(::topLevel(document), topLevel);
    QCOMPARE(root.domNode().toElement().tagName(), QStringLiteral("object"));
    QCOMPARE(root.domNode().parentNode(), QDomNode(document.documentElement()));
    QCOMPARE(root.filename(), filename);
    QCOMPARE(root.input->columns(), 12);
    if (!parsed)
        QCOMPARE(document.documentElement().tagName(), QStringLiteral("rotavueconfig"));

    // Nothing that was there is lost: the other top-level nodes are as they were, and the old
    // "object" still starts with all it held.
    QCOMPARE(serialisedTopLevel(document), othersBefore);
    // Only the leading part is compared, as the fixed elements are appended behind it. For an
    // object holding just the filename mark, the first one entry must match and the six added ones
    // are ignored.
    QCOMPARE(serialisedChildren(root.domNode()).mid(0, objectBefore.size()), objectBefore);

    // Writes reach the document, and a second tree over it finds them.
    root.control->setStartRow(3);
    // Built from the document whatever node the first tree started from, so both have to settle on
    // the same "object" for the 3 to be found.
    RtvConfigObject again(document);
    QCOMPARE(again.control->startRow(), 3);
}

// A tree over no document at all must still be usable: its nodes exist, reads give the fallbacks
// and writes vanish without a crash.
void TestProjectTree::nullRoot()
{
    // The braces matter. With round brackets this line would declare a function named root instead
    // of an object.
    RtvConfigObject root{QDomNode()};
    QVERIFY(root.domNode().isNull());
    QVERIFY(root.input && root.control && root.userdata && root.imageprocessing && root.output && root.hotspots);
    QCOMPARE(root.input->columns(), 12);
    QCOMPARE(root.control->wrapHorizontal(), true);
    // There is no element to hold the text, and the node keeps no copy of its own, so the next
    // read gives an empty title.
    root.userdata->setTitle(QStringLiteral("lost"));
    QCOMPARE(root.userdata->title(), QString());
    // An image object is returned even though no element can be created for it, so callers need
    // not handle null here.
    QVERIFY(root.input->images->addImage());
    root.input->images->removeAllImages();
    root.rebuild();
    // Still six after rebuilding: the new nodes take the place of the old ones and do not pile up
    // beside them.
    QCOMPARE(root.children().size(), 6);
}

// First shows that loading, saving and rebuilding change nothing, then writes a few settings and
// checks the whole file again, so that a side effect elsewhere in the text shows up too.
void TestProjectTree::unknownElementsKept()
{
    const QByteArray original(handWritten);
    {
        Project project(original);
        QCOMPARE(project.saved(), original);
        project.root->rebuild();
        QCOMPARE(project.saved(), original);
        QCOMPARE(project.root->input->images->images.size(), 2);
        // The CDATA section reads as its plain content, so the ampersand arrives unescaped and
        // without the section's markers.
        QCOMPARE(project.root->input->images->images.at(1)->filename(), QStringLiteral("b&c.jpg"));
    }

    // Settings written by name change their own text and nothing else; a missing one is appended.
    Project project(original);
    RtvConfigObject* root = project.root.get();
    // setProperty returns true just for a property declared with Q_PROPERTY that took the value.
    // An unknown name would become a dynamic property and return false, so QVERIFY also catches a
    // misspelled name.
    QVERIFY(root->userdata->setProperty("title", QStringLiteral("Krug")));
    // The handwritten project has no author, so this write creates the element. It lands behind
    // tags, the last child, and not next to the title.
    QVERIFY(root->userdata->setProperty("author", QStringLiteral("M. Lehner")));
    QVERIFY(root->input->setProperty("columns", 24));
    QVERIFY(root->input->setProperty("inputType", 3));
    // Switching off writes "0" and keeps the element. Removing it would read as on, because the
    // fallback for this setting is true.
    QVERIFY(root->control->setProperty("wrapHorizontal", false));
    QVERIFY(root->input->images->images.at(1)->setProperty("filename", QStringLiteral("d.jpg")));
    QVERIFY(root->setProperty("basePath", QStringLiteral("../shots")));

    // The expected file is the original with text replaced. replace() changes every match, so each
    // search string must occur once in the handwritten project; one that no longer matches leaves
    // the old text in place and the comparison fails.
    QByteArray expected = original;
    expected.replace("<title>Vase</title>", "<title>Krug</title>");
    expected.replace("      <tags>\n        <tag>blue</tag>\n        <tag>glass</tag>\n      </tags>\n",
                     "      <tags>\n        <tag>blue</tag>\n        <tag>glass</tag>\n      </tags>\n"
                     "      <author>M. Lehner</author>\n");
    expected.replace("<columns>2</columns>", "<columns>24</columns>");
    expected.replace("<type>images</type>", "<type>sequence</type>");
    expected.replace("<wraphorizontal>1</wraphorizontal>", "<wraphorizontal>0</wraphorizontal>");
    // The new name stays inside a CDATA section: the existing text node gets new content and is
    // not swapped for an ordinary one.
    expected.replace("<filename><![CDATA[b&c.jpg]]></filename>", "<filename><![CDATA[d.jpg]]></filename>");
    expected.replace("<basepath>.</basepath>", "<basepath>../shots</basepath>");
    QCOMPARE(project.saved(), expected);

    // The image list rewritten as the project does it keeps the list's other children.
    root->input->images->removeAllImages();
    // The new image goes behind the comment, at the end of the list. Just an order id is set, so
    // no filename element appears in the expected text.
    RtvConfigObjectInputImage* image = root->input->images->addImage();
    image->setOrderId(QStringLiteral("0,0,0,0"));
    QVERIFY(project.saved().contains("      <images>\n        <note>keep me</note>\n"
                                     "        <!-- second picture -->\n        <image>\n"
                                     "          <orderid>0,0,0,0</orderid>\n        </image>\n      </images>\n"));
}

// Each row gives a property, the value to write, the element it is stored under and the exact text
// expected there. Values differ from the template's or the fallback, so a write that did nothing
// cannot pass.
void TestProjectTree::propertyRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("text");

    // The key is the property name in lower case, except that inputType and controlType are both
    // stored as "type", each under its own parent.
    auto row = [](const char* name, const char* path, const char* property, const QVariant& value, const char* key,
                  const QString& text) {
        QTest::newRow(name) << QString::fromLatin1(path) << QByteArray(property) << value << QByteArray(key) << text;
    };
    row("root filename", "", "filename", QStringLiteral("movie.mov"), "filename", "movie.mov");
    row("root basePath", "", "basePath", QStringLiteral("../pictures"), "basepath", "../pictures");
    row("input columns", "input", "columns", 36, "columns", "36");
    row("input rows", "input", "rows", 3, "rows", "3");
    row("input states", "input", "states", 2, "states", "2");
    row("input animations", "input", "animations", 4, "animations", "4");
    row("input type strip", "input", "inputType", 1, "type", "strip");
    row("input type qtvr", "input", "inputType", 2, "type", "qtvr");
    row("input type sequence", "input", "inputType", 3, "type", "sequence");
    row("input sequencePattern", "input", "sequencePattern", QStringLiteral("'img'+(column)+'.jpg'"),
        "sequencepattern", "'img'+(column)+'.jpg'");
    row("image orderId", "image3", "orderId", QStringLiteral("3,1,0,0"), "orderid", "3,1,0,0");
    // The umlaut and the blank check that names pass through UTF-8 saving and parsing unchanged.
    row("image filename", "image0", "filename", QStringLiteral("sub/ä b.jpg"), "filename", "sub/ä b.jpg");
    // This one is tested with false and the other switches with true, because it is the one that
    // reads as true when missing.
    row("control wrapHorizontal off", "control", "wrapHorizontal", false, "wraphorizontal", "0");
    row("control wrapVertical", "control", "wrapVertical", true, "wrapvertical", "1");
    row("control reverseHorizontal", "control", "reverseHorizontal", true, "reversehorizontal", "1");
    row("control reverseVertical", "control", "reverseVertical", true, "reversevertical", "1");
    row("control swapVerticalHorizontal", "control", "swapVerticalHorizontal", true, "swapverticalhorizontal", "1");
    row("control startColumn", "control", "startColumn", 5, "startcolumn", "5");
    row("control startRow negative", "control", "startRow", -2, "startrow", "-2");
    row("control startState", "control", "startState", 1, "startstate", "1");
    row("control type absolute", "control", "controlType", 1, "type", "absolute");
    row("control type joystick", "control", "controlType", 2, "type", "joystick");
    // The expected text holds the characters themselves. Escaping happens when the document is
    // saved and is undone by parsing, so getString never sees an entity.
    row("userdata title", "userdata", "title", QStringLiteral("Vase <blau> & \"Co\""), "title", "Vase <blau> & \"Co\"");
    row("userdata description", "userdata", "description", QStringLiteral("line 1\nline 2"), "description",
        "line 1\nline 2");
    row("userdata author", "userdata", "author", QStringLiteral("Jürgen"), "author", "Jürgen");
    // The date is stored as plain text and is not checked or reformatted, so wording that is no
    // date has to come back as written.
    row("userdata dateTime free text", "userdata", "dateTime", QStringLiteral("gestern, 10 Uhr"), "datetime",
        "gestern, 10 Uhr");
    row("userdata copyright", "userdata", "copyright", QStringLiteral("© 2014"), "copyright", "© 2014");
    row("userdata source", "userdata", "source", QStringLiteral("studio"), "source", "studio");
    row("userdata information", "userdata", "information", QStringLiteral("info"), "information", "info");
    row("userdata comment", "userdata", "comment", QStringLiteral("none"), "comment", "none");
    // Nodes built by the root below image processing, output and hotspots, by name only.
    row("crop bgColor with alpha", "imageprocessing/crop", "bgColor", QColor(0, 0, 224, 224), "bgcolor",
        "#0000e0,224");
    row("levels gamma float", "imageprocessing/levels", "gamma", 1.25f, "gamma", "1.25");
    // The text must have float precision. Widened to double, 0.4f is about 0.4000000059604645, and
    // writing that out would fill the file with meaningless digits.
    row("levels neutral red float", "imageprocessing/levels", "neutralColorRed", 0.4f, "neutralcolorred", "0.4");
    row("sharpen radius", "imageprocessing/sharpen", "radius", 0.4, "radius", "0.4");
    row("sharpen amount", "imageprocessing/sharpen", "amount", 60.0, "amount", "60");
    // Very small numbers switch to exponent form, which has to parse back to the same double.
    row("sharpen threshold tiny", "imageprocessing/sharpen", "threshold", 1e-7, "threshold", "1e-07");
    // The alpha follows the colour as a decimal number after a comma. Full transparency must be
    // written as ",0", since a lost alpha would turn the mask colour into opaque black. In the
    // crop row above, blue 224 is hexadecimal e0 and alpha 224 stays decimal.
    row("masks color transparent", "imageprocessing/masks", "color", QColor(0, 0, 0, 0), "color", "#000000,0");
    row("transform enable", "imageprocessing/transform", "enable", true, "enable", "1");
    row("hotspots enabled", "hotspots", "enabled", true, "enabled", "1");
}

// Takes a value the whole way: through the property system into the document, out as bytes and
// back through a new parse and a new tree.
void TestProjectTree::propertyRoundTrip()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, key);
    QFETCH(QString, text);

    Project project(templateBytes());
    TwConfigNode* node = nodeAt(project.root.get(), path);
    QVERIFY(node);
    // An unknown name has index -1, which gives an invalid property, and the next line fails with
    // the name as its message.
    const QMetaProperty meta = node->metaObject()->property(node->metaObject()->indexOfProperty(property));
    QVERIFY2(meta.isValid(), property.constData());
    // The types have to be identical. Otherwise setProperty could convert silently, for instance a
    // double to a float, and the row would not test what it claims to.
    QCOMPARE(meta.userType(), value.userType());
    QVERIFY(node->setProperty(property, value));

    // The text under its key, and the same text through an independent look at the document.
    QCOMPARE(node->getString(key), text);
    QCOMPARE(node->domNode().firstChildElement(QString::fromLatin1(key)).text(), text);

    // Saved, parsed again, read through a fresh tree.
    Project reread(project.saved());
    TwConfigNode* again = nodeAt(reread.root.get(), path);
    QVERIFY(again);
    QCOMPARE(again->property(property), value);
}

// What each setting reads as when its element is missing. The key is listed as well because the
// test later adds an empty element under it.
void TestProjectTree::defaults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("value");

    auto row = [](const char* path, const char* property, const char* key, const QVariant& value) {
        // An empty path means the root and is shown as "root", so that the row name does not begin
        // with a blank.
        QTest::addRow("%s %s", *path ? path : "root", property)
            << QString::fromLatin1(path) << QByteArray(property) << QByteArray(key) << value;
    };
    row("", "filename", "filename", QString());
    row("", "basePath", "basepath", QString());
    row("input", "columns", "columns", 12);
    row("input", "rows", "rows", 1);
    row("input", "states", "states", 1);
    row("input", "animations", "animations", 1);
    row("input", "inputType", "type", 0);
    // The one string here whose fallback is not empty, and so the one that shows the difference
    // between a missing element, which gives this pattern, and an empty one, which gives an empty
    // string.
    row("input", "sequencePattern", "sequencepattern", QStringLiteral("'image_'+ (row) + '_' + (column) + '.jpg'"));
    row("image0", "orderId", "orderid", QString());
    row("image0", "filename", "filename", QString());
    row("control", "wrapHorizontal", "wraphorizontal", true);
    row("control", "wrapVertical", "wrapvertical", false);
    row("control", "reverseHorizontal", "reversehorizontal", false);
    row("control", "reverseVertical", "reversevertical", false);
    row("control", "swapVerticalHorizontal", "swapverticalhorizontal", false);
    row("control", "startColumn", "startcolumn", 0);
    row("control", "startRow", "startrow", 0);
    row("control", "startState", "startstate", 0);
    row("control", "controlType", "type", 0);
    for (const char* name : {"title", "description", "author", "dateTime", "copyright", "source", "information",
                             "comment"})
        row("userdata", name, QByteArray(name).toLower().constData(), QString());
}

// Over fresh empty elements the defaults, and nothing is created by reading; over an empty element
// the default too, except that a string reads as empty.
void TestProjectTree::defaults()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, value);

    // The single image element is there for the "image0" rows; without it nodeAt would return
    // null. The other nodes are created by the tree itself.
    Project fresh("<rotavueconfig><object><input><images><image/></images></input></object></rotavueconfig>");
    TwConfigNode* node = nodeAt(fresh.root.get(), path);
    QVERIFY(node);
    // Taken after the tree was built, since building adds the missing elements. From here on the
    // document may change no further just because a property is read.
    const QByteArray before = fresh.saved();
    QCOMPARE(node->property(property), value);
    QCOMPARE(fresh.saved(), before);

    // Added straight to the document, past the tree. The node finds it on the next read, so it
    // holds no stored copy of its settings.
    node->domNode().appendChild(fresh.document.createElement(QString::fromLatin1(key)));
    // The fallback is for a missing element. An empty one counts as present, so "missing" must not
    // come back.
    QCOMPARE(node->getString(key, QStringLiteral("missing")), QString());
    // Strings take the emptiness literally; numbers, switches and enumerations cannot and use the
    // fallback. An empty columns element gives 12, while an empty sequencepattern gives an empty
    // string.
    QCOMPARE(node->property(property), value.userType() == QMetaType::QString ? QVariant(QString()) : value);
}

void TestProjectTree::numbersInText_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    // Text that is no number reads as 0, not as the fallback of 12. Code that divides by the
    // number of columns has to be ready for that.
    QTest::newRow("columns as text") << "<columns>abc</columns>" << QByteArray("columns") << QVariant(0);
    QTest::newRow("columns empty") << "<columns></columns>" << QByteArray("columns") << QVariant(12);
    // The number is larger than an int can hold (2147483647 at most). It is neither cut off nor
    // clamped but reads as 0, like other unreadable text.
    QTest::newRow("columns out of range") << "<columns>99999999999</columns>" << QByteArray("columns") << QVariant(0);
    // Negative numbers pass through unchecked; this level applies no lower limit.
    QTest::newRow("columns negative") << "<columns>-4</columns>" << QByteArray("columns") << QVariant(-4);
    // The comma is not accepted even under the German locale, and parsing does not stop after the
    // 12 either: the whole text has to be an integer.
    QTest::newRow("columns with decimals") << "<columns>12,5</columns>" << QByteArray("columns") << QVariant(0);
    // A type is stored as a keyword. The number 3 does not stand for "sequence" and falls back to
    // 0, just as a keyword with a trailing blank does.
    QTest::newRow("type as a number") << "<type>3</type>" << QByteArray("inputType") << QVariant(0);
    QTest::newRow("type with a blank") << "<type>sequence </type>" << QByteArray("inputType") << QVariant(0);
}

void TestProjectTree::numbersInText()
{
    QFETCH(QString, element);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    const QByteArray xml = "<rotavueconfig><object><input>" + element.toUtf8() + "</input></object></rotavueconfig>";
    Project project(xml);
    // Reading must not tidy up the file: an odd text stays as it was until someone writes the
    // setting.
    const QString before = project.document.toString(-1);
    QCOMPARE(project.root->input->property(property), value);
    QCOMPARE(project.document.toString(-1), before);
}

// An empty element string leaves the setting out altogether, unlike "<type/>", which is present
// but has no text. Both give 0, as do unknown words.
void TestProjectTree::enumProperties_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("value");

    QTest::newRow("input type missing") << "input" << QByteArray("inputType") << "" << 0;
    QTest::newRow("input type images") << "input" << QByteArray("inputType") << "<type>images</type>" << 0;
    QTest::newRow("input type strip") << "input" << QByteArray("inputType") << "<type>strip</type>" << 1;
    QTest::newRow("input type qtvr") << "input" << QByteArray("inputType") << "<type>qtvr</type>" << 2;
    QTest::newRow("input type sequence") << "input" << QByteArray("inputType") << "<type>sequence</type>" << 3;
    QTest::newRow("input type unknown") << "input" << QByteArray("inputType") << "<type>video</type>" << 0;
    // Keywords are compared with their case, so the capitalised form counts as unknown and does
    // not give 3.
    QTest::newRow("input type capitalised") << "input" << QByteArray("inputType") << "<type>Sequence</type>" << 0;
    QTest::newRow("input type empty") << "input" << QByteArray("inputType") << "<type/>" << 0;
    QTest::newRow("control type missing") << "control" << QByteArray("controlType") << "" << 0;
    QTest::newRow("control type grabber") << "control" << QByteArray("controlType") << "<type>grabber</type>" << 0;
    QTest::newRow("control type absolute") << "control" << QByteArray("controlType") << "<type>absolute</type>" << 1;
    QTest::newRow("control type joystick") << "control" << QByteArray("controlType") << "<type>joystick</type>" << 2;
    QTest::newRow("control type unknown") << "control" << QByteArray("controlType") << "<type>mouse</type>" << 0;
}

void TestProjectTree::enumProperties()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, property);
    QFETCH(QString, element);
    QFETCH(int, value);
    // The path serves both as the tag and as the name of the node, which works because input and
    // control carry the same name in both places. Passing both arguments in one call replaces the
    // markers in a single pass.
    const QByteArray xml = QString("<rotavueconfig><object><%1>%2</%1></object></rotavueconfig>")
                               .arg(path, element)
                               .toUtf8();
    Project project(xml);
    QCOMPARE(nodeAt(project.root.get(), path)->property(property).toInt(), value);
}

void TestProjectTree::enumWriteWithoutKeyword()
{
    // A value without keyword empties an existing element, which reads as the fallback...
    Project project("<rotavueconfig><object><input><type>qtvr</type></input><control/></object></rotavueconfig>");
    // 7 has no keyword. The old "qtvr" must not survive, or the setting would still read as 2
    // after a write that asked for something else.
    project.root->input->setInputType(7);
    // Written as a pair of tags and not as "<type/>", because an empty text node remains inside
    // the element.
    QVERIFY(project.saved().contains("<type></type>"));
    QCOMPARE(project.root->input->inputType(), 0);
    // ...and creates no missing one.
    const QByteArray before = project.saved();
    project.root->control->setControlType(5);
    // Negative values are treated like those past the end: no keyword, no element, no change to
    // the document.
    project.root->control->setControlType(-1);
    QCOMPARE(project.saved(), before);
    QCOMPARE(project.root->control->controlType(), 0);
    // A valid value does create the missing element, so the silence above is due to the values and
    // not to the empty control element.
    project.root->control->setControlType(2);
    QCOMPARE(project.root->control->getString("type"), QStringLiteral("joystick"));
}

// The names are listed in the order of declaration, which the meta-object keeps. Scripts use these
// names, so renaming a property breaks them even where the C++ code still compiles.
void TestProjectTree::propertiesByName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("properties");

    QTest::newRow("root") << "" << QStringList{"filename", "basePath"};
    QTest::newRow("input") << "input"
                           << QString("columns rows states animations inputType sequencePattern").split(' ');
    QTest::newRow("image") << "image0" << QStringList{"orderId", "filename"};
    QTest::newRow("control") << "control"
                             << QString("wrapHorizontal wrapVertical reverseHorizontal reverseVertical "
                                        "swapVerticalHorizontal startColumn startRow startState controlType")
                                    .split(' ');
    QTest::newRow("userdata") << "userdata"
                              << QString("title description author dateTime copyright source information comment")
                                     .split(' ');
    // The list has no settings of its own; its content is reached through its image nodes.
    QTest::newRow("image list") << "input/images" << QStringList();
}

// Exactly these properties, each readable, writable, scriptable and stored; none on the base.
void TestProjectTree::propertiesByName()
{
    QFETCH(QString, path);
    QFETCH(QStringList, properties);
    Project project(templateBytes());
    TwConfigNode* node = nodeAt(project.root.get(), path);
    QVERIFY(node);
    const QMetaObject* meta = node->metaObject();
    // Equal counts mean that the base class adds nothing to QObject. This needs a check of its
    // own, because the loop below starts behind inherited properties and would not notice.
    QCOMPARE(TwConfigNode::staticMetaObject.propertyCount(), QObject::staticMetaObject.propertyCount());
    QStringList names;
    // propertyOffset() is the index of the first property of the node's own class, so the
    // inherited objectName stays out of the list.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        names << QString::fromLatin1(p.name());
        QVERIFY2(p.isReadable() && p.isWritable() && p.isScriptable() && p.isStored(), p.name());
    }
    QCOMPARE(names, properties);
}

// Clearing empties the known texts that exist. It neither creates the missing ones nor removes
// elements or touches unknown ones.
void TestProjectTree::userdataClear()
{
    Project project("<rotavueconfig><object><userdata><title>Vase</title></userdata></object></rotavueconfig>");
    project.root->userdata->clear();
    QCOMPARE(childTags(project.root->userdata->domNode()), QStringList{"title"});
    // The fallback is not returned, so the title element is still there and merely has no text.
    QCOMPARE(project.root->userdata->getString("title", QStringLiteral("missing")), QString());
    QVERIFY(project.saved().contains("<userdata>\n      <title></title>\n    </userdata>"));

    Project full("<rotavueconfig><object><userdata><author>a</author><comment>c</comment><information>i</information>"
                 "<keep>k</keep></userdata></object></rotavueconfig>");
    full.root->userdata->clear();
    QCOMPARE(childTags(full.root->userdata->domNode()), QString("author comment information keep").split(' '));
    // text() joins the text of everything below the element. A bare "k" therefore shows that
    // author, comment and information are empty and the unknown element is intact.
    QCOMPARE(full.root->userdata->domNode().toElement().text(), QStringLiteral("k"));
}

void TestProjectTree::imageList()
{
    // The foreign element between the two images must not count as an image or shift the index:
    // the second image is still number 1.
    Project project("<rotavueconfig><object><input><images><image><orderid>0</orderid></image><other/>"
                    "<image><orderid>1</orderid></image></images></input></object></rotavueconfig>");
    RtvConfigObjectInputImages* list = project.root->input->images;
    QCOMPARE(list->images.size(), 2);
    QCOMPARE(list->images.at(1)->orderId(), QStringLiteral("1"));

    RtvConfigObjectInputImage* added = list->addImage();
    QCOMPARE(list->images.size(), 3);
    QCOMPARE(list->images.last(), added);
    // An added image is a QObject child of the list, unlike one loaded with the file. Removal has
    // to cope with both kinds.
    QCOMPARE(added->parent(), list);
    QCOMPARE(childTags(list->domNode()), QString("image other image image").split(' '));
    // A new image element stays empty until a setting is written.
    QCOMPARE(added->domNode().firstChild().isNull(), true);
    added->setFilename(QStringLiteral("c.jpg"));
    // The write reaches the element at the very end of the list, so the object returned by
    // addImage() is tied to the element just appended.
    QCOMPARE(list->domNode().lastChild().toElement().text(), QStringLiteral("c.jpg"));

    // Removing every image keeps the list's other children; loaded and added nodes alike are freed.
    list->removeAllImages();
    QVERIFY(list->images.isEmpty());
    QCOMPARE(childTags(list->domNode()), QStringList{"other"});
    QCOMPARE(list->children().size(), 0);

    // Refilling after a removal starts a clean list behind the element that was kept. The order
    // ids are then checked through a saved copy.
    for (int i = 0; i < 3; ++i)
        list->addImage()->setOrderId(QStringLiteral("%1,0,0,0").arg(i));
    QCOMPARE(childTags(list->domNode()), QString("other image image image").split(' '));

    Project reread(project.saved());
    QCOMPARE(reread.root->input->images->images.size(), 3);
    QCOMPARE(reread.root->input->images->images.at(2)->orderId(), QStringLiteral("2,0,0,0"));
}

// Rebuilding renews the nodes from the document. Settings written before must survive it, because
// they already stand in the document.
void TestProjectTree::rebuildRoot()
{
    Project project(handWritten);
    RtvConfigObject* root = project.root.get();
    root->userdata->setTitle(QStringLiteral("Krug"));
    const QByteArray before = project.saved();
    // Holds the element, not the node object. The element outlives a rebuild, while the code below
    // reads root->input afresh instead of keeping the old pointer.
    const QDomNode inputElement = root->input->domNode();

    root->rebuild();
    QCOMPARE(project.saved(), before);
    QCOMPARE(root->children().size(), 6);
    // The new node attaches to the very same element, so rebuilding neither replaces it nor adds a
    // second input.
    QCOMPARE(root->input->domNode(), inputElement);
    QCOMPARE(root->input->parent(), root);
    QCOMPARE(root->userdata->title(), QStringLiteral("Krug"));
    QCOMPARE(root->input->images->images.size(), 2);
    QCOMPARE(root->findChild<QObject*>(QStringLiteral("hotspots"), Qt::FindDirectChildrenOnly), root->hotspots);

    // Rebuilding after the document changed underneath picks up the new state.
    root->input->domNode().firstChildElement(QStringLiteral("images")).appendChild(
        project.document.createElement(QStringLiteral("image")));
    root->rebuild();
    QCOMPARE(root->input->images->images.size(), 3);
}

// Starts the tests with a plain QCoreApplication, so no display is needed. The QColor values in
// the rows are simple data and work without a GUI application.
QTEST_GUILESS_MAIN(TestProjectTree)
#include "tst_projecttree.moc"
