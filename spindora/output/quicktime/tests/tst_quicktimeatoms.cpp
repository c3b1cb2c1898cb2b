// The atom model: byte access, parsing rules and writing back.
#include "QuickTimeTestSupport.h"
#include "spindora/output/quicktime/QTAtom.h"

#include <QtEndian>
#include <QtTest>

namespace {

// Parses bytes as the top level of a file.
std::unique_ptr<QTAtomContainer> parseFile(const QByteArray& bytes)
{
    // The file's bytes have no header of their own. Starting at -8 cancels the 8 bytes a classic
    // container skips, so the first child is read at byte 0.
    std::unique_ptr<QTAtomContainer> root(new QTAtomContainer(0));
    root->setBytes(bytes);
    root->parse(-8);
    return root;
}

// Lists the direct children only, in file order, which lets a test compare a whole level at once.
// The container must not be null.
QStringList childTypes(const QTAtomContainer* container)
{
    QStringList types;
    for (int i = 0; i < container->childCount(); ++i)
        types << QString::fromLatin1(fourCharText(container->child(i)->type()));
    return types;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and parseRules once for each row of
// parseRules_data. The tests share no fixture: each builds its atoms in memory, so their order
// does not matter.
class TestQuickTimeAtoms : public QObject {
    Q_OBJECT

private slots:
    void codes();
    void byteAccess();
    void parseRules_data();
    void parseRules();
    void extendedSizeChildrenStartAt16();
    void freeAtomsDisappear();
    void shortLeafSerialisesAsZeroWord();
    void userDataInsideTrack();
    void qtContainerIds();
    void findHandlerDepthFirst();
    void deepNestingIsCapped();
    void compressedHeader();
    void sampleDescriptionEntries();
};

void TestQuickTimeAtoms::codes()
{
    // The first letter goes into the highest byte, so the number written big-endian spells the
    // type. User data types put the byte A9 before their three letters.
    QCOMPARE(fourCharCode("moov"), 0x6D6F6F76u);
    QCOMPARE(fourCharText(0x6D6F6F76u), QByteArray("moov"));
    QCOMPARE(userDataType("nam"), 0xA96E616Du);
    // 1904 epoch, from the instant alone: the same moment in two time zones gives one value.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    // From 1904 to 1970 there are 66 years with 17 leap days: 24107 days of 86400 seconds make
    // 2082844800.
    QCOMPARE(macTime(epoch), 2082844800u);
    const QDateTime utc(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
    QCOMPARE(macTime(utc.toOffsetFromUtc(5 * 3600)), macTime(utc));
    QCOMPARE(macTime(utc.toOffsetFromUtc(-8 * 3600)), macTime(utc));
    const quint32 now = macTimeNow();
    // The clock is read twice, so two seconds of difference are allowed. The subtraction is done
    // in 64 bits because an unsigned one would wrap if the second reading were later.
    QVERIFY(qAbs(qint64(now) - qint64(macTime(QDateTime::currentDateTimeUtc()))) <= 2);
}

void TestQuickTimeAtoms::byteAccess()
{
    // Offsets count from the start of the atom, whose header fills bytes 0 to 7. Writing past the
    // end grows the atom, and each write below starts where the previous one ended: 8, 10, 13, 19,
    // 23 and 27.
    QTAtomData data(fourCharCode("test"), 8);
    data.writeUInt16(8, 0xFFFE);
    QCOMPARE(data.size(), 10);
    QCOMPARE(data.readInt16(8), -2);
    data.writeUInt24(10, 0x123456);
    QCOMPARE(data.readUInt24(10), 0x123456u);
    // The low 32 bits are passed first and the high 16 second, yet the value reads back with
    // 0x1234 on top.
    data.writeUInt48(13, 0x9ABCDEF0u, 0x1234);
    QCOMPARE(data.readUInt48(13), Q_UINT64_C(0x12349ABCDEF0));
    data.writeFixed(19, -1.5);
    QCOMPARE(data.readFixed(19), -1.5);
    data.writeFloat32(23, 360.0f);
    QCOMPARE(data.readFloat32(23), 360.0f);
    data.writePascalString(27, "abc");
    QCOMPARE(data.readPascalString(27), QByteArray("abc"));
    // Reads past the end give zero bytes; a read that crosses the end keeps what is there.
    QCOMPARE(data.readUInt32(1000), 0u);
    QCOMPARE(data.readUInt32(-3), 0u);
    // Only the last byte, the c of the string, is left. It becomes the high byte and the missing
    // low one counts as zero, giving 0x6300.
    QCOMPARE(data.readUInt16(data.size() - 1), quint32(quint8(data.bytes().back())) << 8);
    QCOMPARE(data.readBytes(data.size() - 2, 10).size(), 2);
    // Resizing truncates, or grows with zero bytes.
    data.setSize(4);
    // The size field still holds the 8 given to the constructor: the writes above grew the atom
    // without touching it.
    QCOMPARE(data.bytes(), word(8));
    data.setSize(6);
    QCOMPARE(data.bytes(), word(8) + QByteArray(2, '\0'));
}

void TestQuickTimeAtoms::parseRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("types");

    // This leaf is 16 bytes long. Placed after a faulty atom, it shows whether the parser stopped
    // there or went on.
    const QByteArray leaf = atom("abcd", "12345678");
    QTest::newRow("two leaves") << leaf + atom("efgh", "x") << QStringList{"abcd", "efgh"};
    // Only a child with more than 8 bytes left from its start is read.
    QTest::newRow("8-byte atom at the end") << leaf + atom("efgh", "") << QStringList{"abcd"};
    // The first atom takes everything that follows, so the leaf behind it is its content and not a
    // second child.
    QTest::newRow("size 0: rest of the bytes") << QByteArray(4, '\0') + "abcd" + leaf << QStringList{"abcd"};
    // The atom claims 1000 bytes where 28 exist, and is still listed.
    QTest::newRow("size larger than the bytes: clipped")
        << word(1000) + "abcd" + QByteArray(20, 'x') << QStringList{"abcd"};
    // Sizes 2 to 7 cannot hold a header: the rest is not read (once looped or misread).
    QTest::newRow("size 4 ends the list") << leaf + word(4) + "efgh" + leaf << QStringList{"abcd"};
    QTest::newRow("size 7 ends the list") << leaf + word(7) + "efgh" + leaf << QStringList{"abcd"};
    // A 64-bit size whose low word is 0 once made a size of 0 that never advanced.
    QTest::newRow("64-bit size, low word 0")
        << leaf + word(1) + "efgh" + word(1) + word(0) + leaf << QStringList{"abcd", "efgh"};
    // A header with a 64-bit size takes 16 bytes itself, so 9 is impossible and ends the list as
    // sizes 2 to 7 do.
    QTest::newRow("64-bit size below 16") << leaf + word(1) + "efgh" + word(0) + word(9) + leaf
                                          << QStringList{"abcd"};
    // 20 is the 16-byte header plus the four bytes 1234, so the leaf must be found right at byte
    // 20.
    QTest::newRow("64-bit size") << word(1) + "abcd" + word(0) + word(20) + "1234" + leaf
                                 << QStringList{"abcd", "abcd"};
}

void TestQuickTimeAtoms::parseRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, types);
    const auto root = parseFile(file);
    QCOMPARE(childTypes(root.get()), types);
}

