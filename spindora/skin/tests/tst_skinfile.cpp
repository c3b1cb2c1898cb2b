// The skin file: a "kitchen sink" skin saved, read by Python's zipfile and unzip, loaded again
// and compared field by field; the layout of skin.xml; the conversions and defaults of old files;
// bad files that must leave the skin and its file name as they were; the clipboard form; and the
// folders of skins and Flash controllers.
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/core/tests/NodeTestSupport.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/tests/SkinCompare.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that can't be opened gives the same empty array as an empty file, so a caller that cares
// about the difference must check for content first, as failedSaveKeepsTheEarlierFile does.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the whole array was accepted: a failed write answers -1 and a short one a smaller
// count. An empty array writes 0 of 0 bytes and passes, which the "empty file" row of badFiles
// needs.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A .twsk made of the given entries by our ZIP writer.
QByteArray archiveOf(const QList<QPair<QString, QByteArray>>& entries)
{
    // Entries are added in list order. addFile takes the bytes first and the name second, the
    // reverse of the pairs in the list.
    ZipArchive archive;
    for (const auto& entry : entries)
        archive.addFile(entry.second, entry.first);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    archive.write(&buffer);
    return buffer.data();
}

// The skin.xml of an old or hand-made file around the given elements.
QByteArray skinXml(const QString& elements, const QString& rest = QString())
{
    // rest goes after the elements node but still inside the root, which is where <version>
    // belongs. The two-argument arg() fills both places in one pass, so a percent sign followed by
    // a digit in elements is not taken for a placeholder.
    return QStringLiteral("<?xml version='1.0' encoding='utf-8'?>\n<skin><elements>%1</elements>%2</skin>")
        .arg(elements, rest)
        .toUtf8();
}

// Runs a program and answers its standard output; fails the test when it does not succeed.
QByteArray run(const QString& program, const QStringList& arguments)
{
    // A failure does not end the test here. It is logged and answered with a marker text that the
    // caller's own comparison then trips over.
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also answers false when the program could not be started, so a machine
    // without python3 or unzip ends up in this branch, as does a run of more than 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:"
                             << process.readAllStandardError();
        // The marker equals none of the outputs compared with QCOMPARE. A call whose output is not
        // compared must look for it itself, as the unzip -tq check does.
        return QByteArray("(failed)");
    }
    return process.readAllStandardOutput();
}

// Direct children only, in document order and with repeats kept, so one comparison of the list
// checks presence, order and count together. Text and comments between the elements are skipped.
QStringList childTags(const QDomElement& element)
{
    QStringList tags;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName();
    return tags;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first. A slot
// whose name ends in _data is not a test of its own: it fills the table of rows for the slot of
// the same name without the ending, which then runs once for each row.
class TestSkinFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void kitchenSinkRoundTrip();
    void skinXmlLayout();
    void elementKeyOrder();
    void entryNamesFollowCodeNames();
    void soundEntries();
    void oldFiles_data();
    void oldFiles();
    void versionZeroConversions();
    void badFiles_data();
    void badFiles();
    void undecodablePicturesLoadEmpty();
    void failedSaveKeepsTheEarlierFile();
    void clipboardForm();
    void clipboardRefusesBadText();
    void folders();

private:
    // Shared by the slots and deleted with the test object. The slots that write here use
    // different file names, and failedSaveKeepsTheEarlierFile searches the folder for leftovers,
    // so a new file named *.tmp or kept.twsk.* would make that test fail.
    QTemporaryDir m_dir;
};

void TestSkinFile::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QCoreApplication::setOrganizationName(QString::fromLatin1(settingsOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(settingsApplicationName));
    NodeTest::useGermanLocale();
    QVERIFY(m_dir.isValid());
}

