// Embedding an output's assets into a template movie: the generated classes and lookup code, the
// definition tags spread over frames, the sound definitions, the refusals that leave the movie
// as it was, and a movie with a picture, a sound and a byte array read by the independent walker.
#include "SwfFixtures.h"
#include "SwfWalker.h"

#include "spindora/core/ZipArchive.h"
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/output/swf/SwfTagBuilders.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QVector<int> codes(const SwfFile& movie)
{
    QVector<int> list;
    for (const SwfTag& tag : movie.tags)
        list.append(tag.code);
    return list;
}

QByteArray u30(int value)
{
    return encodeU30(uint32_t(value));
}

// The code of an ImageRepository method in the movie's main code.
QByteArray methodCode(const SwfFile& movie, const QByteArray& method, AbcFile* abcOut = nullptr)
{
    // The movie must hold a DoABC tag: largestDoAbcTag gives -1 without one, which is no valid
    // index into the tags.
    AbcFile abc;
    if (!abc.parse(movie.tags.at(movie.largestDoAbcTag()).body))
        return "unreadable: " + abc.errorString().toUtf8();
    // Traits and code refer to names by their index in the multiname pool, so the name is turned
    // into an index once and then compared as a number. Only the instance traits of the first
    // class are searched.
    const int name = abc.findQName(method);
    for (const AbcTrait& trait : abc.classes.at(0).instanceTraits) {
        if (trait.name != name)
            continue;
        // A trait names its method by index, and bodies are a table of their own, so the body is
        // found by that index and not by its position. A missing trait or body gives an empty
        // array and leaves abcOut untouched.
        for (const AbcMethodBody& body : abc.methodBodies) {
            if (body.method == trait.methodIndex) {
                // The caller needs this very parse to build its expected bytes, because the name
                // and string indexes inside the code mean something only in the pools they came
                // from.
                if (abcOut)
                    *abcOut = abc;
                return body.code;
            }
        }
    }
    return {};
}

// The SymbolClass entries of a tag body: id and class name.
QList<QPair<int, QByteArray>> symbolEntries(const QByteArray& body)
{
    // Expects a complete body: a 16-bit count, then for each entry a 16-bit id and a name ended by
    // a zero byte, all little-endian. The casts to uchar keep bytes from 0x80 up from being
    // sign-extended.
    QList<QPair<int, QByteArray>> entries;
    const int count = uchar(body.at(0)) | uchar(body.at(1)) << 8;
    int pos = 2;
    for (int i = 0; i < count; ++i) {
        const int id = uchar(body.at(pos)) | uchar(body.at(pos + 1)) << 8;
        // The search starts behind the id, because the id itself can contain a zero byte: 102 is
        // stored as 66 00, and its high byte would be taken for the end of the name.
        const int end = body.indexOf('\0', pos + 2);
        entries.append({id, body.mid(pos + 2, end - pos - 2)});
        pos = end + 1;
    }
    return entries;
}

// Twenty pixels of one colour with alpha 200. definitionTags relies on both facts when it unpacks
// the alpha plane, so a change here has to be followed there.
QImage picture()
{
    QImage image(5, 4, QImage::Format_ARGB32);
    image.fill(qRgba(40, 80, 160, 200));
    return image;
}