void TestQuickTimeAtoms::extendedSizeChildrenStartAt16()
{
    // If the children were read from byte 8, the high word 0 of the size would pass for a child of
    // size 0 and swallow the rest; mvhd appears only when reading starts at 16.
    const QByteArray inner = atom("mvhd", QByteArray(100, '\0'));
    QByteArray moov = word(1) + "moov" + word(0) + word(quint32(16 + inner.size())) + inner;
    const auto root = parseFile(moov);
    QCOMPARE(root->childCount(), 1);
    auto* container = dynamic_cast<QTAtomContainer*>(root->child(0));
    QVERIFY(container);
    QVERIFY(container->hasExtendedSize());
    QCOMPARE(childTypes(container), QStringList{"mvhd"});
    QVERIFY(dynamic_cast<QTMovieHeaderAtom*>(container->child(0)));
}

void TestQuickTimeAtoms::freeAtomsDisappear()
{
    // The three filler atoms stand before and after mvhd, so dropping one must not make the parser
    // lose its place.
    const QByteArray file = atom("moov", atom("free", "xxxx") + atom("mvhd", QByteArray(100, '\1'))
                                              + atom("skip", "") + atom("wide", "yy"))
                            + atom("mdat", "zz");
    const auto root = parseFile(file);
    auto* moov = dynamic_cast<QTAtomContainer*>(root->child(0));
    QCOMPARE(childTypes(moov), QStringList{"mvhd"});
    // The root writes an 8-byte header too, which mid(8) removes. The size of moov is worked out
    // anew: 146 bytes when read, 116 without the fillers. The content of mdat is not written here,
    // only its header.
    QCOMPARE(root->serialize().mid(8), atom("moov", atom("mvhd", QByteArray(100, '\1'))) + atom("mdat", ""));
}