// Checks one file three ways: other ZIP programs can read it, our own load gives an equal skin,
// and writing the loaded skin again gives the same XML and entries.
void TestSkinFile::kitchenSinkRoundTrip()
{
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    const QString path = m_dir.filePath(QStringLiteral("kitchen sink.twsk"));
    QCOMPARE(skin.save(path), 0);
    QVERIFY(skin.errorString().isEmpty());

    // Python's zipfile and unzip read what we wrote: every entry whole, in the order written.
    const QByteArray names = run(QStringLiteral("python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import sys, zipfile\n"
                                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                                 "assert z.testzip() is None\n"
                                                 "print('\\n'.join(z.namelist()))\n"),
                                  path});
    // The order is part of the check: the pictures in element order, each followed by its __o and
    // __a variants, then the sounds, and skin.xml last. button0.png comes before button.png for
    // the reason shown in entryNamesFollowCodeNames.
    const QStringList expected = {"play.png", "play__o.png", "play__a.png", "logo.png", "icon.svg", "icon__o.svg",
                                  "icon__a.svg", "movie.swf", "button0.png", "button.png", "snd_0.mp3", "snd_1.mp3",
                                  "snd_2.mp3", "skin.xml"};
    QCOMPARE(QString::fromUtf8(names).trimmed().split(QLatin1Char('\n')), expected);
    const QByteArray unzipped = run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("icon.svg")});
    QCOMPARE(unzipped, SkinTest::halfRedSvg());
    // With -t unzip tests every entry against its CRC, and with -q it says little. Its text is not
    // compared, so only the marker from run() tells of a failure.
    QVERIFY(!run(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}).startsWith("(failed)"));

    Skin loaded;
    QCOMPARE(loaded.load(path), 0);
    QVERIFY(loaded.errorString().isEmpty());
    QCOMPARE(loaded.fileName(), path);
    QCOMPARE(loaded.version(), 1);
    SkinTest::compareSkins(loaded, skin);
    // A failed QCOMPARE inside a helper returns only from that helper. Without this check the test
    // would go on and add follow-up failures that hide the first one.
    if (QTest::currentTestFailed())
        return;

    // Written again, the same bytes.
    ZipArchive first;
    // writeXml fills the archive it is given while it builds the XML, so the archives can be
    // compared only after both calls. It adds the pictures and sounds but not skin.xml itself,
    // which is why the returned bytes are compared separately.
    ZipArchive second;
    QCOMPARE(skin.writeXml(&first), loaded.writeXml(&second));
    QCOMPARE(first.count(), second.count());
    for (int i = 0; i < first.count(); ++i) {
        QCOMPARE(second.entry(i).name, first.entry(i).name);
        QCOMPARE(second.fileData(i), first.fileData(i));
    }
}

void TestSkinFile::skinXmlLayout()
{
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    // With a null archive only the XML is produced. That is enough wherever a test looks at keys
    // and values and not at the stored pictures.
    const QByteArray xml = skin.writeXml(nullptr);
    QVERIFY(xml.startsWith("<?xml version='1.0' encoding='utf-8'?>\n<skin>\n  <elements>\n    <element>\n"));
    QDomDocument document;
    QVERIFY(document.setContent(xml));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("skin"));
    // The three sounds of the kitchen sink stand directly under the root, one node each and with
    // no node around them, after the version.
    QCOMPARE(childTags(root), (QStringList{"elements", "grid", "width", "height", "marginleft", "marginright",
                                           "margintop", "marginbottom", "version", "sound", "sound", "sound"}));
    QCOMPARE(root.firstChildElement(QStringLiteral("version")).text(), QStringLiteral("1"));
    QCOMPARE(root.firstChildElement(QStringLiteral("grid")).text(), QStringLiteral("8"));
    QCOMPARE(root.firstChildElement(QStringLiteral("marginright")).text(), QStringLiteral("3"));
    const QDomElement sound = root.firstChildElement(QStringLiteral("sound"));
    QCOMPARE(childTags(sound), (QStringList{"id", "level", "loop", "frame", "filename"}));
    // The fraction is written with a point although the test runs under a German locale.
    QCOMPARE(sound.firstChildElement(QStringLiteral("level")).text(), QStringLiteral("0.25"));
    // The elements node holds only the children of the root.
    const QStringList topLevel = childTags(root.firstChildElement(QStringLiteral("elements")));
    // childTags does not descend, so the count would be too high if nested elements were also
    // written flat at the top level, and too low if one were lost.
    QCOMPARE(topLevel.size(), skin.rootElement()->children().size());
    QCOMPARE(topLevel.count(QStringLiteral("element")), topLevel.size());

    // A skin without sounds writes no sound node.
    Skin empty;
    // An empty skin still writes its elements node and all the scalar keys. Only the sound nodes
    // depend on there being something to store.
    QDomDocument plain;
    QVERIFY(plain.setContent(empty.writeXml(nullptr)));
    QCOMPARE(childTags(plain.documentElement()), (QStringList{"elements", "grid", "width", "height", "marginleft",
                                                              "marginright", "margintop", "marginbottom", "version"}));
}