QByteArray repeated(const QByteArray& frame, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += frame;
    return bytes;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data fills the rows for the test
// of the same name. Each test builds its own movie and asset list, so none depends on the order.
class TestSwfAssetRepository : public QObject {
    Q_OBJECT
private slots:
    void emptyListGivesTheDefaultsOnly();
    void assetsAreSpreadOverFrames();
    void farFramesGetAFrameEach();
    void aliasReturnsItsTargetsClass();
    void definitionTags();
    void soundDefinitions_data();
    void soundDefinitions();
    void refusalsLeaveTheMovie_data();
    void refusalsLeaveTheMovie();
    void movieWithoutCodeEmbedsNothing();
    void walkerReadsAMovieWithAssets();
};

// With nothing to embed, the tags and the frame count stay as they are, and each lookup method
// holds only its fallback, without a single branch on a name.
void TestSwfAssetRepository::emptyListGivesTheDefaultsOnly()
{
    SwfFile movie = SwfFixtures::templateMovie();
    const QVector<int> before = codes(movie);
    SwfAssetList assets;
    QVERIFY2(movie.addAssetRepository(assets), qPrintable(movie.errorString()));
    QCOMPARE(codes(movie), before);
    QCOMPARE(movie.frameCount, 1);
    AbcFile abc;
    const QByteArray getImage = methodCode(movie, "getImage", &abc);
    const int b = abc.findQName("BitmapData");
    // The image fallback pushes 0x10 once and duplicates it, so BitmapData is constructed with two
    // equal arguments, which the 02 before the return counts.
    QCOMPARE(getImage.toHex(), (QByteArray("\xd0\x30\x5d", 3) + u30(b) + "\x24\x10\x2a\x4a" + u30(b) + "\x02\x48").toHex());
    const int s = abc.findQName("Sound");
    // Sound is constructed without arguments, so the argument count is a zero byte. The literal
    // needs its explicit length, or it would end at that zero.
    QCOMPARE(methodCode(movie, "getSound").toHex(), (QByteArray("\xd0\x30\x5d", 3) + u30(s) + '\x4a' + u30(s) + QByteArray("\x00\x48", 2)).toHex());
    const int a = abc.findQName("ByteArray");
    QCOMPARE(methodCode(movie, "getByteArray").toHex(), (QByteArray("\xd0\x30\x5d", 3) + u30(a) + '\x4a' + u30(a) + QByteArray("\x00\x48", 2)).toHex());
    QCOMPARE(abc.metadata.size(), 2);
}

// Frame numbers only order and group the assets: 0, 3 and 7 become three consecutive frames, not
// eight. Ids follow the sorted order, so c, a, e, d, b as added become a to e with ids 100 to 104.
void TestSwfAssetRepository::assetsAreSpreadOverFrames()
{
    SwfFile movie = SwfFixtures::templateMovie();
    SwfAssetList assets;
    // Added out of order: the list is sorted stably by frame.
    assets.addBinaryData("c", QStringLiteral("c"), 3);
    assets.addBinaryData("a", QStringLiteral("a"), 0);
    assets.addBinaryData("e", QStringLiteral("e"), 7);
    assets.addBinaryData("d", QStringLiteral("d"), 3);
    assets.addBinaryData("b", QStringLiteral("b"), 0);
    QVERIFY2(movie.addAssetRepository(assets), qPrintable(movie.errorString()));
    // Each definition (87) is followed at once by its own SymbolClass (76). The third 76 of the
    // first frame is the template's, and the one before the last ShowFrame lists the assets of all
    // the frames again.
    QCOMPARE(codes(movie), (QVector<int>{69, 9, 82, 87, 76, 87, 76, 76, 1, 87, 76, 87, 76, 1, 87, 76, 76, 1, 0}));
    QCOMPARE(movie.frameCount, 3);
    const QStringList order{"a", "b", "c", "d", "e"};
    for (int i = 0; i < assets.count(); ++i) {
        // The call leaves its results in the list: after it the assets stand in sorted order, with
        // the character id and class name they were given.
        QCOMPARE(assets.asset(i)->name, order.at(i));
        QCOMPARE(assets.asset(i)->characterId, 100 + i);
        QCOMPARE(assets.asset(i)->className, "TWRPbin" + order.at(i).toUtf8() + "Class");
    }
    const QList<QPair<int, QByteArray>> closing = symbolEntries(movie.tags.at(16).body);
    QCOMPARE(closing.size(), 5);
    QCOMPARE(closing.at(4), qMakePair(104, QByteArray("TWRPbineClass")));
    QCOMPARE(symbolEntries(movie.tags.at(10).body), (QList<QPair<int, QByteArray>>{{102, "TWRPbincClass"}}));
    // A binary definition is the id, four zero bytes and then the data as it was added.
    QCOMPARE(movie.tags.at(9).body, littleEndian16(102) + littleEndian32(0) + "c");

    // The code reads back with the five classes, and getByteArray branches on every name.
    AbcFile abc;
    const QByteArray getByteArray = methodCode(movie, "getByteArray", &abc);
    // One class comes from the template and one from each asset.
    QCOMPARE(abc.classes.size(), 6);
    for (const QString& name : order) {
        const int s = abc.strings.indexOf(name.toUtf8());
        // indexOf gives -1 for a string that is not there, and index 0 is reserved in the constant
        // pools of ABC code, so a real hit lies above 0.
        QVERIFY(s > 0);
        QVERIFY(getByteArray.contains(QByteArray("\xd1\x2c", 2) + u30(s) + '\x14'));
    }
}

// Assets that share frame 3 stay together in the test above, but these two, which share frame
// 1500, get a frame each. The first frame keeps only the template's tags, which makes three frames
// in all.
void TestSwfAssetRepository::farFramesGetAFrameEach()
{
    SwfFile movie = SwfFixtures::templateMovie();
    SwfAssetList assets;
    assets.addBinaryData("x", QStringLiteral("first"), 1500);
    assets.addBinaryData("y", QStringLiteral("second"), 1500);
    QVERIFY(movie.addAssetRepository(assets));
    QCOMPARE(codes(movie), (QVector<int>{69, 9, 82, 76, 1, 87, 76, 1, 87, 76, 76, 1, 0}));
    QCOMPARE(movie.frameCount, 3);
}

// An alias has a name but no data of its own: getImage gets a further branch for that name, which
// constructs the class of the target.
void TestSwfAssetRepository::aliasReturnsItsTargetsClass()
{
    SwfFile movie = SwfFixtures::templateMovie();
    SwfAssetList assets;
    assets.addLosslessImage(picture(), QStringLiteral("a"), 0);
    assets.addFrameData(QStringLiteral("view"), "a");
    QVERIFY2(movie.addAssetRepository(assets), qPrintable(movie.errorString()));
    AbcFile abc;
    const QByteArray getImage = methodCode(movie, "getImage", &abc);
    const int q = abc.findQName("TWRPimgaClass");
    const int view = abc.strings.indexOf("view");
    QVERIFY(q > 0 && view > 0);
    // The jump taken when the name does not match has to skip exactly this part, so its size is
    // the branch offset, three bytes with the lowest first. With a one-byte index q the part is 9
    // bytes long and the offset 09 00 00.
    const QByteArray returnPart = QByteArray() + '\x5d' + u30(q) + QByteArray("\x24\x00\x2a\x4a", 4) + u30(q) + "\x02\x48";
    const QByteArray branch = QByteArray("\xd1\x2c", 2) + u30(view) + '\x14' + char(returnPart.size()) + QByteArray(2, '\0');
    QVERIFY2(getImage.contains(branch + QByteArray("\x5d", 1) + u30(q) + QByteArray("\x24\x00\x2a\x4a", 4)), getImage.toHex().constData());
    // The picture is defined once and listed once, however many names lead to it.
    QCOMPARE(codes(movie).count(36), 1);
    QCOMPARE(symbolEntries(movie.tags.at(movie.tags.size() - 3).body).size(), 1);
    QCOMPARE(assets.asset(1)->className, QByteArray("TWRPimgaClass"));
}

// The definitions stand at 3, 5 and 7 because a SymbolClass follows each of them. Ids run from 100
// in the order of adding, as all three share frame 0.
void TestSwfAssetRepository::definitionTags()
{
    SwfFile movie = SwfFixtures::templateMovie();
    SwfAssetList assets;
    const QImage image = picture();
    assets.addJpegData("\xff\xd8 ready bytes", QStringLiteral("ready"), 0);
    assets.addJpegAlphaImage(image, QStringLiteral("alpha"), 80, 0);
    assets.addLosslessImage(image, QStringLiteral("lossless"), 0);
    QVERIFY2(movie.addAssetRepository(assets), qPrintable(movie.errorString()));
    QCOMPARE(movie.tags.at(3).code, int(SwfTag::DefineBitsJPEG2));
    QCOMPARE(movie.tags.at(3).body, littleEndian16(100) + "\xff\xd8 ready bytes");
    const SwfTag& jpeg3 = movie.tags.at(5);
    QCOMPARE(jpeg3.code, int(SwfTag::DefineBitsJPEG3));
    // The body holds the id in two bytes, the length of the JPEG data in four, the JPEG data and
    // then the packed alpha plane. That length is the only way to find where the alpha begins.
    const int jpegLength = fromLittleEndian32(jpeg3.body.mid(2, 4));
    QVERIFY(jpeg3.body.mid(6, 2) == QByteArray("\xff\xd8", 2));
    // qUncompress wants the unpacked size in front as four big-endian bytes, which the tag does
    // not store. It is 0x14, or 20, for one alpha byte for each of 5 x 4 pixels.
    const QByteArray alpha = qUncompress(QByteArray("\x00\x00\x00\x14", 4) + jpeg3.body.mid(6 + jpegLength));
    QCOMPARE(alpha, QByteArray(20, char(200)));
    // Only the id and the place are checked here, since the expected body comes from the same
    // builder. Its bytes are checked one by one in the exportedAssets test of the container.
    QCOMPARE(movie.tags.at(7).body, littleEndian16(102) + losslessBitmapBody(image));
}

void TestSwfAssetRepository::soundDefinitions_data()
{
    QTest::addColumn<QByteArray>("mp3");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QByteArray>("frames");
    const QByteArray mpeg1 = repeated(SwfFixtures::mpeg1Frame(), 3);
    const QByteArray mpeg2 = repeated(SwfFixtures::mpeg2MonoFrame(), 4);
    QTest::newRow("MPEG-1 44100 Hz stereo") << mpeg1 << 0x2F << 3 * 1152 << mpeg1;
    // MPEG-2 Layer III frames hold 576 samples each, not 1152.
    QTest::newRow("MPEG-2 22050 Hz mono") << mpeg2 << 0x2A << 4 * 576 << mpeg2;
    // The tag header is ten bytes long and its last byte gives five bytes of content, which makes
    // 15. Neither the tag nor the trailing text may reach the movie or add to the sample count.
    QByteArray id3("ID3\x03\x00\x00\x00\x00\x00\x05hello", 15);
    QTest::newRow("ID3 tag and trailing garbage") << id3 + mpeg1 + "TAG" << 0x2F << 3 * 1152 << mpeg1;
}

void TestSwfAssetRepository::soundDefinitions()
{
    QFETCH(QByteArray, mp3);
    QFETCH(int, format);
    QFETCH(int, samples);
    QFETCH(QByteArray, frames);
    SwfFile movie = SwfFixtures::templateMovie();
    SwfAssetList assets;
    assets.addSound(mp3, QStringLiteral("click"), 0);
    QVERIFY2(movie.addAssetRepository(assets), qPrintable(movie.errorString()));
    // The body is the id (bytes 0 and 1), the format byte (2), the sample count (3 to 6), two zero
    // bytes (7 and 8) and the MP3 frames from byte 9 on.
    const SwfTag& sound = movie.tags.at(3);
    QCOMPARE(sound.code, int(SwfTag::DefineSound));
    QCOMPARE(sound.body.mid(0, 2), littleEndian16(100));
    QCOMPARE(int(uchar(sound.body.at(2))), format);
    QCOMPARE(fromLittleEndian32(sound.body.mid(3, 4)), samples);
    QCOMPARE(sound.body.mid(7, 2), littleEndian16(0));
    QCOMPARE(sound.body.mid(9), frames);
    AbcFile abc;
    const QByteArray getSound = methodCode(movie, "getSound", &abc);
    const int q = abc.findQName("TWRPsndclickClass");
    QVERIFY(getSound.contains(QByteArray() + '\x5d' + u30(q) + '\x4a' + u30(q) + QByteArray("\x00\x48", 2)));
}

// The number selects a case in the switch of the test, so the two have to be changed together. The
// text is only a part of the expected message.
void TestSwfAssetRepository::refusalsLeaveTheMovie_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    // A 48 kHz sound used to be declared as 44.1 kHz: it would play too slowly.
    QTest::newRow("48 kHz sound") << 0 << "48000 Hz";
    QTest::newRow("no MP3 frames") << 1 << "holds no MP3 frames";
    QTest::newRow("alias without target") << 2 << "\"nowhere\"";
    QTest::newRow("no getByteArray method") << 3 << "no method \"getByteArray\"";
    QTest::newRow("getImage without body") << 4 << "has no body";
    QTest::newRow("no ByteArrayAsset type") << 5 << "\"ByteArrayAsset\"";
    QTest::newRow("unreadable code") << 6 << "cannot be read";
    QTest::newRow("later frame without ShowFrame") << 7 << "no frame";
    QTest::newRow("picture too wide") << 8 << "70000 x 1";
    QTest::newRow("asset without a name") << 9 << "has no name";
}

