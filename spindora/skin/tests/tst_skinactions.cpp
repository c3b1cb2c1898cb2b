// Actions, modifiers and sounds of a skin: reading and writing through their nodes, the keyword
// aliases, and the conversions of old skin files.
#include "spindora/core/ZipArchive.h"
#include "spindora/core/tests/NodeTestSupport.h"
#include "spindora/skin/GlbConfigSkin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinKeywords.h"

#include <QtTest>

#include <memory>

namespace {

using ActionTree = NodeTest::Tree<GlbConfigSkinElementAction>;

// The action node over <action> with the given children.
QString actionXml(const QString& children)
{
    // The children are inserted as they stand, without escaping, so a caller has to write markup
    // itself, as in a&amp;b for the text a&b.
    return QStringLiteral("<action>%1</action>").arg(children);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase() before the
// tests. A slot ending in _data fills the table for the slot of the same name, which then runs
// once for each row and takes its values with QFETCH. A column name or type that differs from its
// QFETCH makes the test abort.
class TestSkinActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void actionReadsAndWrites();
    void aliasesAreReadAndWritten_data();
    void aliasesAreReadAndWritten();
    void emptyActionWritesOnlyKeywords();
    void oldModifierActions_data();
    void oldModifierActions();
    void defaultSources_data();
    void defaultSources();
    void togglePositionOfVersion0_data();
    void togglePositionOfVersion0();
    void modifierReadsAndWrites();
    void soundReadsDefaults();
    void soundWritesItsEntry();
};

void TestSkinActions::initTestCase()
{
    // A German locale writes decimals with a comma. Texts such as -12.25 and 0.5 expected further
    // down therefore show that the nodes convert numbers independently of the locale.
    NodeTest::useGermanLocale();
    // Loading and saving translate between keywords and ids, so the tables have to be filled
    // before the first test touches a node.
    initSkinKeywordTables();
}

void TestSkinActions::actionReadsAndWrites()
{
    ActionTree tree(actionXml(QStringLiteral("<type>gotourl</type><source>doubleclick</source>"
                                             "<actionvalue>http://x/?a&amp;b</actionvalue>"
                                             "<actionvalue2>_blank</actionvalue2><actiontarget>$self</actiontarget>")));
    SkinElementAction action(nullptr);
    action.load(tree.node.get());
    // The keywords become ids on loading: gotourl is type 7 and doubleclick is source 4. The ids
    // are compared as plain numbers, so renumbering a keyword shows up here.
    QCOMPARE(action.actionType(), 7);
    QCOMPARE(action.source(), 4);
    QCOMPARE(action.value(), QStringLiteral("http://x/?a&b"));
    QCOMPARE(action.value2(), QStringLiteral("_blank"));
    QCOMPARE(action.target(), QStringLiteral("$self"));

    // Saving goes into a fresh, empty node, so what is compared comes from the action object and
    // not from text left over in the node it was loaded from.
    ActionTree written(QStringLiteral("<action/>"));
    action.save(written.node.get());
    // The order of the children is that of save(): source comes before type here, though the input
    // had them the other way round. The ampersand, held as a plain character in value(), is
    // escaped again.
    QCOMPARE(written.saved(), QStringLiteral("<action><source>doubleclick</source><type>gotourl</type>"
                                             "<actionvalue>http://x/?a&amp;b</actionvalue>"
                                             "<actionvalue2>_blank</actionvalue2>"
                                             "<actiontarget>$self</actiontarget></action>"));
}

// Four toggle ids have two spellings. Either one reads as the same id, but writing has just the id
// to go by and so yields one fixed spelling, the one with "toogle". For example togglefullscreen
// is read as 12 and stored as tooglefullscreen.
void TestSkinActions::aliasesAreReadAndWritten_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::newRow("tooglefullscreen") << "tooglefullscreen" << 12 << "tooglefullscreen";
    QTest::newRow("togglefullscreen") << "togglefullscreen" << 12 << "tooglefullscreen";
    QTest::newRow("toogleposition") << "toogleposition" << 17 << "toogleposition";
    QTest::newRow("toggleautorotate") << "toggleautorotate" << 25 << "toogleautorotate";
    QTest::newRow("tooglevisible") << "tooglevisible" << 41 << "tooglevisible";
    // The control case: id 22 has a single spelling, so the text comes back unchanged and the
    // "toogle" form must not be derived by rule.
    QTest::newRow("togglerotation has no alias") << "togglerotation" << 22 << "togglerotation";
}