// Fixes the order of the keys within one element. Optional keys such as id and hotspotproxy are
// given values here so that they show up, and the plain child below shows the list without them.
void TestSkinFile::elementKeyOrder()
{
    Skin skin;
    auto* text = SkinTest::addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("t"));
    text->setHotspotProxy(QStringLiteral("hs"));
    // The opacity is kept outside the colour code: red with alpha 128 is expected as
    // "#ff0000,128".
    text->setTextColor(QColor(255, 0, 0, 128));
    // 0.4 has no exact float value. Printed with the digits of a double it would read
    // 0.4000000059604645, so the expected text "0.4" checks that the float is written in its short
    // form.
    text->setAlpha(0.4f);
    SkinTest::addAction(text, 32, 3, QStringLiteral("v"), QString(), QStringLiteral("t"));
    SkinTest::addModifier(text, 1, 1, 2.0f, 0.5f);
    SkinTest::addModifier(text, 0, 1, 2.0f, 0.5f); // no type: not stored
    SkinTest::addModifier(text, 1, 0, 2.0f, 0.5f); // no source: not stored
    auto* child = SkinTest::addElement<SkinElement>(skin, text, QString());
    child->setX(1);

    QDomDocument document;
    QVERIFY(document.setContent(skin.writeXml(nullptr)));
    const QDomElement element =
        document.documentElement().firstChildElement(QStringLiteral("elements")).firstChildElement();
    // Three modifiers were added but the list has one modifier key, since the two incomplete ones
    // are dropped. Nested elements come after the modifiers and before the keys of the element's
    // own kind, so the kind keys are not simply the next ones after guilock when an element has
    // children or actions.
    QCOMPARE(childTags(element),
             (QStringList{"type",        "id",          "x",           "y",          "alpha",       "Alpha",
                          "angle",       "scalex",      "scaley",      "visible",    "center",      "width",
                          "height",      "anchor",      "hotspotproxy", "handcursor", "notinflash", "notinhtml5",
                          "guihide",     "guitreeclose", "guilock",    "action",     "modifier",    "element",
                          "bordercolor", "backgroundcolor", "borderwidth", "borderradius", "backgroundenabled",
                          "text",        "textalign",   "textcolor",   "textexecute", "autosize",   "wordwrap",
                          "scrollbar"}));
    QCOMPARE(element.firstChildElement(QStringLiteral("type")).text(), QStringLiteral("text"));
    // The same opacity is written under both spellings. On reading, alpha wins and Alpha is used
    // only when alpha is absent, as the rows of oldFiles_data show.
    QCOMPARE(element.firstChildElement(QStringLiteral("alpha")).text(), QStringLiteral("0.4"));
    QCOMPARE(element.firstChildElement(QStringLiteral("Alpha")).text(), QStringLiteral("0.4"));
    QCOMPARE(element.firstChildElement(QStringLiteral("textcolor")).text(), QStringLiteral("#ff0000,128"));
    // The empty second value leaves no actionvalue2 key at all, rather than an empty one.
    QCOMPARE(childTags(element.firstChildElement(QStringLiteral("action"))),
             (QStringList{"source", "type", "actionvalue", "actiontarget"}));
    // The plain child: the common keys only, and no id.
    QCOMPARE(childTags(element.firstChildElement(QStringLiteral("element"))),
             (QStringList{"type", "x", "y", "alpha", "Alpha", "angle", "scalex", "scaley", "visible", "center", "width",
                          "height", "anchor", "handcursor", "notinflash", "notinhtml5", "guihide", "guitreeclose",
                          "guilock"}));

    // The kind parts of the other kinds, after the common keys.
    const auto kindKeys = [](SkinElement* e) {
        // The element is hung into the skin it was created for, and the elements of earlier calls
        // stay there. Each call therefore writes a skin that is one element longer.
        Skin* owner = e->skin();
        owner->rootElement()->appendChild(e);
        QDomDocument d;
        d.setContent(owner->writeXml(nullptr));
        // The element just appended is the last child of the elements node, so taking the last
        // child keeps the result free of the elements added before it.
        QStringList tags = childTags(d.documentElement().firstChildElement(QStringLiteral("elements")).lastChildElement());
        // guilock is the last of the common keys, so the rest belongs to the kind. If guilock were
        // missing, indexOf would give -1 and mid(0) the whole list, and the comparison would fail
        // instead of passing by chance.
        return tags.mid(tags.indexOf(QStringLiteral("guilock")) + 1);
    };
    Skin other;
    auto* button = new SkinElementButton(&other);
    button->setImage(SkinTest::pattern(2, 2));
    // The active picture is set without an over picture. The expected keys go from the normal
    // picture's settings straight to imageactive, so an unset picture leaves no key behind.
    button->setActiveImage(SkinTest::pattern(2, 2));
    QCOMPARE(kindKeys(button), (QStringList{"firstframe", "image", "quality", "imageformat", "imageactive"}));
    auto* svg = new SkinElementSvg(&other);
    svg->setSvgOver("<svg/>");
    QCOMPARE(kindKeys(svg), (QStringList{"firstframe", "imageover"})); // empty normal SVG: an empty key
    auto* swf = new SkinElementSwf(&other);
    swf->setSwfData("FWS");
    QCOMPARE(kindKeys(swf), (QStringList{"firstframe", "unloadonhide", "image"}));
    auto* external = new SkinElementExternal(&other);
    external->setUrl(QStringLiteral("u"));
    QCOMPARE(kindKeys(external), (QStringList{"unloadonhide", "url"}));
    auto* marker = new SkinElementMarker(&other);
    marker->setNodeId(QStringLiteral("n"));
    QCOMPARE(kindKeys(marker), (QStringList{"nodeid"}));
    // Nothing is set on this hotspot or on the container after it, so their keys are written with
    // default values too.
    QCOMPARE(kindKeys(new SkinElementHotspot(&other)), (QStringList{"distort", "distortdistance"}));
    QCOMPARE(kindKeys(new SkinElementContainer(&other)), (QStringList{"mask"}));
}