void TestSwfAssetRepository::refusalsLeaveTheMovie()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    SwfFile movie = SwfFixtures::templateMovie();
    AbcFile abc = SwfFixtures::templateAbc();
    SwfAssetList assets;
    // A good picture comes first in each row, so there is something that could be embedded before
    // the fault is met. The movie must stay whole even then.
    assets.addLosslessImage(picture(), QStringLiteral("first"), 0);
    switch (fault) {
    case 0: assets.addSound(repeated(SwfFixtures::mpeg1Frame48k(), 2), QStringLiteral("s"), 0); break;
    case 1: assets.addSound("no sound here", QStringLiteral("s"), 0); break;
    case 2: assets.addFrameData(QStringLiteral("alias"), "nowhere"); break;
    case 3: abc.classes[0].instanceTraits.removeAt(2); break;
    // The trait still declares the method; only the code it points to is gone.
    case 4: abc.methodBodies.removeAt(3); break;
    case 5:
        // Names refer to the string pool by index, so changing the one string renames the type
        // wherever it is used. The binary asset gives the list an entry whose class needs that
        // type.
        abc.strings[abc.strings.indexOf("ByteArrayAsset")] = "Other";
        assets.addBinaryData("x", QStringLiteral("data"), 0);
        break;
    case 6: abc.multinames[1].kind = 0x42; break;
    case 7:
        // Tag 4 is the template's only ShowFrame. Without it there is no end of the first frame
        // behind which a later one could be added.
        movie.tags.removeAt(4);
        assets.addBinaryData("x", QStringLiteral("later"), 2);
        break;
    // The width does not fit the 16-bit field of a bitmap definition, which ends at 65535.
    case 8: assets.addLosslessImage(QImage(70000, 1, QImage::Format_ARGB32), QStringLiteral("wide"), 0); break;
    case 9: assets.addBinaryData("x", QString(), 0); break;
    }
    // The code goes back into the movie before the copy is taken, so the comparison at the end is
    // with the faulty movie and not with the template.
    movie.tags[2].body = abc.serialize();
    const QByteArray before = movie.toBytes(false);
    QVERIFY(!movie.addAssetRepository(assets));
    QVERIFY2(movie.errorString().contains(message), qPrintable(movie.errorString()));
    QCOMPARE(movie.toBytes(false).toHex(), before.toHex());
}

