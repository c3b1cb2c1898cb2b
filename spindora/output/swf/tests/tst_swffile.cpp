// The SWF container: tag records, saving with and without compression, movies read back and
// checked by an independent walker, refusals of bad movies within bounded memory, metadata and
// file attributes, the byte-code patch, exported bitmaps and the action records.
#include "SwfFixtures.h"
#include "SwfWalker.h"

#include "spindora/core/ZipArchive.h"
#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/output/swf/SwfTagBuilders.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

// Bytes zlib cannot shrink, so that the packed size follows the length one to one.
QByteArray noise(int length, uint32_t seed = 12345)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i) {
        // The multiplication wraps at 32 bits, as unsigned arithmetic may. The byte is taken from
        // bits 23 to 30, since the low bits of such a generator repeat after a short time. A fixed
        // seed gives the same bytes in each run.
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 23);
    }
    return bytes;
}

// Bytes 4 to 7 of the header hold the declared length. The movie is taken by value, so the
// caller's copy stays good and can serve for the next row.
QByteArray withLength(QByteArray movie, uint32_t length)
{
    return movie.replace(4, 4, littleEndian32(int(length)));
}

// A CWS movie whose header declares length and whose body inflates to unpacked.
QByteArray compressedMovie(const QByteArray& unpacked, uint32_t length)
{
    // The first eight bytes of a movie are never compressed, so unpacked starts behind them, while
    // length counts them too. A truthful header therefore declares unpacked.size() + 8.
    return QByteArray("CWS\x0a", 4) + littleEndian32(int(length)) + swfDeflate(unpacked);
}

} // namespace

// Most tests write a movie with the code under test and read it back or spoil its bytes. The
// walker is there because a writer and a reader that share a mistake would still agree with each
// other.
class TestSwfFile : public QObject {
    Q_OBJECT
private slots:
    void recordHeaders_data();
    void recordHeaders();
    void compressionThreshold();
    void unchangedMovieSavesTheSameBytes_data();
    void unchangedMovieSavesTheSameBytes();
    void compressedMovieReadsBack();
    void walkerAcceptsOurMovie();
    void emptyStage();
    void stageTooLargeIsRefusedAndKeepsTheFile();
    void failedSaveKeepsTheEarlierFile();
    void refusesBadMovies_data();
    void refusesBadMovies();
    void refusesEveryTruncation();
    void lyingLengthIsBoundedByTheData();
    void compressedBombIsBounded();
    void loadReportsMissingFiles();
    void symbolsAreCollected();
    void metadataAndAttributes();
    void patchAbc();
    void patchAbcKeepsMetadata();
    void patchAbcRefusesUnreadableCode();
    void exportedAssets();
    void actionRecords();
    void bitStrings();
};

// The short header has six bits for the length, and 63 in them announces a separate 32-bit length,
// so 62 is the longest short record. The bitmap tags take the long form even when they are empty.
void TestSwfFile::recordHeaders_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("longHeader");
    QTest::newRow("62 bytes") << 9 << 62 << false;
    QTest::newRow("63 bytes") << 9 << 63 << true;
    QTest::newRow("empty ShowFrame") << 1 << 0 << false;
    QTest::newRow("empty DefineBitsJPEG2") << 21 << 0 << true;
    QTest::newRow("empty DefineBitsLossless2") << 36 << 0 << true;
}

void TestSwfFile::recordHeaders()
{
    QFETCH(int, code);
    QFETCH(int, length);
    QFETCH(bool, longHeader);
    const SwfTag tag = SwfFixtures::tag(code, QByteArray(length, 'x'));
    const QByteArray record = tag.serialize();
    if (longHeader) {
        // The code sits above the six length bits. For code 9 a body of 62 bytes gives 9 * 64 + 62
        // = 638, and one of 63 bytes gives 639 followed by the real length.
        QCOMPARE(record.left(2), littleEndian16(code * 64 + 63));
        QCOMPARE(fromLittleEndian32(record.mid(2, 4)), length);
        QCOMPARE(record.size(), length + 6);
    } else {
        QCOMPARE(record.left(2), littleEndian16(code * 64 + length));
        QCOMPARE(record.size(), length + 2);
    }
}