// The two ids differ only in case, yet they must not lead to one entry name. The earlier element
// gets the numbered name and the later one the plain name.
void TestSkinFile::entryNamesFollowCodeNames()
{
    Skin skin;
    SkinTest::addElement<SkinElementImage>(skin, skin.rootElement(), QStringLiteral("Button"))
        ->setImage(SkinTest::pattern(3, 3));
    SkinTest::addElement<SkinElementImage>(skin, skin.rootElement(), QStringLiteral("button"))
        ->setImage(SkinTest::pattern(4, 4));
    ZipArchive archive;
    skin.writeXml(&archive);
    QCOMPARE(archive.count(), 2);
    QCOMPARE(archive.entry(0).name, QStringLiteral("button0.png"));
    QCOMPARE(archive.entry(1).name, QStringLiteral("button.png"));
    // The pictures have different sizes, so 3 by 3 proves that button0.png holds the picture of
    // the first element and that the two were not swapped.
    QCOMPARE(imageFromData(archive.fileData(0)).size(), QSize(3, 3));
}

// The sounds hold 1, 2 and 3 bytes, so a sound stored under the wrong number would show up in its
// length as well as in its name.
void TestSkinFile::soundEntries()
{
    Skin skin;
    for (int i = 0; i < 3; ++i) {
        auto* sound = new SkinSound(&skin);
        sound->setData(QByteArray(i + 1, 'a'));
        skin.appendSound(sound);
    }
    ZipArchive archive;
    const QByteArray xml = skin.writeXml(&archive);
    QCOMPARE(archive.count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(archive.entry(i).name, QStringLiteral("snd_%1.mp3").arg(i));
        QCOMPARE(archive.fileData(i), QByteArray(i + 1, 'a'));
    }
    // The XML must name the same entry as the archive, or a load could not find the data of the
    // sound.
    QVERIFY(xml.contains("<filename>snd_2.mp3</filename>"));
}

// Each row gives the elements of a file, the number of top-level elements expected, the type
// number of the first one, and a keyword that picks one further check in oldFiles. A keyword that
// oldFiles does not know is passed over silently, so a new one needs a branch there.
void TestSkinFile::oldFiles_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("check");
    // The name must match the one entry that oldFiles puts into its archive, a picture of 6 by 5
    // pixels.
    const QString picture = QStringLiteral("<image>a.png</image>");
    QTest::newRow("only Alpha") << "<element><type>element</type><Alpha>0.5</Alpha></element>" << 1 << 1 << "alpha 0.5";
    QTest::newRow("alpha wins over Alpha")
        << "<element><type>element</type><alpha>0.3</alpha><Alpha>0.5</Alpha></element>" << 1 << 1 << "alpha 0.3";
    // Without a type the pictures decide the kind: an over picture next to the normal one makes a
    // button, type 4, while the next row with a single picture gives an image, type 3.
    QTest::newRow("no type, two pictures: button")
        << "<element>" + picture + "<imageover>a.png</imageover></element>" << 1 << 4 << "hand";
    QTest::newRow("no type, one picture: image") << "<element>" + picture + "</element>" << 1 << 3 << "picture";
    // The first element is dropped without an error. The mark after it shows that reading goes on,
    // and it gives oldFiles a first child to look at.
    QTest::newRow("no type, no picture: skipped") << "<element><id>x</id></element><element><type>mark</type></element>"
                                                 << 1 << 12 << "";
    // The stored width of 300 has no effect: the element becomes a plain one, type 1, with a size
    // of 5 by 5.
    QTest::newRow("resizeable is plain")
        << "<element><type>resizeable</type><width>300</width></element>" << 1 << 1 << "5x5";
    QTest::newRow("unknown kind without picture: skipped")
        << "<element><type>video</type></element><element><type>mark</type></element>" << 1 << 12 << "";
    QTest::newRow("unknown kind with picture: image")
        << "<element><type>video</type>" + picture + "</element>" << 1 << 3 << "picture";
    QTest::newRow("button keeps its hand") << "<element><type>button</type></element>" << 1 << 4 << "hand";
    QTest::newRow("button with handcursor 0")
        << "<element><type>button</type><handcursor>0</handcursor></element>" << 1 << 4 << "no hand";
    // An empty key counts as absent and leaves the button's hand on, unlike the explicit 0 in the
    // row before.
    QTest::newRow("empty handcursor keeps the default")
        << "<element><type>button</type><handcursor></handcursor></element>" << 1 << 4 << "hand";
    QTest::newRow("rectangle without border width") << "<element><type>rectangle</type></element>" << 1 << 5 << "border 0";
    // Both the width of 5 and the height of -4 are refused, so the rectangle stays at its default
    // of 100 by 20 and is not clamped to some smallest size.
    QTest::newRow("tiny size keeps the default")
        << "<element><type>rectangle</type><width>5</width><height>-4</height></element>" << 1 << 5 << "100x20";
    QTest::newRow("anchor out of range") << "<element><type>text</type><anchor>9</anchor></element>" << 1 << 6 << "anchor 0";
    QTest::newRow("text defaults") << "<element><type>text</type></element>" << 1 << 6 << "text defaults";
    // guitreeclose holds 2 on purpose: a value other than 0 and 1 still closes the tree.
    QTest::newRow("guihide and guitreeclose")
        << "<element><type>element</type><guihide>1</guihide><guitreeclose>2</guitreeclose></element>" << 1 << 1
        << "gui";
    // The positions are the ends of the int range. They are brought back to 1000000 and -1000000,
    // and the width of 99999999 to 1000000.
    QTest::newRow("huge numbers are bounded")
        << "<element><type>container</type><x>2147483647</x><y>-2147483648</y><width>99999999</width></element>"
        << 1 << 7 << "bounded";
}