void TestSkinActions::aliasesAreReadAndWritten()
{
    QFETCH(QString, stored);
    QFETCH(int, type);
    QFETCH(QString, written);
    ActionTree tree(actionXml(QStringLiteral("<type>%1</type><source>click</source>").arg(stored)));
    SkinElementAction action(nullptr);
    action.load(tree.node.get());
    QCOMPARE(action.actionType(), type);
    ActionTree out(QStringLiteral("<action/>"));
    action.save(out.node.get());
    QCOMPARE(NodeTest::stored(out.node.get(), "type"), written);
}

void TestSkinActions::emptyActionWritesOnlyKeywords()
{
    SkinElementAction action(nullptr);
    QCOMPARE(action.actionType(), 0);
    QCOMPARE(action.source(), 0);
    // The value has to be an empty string rather than a null one. The two compare equal in Qt, so
    // isNull() is asked separately.
    QVERIFY(!action.value().isNull() && action.value().isEmpty());
    ActionTree out(QStringLiteral("<action/>"));
    action.save(out.node.get());
    // Both keywords are written even for id 0, as "none", while empty values and an empty target
    // leave no child behind.
    QCOMPARE(out.saved(), QStringLiteral("<action><source>none</source><type>none</type></action>"));
}

// An old action keyword names a modifier type and its source in one word. Rotate gives type 1,
// scalex 3, scaley 4, movex 5 and movey 6. For rotating and moving, pan, tilt and fov are sources
// 1, 4 and 6; for scaling they are 3, 5 and 7. So scaleytilt becomes type 4 with source 5. The
// first value is the offset and the second the factor, which is 1 when missing.
void TestSkinActions::oldModifierActions_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("values");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("source");
    QTest::addColumn<float>("offset");
    QTest::addColumn<float>("factor");
    const QString offset10 = QStringLiteral("<actionvalue>10</actionvalue>");
    QTest::newRow("rotatepan") << "rotatepan" << offset10 << 1 << 1 << 10.0f << 1.0f;
    QTest::newRow("rotatetilt") << "rotatetilt" << offset10 << 1 << 4 << 10.0f << 1.0f;
    QTest::newRow("rotatefov") << "rotatefov" << offset10 << 1 << 6 << 10.0f << 1.0f;
    QTest::newRow("scalexpan") << "scalexpan" << offset10 << 3 << 3 << 10.0f << 1.0f;
    QTest::newRow("scaleypan") << "scaleypan" << offset10 << 4 << 3 << 10.0f << 1.0f;
    QTest::newRow("scalextilt") << "scalextilt" << offset10 << 3 << 5 << 10.0f << 1.0f;
    QTest::newRow("scaleytilt") << "scaleytilt" << offset10 << 4 << 5 << 10.0f << 1.0f;
    QTest::newRow("scalexfov") << "scalexfov" << offset10 << 3 << 7 << 10.0f << 1.0f;
    QTest::newRow("scaleyfov") << "scaleyfov" << offset10 << 4 << 7 << 10.0f << 1.0f;
    QTest::newRow("movexpan") << "movexpan" << offset10 << 5 << 1 << 10.0f << 1.0f;
    QTest::newRow("moveypan") << "moveypan" << offset10 << 6 << 1 << 10.0f << 1.0f;
    QTest::newRow("movextilt") << "movextilt" << offset10 << 5 << 4 << 10.0f << 1.0f;
    QTest::newRow("moveytilt") << "moveytilt" << offset10 << 6 << 4 << 10.0f << 1.0f;
    QTest::newRow("movexfov") << "movexfov" << offset10 << 5 << 6 << 10.0f << 1.0f;
    QTest::newRow("moveyfov") << "moveyfov" << offset10 << 6 << 6 << 10.0f << 1.0f;
    QTest::newRow("both values") << "movexpan" << "<actionvalue>-2.5</actionvalue><actionvalue2>0.25</actionvalue2>"
                                 << 5 << 1 << -2.5f << 0.25f;
    QTest::newRow("values that are no numbers")
        << "rotatepan" << "<actionvalue>left</actionvalue><actionvalue2>x</actionvalue2>" << 1 << 1 << 0.0f << 1.0f;
    // 1e39 is a valid number but lies above the largest float, about 3.4e38. Both values fall back
    // to their defaults, offset 0 and factor 1, instead of turning into infinity.
    QTest::newRow("beyond float") << "rotatepan" << "<actionvalue>1e39</actionvalue><actionvalue2>-1e39</actionvalue2>"
                                  << 1 << 1 << 0.0f << 1.0f;
    // Even under the German locale "1,5" is not a number. It gives the default 0, neither 1.5 nor
    // a truncated 1, and the factor likewise stays 1.
    QTest::newRow("comma is no decimal point")
        << "rotatepan" << "<actionvalue>1,5</actionvalue><actionvalue2>2,5</actionvalue2>" << 1 << 1 << 0.0f << 1.0f;
}