void TestSwfFile::compressionThreshold()
{
    // A movie whose packed body is exactly 100 bytes is stored uncompressed, one of 101 bytes
    // compressed.
    bool seen100 = false;
    bool seen101 = false;
    // The packed size cannot be set directly, so the loop lengthens a body of noise until both
    // sizes have turned up.
    for (int length = 40; length < 160 && !(seen100 && seen101); ++length) {
        SwfFile movie;
        movie.version = 9;
        movie.tags = {SwfFixtures::tag(9, noise(length)), SwfFixtures::tag(SwfTag::End)};
        const QByteArray plain = movie.toBytes(false);
        // Packs the same bytes that toBytes would, everything behind the eight header bytes, to
        // learn on which side of the threshold this movie falls.
        const int packed = swfDeflate(plain.mid(8)).size();
        const QByteArray bytes = movie.toBytes(true);
        if (packed == 100) {
            seen100 = true;
            QCOMPARE(bytes, plain);
        } else if (packed == 101) {
            seen101 = true;
            QCOMPARE(bytes.left(3), QByteArray("CWS"));
            // Eight plain header bytes and 101 packed ones. The length in the header remains that
            // of the unpacked movie.
            QCOMPARE(bytes.size(), 109);
            QCOMPARE(fromLittleEndian32(bytes.mid(4, 4)), plain.size());
        }
    }
    // Without these two checks the test would pass without having compared anything if the loop
    // missed one of the sizes.
    QVERIFY(seen100);
    QVERIFY(seen101);
}

void TestSwfFile::unchangedMovieSavesTheSameBytes_data()
{
    QTest::addColumn<bool>("compress");
    QTest::newRow("FWS") << false;
    QTest::newRow("CWS") << true;
}

// Compares two writings, one from the movie as built and one after reading it back, so anything
// the reader drops or reorders shows up as a difference.
void TestSwfFile::unchangedMovieSavesTheSameBytes()
{
    QFETCH(bool, compress);
    SwfFile written = SwfFixtures::templateMovie();
    const QByteArray bytes = written.toBytes(compress);
    QCOMPARE(bytes.left(1), QByteArray(compress ? "C" : "F"));
    SwfFile movie;
    QVERIFY2(movie.setData(bytes), qPrintable(movie.errorString()));
    QCOMPARE(movie.toBytes(compress).toHex(), bytes.toHex());
}

void TestSwfFile::compressedMovieReadsBack()
{
    SwfFile written = SwfFixtures::templateMovie();
    SwfFile movie;
    QVERIFY(movie.setData(written.toBytes(true)));
    // The reader keeps the movie unpacked and under the uncompressed signature, whatever form it
    // was loaded from.
    QCOMPARE(movie.data.left(3), QByteArray("FWS"));
    QCOMPARE(movie.version, 10);
    // The rate is a fixed-point number with eight bits behind the point, so 24 frames a second are
    // 6144.
    QCOMPARE(movie.frameRate, 24 * 256);
    QCOMPARE(movie.frameCount, 1);
    QCOMPARE(movie.width, 640);
    QCOMPARE(movie.height, 480);
    QCOMPARE(movie.tags.size(), written.tags.size());
    for (int i = 0; i < movie.tags.size(); ++i)
        QCOMPARE(movie.tags.at(i).serialize(), written.tags.at(i).serialize());
    const QByteArray plain = movie.toBytes(false);
    QCOMPARE(plain.left(3), QByteArray("FWS"));
    QCOMPARE(uint32_t(fromLittleEndian32(plain.mid(4, 4))), uint32_t(plain.size()));
    QCOMPARE(plain, written.toBytes(false));
}