void TestSkinFile::oldFiles()
{
    QFETCH(QString, elements);
    QFETCH(int, count);
    QFETCH(int, type);
    QFETCH(QString, check);
    ZipArchive archive;
    archive.addFile(imageToPngData(SkinTest::pattern(6, 5)), QStringLiteral("a.png"));
    Skin skin;
    // Version 1 keeps the joining of toggleposition values out of these rows.
    // versionZeroConversions covers that part.
    QCOMPARE(skin.readXml(skinXml(elements, QStringLiteral("<version>1</version>")), &archive), 0);
    QCOMPARE(skin.rootElement()->children().size(), count);
    const SkinElement* element = skin.rootElement()->children().first();
    // The branches below cast to the class of the expected kind without a check of their own. They
    // rely on this comparison, which leaves the function when the type differs.
    QCOMPARE(element->type(), type);
    if (check == QLatin1String("alpha 0.5"))
        QCOMPARE(element->alpha(), 0.5f);
    else if (check == QLatin1String("alpha 0.3"))
        QCOMPARE(element->alpha(), 0.3f);
    else if (check == QLatin1String("hand"))
        QVERIFY(element->handCursor());
    else if (check == QLatin1String("no hand"))
        QVERIFY(!element->handCursor());
    else if (check == QLatin1String("picture"))
        QCOMPARE(static_cast<const SkinElementImage*>(element)->image().size(), QSize(6, 5));
    else if (check == QLatin1String("5x5"))
        QCOMPARE(element->boundingRect().size(), QSize(5, 5));
    else if (check == QLatin1String("border 0"))
        QCOMPARE(static_cast<const SkinElementRectangle*>(element)->borderWidth(), 0);
    else if (check == QLatin1String("100x20"))
        QCOMPARE(element->boundingRect().size(), QSize(100, 20));
    else if (check == QLatin1String("anchor 0"))
        QCOMPARE(element->anchor(), 0);
    else if (check == QLatin1String("text defaults")) {
        // The element has nothing but its type, so these are the values a text gets when its keys
        // are absent: no border, but the background is on.
        const auto* text = static_cast<const SkinElementText*>(element);
        QCOMPARE(text->text(), QString());
        QCOMPARE(text->textAlign(), 1);
        QCOMPARE(text->textColor(), QColor(0, 0, 0));
        QCOMPARE(text->borderWidth(), 0);
        QVERIFY(text->backgroundEnabled());
    } else if (check == QLatin1String("gui")) {
        // The file stores hiding and closing while the element answers visible and open, so a set
        // key turns into false here. guilock is absent from the row and stays off.
        QVERIFY(!element->guiVisible());
        QVERIFY(!element->guiTreeOpen());
        QVERIFY(!element->guiLock());
    } else if (check == QLatin1String("bounded")) {
        QCOMPARE(element->x(), 1000000);
        QCOMPARE(element->y(), -1000000);
        QCOMPARE(element->width(), 1000000);
    }
}