void TestQuickTimeAtoms::shortLeafSerialisesAsZeroWord()
{
    // Three bytes cannot hold an 8-byte header, so a zero word is written in place of the atom.
    // The second leaf has 9 bytes, and its size field is brought up to date on writing.
    QTAtomData small(fourCharCode("abcd"), 0);
    small.setBytes("xyz");
    QCOMPARE(small.serialize(), QByteArray(4, '\0'));
    QTAtomData leaf(fourCharCode("abcd"), 8);
    leaf.writeUInt8(8, 7);
    QCOMPARE(leaf.serialize(), atom("abcd", QByteArray(1, '\7')));
}

void TestQuickTimeAtoms::userDataInsideTrack()
{
    // The text follows a 16-bit length and a 16-bit language code. The explicit 7 is needed
    // because the literal contains zero bytes, where QByteArray would otherwise stop.
    const QByteArray text = QByteArray("\0\3\0\0Hey", 7);
    const QByteArray file = atom("trak", atom("mdia", atom("\xA9nam", text)));
    const auto root = parseFile(file);
    // The search from the root goes down through trak and mdia, and the atom gets its own class
    // though no udta encloses it.
    auto* user = dynamic_cast<QTUserDataAtom*>(root->findAtom(userDataType("nam")));
    QVERIFY(user);
    QCOMPARE(user->text(), QByteArray("Hey"));
}

void TestQuickTimeAtoms::qtContainerIds()
{
    QTAtomQTContainer hspa(fourCharCode("hspa"));
    auto* first = new QTAtomQTContainer(fourCharCode("hots"));
    auto* second = new QTAtomQTContainer(fourCharCode("hots"));
    auto* numbered = new QTAtomQTContainer(fourCharCode("hots"));
    // The ID is set before addChild, which numbers only children that have none; 7 is therefore
    // kept.
    numbered->setAtomId(7);
    hspa.addChild(first);
    hspa.addChild(second);
    hspa.addChild(numbered);
    QCOMPARE(first->atomId(), 1u);
    QCOMPARE(second->atomId(), 2u);
    QCOMPARE(numbered->atomId(), 7u);

    // Written and parsed again: sizes, IDs and child counts.
    const QByteArray bytes = hspa.serialize();
    // Four atoms, the container and its three empty children, with a 20-byte header each.
    QCOMPARE(bytes.size(), 80);
    QTAtomQTContainer again;
    again.setBytes(bytes);
    // These bytes begin with the container's own header, so parsing starts at 0 and not at -8 as
    // for a file.
    again.parse(0);
    QCOMPARE(again.childCount(), 3);
    QCOMPARE(again.atomId(), 1u);
    QCOMPARE(again.child(2)->atomId(), 7u);
}

void TestQuickTimeAtoms::findHandlerDepthFirst()
{
    // Both handlers use the type hdlr. The media handler comes before minf, which holds the data
    // handler, so the first match in depth-first order must be the media one.
    const QByteArray mediaHandler = atom("hdlr", QByteArray(4, '\0') + "mhlrvide" + QByteArray(13, '\0'));
    const QByteArray dataHandler = atom("hdlr", QByteArray(4, '\0') + "dhlralis" + QByteArray(13, '\0'));
    const QByteArray file = atom("trak", atom("mdia", atom("mdhd", QByteArray(24, '\0')) + mediaHandler
                                                          + atom("minf", dataHandler)));
    const auto root = parseFile(file);
    auto* track = dynamic_cast<QTAtomTrackContainer*>(root->child(0));
    QVERIFY(track);
    QCOMPARE(track->handlerName(), QStringLiteral("mhlr/vide"));
    QCOMPARE(QTAtomTrackContainer().handlerName(), QStringLiteral("?"));
}