void TestSwfFile::walkerAcceptsOurMovie()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both forms must lead the walker to the same findings; only the signature differs.
    for (bool compress : {false, true}) {
        SwfFile movie = SwfFixtures::templateMovie();
        const QString path = dir.filePath(compress ? QStringLiteral("packed.swf") : QStringLiteral("plain.swf"));
        QVERIFY2(movie.save(path, compress), qPrintable(movie.errorString()));
        QString error;
        const QJsonObject found = SwfWalker::walk(path, &error);
        // The walker reports failure with an empty object and puts the reason into error.
        QVERIFY2(!found.isEmpty(), qPrintable(error));
        QCOMPARE(found.value("signature").toString(), QString(compress ? "CWS" : "FWS"));
        QCOMPARE(found.value("version").toInt(), 10);
        QCOMPARE(found.value("rect").toArray(), (QJsonArray{0, 640 * 20, 0, 480 * 20}));
        QCOMPARE(found.value("frame_rate").toInt(), 24 * 256);
        QCOMPARE(found.value("frame_count").toInt(), 1);
        QCOMPARE(found.value("show_frames").toInt(), 1);
        QCOMPARE(found.value("tags").toArray().size(), movie.tags.size());
        // The id of Main is 0, so the default has to be something else for a missing symbol to be
        // noticed.
        QCOMPARE(found.value("symbols").toObject().value("Main").toInt(-1), 0);
        const QJsonObject abc = found.value("doabc").toArray().at(0).toObject();
        QCOMPARE(abc.value("name").toString(), QString("frame1"));
        QCOMPARE(abc.value("major").toInt(), 46);
        QCOMPARE(abc.value("minor").toInt(), 16);
    }
}

void TestSwfFile::emptyStage()
{
    SwfFile movie;
    movie.tags = {SwfFixtures::tag(SwfTag::End)};
    const QByteArray bytes = movie.toBytes(false);
    // The first five bits of the rectangle give the width of its four fields. It stays at 20 even
    // for an empty stage, so the rectangle takes 5 + 80 = 85 bits, or 11 bytes.
    QCOMPARE(int(uchar(bytes.at(8))) >> 3, 20);
    QCOMPARE(bytes.mid(8, 11), swfRect(0, 0, 0, 0, 20));
    // The three low bits of the first byte already belong to the first field, so they have to be
    // zero along with the ten bytes that follow.
    QVERIFY(bytes.mid(9, 10).count('\0') == 10 && (uchar(bytes.at(8)) & 0x07) == 0);
    SwfFile largest;
    largest.tags = movie.tags;
    // A signed field of 20 bits ends at 524287. In twips a side of 26214 pixels is 524280 and
    // fits, while 26215 would be 524300.
    largest.width = SwfFile::maximumStageSide;
    largest.height = SwfFile::maximumStageSide;
    SwfFile again;
    QVERIFY(again.setData(largest.toBytes(false)));
    QCOMPARE(again.width, SwfFile::maximumStageSide);
    QCOMPARE(again.height, SwfFile::maximumStageSide);
}

// The check has to come before the file is opened for writing, or a refused movie would cost the
// user the earlier one.
void TestSwfFile::stageTooLargeIsRefusedAndKeepsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("movie.swf");
    SwfFile movie = SwfFixtures::templateMovie();
    QVERIFY(movie.save(path, false));
    // The lambda closes the file again as its QFile goes out of scope, so no open handle gets in
    // the way of the save that follows.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    movie.width = SwfFile::maximumStageSide + 1;
    QVERIFY(!movie.save(path, true));
    QVERIFY(movie.errorString().contains("26215"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // The width is made valid again so that only the frame count can cause the refusal: 70000 does
    // not fit its 16-bit field.
    movie.width = 100;
    movie.frameCount = 70000;
    QVERIFY(!movie.save(path, false));
}

void TestSwfFile::failedSaveKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    SwfFile movie = SwfFixtures::templateMovie();
    // A folder in place of the file: nothing can replace it, and it stays.
    const QString path = dir.filePath("taken.swf");
    QVERIFY(QDir(dir.path()).mkdir("taken.swf"));
    QVERIFY(!movie.save(path, false));
    QVERIFY(!movie.errorString().isEmpty());
    QVERIFY(QFileInfo(path).isDir());
    // Missing folders are not created; the save just fails.
    QVERIFY(!movie.save(dir.filePath("missing/folder/movie.swf"), false));
}