// A file without <version>: modifier actions become modifiers, missing sources get their
// defaults, and "toggleposition" joins its values; with version 1 only the first two apply.
void TestSkinFile::versionZeroConversions()
{
    // "toogleposition" and "dectivate" are spellings the reader has to accept, so they must not be
    // tidied up here. The first is also the spelling that is written back, while the second is
    // written as "deactivate".
    const QString elements = QStringLiteral(
        "<element><type>button</type><id>b</id>"
        "<action><type>rotatepan</type><actionvalue>10</actionvalue></action>"
        "<action><type>panleft</type></action>"
        "<action><type>toogleposition</type><source>click</source><actionvalue>10</actionvalue>"
        "<actionvalue2>20</actionvalue2></action>"
        "<modifier><type>movex</type><source>mousex</source><factor>2</factor></modifier>"
        "<action><type>hide</type><source>dectivate</source></action>"
        "</element>");
    for (int version : {0, 1}) {
        Skin skin;
        // Version 0 is made by leaving the key out, not by writing a 0.
        const QString rest = version ? QStringLiteral("<version>1</version>") : QString();
        QCOMPARE(skin.readXml(skinXml(elements, rest), nullptr), 0);
        QCOMPARE(skin.version(), version);
        // value(0) answers a null pointer for an empty list, which the next line can report, where
        // at(0) would stop the program.
        const SkinElement* button = skin.rootElement()->children().value(0);
        QVERIFY(button);
        // Four actions go in and three come out, as rotatepan has become a modifier.
        QCOMPARE(button->actions().size(), 3);
        QCOMPARE(button->actions().at(0)->actionType(), 1);
        // panleft has no source in the file and gets source 5, with either version.
        QCOMPARE(button->actions().at(0)->source(), 5);
        QCOMPARE(button->actions().at(1)->actionType(), 17);
        // Without a version the values 10 and 20 become "10/20" and the second value is emptied.
        // With version 1 they stay apart as "10" and "20".
        QCOMPARE(button->actions().at(1)->value(), version ? QStringLiteral("10") : QStringLiteral("10/20"));
        QCOMPARE(button->actions().at(1)->value2(), version ? QStringLiteral("20") : QString());
        QCOMPARE(button->actions().at(2)->source(), 18);
        // The converted modifier comes before the element's own.
        QCOMPARE(button->modifiers().size(), 2);
        // This is the former rotatepan action: its value of 10 becomes the offset, and the type,
        // source and factor are filled in, all as 1.
        QCOMPARE(button->modifiers().at(0)->type(), 1);
        QCOMPARE(button->modifiers().at(0)->source(), 1);
        QCOMPARE(button->modifiers().at(0)->offset(), 10.0f);
        QCOMPARE(button->modifiers().at(0)->factor(), 1.0f);
        QCOMPARE(button->modifiers().at(1)->type(), 5);
        QCOMPARE(button->modifiers().at(1)->source(), 9);
        QCOMPARE(button->modifiers().at(1)->factor(), 2.0f);
        // Written back: the aliases and the converted values.
        const QByteArray again = skin.writeXml(nullptr);
        QVERIFY(again.contains("<type>toogleposition</type>"));
        QVERIFY(again.contains("<type>rotate</type>"));
        QVERIFY(again.contains("<source>deactivate</source>"));
    }
}

// Each row holds the complete bytes of a file that load must answer with ReadError. badFiles then
// checks that nothing else has changed.
void TestSkinFile::badFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray picture = imageToPngData(SkinTest::pattern(4, 4));
    const QByteArray good = skinXml(QStringLiteral("<element><type>image</type><image>p.png</image></element>"));
    QTest::newRow("not a ZIP") << QByteArray("<skin><elements/></skin>");
    QTest::newRow("empty file") << QByteArray();
    // The local header takes 30 bytes and the name 8, so 40 bytes keep hardly more than these. The
    // central directory at the end of the file is gone.
    QTest::newRow("ZIP cut short") << archiveOf({{QStringLiteral("skin.xml"), good}}).left(40);
    QTest::newRow("no skin.xml") << archiveOf({{QStringLiteral("other.xml"), good}, {QStringLiteral("p.png"), picture}});
    // Only a skin.xml at the top level counts; one in a subfolder is the same as none.
    QTest::newRow("skin.xml in a folder") << archiveOf({{QStringLiteral("sub/skin.xml"), good}});
    QTest::newRow("malformed XML") << archiveOf({{QStringLiteral("skin.xml"), QByteArray("<skin><elements></skin>")}});
    QTest::newRow("empty skin.xml") << archiveOf({{QStringLiteral("skin.xml"), QByteArray()}});
    QTest::newRow("binary skin.xml") << archiveOf({{QStringLiteral("skin.xml"), SkinTest::noise(500, 3)}});
    // The XML is well formed and b stands for only 100 characters, ten times the ten of a. The
    // point of the row is the declaration, not the length of the text.
    QTest::newRow("document type declaration")
        << archiveOf({{QStringLiteral("skin.xml"),
                       QByteArray("<?xml version='1.0'?>\n<!DOCTYPE skin [<!ENTITY a \"aaaaaaaaaa\">"
                                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
                                  "<skin><elements><element><type>text</type><text>&b;</text></element>"
                                  "</elements></skin>")}});
    QTest::newRow("external entity")
        << archiveOf({{QStringLiteral("skin.xml"),
                       QByteArray("<!DOCTYPE skin SYSTEM \"file:///etc/passwd\"><skin><elements/></skin>")}});
    QTest::newRow("undeclared entity")
        << archiveOf({{QStringLiteral("skin.xml"), QByteArray("<skin><elements/><grid>&x;</grid></skin>")}});
    // The nesting is closed properly, so a parser alone would accept it. The row needs the reader
    // to limit the depth to less than 300.
    QByteArray deep = "<skin><elements>";
    for (int i = 0; i < 300; ++i)
        deep += "<element><type>container</type>";
    for (int i = 0; i < 300; ++i)
        deep += "</element>";
    deep += "</elements></skin>";
    QTest::newRow("nested too deep") << archiveOf({{QStringLiteral("skin.xml"), deep}});

    // Entries whose names lead outside the archive's folder (written by hand: our writer refuses
    // them) make the reader answer an error.
    QByteArray unsafe = archiveOf({{QStringLiteral("skin.xml"), good}, {QStringLiteral("xx/evil.png"), picture}});
    // replace() changes the name in both places where a ZIP file keeps it, the local header and
    // the central directory. Both names have 11 characters, so the stored lengths and offsets stay
    // right, and the CRC covers only the data. The name is therefore the only thing wrong with the
    // file.
    unsafe.replace("xx/evil.png", "../evil.png");
    QTest::newRow("entry with ..") << unsafe;
    QByteArray absolute = archiveOf({{QStringLiteral("skin.xml"), good}, {QStringLiteral("xtmp/a.png"), picture}});
    // Again the same length, 10 characters, for the same reason.
    absolute.replace("xtmp/a.png", "/tmp/a.png");
    QTest::newRow("absolute entry") << absolute;
    QByteArray damaged = archiveOf({{QStringLiteral("skin.xml"), good}});
    // indexOf finds the name in the local header, ahead of the data. The name is 8 bytes long, so
    // an offset of 12 lies past its end.
    damaged[damaged.indexOf("skin.xml") + 12] = 'X'; // inside the data: the CRC no longer matches
    QTest::newRow("bad CRC") << damaged;
}

