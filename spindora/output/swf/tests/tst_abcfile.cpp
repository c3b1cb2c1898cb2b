// The ActionScript 3 byte-code model: blocks read and written back byte for byte (metadata
// included), bad blocks refused with a message, the lookups and edits, and the class generator.
#include "SwfFixtures.h"

#include "spindora/output/swf/AbcFile.h"

#include <QtTest>

namespace {

QByteArray u30(uint32_t value)
{
    return encodeU30(value);
}

// A hand-assembled block, independent of the writer: one string "Embed", "source", "x.png",
// the package namespace, one metadata entry Embed(source="x.png"), nothing else.
QByteArray handAssembledWithMetadata()
{
    QByteArray b;
    b += QByteArray("\x01\x00\x00\x00", 4);             // flags
    b += QByteArray("tag\0", 4);                        // name
    b += QByteArray("\x10\x00\x2e\x00", 4);             // 46.16
    b += QByteArray("\x00\x00\x00", 3);                 // ints, uints, doubles
    b += QByteArray("\x04\x05" "Embed" "\x06" "source" "\x05" "x.png", 20);
    b += QByteArray("\x02\x16\x00", 3);                 // namespaces: package ""
    b += QByteArray("\x00\x00", 2);                     // namespace sets, multinames
    b += QByteArray("\x00", 1);                         // methods
    b += QByteArray("\x01\x01\x01\x02\x03", 5);         // metadata: name 1, 1 item, key 2, value 3
    b += QByteArray("\x00\x00\x00", 3);                 // classes, scripts, bodies
    return b;
}

// The template block with one byte replaced at the offset of a marker, for refusals.
QByteArray withBytes(QByteArray block, const QByteArray& marker, const QByteArray& replacement)
{
    const int at = block.indexOf(marker);
    Q_ASSERT(at >= 0);
    return block.replace(at, marker.size(), replacement);
}

} // namespace

class TestAbcFile : public QObject {
    Q_OBJECT
private slots:
    void encodesU30_data();
    void encodesU30();
    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void metadataSurvivesAnEdit();
    void emptyAndImplicitPoolsKeepTheirCounts();
    void refusesBadBlocks_data();
    void refusesBadBlocks();
    void refusesEveryTruncation();
    void lookups();
    void addMultinameNeedsThePackageSet();
    void optionFlagWithoutOptions();
    void renameReplacesTheFirstOnly();
    void setMethodCode();
    void setMethodCodeRefuses_data();
    void setMethodCodeRefuses();
    void addClassBuildsAClassAndItsCode();
    void addClassRefusesMissingTypes();
};

void TestAbcFile::encodesU30_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0") << qint64(0) << QByteArray(1, '\0');
    QTest::newRow("127") << qint64(127) << QByteArray("\x7f", 1);
    QTest::newRow("128") << qint64(128) << QByteArray("\x80\x01", 2);
    QTest::newRow("16384") << qint64(16384) << QByteArray("\x80\x80\x01", 3);
    QTest::newRow("-1") << qint64(-1) << QByteArray("\xff\xff\xff\xff\x0f", 5);
    QTest::newRow("0xFFFFFFFF") << qint64(0xFFFFFFFF) << QByteArray("\xff\xff\xff\xff\x0f", 5);
}

void TestAbcFile::encodesU30()
{
    QFETCH(qint64, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeU30(uint32_t(value)), bytes);
}

void TestAbcFile::roundTripIsByteIdentical_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("template with metadata") << SwfFixtures::templateAbcBytes(true);
    QTest::newRow("template without metadata") << SwfFixtures::templateAbcBytes(false);
    QTest::newRow("hand-assembled with metadata") << handAssembledWithMetadata();
    AbcFile empty;
    QTest::newRow("empty block") << empty.serialize();
}

void TestAbcFile::roundTripIsByteIdentical()
{
    QFETCH(QByteArray, block);
    AbcFile abc;
    QVERIFY2(abc.parse(block), qPrintable(abc.errorString()));
    QCOMPARE(abc.serialize().toHex(), block.toHex());
}