void TestSwfFile::refusesBadMovies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // Each row spoils one thing in a good movie and names a part of the message, so a movie
    // refused for another reason than the intended one fails the test.
    SwfFile fixture = SwfFixtures::templateMovie();
    const QByteArray good = fixture.toBytes(false);
    QTest::newRow("empty") << QByteArray() << "too short for a SWF header";
    QTest::newRow("7 bytes") << good.left(7) << "too short";
    QTest::newRow("LZMA signature") << QByteArray("ZWS") + good.mid(3) << "signature \"ZWS\"";
    QTest::newRow("text file") << QByteArray("hello, world\n") << "signature \"hel\"";
    QTest::newRow("length below the header") << withLength(good, 4) << "truncated";
    QTest::newRow("length beyond the limit") << withLength(good, 0xFFFFFFFF) << "more than a movie may have";
    // The declared length matches the twelve bytes, so the check for truncation passes and the
    // reader gets as far as the stage rectangle, of which only four bytes are there.
    QTest::newRow("header only") << withLength(good.left(12), 12) << "ends inside its header";
    // The DoABC tag claims a byte more than the movie holds.
    QByteArray longTag = good;
    // The name stands ten bytes into the record: two bytes of code and short length, four of long
    // length and four of flags. Stepping back by ten gives the start of the record, and the long
    // length lies two bytes behind that.
    const int abcAt = good.indexOf(QByteArray("frame1")) - 10;
    longTag.replace(abcAt + 2, 4, littleEndian32(fromLittleEndian32(good.mid(abcAt + 2, 4)) + 1000));
    QTest::newRow("tag past the end") << longTag << "declares";
    QTest::newRow("broken compressed body") << QByteArray("CWS\x0a", 4) + littleEndian32(100) + "not zlib at all"
                                            << "compressed body is broken";
    // The packed data is sound and inflates completely, but it falls 50 bytes short of what the
    // header promises.
    QTest::newRow("compressed body shorter than declared")
        << compressedMovie(good.mid(8), good.size() + 50) << "truncated";
}

void TestSwfFile::refusesBadMovies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    SwfFile movie;
    QVERIFY(!movie.setData(bytes));
    QVERIFY2(movie.errorString().contains(message), qPrintable(movie.errorString()));
    // A refused movie must not leave behind a part of what was read before the fault was found.
    QVERIFY(movie.tags.isEmpty());
    QCOMPARE(movie.width, 0);
}

void TestSwfFile::refusesEveryTruncation()
{
    SwfFile fixture = SwfFixtures::templateMovie();
    const QByteArray good = fixture.toBytes(false);
    // Every proper prefix is tried, the empty one included. The header goes on declaring the full
    // length, so even a cut that falls between two tags has to be noticed.
    for (int length = 0; length < good.size(); ++length) {
        SwfFile movie;
        QVERIFY2(!movie.setData(good.left(length)), qPrintable(QString::number(length)));
        QVERIFY(movie.tags.isEmpty());
    }
}