void TestSkinFile::badFiles()
{
    QFETCH(QByteArray, file);
    // A folder for this row alone, so that the listing below can show that the load left nothing
    // beside the bad file.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("bad.twsk"));
    QVERIFY(writeAll(path, file));

    Skin skin;
    SkinTest::buildKitchenSink(skin);
    const QString earlier = m_dir.filePath(QStringLiteral("earlier.twsk"));
    QCOMPARE(skin.save(earlier), 0);
    // The skin is loaded once from a good file so that it has both content and a file name to lose
    // when the bad load fails.
    QCOMPARE(skin.load(earlier), 0);
    // The written XML serves as a snapshot: a load that had replaced or emptied part of the skin
    // before failing would give different bytes afterwards.
    const QByteArray before = skin.writeXml(nullptr);

    QCOMPARE(skin.load(path), int(Skin::ReadError));
    QVERIFY(!skin.errorString().isEmpty());
    QCOMPARE(skin.fileName(), earlier);
    QCOMPARE(skin.writeXml(nullptr), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"bad.twsk"});
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("../evil.png"))));
    // /tmp is shared with other programs and may already hold such a file. One that was last
    // changed more than 60 seconds ago cannot come from this load and is accepted.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/a.png")) || QFileInfo(QStringLiteral("/tmp/a.png")).lastModified()
                                                              < QDateTime::currentDateTime().addSecs(-60));

    // A fresh skin stays empty and unnamed.
    Skin fresh;
    QCOMPARE(fresh.load(path), int(Skin::ReadError));
    QVERIFY(fresh.fileName().isEmpty());
    QVERIFY(fresh.rootElement()->children().isEmpty());
}

// Pictures that do not decode, entries that are missing and gzip data that does not inflate do
// not stop a load: the element has no picture (or the bytes as they are).
void TestSkinFile::undecodablePicturesLoadEmpty()
{
    QByteArray gz = SkinTest::gzip(SkinTest::halfRedSvg());
    // The exclusive-or with a mask that is not zero always changes the byte. The middle lies past
    // the gzip header, so the data still looks like gzip but does not unpack.
    gz[gz.size() / 2] = char(gz[gz.size() / 2] ^ 0x55);
    // Three kinds of damage in one file: broken.png has a correct PNG signature with no usable
    // data behind it, missing.png has no entry at all, and s.svgz is the damaged gzip data.
    const QByteArray file = archiveOf(
        {{QStringLiteral("skin.xml"),
          skinXml(QStringLiteral("<element><type>button</type><image>broken.png</image><imageover>missing.png"
                                 "</imageover></element><element><type>svg</type><image>s.svgz</image></element>"),
                  QStringLiteral("<version>1</version>"))},
         {QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n broken")},
         {QStringLiteral("s.svgz"), gz}});
    const QString path = m_dir.filePath(QStringLiteral("broken.twsk"));
    QVERIFY(writeAll(path, file));
    Skin skin;
    QCOMPARE(skin.load(path), 0);
    QCOMPARE(skin.rootElement()->children().size(), 2);
    const auto* button = static_cast<const SkinElementButton*>(skin.rootElement()->children().at(0));
    QVERIFY(button->image().isNull());
    QVERIFY(button->overImage().isNull());
    auto* svg = static_cast<SkinElementSvg*>(skin.rootElement()->children().at(1));
    // Data that does not inflate is kept exactly as it was stored and not dropped, so only the
    // rendering below comes out empty.
    QCOMPARE(svg->svgNormal(), gz);
    svg->renderImages();
    QVERIFY(svg->renderedNormal().isNull());
    // A pixel value of 0 is fully transparent: nothing was drawn.
    QCOMPARE(renderSvgToImage(svg->svgNormal(), 4, 4).pixel(1, 1), 0u);
}

void TestSkinFile::failedSaveKeepsTheEarlierFile()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.twsk"));
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    QCOMPARE(skin.save(path), 0);
    const QByteArray earlier = readAll(path);
    QVERIFY(!earlier.isEmpty());

    // More entries than a ZIP file can hold: the archive refuses to write.
    Skin tooMany;
    // 0x10000 is 65536, one more than the 16-bit entry count of a plain ZIP file can hold.
    for (int i = 0; i < 0x10000; ++i)
        tooMany.appendSound(new SkinSound(&tooMany));
    QCOMPARE(tooMany.save(path), int(Skin::WriteError));
    QVERIFY(!tooMany.errorString().isEmpty());
    // The failed save went to the same path, so equal bytes show that the old file was neither cut
    // short nor replaced.
    QCOMPARE(readAll(path), earlier);

    // A folder that does not exist.
    QCOMPARE(skin.save(m_dir.filePath(QStringLiteral("no/such/folder/x.twsk"))), int(Skin::WriteError));
    // Looks for working files that a failed save may have left behind. kept.twsk itself does not
    // match, because the second pattern needs another dot after the name.
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList{QStringLiteral("*.tmp"), QStringLiteral("kept.twsk.*")},
                                          QDir::Files),
             QStringList());
}