void TestSkinActions::oldModifierActions()
{
    QFETCH(QString, keyword);
    QFETCH(QString, values);
    QFETCH(int, type);
    QFETCH(int, source);
    QFETCH(float, offset);
    QFETCH(float, factor);
    ActionTree tree(actionXml(QStringLiteral("<type>%1</type>").arg(keyword) + values));
    // The conversion depends on the keyword and not on the file version, so both versions must
    // give the same modifier. As one node is read twice, the second pass also needs the first to
    // have left its children intact.
    for (int version : {0, 1}) {
        const SkinActionRead read = readSkinActionNode(tree.node.get(), nullptr, version);
        QVERIFY(!read.action);
        QVERIFY(read.modifier);
        // The modifier is created without a parent here, so the test takes it over. The smart
        // pointer frees it even when a failing QCOMPARE returns from the middle of the loop.
        std::unique_ptr<SkinElementModifier> modifier(read.modifier);
        QCOMPARE(modifier->type(), type);
        QCOMPARE(modifier->source(), source);
        QCOMPARE(modifier->offset(), offset);
        QCOMPARE(modifier->factor(), factor);
    }
}

// The default source depends on the type: types 1, 2 and 6 in these rows get source 5, while types
// 0, 7 and 32 get source 3. A source that reads as a known keyword other than "none" is kept,
// whatever the type.
void TestSkinActions::defaultSources_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("source");
    QTest::newRow("panleft held") << "<type>panleft</type>" << 1 << 5;
    QTest::newRow("zoomout held") << "<type>zoomout</type>" << 6 << 5;
    QTest::newRow("gotourl clicked") << "<type>gotourl</type>" << 7 << 3;
    QTest::newRow("hide clicked") << "<type>hide</type>" << 32 << 3;
    QTest::newRow("no type clicked") << "" << 0 << 3;
    QTest::newRow("source none counts as missing") << "<type>panright</type><source>none</source>" << 2 << 5;
    // The table knows the source as "maouseup", so "mouseup" reads as 0, the same as "none", and
    // the default for the type steps in.
    QTest::newRow("unknown source counts as missing") << "<type>hide</type><source>mouseup</source>" << 32 << 3;
    QTest::newRow("given source stays") << "<type>panleft</type><source>over</source>" << 1 << 10;
    QTest::newRow("maouseup") << "<type>show</type><source>maouseup</source>" << 33 << 7;
    // This spelling is accepted on reading and gives 18, the same id as "deactivate".
    QTest::newRow("dectivate") << "<type>show</type><source>dectivate</source>" << 33 << 18;
}

void TestSkinActions::defaultSources()
{
    QFETCH(QString, children);
    QFETCH(int, type);
    QFETCH(int, source);
    ActionTree tree(actionXml(children));
    // Version 1 keeps the conversion meant for version 0 out of these rows. The parent is null, so
    // the returned action is again the test's to delete.
    const SkinActionRead read = readSkinActionNode(tree.node.get(), nullptr, 1);
    QVERIFY(!read.modifier);
    QVERIFY(read.action);
    std::unique_ptr<SkinElementAction> action(read.action);
    QCOMPARE(action->actionType(), type);
    QCOMPARE(action->source(), source);
}

// In version 0 the two values of toggleposition are joined into the first with a slash and the
// second is emptied: 10 and 20 become "10/20" and "". The alias row shows that the choice goes by
// type id and not by spelling. Version 1 and other types such as setposition keep the values
// apart.
void TestSkinActions::togglePositionOfVersion0_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("value2");
    QTest::newRow("version 0") << "toggleposition" << 0 << "10/20" << "";
    QTest::newRow("version 0, alias") << "toogleposition" << 0 << "10/20" << "";
    QTest::newRow("version 1") << "toggleposition" << 1 << "10" << "20";
    QTest::newRow("version 0, other type") << "setposition" << 0 << "10" << "20";
}

void TestSkinActions::togglePositionOfVersion0()
{
    QFETCH(QString, keyword);
    QFETCH(int, version);
    QFETCH(QString, value);
    QFETCH(QString, value2);
    ActionTree tree(actionXml(QStringLiteral("<source>click</source><type>%1</type>"
                                             "<actionvalue>10</actionvalue><actionvalue2>20</actionvalue2>")
                                  .arg(keyword)));
    const SkinActionRead read = readSkinActionNode(tree.node.get(), nullptr, version);
    QVERIFY(read.action);
    std::unique_ptr<SkinElementAction> action(read.action);
    QCOMPARE(action->value(), value);
    QCOMPARE(action->value2(), value2);
}