// A truncated movie whose header declares 200 MB used to be read to its declared end, one empty
// End tag per two missing bytes: a hundred million tags.
void TestSwfFile::lyingLengthIsBoundedByTheData()
{
    SwfFile fixture = SwfFixtures::templateMovie();
    // 200 MB is still below the limit for a movie, so it is the comparison with the bytes at hand
    // that refuses this one, as the message shows.
    const QByteArray bytes = withLength(fixture.toBytes(false), 200u * 1024 * 1024);
    SwfFile movie;
    QVERIFY(!movie.setData(bytes));
    QVERIFY2(movie.errorString().contains("truncated"), qPrintable(movie.errorString()));
    QVERIFY(movie.tags.isEmpty());

    // Bytes behind the declared length are not read.
    SwfFile trailing;
    QVERIFY(trailing.setData(fixture.toBytes(false) + QByteArray(1000, '\x7f')));
    QCOMPARE(trailing.tags.size(), fixture.tags.size());
}

void TestSwfFile::compressedBombIsBounded()
{
    // 64 MB of zeros packed into a few kilobytes, behind a header that declares 301 bytes: only
    // the declared bytes are inflated.
    SwfFile fixture = SwfFixtures::templateMovie();
    // What follows the eight fixed bytes: 11 of stage rectangle, two of frame rate and two of
    // frame count. With these in front the movie can be read, and the zeros behind them count as
    // an End tag.
    const QByteArray header = fixture.toBytes(false).mid(8, 15);
    QByteArray unpacked = header + QByteArray(64 * 1024 * 1024, '\0');
    const QByteArray bomb = compressedMovie(unpacked, 301);
    // Frees the 64 MB before the movie is read, as only the packed form is needed from here on.
    unpacked.clear();
    QVERIFY(bomb.size() < 200 * 1024);
    SwfFile movie;
    QVERIFY2(movie.setData(bomb), qPrintable(movie.errorString()));
    // The size is exactly the declared one, so the zeros beyond it were not kept. A stream that
    // goes on behind the declared length is no error.
    QCOMPARE(movie.data.size(), 301);

    // The same behind a header that declares more than a movie may have: refused before
    // anything is inflated.
    SwfFile refused;
    QVERIFY(!refused.setData(compressedMovie(header + QByteArray(1000, '\0'), 0xF0000000u)));
}

void TestSwfFile::loadReportsMissingFiles()
{
    SwfFile movie;
    // An empty path fails without a message, unlike a path that cannot be opened, so a caller
    // cannot count on finding a text after each failure.
    QVERIFY(!movie.load(QString()));
    QVERIFY(movie.errorString().isEmpty());
    QVERIFY(!movie.load(QStringLiteral("/nonexistent/movie.swf")));
    QVERIFY(movie.errorString().contains("/nonexistent/movie.swf"));

    QTemporaryDir dir;
    SwfFile written = SwfFixtures::templateMovie();
    QVERIFY(written.save(dir.filePath("m.swf"), true));
    // The object that failed twice is used again: a failed load must not stand in the way of a
    // later one.
    QVERIFY(movie.load(dir.filePath("m.swf")));
    QCOMPARE(movie.tags.size(), written.tags.size());
}

void TestSwfFile::symbolsAreCollected()
{
    SwfFile written = SwfFixtures::templateMovie();
    const QByteArray name = QStringLiteral("Bühne").toUtf8();
    // A second SymbolClass tag beside the template's, with two entries. The entries of both tags
    // have to end up in the one map, with names decoded from UTF-8.
    written.tags.insert(4, SwfFixtures::tag(SwfTag::SymbolClass,
                                            littleEndian16(2) + littleEndian16(7) + name + '\0' + littleEndian16(8) + "Other" + '\0'));
    SwfFile movie;
    QVERIFY(movie.setData(written.toBytes(false)));
    QCOMPARE(movie.symbols.value("Main", -1), 0);
    QCOMPARE(movie.symbols.value(QStringLiteral("Bühne"), -1), 7);
    QCOMPARE(movie.symbols.value("Other", -1), 8);
}