// Metadata used to be skipped on reading and written as a count of 0, so patching a template
// with [Embed] or [Event] metadata shifted every later table.
void TestAbcFile::metadataSurvivesAnEdit()
{
    AbcFile abc;
    QVERIFY(abc.parse(SwfFixtures::templateAbcBytes(true)));
    QCOMPARE(abc.metadata.size(), 2);
    QVERIFY(abc.renameString("__tw_config__", "<vrobject/>"));
    AbcFile again;
    QVERIFY2(again.parse(abc.serialize()), qPrintable(again.errorString()));
    QCOMPARE(again.metadata.size(), 2);
    QCOMPARE(again.strings.at(again.metadata.at(0).name), QByteArray("Embed"));
    QCOMPARE(again.strings.at(again.metadata.at(0).values.at(0)), QByteArray("assets/picture.png"));
    QCOMPARE(again.metadata.at(1).keys, QVector<int>{0});
    QCOMPARE(again.classes.size(), 1);
    QCOMPARE(again.methodBodies.size(), abc.methodBodies.size());
    QCOMPARE(again.classes.at(0).instanceTraits.at(4).metadata, (QVector<int>{0, 1}));
}

void TestAbcFile::emptyAndImplicitPoolsKeepTheirCounts()
{
    AbcFile abc;
    QVERIFY(abc.parse(handAssembledWithMetadata()));
    QCOMPARE(abc.ints.size(), 0);
    abc.ints = {0};  // only the implicit entry
    const QByteArray written = abc.serialize();
    QCOMPARE(written.mid(12, 3), QByteArray("\x01\x00\x00", 3));
    AbcFile again;
    QVERIFY(again.parse(written));
    QCOMPARE(again.ints.size(), 1);
    QCOMPARE(again.serialize(), written);
}

void TestAbcFile::refusesBadBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("message");
    const QByteArray good = handAssembledWithMetadata();
    QTest::newRow("empty") << QByteArray() << "ends inside the tag flags";
    QTest::newRow("version 47.16") << withBytes(good, QByteArray("\x10\x00\x2e\x00", 4), QByteArray("\x10\x00\x2f\x00", 4))
                                   << "ABC version 47.16 is not supported";
    QTest::newRow("unknown multiname kind")
        << withBytes(good, QByteArray("\x00\x00\x00\x01\x01", 5), QByteArray("\x00\x02\x42\x00\x01\x01", 6))
        << "Unknown multiname kind 66";
    QTest::newRow("string index out of range")
        << withBytes(good, QByteArray("\x01\x01\x01\x02\x03", 5), QByteArray("\x01\x01\x01\x02\x09", 5))
        << "metadata value index 9 is out of range";
    QTest::newRow("namespace name out of range") << withBytes(good, QByteArray("\x02\x16\x00", 3), QByteArray("\x02\x16\x07", 3))
                                                 << "namespace name index 7";
    QTest::newRow("count beyond the block")
        << withBytes(good, QByteArray("\x01\x01\x01\x02\x03", 5), QByteArray("\xff\xff\xff\xff\x0f", 5))
        << "exceeds the block";
    QTest::newRow("bytes after the block") << good + QByteArray("\x00", 1) << "1 bytes follow";
    QTest::newRow("no name terminator") << QByteArray("\x01\x00\x00\x00tag", 7) << "no terminating zero";

    AbcFile abc = SwfFixtures::templateAbc();
    abc.methodBodies[0].method = 99;
    QTest::newRow("body of a missing method") << abc.serialize() << "body method index 99";
    abc = SwfFixtures::templateAbc();
    abc.classes[0].instanceTraits[0].kind = 9;
    QTest::newRow("unknown trait kind") << abc.serialize() << "Unknown trait kind 9";
    abc = SwfFixtures::templateAbc();
    abc.classes[0].instanceTraits[0].methodIndex = 40;
    QTest::newRow("trait method out of range") << abc.serialize() << "trait method index 40";
    abc = SwfFixtures::templateAbc();
    for (int i = 1; i < abc.multinames.size(); ++i) {
        if (abc.multinames.at(i).kind == AbcFile::TypeName)
            abc.multinames[i].name = i;
    }
    QTest::newRow("type name refers to itself") << abc.serialize() << "refers to multiname";
    abc = SwfFixtures::templateAbc();
    abc.methods[6].options[0].kind = 0x55;
    QTest::newRow("unknown constant kind") << abc.serialize() << "Unknown constant kind 85";
}