void TestSkinActions::modifierReadsAndWrites()
{
    NodeTest::Tree<GlbConfigSkinElementModifier> tree(
        QStringLiteral("<modifier><source>tanfov</source><type>scaley</type><factor>0.5</factor></modifier>"));
    SkinElementModifier modifier(nullptr);
    modifier.load(tree.node.get());
    QCOMPARE(modifier.type(), 4);
    QCOMPARE(modifier.source(), 7);
    QCOMPARE(modifier.factor(), 0.5f);
    // The node has no offset, so it reads as 0.
    QCOMPARE(modifier.offset(), 0.0f);

    modifier.setOffset(-12.25f);
    NodeTest::Tree<GlbConfigSkinElementModifier> out(QStringLiteral("<modifier/>"));
    modifier.save(out.node.get());
    // A modifier writes its type before its source, the reverse of an action. The numbers use a
    // decimal point despite the German locale, and the offset set after loading replaces the
    // default.
    QCOMPARE(out.saved(), QStringLiteral("<modifier><type>scaley</type><source>tanfov</source>"
                                         "<offset>-12.25</offset><factor>0.5</factor></modifier>"));

    NodeTest::Tree<GlbConfigSkinElementModifier> bare(QStringLiteral("<modifier/>"));
    SkinElementModifier defaults(nullptr);
    defaults.load(bare.node.get());
    QCOMPARE(defaults.factor(), 1.0f);
}

void TestSkinActions::soundReadsDefaults()
{
    NodeTest::Tree<GlbConfigSkinSound> tree(
        QStringLiteral("<sound><id>click</id><filename>other/name.mp3</filename></sound>"));
    ZipArchive archive;
    // The bytes are looked up under the file name exactly as the node stores it, folder included.
    archive.addFile("ID3 mp3 bytes", QStringLiteral("other/name.mp3"));
    SkinSound sound(nullptr);
    sound.load(tree.node.get(), &archive);
    QCOMPARE(sound.id(), QStringLiteral("click"));
    QCOMPARE(sound.loop(), 1);
    // 3000 is the value for a missing frame child in a loaded node. A SkinSound that was not
    // loaded starts at 0 instead, as soundWritesItsEntry() checks.
    QCOMPARE(sound.frame(), 3000);
    QCOMPARE(sound.level(), 1.0f);
    QCOMPARE(sound.data(), QByteArray("ID3 mp3 bytes"));

    // 1e300 fits a double but not the float that level() is compared with, so the result has to be
    // the default 1 and not infinity. The null archive shows that a sound can be loaded without
    // one.
    NodeTest::Tree<GlbConfigSkinSound> loud(QStringLiteral("<sound><level>1e300</level></sound>"));
    SkinSound tooLoud(nullptr);
    tooLoud.load(loud.node.get(), nullptr);
    QCOMPARE(tooLoud.level(), 1.0f);

    NodeTest::Tree<GlbConfigSkinSound> missing(QStringLiteral("<sound><filename>gone.mp3</filename></sound>"));
    SkinSound silent(nullptr);
    // A file name with no entry in the archive is no error: loading goes on and leaves the data
    // empty.
    silent.load(missing.node.get(), &archive);
    QVERIFY(silent.data().isEmpty());
}

void TestSkinActions::soundWritesItsEntry()
{
    SkinSound sound(nullptr);
    QCOMPARE(sound.frame(), 0);
    QCOMPARE(sound.loop(), 1);
    sound.setId(QStringLiteral("bg"));
    sound.setLevel(0.5f);
    sound.setLoop(3);
    sound.setFrame(12);
    sound.setData("mp3");
    NodeTest::Tree<GlbConfigSkinSound> out(QStringLiteral("<sound/>"));
    ZipArchive archive;
    // The last argument numbers the entry: 2 gives snd_2.mp3, both as the file name in the node
    // and as the name of the archive entry. The two must agree, since load() finds the data
    // through that name.
    sound.save(out.node.get(), &archive, 2);
    QCOMPARE(out.saved(), QStringLiteral("<sound><id>bg</id><level>0.5</level><loop>3</loop><frame>12</frame>"
                                         "<filename>snd_2.mp3</filename></sound>"));
    QCOMPARE(archive.count(), 1);
    QCOMPARE(archive.entry(0).name, QStringLiteral("snd_2.mp3"));
    QCOMPARE(archive.fileData(0), QByteArray("mp3"));

    NodeTest::Tree<GlbConfigSkinSound> noArchive(QStringLiteral("<sound/>"));
    // Without an archive the bytes are stored nowhere, yet the node still gets its file name, here
    // with number 0.
    sound.save(noArchive.node.get(), nullptr, 0);
    QCOMPARE(NodeTest::stored(noArchive.node.get(), "filename"), QStringLiteral("snd_0.mp3"));
}

QTEST_GUILESS_MAIN(TestSkinActions)
#include "tst_skinactions.moc"