// Without a DoABC tag there is nowhere to put the lookup code. The call still succeeds and the
// asset is silently left out.
void TestSwfAssetRepository::movieWithoutCodeEmbedsNothing()
{
    SwfFile movie;
    movie.tags = {SwfFixtures::tag(SwfTag::ShowFrame), SwfFixtures::tag(SwfTag::End)};
    SwfAssetList assets;
    assets.addBinaryData("x", QStringLiteral("data"), 0);
    QVERIFY(movie.addAssetRepository(assets));
    QCOMPARE(movie.tags.size(), 2);
}

void TestSwfAssetRepository::walkerReadsAMovieWithAssets()
{
    SwfFile movie = SwfFixtures::templateMovie();
    SwfAssetList assets;
    assets.addBinaryData(QByteArray(500, 'b'), QStringLiteral("data"), 2);
    assets.addLosslessImage(picture(), QStringLiteral("picture"), 0);
    assets.addSound(repeated(SwfFixtures::mpeg2MonoFrame(), 5), QStringLiteral("click"), 1);
    // The switch applies to assets added from here on: the three above are embedded, while the one
    // below gets no symbol and no class.
    assets.setExternal(true);
    assets.addBinaryData("outside", QStringLiteral("external"), 0);
    QVERIFY2(movie.addAssetRepository(assets), qPrintable(movie.errorString()));
    // The patch has to follow the embedding here to show that code rebuilt by it can still be read
    // and changed.
    QVERIFY(movie.patchAbc("__tw_config__", QStringLiteral("<vrobject title=\"Käse\"/>").toUtf8()));
    movie.setMetadata(QStringLiteral("<rdf:RDF>Drehteller</rdf:RDF>"));

    QTemporaryDir dir;
    const QString path = dir.filePath("movie.swf");
    QVERIFY2(movie.save(path, true), qPrintable(movie.errorString()));
    QString error;
    const QJsonObject found = SwfWalker::walk(path, &error);
    QVERIFY2(!found.isEmpty(), qPrintable(error));
    QCOMPARE(found.value("signature").toString(), QString("CWS"));
    QCOMPARE(found.value("frame_count").toInt(), 3);
    QCOMPARE(found.value("show_frames").toInt(), 3);
    // The rectangle is in twips, 20 to a pixel, in the order left, right, top, bottom.
    QCOMPARE(found.value("rect").toArray(), (QJsonArray{0, 640 * 20, 0, 480 * 20}));
    const QJsonObject symbols = found.value("symbols").toObject();
    // Ids follow the frames 0, 1 and 2 and not the order of adding, so the data added first comes
    // last.
    QCOMPARE(symbols.value("TWRPimgpictureClass").toInt(), 100);
    QCOMPARE(symbols.value("TWRPsndclickClass").toInt(), 101);
    QCOMPARE(symbols.value("TWRPbindataClass").toInt(), 102);
    QVERIFY(!symbols.contains("TWRPbinexternalClass"));
    // Main has id 0, which is also what toInt gives for a missing value. The default of -1 keeps
    // the two apart.
    QCOMPARE(symbols.value("Main").toInt(-1), 0);
    const QJsonObject abc = found.value("doabc").toArray().at(0).toObject();
    QCOMPARE(abc.value("major").toInt(), 46);
    QCOMPARE(abc.value("minor").toInt(), 16);
    QCOMPARE(found.value("define_sound").toArray().at(0).toArray(), (QJsonArray{101, 0x2A, 5 * 576}));

    // And our own reader takes it back, code and all.
    SwfFile again;
    QVERIFY2(again.load(path), qPrintable(again.errorString()));
    AbcFile code;
    QVERIFY2(code.parse(again.tags.at(again.largestDoAbcTag()).body), qPrintable(code.errorString()));
    // The template's class and one for each of the three embedded assets.
    QCOMPARE(code.classes.size(), 4);
    QVERIFY(code.strings.contains(QStringLiteral("<vrobject title=\"Käse\"/>").toUtf8()));
}

// QImage needs no GUI application, so the tests run without a display. The moc file is included
// behind it because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestSwfAssetRepository)
#include "tst_swfassetrepository.moc"