void TestQuickTimeAtoms::deepNestingIsCapped()
{
    // Thousands of nested containers (classic and QT): parsing ends at the depth limit.
    QByteArray nested = atom("mvhd", QByteArray(100, '\0'));
    for (int i = 0; i < 5000; ++i)
        nested = atom(i % 2 ? "udta" : "moov", nested);
    const auto root = parseFile(nested);
    int depth = 0;
    const QTAtomData* at = root.get();
    // Follows the first child down, counting levels, until it meets a leaf or an empty container.
    // The lower bound of 10 catches a parser that gives up too early.
    while (auto* container = dynamic_cast<const QTAtomContainer*>(at)) {
        if (container->childCount() == 0)
            break;
        at = container->child(0);
        ++depth;
    }
    QVERIFY(depth <= QTAtomLimits::maxDepth + 1);
    QVERIFY(depth >= 10);

    QByteArray qt = QByteArray(20, '\0');
    for (int i = 0; i < 5000; ++i) {
        QByteArray header(20, '\0');
        qToBigEndian(quint32(20 + qt.size()), header.data());
        header.replace(4, 4, "sean");
        // Bytes 14 and 15 of a QT atom header hold the number of children, so each level announces
        // one.
        qToBigEndian(quint16(1), header.data() + 14);
        qt = header + qt;
    }
    QTAtomQTContainer sean;
    sean.setBytes(qt);
    sean.parse(0);
    QCOMPARE(sean.childCount(), 1);
    // Writing back is bounded by the same depth.
    QVERIFY(sean.serialize().size() <= 20 * (QTAtomLimits::maxDepth + 2));
}

void TestQuickTimeAtoms::compressedHeader()
{
    const QByteArray moov = atom("moov", atom("mvhd", QByteArray(100, '\5')));
    const QByteArray compressed = qCompress(moov).mid(4);   // zlib stream without Qt's length
    // The stream holds the whole moov with its header, and the word before it gives the unpacked
    // size, 116. After parsing, the unpacked children stand directly in the outer moov, with no
    // cmov between.
    const QByteArray cmov = atom("cmov", atom("dcom", "zlib") + atom("cmvd", word(quint32(moov.size())) + compressed));
    auto root = parseFile(atom("moov", cmov));
    auto* container = dynamic_cast<QTAtomContainer*>(root->child(0));
    QCOMPARE(childTypes(container), QStringList{"mvhd"});
    QCOMPARE(container->child(0)->readUInt8(8), 5u);

    // A header that claims gigabytes is passed over without being inflated.
    const QByteArray bomb = atom("cmov", atom("cmvd", word(0xF0000000u) + qCompress(QByteArray(1 << 20, '\0')).mid(4)));
    root = parseFile(atom("moov", bomb));
    QCOMPARE(dynamic_cast<QTAtomContainer*>(root->child(0))->childCount(), 0);
    // One that inflates to more than it claims likewise.
    const QByteArray liar = atom("cmov", atom("cmvd", word(100) + qCompress(QByteArray(1 << 20, '\0')).mid(4)));
    // The claim is 100 bytes but the stream unpacks to 1048576, so nothing of it is taken over.
    root = parseFile(atom("moov", liar));
    QCOMPARE(dynamic_cast<QTAtomContainer*>(root->child(0))->childCount(), 0);
    // And a cmov without cmvd is moved past.
    root = parseFile(atom("moov", atom("cmov", atom("dcom", "zlib")) + atom("mvhd", QByteArray(100, '\0'))));
    QCOMPARE(childTypes(dynamic_cast<QTAtomContainer*>(root->child(0))), QStringList{"mvhd"});
}

void TestQuickTimeAtoms::sampleDescriptionEntries()
{
    QTSampleDescriptionAtom stsd;
    stsd.setDataFormat(0, fourCharCode("qtvr"));
    // Setting the format creates the entry. The 32 bytes are 16 for the atom's header, version and
    // count, and 16 for the fixed part of the entry.
    QCOMPARE(stsd.readUInt32(12), 1u);
    QCOMPARE(stsd.size(), 32);
    stsd.setDescriptionData(0, "payload");
    stsd.setDataReferenceIndex(0, 1);
    QCOMPARE(stsd.entryData(0), QByteArray("payload"));
    QCOMPARE(stsd.entryFormat(0), fourCharCode("qtvr"));
    // The entry's size follows its data: 16 fixed bytes plus the 7 of payload.
    QCOMPARE(stsd.readUInt32(16), 23u);
    // An entry size that lies is bounded by the bytes.
    stsd.writeUInt32(16, 0xFFFFFFF0u);
    QCOMPARE(stsd.entryData(0), QByteArray("payload"));
    QCOMPARE(stsd.entryData(1), QByteArray());
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestQuickTimeAtoms)
#include "tst_quicktimeatoms.moc"