// The flags are separate bits: 0x08 is set in the template, setMetadata adds 0x10 and
// setUseNetwork switches 0x01. Each call has to leave the other bits alone, so 0x08 becomes 0x18,
// then 0x19 and then 0x18 again.
void TestSwfFile::metadataAndAttributes()
{
    SwfFile movie = SwfFixtures::templateMovie();
    QCOMPARE(movie.fileAttributes(), 0x08u);
    const QString text = QStringLiteral("<rdf:RDF>Titel: Drehteller ✓</rdf:RDF>");
    movie.setMetadata(text);
    QCOMPARE(movie.fileAttributes(), 0x18u);
    // The new tag goes directly behind FileAttributes, and its text ends with a zero byte.
    QCOMPARE(movie.tags.at(1).code, int(SwfTag::Metadata));
    QCOMPARE(movie.tags.at(1).body, text.toUtf8() + '\0');
    movie.setUseNetwork(true);
    QCOMPARE(movie.fileAttributes(), 0x19u);
    movie.setUseNetwork(false);
    QCOMPARE(movie.fileAttributes(), 0x18u);

    // Two Metadata tags: both replaced, none added.
    movie.tags.insert(3, SwfFixtures::tag(SwfTag::Metadata, "old"));
    const int count = movie.tags.size();
    movie.setMetadata("new");
    QCOMPARE(movie.tags.size(), count);
    // The length of 4 takes in the zero byte that ends the literal.
    QCOMPARE(movie.tags.at(1).body, QByteArray("new", 4));
    QCOMPARE(movie.tags.at(3).body, QByteArray("new", 4));

    // Without a FileAttributes tag the flags stay out, the text goes in.
    SwfFile bare;
    bare.tags = {SwfFixtures::tag(SwfTag::ShowFrame), SwfFixtures::tag(SwfTag::End)};
    bare.setMetadata("x");
    // A movie without the tag reports no flags at all, and setMetadata does not add the tag to
    // hold one.
    QCOMPARE(bare.fileAttributes(), 0u);
    QCOMPARE(bare.tags.at(1).code, int(SwfTag::Metadata));
}

void TestSwfFile::patchAbc()
{
    SwfFile movie = SwfFixtures::templateMovie();
    // A smaller DoABC tag before the main one is left alone.
    movie.tags.insert(2, SwfFixtures::tag(SwfTag::DoABC, SwfFixtures::templateAbcBytes(false).left(20)));
    // The main code is told by its size, not by its position, so the inserted tag of 20 bytes
    // moves it from 2 to 3 and is not chosen itself.
    QCOMPARE(movie.largestDoAbcTag(), 3);
    AbcFile abc;
    QVERIFY(abc.parse(movie.tags.at(3).body));
    // The template already holds this string, so now it is there twice. The patch may replace only
    // the first: one copy is left afterwards, and it is the last entry.
    abc.strings.append("__tw_config__");
    movie.tags[3].body = abc.serialize();

    QVERIFY2(movie.patchAbc("__tw_config__", QStringLiteral("<vrobject title=\"Vase ✓\"/>").toUtf8()),
             qPrintable(movie.errorString()));
    QVERIFY(abc.parse(movie.tags.at(3).body));
    QVERIFY(abc.strings.contains(QStringLiteral("<vrobject title=\"Vase ✓\"/>").toUtf8()));
    QCOMPARE(abc.strings.count("__tw_config__"), 1);
    QCOMPARE(abc.strings.last(), QByteArray("__tw_config__"));

    // A string that is not found is an error that names it, and the code must stay byte for byte
    // as it was.
    const QByteArray before = movie.tags.at(3).body;
    QVERIFY(!movie.patchAbc("__not_there__", "x"));
    QVERIFY(movie.errorString().contains("__not_there__"));
    QCOMPARE(movie.tags.at(3).body, before);

    SwfFile noCode;
    noCode.tags = {SwfFixtures::tag(SwfTag::End)};
    // Without a DoABC tag the index is -1, and patchAbc has to notice that before it uses it on
    // the tags.
    QCOMPARE(noCode.largestDoAbcTag(), -1);
    QVERIFY(!noCode.patchAbc("a", "b"));
}