void TestAbcFile::refusesBadBlocks()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, message);
    AbcFile abc;
    QVERIFY(!abc.parse(block));
    QVERIFY2(abc.errorString().contains(message), qPrintable(abc.errorString()));
    QVERIFY(abc.strings.isEmpty());
    QVERIFY(abc.methods.isEmpty());
}

void TestAbcFile::refusesEveryTruncation()
{
    const QByteArray block = SwfFixtures::templateAbcBytes(true);
    for (int length = 0; length < block.size(); ++length) {
        AbcFile abc;
        QVERIFY2(!abc.parse(block.left(length)), qPrintable(QString::number(length)));
        QVERIFY(!abc.errorString().isEmpty());
    }
}

void TestAbcFile::lookups()
{
    AbcFile abc = SwfFixtures::templateAbc();
    // A second QName "Object" in another namespace: the later one is found.
    const int first = abc.findQName("Object");
    QVERIFY(first > 0);
    SwfFixtures::addQName(abc, 2, "Object");
    QCOMPARE(abc.findQName("Object"), abc.multinames.size() - 1);
    QCOMPARE(abc.findQName("NoSuchType"), -1);
    // Two matching namespaces: the earlier one.
    abc.namespaces.append(AbcNamespace{AbcFile::PackageNamespace, 0});
    QCOMPARE(abc.findNamespace(AbcFile::PackageNamespace, QByteArray()), 1);
    QCOMPARE(abc.findNamespace(AbcFile::PackageNamespace, "flash.display"), 2);
    QCOMPARE(abc.findNamespace(AbcFile::ProtectedNamespace, "flash.display"), -1);
    QCOMPARE(abc.findNamespaceSet(1), 1);
    QCOMPARE(abc.findNamespaceSet(2), -1);
    // A text held twice gives the first index; a new text the size before the call.
    abc.strings.append("Object");
    QCOMPARE(abc.findOrAddString("Object"), abc.strings.indexOf("Object"));
    const int size = abc.strings.size();
    QCOMPARE(abc.findOrAddString("brand new"), size);
    QCOMPARE(abc.findOrAddString(QByteArray()), 0);
}

void TestAbcFile::addMultinameNeedsThePackageSet()
{
    AbcFile abc = SwfFixtures::templateAbc();
    const int count = abc.multinames.size();
    const int index = abc.addMultiname(5);
    QCOMPARE(index, count);
    QCOMPARE(abc.multinames.at(index).kind, int(AbcFile::Multiname));
    QCOMPARE(abc.multinames.at(index).nsSet, 1);

    abc = SwfFixtures::templateAbc();
    abc.namespaceSets[1] = {1, 2};
    QCOMPARE(abc.addMultiname(5), -1);
    QCOMPARE(abc.multinames.size(), count);
    QVERIFY(abc.errorString().contains("namespace set"));
}

void TestAbcFile::optionFlagWithoutOptions()
{
    AbcFile abc;
    QVERIFY(abc.parse(handAssembledWithMetadata()));
    AbcMethodInfo method;
    method.flags = 0x08;
    abc.methods.append(method);
    AbcFile again;
    QVERIFY2(again.parse(abc.serialize()), qPrintable(again.errorString()));
    QCOMPARE(again.methods.size(), 1);
    QCOMPARE(again.methods.at(0).flags, 0x08);
    QVERIFY(again.methods.at(0).options.isEmpty());
    QCOMPARE(again.serialize(), abc.serialize());
}

void TestAbcFile::renameReplacesTheFirstOnly()
{
    AbcFile abc = SwfFixtures::templateAbc();
    abc.strings.append("__tw_config__");
    const int first = abc.strings.indexOf("__tw_config__");
    QVERIFY(abc.renameString("__tw_config__", "text ✓"));
    QCOMPARE(abc.strings.at(first), QByteArray("text ✓"));
    QCOMPARE(abc.strings.last(), QByteArray("__tw_config__"));
    QVERIFY(!abc.renameString("__missing__", "x"));
    QVERIFY(abc.errorString().contains("__missing__"));
}

void TestAbcFile::setMethodCode()
{
    AbcFile abc = SwfFixtures::templateAbc();
    const QByteArray code("\xd0\x30\x20\x20\x48", 5);
    QVERIFY(abc.setMethodCode("ImageRepository", "getSound", code));
    QCOMPARE(abc.methodBodies.at(4).code, code);
    QCOMPARE(abc.methodBodies.at(4).maxStack, 3);
    QCOMPARE(abc.methodBodies.at(3).code, QByteArray("\xd0\x30\x20\x48", 4));
}