void TestSkinFile::clipboardForm()
{
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    const SkinElement* panel = skin.rootElement()->children().at(0);
    const SkinElement* icon = skin.rootElement()->findDescendant(QStringLiteral("icon"), false);
    // The elements are only read, but the function takes a list of pointers that are not const,
    // hence the casts.
    const QByteArray xml = Skin::elementsToXml({const_cast<SkinElement*>(panel), const_cast<SkinElement*>(icon)});
    // No entry names: the pictures travel as Base64 text.
    QVERIFY(!xml.contains(".png<"));
    QVERIFY(xml.contains("<image>iVBORw0KGgo"));

    Skin target;
    target.setVersion(1);
    QString error;
    // The new elements are put under the given parent and also returned in their order in the
    // text. The caller must not append them again; the comparison with the root's children below
    // checks this.
    const QVector<SkinElement*> pasted = target.elementsFromXml(xml, target.rootElement(), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(pasted.size(), 2);
    QCOMPARE(target.rootElement()->children(), pasted);
    SkinTest::compareElement(pasted.at(0), panel);
    // As in kitchenSinkRoundTrip, a failure inside the helper does not leave this function by
    // itself.
    if (QTest::currentTestFailed())
        return;
    SkinTest::compareElement(pasted.at(1), icon);
}

void TestSkinFile::clipboardRefusesBadText()
{
    Skin skin;
    QString error;
    QVERIFY(skin.elementsFromXml("just some text", skin.rootElement(), &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(skin.elementsFromXml("<!DOCTYPE x [<!ENTITY e \"e\">]><elements><element><type>text</type>"
                                 "<text>&e;</text></element></elements>",
                                 skin.rootElement(), &error)
                .isEmpty());
    QVERIFY(error.contains(QLatin1String("Line 1")));
    // Checked after both calls: neither may leave a partly pasted element in the skin.
    QVERIFY(skin.rootElement()->children().isEmpty());
}

void TestSkinFile::folders()
{
    // Both settings are removed first, since a folder left over from an earlier run would be
    // answered instead of the default.
    QSettings().remove(QStringLiteral("general/skin/dir"));
    QSettings().remove(QStringLiteral("general/controller/dir"));
    const QString data = applicationDataDir().absolutePath();
    // With the tree gone, the isDir checks below prove that asking for a default folder also
    // creates it.
    QDir(data + QStringLiteral("/TarnwellSoftware")).removeRecursively();
    QCOMPARE(skinDirectory().absolutePath(), data + QStringLiteral("/TarnwellSoftware/Skins"));
    QVERIFY(QFileInfo(data + QStringLiteral("/TarnwellSoftware/Skins")).isDir());
    QCOMPARE(flashControllerDirectory().absolutePath(), data + QStringLiteral("/TarnwellSoftware/Flash8Controller"));
    QVERIFY(QFileInfo(data + QStringLiteral("/TarnwellSoftware/Flash8Controller")).isDir());

    // A configured folder is answered as it stands and, unlike the default one, is not created.
    // The name of the folder says so, and the check below proves it.
    const QString configured = m_dir.filePath(QStringLiteral("my skins (not made)"));
    QSettings().setValue(QStringLiteral("general/skin/dir"), configured);
    QSettings().setValue(QStringLiteral("general/controller/dir"), configured + QStringLiteral("/flash"));
    QCOMPARE(skinDirectory().path(), configured);
    QCOMPARE(flashControllerDirectory().path(), configured + QStringLiteral("/flash"));
    QVERIFY(!QFileInfo::exists(configured));
    // Removed again so that the configured paths do not stay in the settings after this test.
    QSettings().remove(QStringLiteral("general/skin/dir"));
    QSettings().remove(QStringLiteral("general/controller/dir"));
}

// Supplies main() and runs the slots of the class. The moc file is included after it because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSkinFile)
#include "tst_skinfile.moc"