// A template whose code carries metadata used to lose it on the first patch, and everything
// after the metadata table was read from the wrong place.
void TestSwfFile::patchAbcKeepsMetadata()
{
    SwfFile movie = SwfFixtures::templateMovie(true);
    const QByteArray original = movie.tags.at(2).body;
    QVERIFY(movie.patchAbc("__tw_config__", "patched"));
    AbcFile abc;
    QVERIFY2(abc.parse(movie.tags.at(2).body), qPrintable(abc.errorString()));
    QCOMPARE(abc.metadata.size(), 2);
    // Undoing the replacement must give the original bytes again, which shows that the patch
    // changed this one string and carried every other table through unharmed.
    QVERIFY(abc.renameString("patched", "__tw_config__"));
    QCOMPARE(abc.serialize().toHex(), original.toHex());
}

void TestSwfFile::patchAbcRefusesUnreadableCode()
{
    SwfFile movie = SwfFixtures::templateMovie();
    AbcFile abc = SwfFixtures::templateAbc();
    QByteArray body = abc.serialize();
    // The kind byte of the first multiname (after the namespace sets) made unknown.
    abc.multinames.resize(2);
    abc.multinames[1].kind = 0x42;
    // All that could refer to the removed names is emptied too, so the unknown kind is the only
    // fault the parser can meet. It reports it in decimal: 0x42 is 66.
    abc.methods.clear();
    abc.metadata.clear();
    abc.classes.clear();
    abc.scripts.clear();
    abc.methodBodies.clear();
    body = abc.serialize();
    movie.tags[2].body = body;
    QVERIFY(!movie.patchAbc("Object", "Thing"));
    QVERIFY2(movie.errorString().contains("Unknown multiname kind 66"), qPrintable(movie.errorString()));
    QCOMPARE(movie.tags.at(2).body, body);
}

void TestSwfFile::exportedAssets()
{
    SwfFile movie = SwfFixtures::templateMovie();
    // One call inserts two tags: the definition with id 3 at index 4 and behind it the export,
    // made of a count of 1, the id and the name with its closing zero byte.
    QVERIFY(movie.insertExportedJpeg(4, 3, "JPEGDATA", "picture"));
    QCOMPARE(movie.tags.at(4).code, int(SwfTag::DefineBitsJPEG2));
    QCOMPARE(movie.tags.at(4).body, littleEndian16(3) + "JPEGDATA");
    QCOMPARE(movie.tags.at(5).body, littleEndian16(1) + littleEndian16(3) + QByteArray("picture", 8));
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(200, 100, 50, 128));
    QVERIFY(movie.insertExportedLossless(6, 4, image, "picture"));
    // Both exports, at 5 and at 7, carry this name, and the later one is found.
    QCOMPARE(movie.findExportedAsset("picture"), 7);
    QCOMPARE(movie.findExportedAsset("other"), -1);
    // An index beyond the end of the tags is refused.
    QVERIFY(!movie.insertExportedJpeg(99, 5, "x", "y"));

    // The lossless body: format 5, the size, premultiplied ARGB packed with zlib.
    const QByteArray bitmap = movie.tags.at(6).body;
    QCOMPARE(bitmap.mid(2, 5), QByteArray("\x05\x03\x00\x02\x00", 5));
    // The size that qUncompress needs in front is 3 * 2 pixels of four bytes, 24 or 0x18.
    const QByteArray pixels = qUncompress(QByteArray("\x00\x00\x00\x18", 4) + bitmap.mid(7));
    QCOMPARE(pixels.size(), 24);
    // Alpha comes first and the colours are multiplied by it: with alpha 128, red 200 becomes 200
    // * 128 / 255 = 100 (0x64), green 100 becomes 50 (0x32) and blue 50 becomes 25 (0x19).
    QCOMPARE(pixels.left(4), QByteArray("\x80\x64\x32\x19", 4));
    // The body is far shorter than 63 bytes, yet the bitmap tag still has the long header.
    QCOMPARE(movie.tags.at(6).serialize().left(2), littleEndian16(36 * 64 + 63));
}