void TestAbcFile::setMethodCodeRefuses_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("methodName");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such class") << QByteArray("Repository") << QByteArray("getImage") << "no class \"Repository\"";
    QTest::newRow("no such method") << QByteArray("ImageRepository") << QByteArray("getMovie") << "no method \"getMovie\"";
    QTest::newRow("a class method") << QByteArray("ImageRepository") << QByteArray("native") << "no method \"native\"";
    QTest::newRow("method without body") << QByteArray("ImageRepository") << QByteArray("getImage") << "has no body";
}

void TestAbcFile::setMethodCodeRefuses()
{
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, methodName);
    QFETCH(QString, message);
    AbcFile abc = SwfFixtures::templateAbc();
    abc.methodBodies.removeAt(3);  // getImage without a body
    const QByteArray before = abc.serialize();
    QVERIFY(!abc.setMethodCode(className, methodName, "\x47"));
    QVERIFY2(abc.errorString().contains(message), qPrintable(abc.errorString()));
    QCOMPARE(abc.serialize(), before);
}

void TestAbcFile::addClassBuildsAClassAndItsCode()
{
    AbcFile abc = SwfFixtures::templateAbc();
    const int classes = abc.classes.size();
    const int methods = abc.methods.size();
    const int c = abc.addBitmapDataClass("TWRPimgpictureClass");
    QCOMPARE(c, classes);
    const int qn = abc.findQName("TWRPimgpictureClass");
    QVERIFY(qn > 0);
    const AbcClassInfo& info = abc.classes.at(c);
    QCOMPARE(info.name, qn);
    QCOMPARE(info.superName, abc.findQName("BitmapData"));
    QCOMPARE(info.flags, 0x08);
    QCOMPARE(abc.namespaces.at(info.protectedNs).kind, int(AbcFile::ProtectedNamespace));
    QCOMPARE(info.iinit, methods + 2);
    QCOMPARE(info.cinit, methods + 1);
    QCOMPARE(abc.methods.at(info.iinit).paramTypes, QVector<int>(2, abc.findQName("Number")));
    QCOMPARE(abc.scripts.last().init, methods);
    QCOMPARE(abc.scripts.last().traits.at(0).classIndex, c);

    const int lookup = abc.multinames.size() - 1;
    QCOMPARE(abc.multinames.at(lookup).kind, int(AbcFile::Multiname));
    const AbcMethodBody& script = abc.methodBodies.at(abc.methodBodies.size() - 3);
    const int object = abc.findQName("Object");
    const int bitmapData = abc.findQName("BitmapData");
    QByteArray expected = QByteArray("\xd0\x30\x5d", 3) + u30(lookup) + '\x60' + u30(object) + '\x30' + '\x60'
                          + u30(bitmapData) + '\x30' + '\x60' + u30(bitmapData) + '\x58' + u30(c) + "\x1d\x1d" + '\x68'
                          + u30(qn) + '\x47';
    QCOMPARE(script.code.toHex(), expected.toHex());
    QCOMPARE(script.maxScopeDepth, 9);
    const AbcMethodBody& constructor = abc.methodBodies.last();
    QCOMPARE(constructor.code.toHex(), QByteArray("\xd0\x30\xd0\xd1\xd2\x49\x02\x47", 8).toHex());
    QCOMPARE(constructor.maxStack, 5);
    QCOMPARE(constructor.localCount, 3);

    // The block stays valid: it reads back and writes the same bytes.
    const QByteArray written = abc.serialize();
    AbcFile again;
    QVERIFY2(again.parse(written), qPrintable(again.errorString()));
    QCOMPARE(again.serialize(), written);
}

void TestAbcFile::addClassRefusesMissingTypes()
{
    AbcFile abc = SwfFixtures::templateAbc();
    abc.strings[abc.strings.indexOf("ByteArrayAsset")] = "Other";
    const QByteArray before = abc.serialize();
    QCOMPARE(abc.addByteArrayAssetClass("TWRPbindataClass"), -1);
    QVERIFY2(abc.errorString().contains("\"ByteArrayAsset\""), qPrintable(abc.errorString()));
    QCOMPARE(abc.serialize(), before);
}

QTEST_GUILESS_MAIN(TestAbcFile)
#include "tst_abcfile.moc"