void TestSwfFile::actionRecords()
{
    // A push is the action byte, a 16-bit length, a type byte and the value. The length covers the
    // type and the value but not the three bytes before them.
    QCOMPARE(actionPushBool(true), QByteArray("\x96\x02\x00\x05\xff", 5));
    QCOMPARE(actionPushBool(false), QByteArray("\x96\x02\x00\x05\x00", 5));
    const QByteArray push = actionPushString(QByteArray(300, 'a'));
    // The type byte, 300 characters and the closing zero make 302, or 0x012E, stored with the low
    // byte first. With the three leading bytes the record has 305.
    QCOMPARE(push.mid(1, 2), QByteArray("\x2e\x01", 2));
    QCOMPARE(push.size(), 305);
    QCOMPARE(actionPushInt(-2), QByteArray("\x96\x05\x00\x07\xfe\xff\xff\xff", 8));
    QCOMPARE(actionPushFloat(1.0f), QByteArray("\x96\x05\x00\x01\x00\x00\x80\x3f", 8));
    // SWF 6 and later read text as UTF-8; Latin-1 would turn "é" into an invalid sequence.
    QCOMPARE(actionPushString(QStringLiteral("Café ✓")), QByteArray("\x96\x0b\x00\x00", 4) + "Caf\xc3\xa9 \xe2\x9c\x93" + '\0');
    QCOMPARE(actionSetVariable("v", true), actionPushString(QByteArray("v")) + actionPushBool(true) + '\x1d');
    QCOMPARE(actionSetVariable("v", QStringLiteral("é")), actionPushString(QByteArray("v")) + actionPushString(QByteArray("\xc3\xa9")) + '\x1d');
    // Only the number of arguments is pushed here, not the arguments, so the caller has to push
    // those beforehand. The trailing 0x17 drops the result, which would otherwise stay on the
    // stack.
    QCOMPARE(actionCallMethod("player", "start", 2),
             actionPushInt(2) + actionPushString(QByteArray("player")) + '\x1c' + actionPushString(QByteArray("start")) + "\x52\x17");
    // The length field has 16 bits, so a longer text gives no record at all and not one with a
    // wrapped length. actionSetVariable then returns nothing either, since a name pushed without
    // its value would upset the stack.
    QVERIFY(actionPushString(QByteArray(70000, 'a')).isEmpty());
    QVERIFY(actionSetVariable("v", QString(70000, QLatin1Char('a'))).isEmpty());
}

void TestSwfFile::bitStrings()
{
    QCOMPARE(bitString(5, 4), QString("0101"));
    // Negative values are written in two's complement, cut to the width asked for.
    QCOMPARE(bitString(-1, 3), QString("111"));
    QCOMPARE(bitString(5, 0), QString());
    // Bits are filled from the top of each byte and the last byte is padded with zeros on the
    // right, so 101 becomes 1010 0000.
    QCOMPARE(bitStringToBytes("101"), QByteArray("\xa0", 1));
    QCOMPARE(bitStringToBytes("111111111"), QByteArray("\xff\x80", 2));
    // A character that is neither 0 nor 1 counts as a zero bit here, which makes this 1001.
    QCOMPARE(bitStringToInt("1x01"), qint64(9));
    // Input shorter than four bytes is read as if zeros followed it.
    QCOMPARE(fromLittleEndian32(QByteArray("\x01\x02", 2)), 0x0201);
    QCOMPARE(littleEndian16(0x1234), QByteArray("\x34\x12", 2));
    // 20 bits per field: 5 + 80 bits in 11 bytes.
    QCOMPARE(swfRect(0, 0, 12800, 9600, 20).size(), 11);
}

QTEST_GUILESS_MAIN(TestSwfFile)
#include "tst_swffile.moc"
