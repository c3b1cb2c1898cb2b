// The movie file: writing movies that independent readers (ffprobe, our Python atom walker) accept,
// the sample tables, saving through CheckedSaveFile, and loads of damaged or hostile files that must
// end quickly with the right result.
#include "QuickTimeTestSupport.h"
#include "QtvrTestMovie.h"
#include "ToolAvailability.h"

#include "spindora/output/quicktime/QuickTimeFile.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The n-th atom of a type in the file (by its four characters after a size word), or -1.
int atomOffset(const QByteArray& file, const char* type, int occurrence)
{
    // This is a plain text search through the whole file, not a walk of the atom tree, so
    // occurrences are counted in file order across all tracks. Starting from -1 makes the first
    // search begin at byte 0, and each later one begins one byte past the previous match.
    int at = -1;
    for (int i = 0; i <= occurrence; ++i) {
        at = file.indexOf(type, at + 1);
        if (at < 0)
            return -1;
    }
    // The type follows a four-byte size word, so stepping back 4 gives the start of the atom. A
    // "moov" matched at byte 4 yields offset 0.
    return at - 4;
}

// Overwrites one big-endian 32-bit word of an atom and returns the changed copy. The field counts
// from the atom's size word, so field 0 replaces the size itself and field 8 is the first word
// after the type. The length never changes, so calls can be nested and each still finds its atom.
// The four bytes at the field must lie inside the file.
QByteArray patched(QByteArray file, const char* type, int occurrence, int field, quint32 value)
{
    const int at = atomOffset(file, type, occurrence);
    // If the type does not occur the bytes come back unchanged, so a row built on a mistyped name
    // would test the undamaged fixture.
    if (at >= 0)
        qToBigEndian(value, file.data() + at + field);
    return file;
}

// Builds the object movie, saves it and reads it back from disk. An empty result stands for a
// failed save. The file stays at the path, which lets later tests hand the same path to outside
// tools.
QByteArray objectMovieBytes(const QtvrTest::MovieSettings& settings, const QString& path)
{
    QuickTimeVrObjectFile file;
    QtvrTest::buildObjectMovie(file, settings);
    return file.save(path) == 0 ? readAll(path) : QByteArray();
}

} // namespace

// QtTest runs initTestCase first and then the other private slots as tests, calling hostileInput
// once per row of hostileInput_data. The tests share one temporary directory and the fixture made
// in initTestCase, so each uses its own file name there and leaves fixture.mov alone.
class TestQuickTimeFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyMovie();
    void sampleTables();
    void chunkOffsetsPointAtSamples();
    void samplesInSharedChunks();
    void ffprobeReadsJpegTrack();
    void walkerChecksObjectMovie();
    void trackLookup();
    void loadResults();
    void saveKeepsEarlierFileOnFailure();
    void userData();
    void hostileInput_data();
    void hostileInput();

private:
    QTemporaryDir m_dir;
    QByteArray m_fixture;
};

void TestQuickTimeFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QtvrTest::MovieSettings settings;
    // Six columns by two rows give 12 views, the frame count that ffprobeReadsJpegTrack expects
    // from this fixture.
    settings.columns = 6;
    settings.rows = 2;
    m_fixture = objectMovieBytes(settings, m_dir.filePath(QStringLiteral("fixture.mov")));
    // A failed check in initTestCase makes QtTest skip the remaining tests, so they can rely on
    // the fixture not being empty.
    QVERIFY(!m_fixture.isEmpty());
}

void TestQuickTimeFile::emptyMovie()
{
    QuickTimeFile file;
    file.createEmpty();
    const QString path = m_dir.filePath(QStringLiteral("empty.mov"));
    QCOMPARE(file.save(path), 0);
    const QByteArray bytes = readAll(path);
    // The moov header takes 8 bytes, the mvhd atom 108 with its own header, and the empty mdat 8,
    // which makes 124. The mvhd starts at byte 8, so its type stands at byte 12.
    QCOMPARE(bytes.size(), 8 + 108 + 8);
    QCOMPARE(bytes.mid(4, 4), QByteArray("moov"));
    QCOMPARE(bytes.mid(12, 4), QByteArray("mvhd"));
    QCOMPARE(bytes.right(8), atom("mdat", QByteArray()));
    QuickTimeFile again;
    QCOMPARE(again.load(path), 0);
    // The offsets given to the read functions count from the start of the atom, size and type
    // included. The creation time at 12 is therefore the first word after the 8-byte header and
    // the version and flags word.
    const QTAtomData* mvhd = again.root()->findAtom("mvhd");
    QVERIFY(mvhd);
    QCOMPARE(mvhd->readUInt32(24), 0u);       // duration
    QCOMPARE(mvhd->readUInt32(104), 1u);      // next track ID
    QCOMPARE(mvhd->readUInt32(20), 60u);      // time scale
    QCOMPARE(mvhd->readUInt32(28), 0x1000u);  // the preferred rate players expect
    QCOMPARE(mvhd->readUInt16(32), 0x100u);
    // Both times are widened to signed 64 bits before subtracting, since an unsigned difference
    // would wrap round if the header time were the later one. A minute of slack covers the time
    // between saving and checking.
    QVERIFY(qAbs(qint64(mvhd->readUInt32(12)) - qint64(macTimeNow())) < 60);
}

void TestQuickTimeFile::sampleTables()
{
    QuickTimeFile file;
    file.setTimeScale(3600);
    file.createEmpty();
    const int one = file.addVideoTrack(600, 16, 16, QuickTimeFile::Jpeg);
    const int none = file.addVideoTrack(300, 16, 16, QuickTimeFile::Png);
    QCOMPARE(one, 1);
    QCOMPARE(none, 2);
    // The sample is the six bytes of "single", which is where the size 6 in the stsz check below
    // comes from. The second track deliberately gets no sample.
    file.mediaData()->addSample("single", one, 0, 0);
    // The save reports that it has no file name, but the movie in memory must still be completed:
    // the checks below read the tables and the movie header after this call.
    QCOMPARE(file.save(QString()), int(QuickTimeFile::NoFileName));

    const QTAtomTrackContainer* single = file.trackById(one);
    const QTAtomData* stsz = single->findAtom("stsz");
    // With a uniform sample size at byte 12 and the count at byte 16, no per-sample size table
    // follows, so the atom ends at 20 bytes.
    QCOMPARE(stsz->size(), 20);
    QCOMPARE(stsz->readUInt32(12), 6u);
    QCOMPARE(stsz->readUInt32(16), 1u);
    const QTAtomData* stts = single->findAtom("stts");
    // One stts entry: the entry count is at 12, the number of samples at 16 and the duration of
    // each at 20.
    QCOMPARE(stts->readUInt32(12), 1u);
    QCOMPARE(stts->readUInt32(16), 1u);
    QCOMPARE(stts->readUInt32(20), 600u);

    const QTAtomTrackContainer* empty = file.trackById(none);
    // A track without samples keeps valid tables whose counts and durations are zero, so readers
    // find every table in place.
    QCOMPARE(empty->findAtom("stts")->readUInt32(16), 0u);
    QCOMPARE(empty->findAtom("stts")->readUInt32(20), 0u);
    QCOMPARE(empty->findAtom("stco")->readUInt32(12), 0u);
    QCOMPARE(empty->findAtom("stsz")->readUInt32(16), 0u);
    // The movie lasts as long as its longest track, here one sample of 600 units. Two tracks are
    // in use, so the next free ID is 3.
    QCOMPARE(file.root()->findAtom("mvhd")->readUInt32(24), 600u);
    QCOMPARE(file.root()->findAtom("mvhd")->readUInt32(104), 3u);
    // The image description of the PNG track.
    const QTSampleDescriptionAtom* stsd = empty->sampleDescription();
    // The 16 bytes before the first entry (header, version and flags, entry count) plus an 86-byte
    // video description make 102.
    QCOMPARE(stsd->size(), 102);
    QCOMPARE(stsd->entryFormat(0), fourCharCode("png "));
}

void TestQuickTimeFile::chunkOffsetsPointAtSamples()
{
    QuickTimeFile file;
    file.createEmpty();
    const int a = file.addVideoTrack(60, 8, 8, QuickTimeFile::Jpeg);
    const int b = file.addVideoTrack(60, 8, 8, QuickTimeFile::Jpeg);
    // Interleaved by their keys.
    for (int i = 0; i < 5; ++i) {
        // The second track gets the even keys and this one the odd keys, so the sorted order is A,
        // a, B, b and so on. Each sample has its own letter and length within its track, so an
        // offset that points at the wrong sample shows up as different bytes.
        file.mediaData()->addSample(QByteArray(10 + i, char('a' + i)), a, i, 2 * i + 1);
        file.mediaData()->addSample(QByteArray(20 + i, char('A' + i)), b, i, 2 * i);
    }
    // The samples were added in the order a, A, b, B, so without this sort the saved order would
    // not follow the keys.
    file.mediaData()->sortSamples();
    const QString path = m_dir.filePath(QStringLiteral("chunks.mov"));
    QCOMPARE(file.save(path), 0);

    QuickTimeFile again;
    QCOMPARE(again.load(path), 0);
    // These reads come before indexSamples on purpose: sampleBytes has to find the data through
    // the loaded tables alone. The same samples are then compared again through the index.
    for (int id : {a, b}) {
        for (int i = 0; i < 5; ++i)
            QCOMPARE(again.sampleBytes(id, i), file.sampleData(id, i));
    }
    again.indexSamples();
    for (int id : {a, b})
        for (int i = 0; i < 5; ++i)
            QCOMPARE(again.sampleData(id, i), file.sampleData(id, i));
}

void TestQuickTimeFile::samplesInSharedChunks()
{
    // Other writers put several samples into a chunk and change the count along the table:
    // chunks 1-2 hold two samples, chunk 3 holds one, chunk 4 none (passed over), chunk 5 one.
    auto* stbl = new QTAtomContainer(fourCharCode("stbl"));
    auto* stts = new QTTimeSampleAtom;
    // A single stts entry covers all six samples with a duration of 10 each.
    stts->writeUInt32(12, 1);
    stts->writeUInt32(16, 6);
    stts->writeUInt32(20, 10);
    auto* stsc = new QTSampleChunkAtom;
    stsc->writeUInt32(12, 3);
    // Each stsc entry is three words: first chunk, samples per chunk and description index. An
    // entry applies until the first chunk of the next one, so (1, 2, 1) covers chunks 1 and 2
    // because the next entry starts at chunk 3.
    const quint32 entries[] = {1, 2, 1, 3, 1, 1, 4, 0, 1};
    for (int i = 0; i < 9; ++i)
        stsc->writeUInt32(16 + 4 * i, entries[i]);
    // The nine words above fill bytes 16 to 51, so the fourth entry (5, 1, 1) starts at 52 and the
    // count is raised to match.
    stsc->writeUInt32(12, 4);
    stsc->writeUInt32(52, 5);
    stsc->writeUInt32(56, 1);
    stsc->writeUInt32(60, 1);
    auto* stsz = new QTSampleSizeAtom;
    // Only the count is written here and the uniform size at byte 12 is left alone, so the sizes
    // have to come from the table at byte 20.
    stsz->writeUInt32(16, 6);
    const quint32 sizes[] = {10, 20, 30, 40, 50, 60};
    for (int i = 0; i < 6; ++i)
        stsz->writeUInt32(20 + 4 * i, sizes[i]);
    auto* stco = new QTChunkOffsetAtom;
    stco->writeUInt32(12, 5);
    const quint32 chunks[] = {100, 200, 300, 400, 500};
    for (int i = 0; i < 5; ++i)
        stco->writeUInt32(16 + 4 * i, chunks[i]);
    QTAtomTrackContainer track;
    stbl->addChild(stts);
    stbl->addChild(stsc);
    stbl->addChild(stsz);
    stbl->addChild(stco);
    track.addChild(stbl);

    // The argument is an upper limit on the number of locations returned. Here 100 is more than
    // the six samples, while the last check asks for 3 and gets exactly three.
    const std::vector<QTSampleLocation> locations = track.sampleLocations(100);
    QList<qint64> offsets;
    for (const QTSampleLocation& location : locations)
        offsets << location.offset;
    // Within a chunk each sample starts where the one before it ends. Chunk 1 gives 100 and 100 +
    // 10 = 110, chunk 2 gives 200 and 200 + 30 = 230, chunk 3 gives 300. Chunk 4 at 400 holds
    // nothing, so sample 5 goes to chunk 5 at 500.
    QCOMPARE(offsets, (QList<qint64>{100, 110, 200, 230, 300, 500}));
    QCOMPARE(track.sampleOffset(3), qint64(230));
    QCOMPARE(track.sampleOffset(5), qint64(500));
    QCOMPARE(track.sampleSize(4), qint64(50));
    QCOMPARE(track.sampleCount(), qint64(6));
    QCOMPARE(track.sampleLocations(3).size(), size_t(3));
}

void TestQuickTimeFile::ffprobeReadsJpegTrack()
{
    if (!ToolTest::has(QStringLiteral("ffprobe")))
        SKIP_WITHOUT_TOOL("ffprobe (Debian ffmpeg) is not installed");
    QuickTimeFile file;
    file.setTimeScale(600);
    file.createEmpty();
    const int id = file.addVideoTrack(600, 48, 32, QuickTimeFile::Jpeg);
    for (int i = 0; i < 5; ++i)
        file.mediaData()->addSample(QtvrTest::jpegFrame(48, 32, i), id, i, i);
    const QString path = m_dir.filePath(QStringLiteral("video.mov"));
    QCOMPARE(file.save(path), 0);

    const QJsonObject probe = runJson(ToolTest::find(QStringLiteral("ffprobe")),
                                      {"-v", "error", "-count_frames", "-show_entries",
                                       "stream=codec_type,codec_name,width,height,nb_frames,nb_read_frames", "-of",
                                       "json", path});
    const QJsonArray streams = probe.value("streams").toArray();
    QCOMPARE(streams.size(), 1);
    const QJsonObject video = streams.at(0).toObject();
    QCOMPARE(video.value("codec_name").toString(), QStringLiteral("mjpeg"));
    QCOMPARE(video.value("width").toInt(), 48);
    QCOMPARE(video.value("height").toInt(), 32);
    // nb_frames comes from the movie's own tables, while nb_read_frames is counted by actually
    // decoding. Requiring 5 from both shows that the tables and the data agree. ffprobe writes
    // these two as JSON strings, unlike width and height.
    QCOMPARE(video.value("nb_frames").toString(), QStringLiteral("5"));
    QCOMPARE(video.value("nb_read_frames").toString(), QStringLiteral("5"));

    // The object movie: its JPEG track has one frame per view.
    const QJsonObject object = runJson(ToolTest::find(QStringLiteral("ffprobe")),
                                       {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                        "stream=codec_name,width,height,nb_read_frames", "-of", "json",
                                        m_dir.filePath(QStringLiteral("fixture.mov"))});
    const QJsonObject first = object.value("streams").toArray().at(0).toObject();
    QCOMPARE(first.value("codec_name").toString(), QStringLiteral("mjpeg"));
    QCOMPARE(first.value("nb_read_frames").toString(), QStringLiteral("12"));
}

void TestQuickTimeFile::walkerChecksObjectMovie()
{
    if (!ToolTest::has(QStringLiteral("python3")))
        SKIP_WITHOUT_TOOL("python3 is not installed");
    QtvrTest::MovieSettings settings;
    settings.columns = 3;
    settings.rows = 2;
    settings.startColumn = 1;
    // Hotspots add the fourth track, which the track count, the "hott" reference and the next
    // track ID of 5 below depend on.
    settings.hotspots = true;
    settings.userData.insert("nam", QStringLiteral("Teapot"));
    const QString path = m_dir.filePath(QStringLiteral("walked.mov"));
    QVERIFY(!objectMovieBytes(settings, path).isEmpty());

    const QJsonObject tree = walk(path);
    QCOMPARE(tree.value("errors").toArray(), QJsonArray());
    QCOMPARE(tree.value("top").toArray(), QJsonArray({"moov", "mdat"}));
    QCOMPARE(tree.value("moov").toArray(), QJsonArray({"mvhd", "trak", "trak", "trak", "trak", "udta"}));
    const QJsonObject mvhd = tree.value("mvhd").toObject();
    QCOMPARE(mvhd.value("timescale").toInt(), 3600);
    // Three columns by two rows are six views of 60 units each, hence 360, in agreement with the
    // image track's stts entry of (6, 60).
    QCOMPARE(mvhd.value("duration").toInt(), 360);
    QCOMPARE(mvhd.value("rate").toInt(), 0x1000);
    QCOMPARE(mvhd.value("next_track_id").toInt(), 5);

    const QJsonArray tracks = tree.value("tracks").toArray();
    QCOMPARE(tracks.size(), 4);
    const QStringList handlers{"mhlrqtvr", "mhlrobje", "mhlrvide", "mhlrvide"};
    // The lowest flag bit marks a track as enabled. The hotspot track has 14 instead of 15, so
    // players do not show it as a picture.
    const QList<int> flags{15, 15, 15, 14};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject track = tracks.at(i).toObject();
        QCOMPARE(track.value("id").toInt(), i + 1);
        QCOMPARE(track.value("handler").toString(), handlers.at(i));
        QCOMPARE(track.value("flags").toInt(), flags.at(i));
        // The single entry (1, 1, 1) means that every chunk of the track holds one sample, so each
        // sample has a chunk offset of its own.
        QCOMPARE(track.value("stsc").toArray(), QJsonArray({QJsonArray({1, 1, 1})}));
    }
    const QJsonObject qtvr = tracks.at(0).toObject();
    QCOMPARE(qtvr.value("handler_name").toString(), QStringLiteral("QTVR Media Handler"));
    QCOMPARE(qtvr.value("children").toArray(), QJsonArray({"tkhd", "edts", "tref", "mdia"}));
    // The references hold track IDs: the qtvr track points to object track 2, which points to
    // image track 3 and hotspot track 4. Changing the order in which tracks are added would shift
    // these numbers.
    QCOMPARE(qtvr.value("tref").toObject().value("obje").toInt(), 2);
    QCOMPARE(qtvr.value("format").toString(), QStringLiteral("qtvr"));
    QCOMPARE(qtvr.value("vr_world").toArray().at(0).toObject().value("type").toString(), QStringLiteral("vrsc"));
    const QJsonArray node = qtvr.value("sample").toArray();
    QCOMPARE(node.at(0).toObject().value("type").toString(), QStringLiteral("ndhd"));
    QCOMPARE(node.at(1).toObject().value("type").toString(), QStringLiteral("hspa"));

    const QJsonObject object = tracks.at(1).toObject();
    QCOMPARE(object.value("handler_name").toString(), QStringLiteral("QTVR Object Media Handler"));
    QCOMPARE(object.value("children").toArray(), QJsonArray({"tkhd", "load", "edts", "tref", "mdia"}));
    QCOMPARE(object.value("tref").toObject().value("imgt").toInt(), 3);
    QCOMPARE(object.value("tref").toObject().value("hott").toInt(), 4);
    const QJsonObject obji = tree.value("obji").toObject();
    QCOMPARE(obji.value("type").toString(), QStringLiteral("obji"));
    QCOMPARE(obji.value("columns").toInt(), 3);
    QCOMPARE(obji.value("rows").toInt(), 2);
    QCOMPARE(obji.value("states").toInt(), 1);
    QCOMPARE(obji.value("pan").toArray().at(2).toDouble(), 180.0);
    // The tilt limits run from 90 down to -90, as players expect.
    QCOMPARE(obji.value("tilt").toArray().at(0).toDouble(), 90.0);
    QCOMPARE(obji.value("tilt").toArray().at(1).toDouble(), -90.0);

    const QJsonObject image = tracks.at(2).toObject();
    QCOMPARE(image.value("format").toString(), QStringLiteral("jpeg"));
    QCOMPARE(image.value("compressor").toString(), QStringLiteral("Photo - JPEG"));
    QCOMPARE(image.value("resolution").toArray(), QJsonArray({0, 0}));
    QCOMPARE(image.value("depth").toInt(), 24);
    QCOMPARE(image.value("size").toArray(), QJsonArray({32, 24}));
    QCOMPARE(image.value("stts").toArray(), QJsonArray({QJsonArray({6, 60})}));
    QCOMPARE(image.value("stsz").toArray().size(), 6);
    // ffd8 is the start marker of a JPEG, and 89504e47 below begins the PNG signature. Finding
    // them at the sample offsets proves that the offsets lead to real pictures.
    for (const QJsonValue& head : image.value("sample_heads").toArray())
        QVERIFY(head.toString().startsWith(QLatin1String("ffd8")));
    const QJsonObject hotspot = tracks.at(3).toObject();
    QCOMPARE(hotspot.value("format").toString(), QStringLiteral("png "));
    QCOMPARE(hotspot.value("compressor").toString(), QStringLiteral("PNG"));
    QCOMPARE(hotspot.value("depth").toInt(), 8);
    for (const QJsonValue& head : hotspot.value("sample_heads").toArray())
        QCOMPARE(head.toString(), QStringLiteral("89504e47"));

    const QJsonObject udta = tree.value("udta").toObject();
    QCOMPARE(udta.value("nam").toString(), QString::fromLatin1(QByteArray("Teapot").toHex()));
    QCOMPARE(udta.value("ctyp").toString(), QStringLiteral("qtvr"));
}

void TestQuickTimeFile::trackLookup()
{
    QuickTimeFile file;
    file.createEmpty();
    QCOMPARE(file.maxTrackId(), 0);
    // A track without a header has no ID and counts as 0, so addTrack returns 0 and the following
    // video track still gets ID 1.
    auto* bare = new QTAtomTrackContainer;
    QCOMPARE(file.addTrack(bare), 0);
    QCOMPARE(file.trackById(0), bare);
    const int id = file.addVideoTrack(60, 4, 4, QuickTimeFile::Jpeg);
    QCOMPARE(id, 1);
    QCOMPARE(file.trackById(1)->handlerName(), QStringLiteral("mhlr/vide"));
    // Tracks follow the movie header and each other.
    const QTAtomContainer* moov = dynamic_cast<QTAtomContainer*>(file.root()->findAtom("moov"));
    QCOMPARE(moov->child(0)->type(), fourCharCode("mvhd"));
    QCOMPARE(moov->child(1), bare);
    QCOMPARE(moov->child(2), file.trackById(1));
    QCOMPARE(file.sampleBytes(9, 0), QByteArray());

    QuickTimeFile noMovie;
    // Without createEmpty there is no moov to hold the track, which addTrack reports as -1.
    QCOMPARE(noMovie.addTrack(new QTAtomTrackContainer), -1);
}

void TestQuickTimeFile::loadResults()
{
    QuickTimeFile file;
    QCOMPARE(file.load(QString()), int(QuickTimeFile::NoFileName));
    QCOMPARE(file.load(m_dir.filePath(QStringLiteral("missing.mov"))), int(QuickTimeFile::CannotOpen));
    // A directory exists but cannot be read as a movie, so it must give the same result as a path
    // that does not exist.
    QCOMPARE(file.load(m_dir.path()), int(QuickTimeFile::CannotOpen));
    QVERIFY(!file.errorString().isEmpty());
    const QString nested = m_dir.filePath(QStringLiteral("nested.mov"));
    // The moov is well formed but sits inside another atom. Only one at the top level counts as a
    // movie.
    QVERIFY(writeAll(nested, atom("wrap", atom("moov", atom("mvhd", QByteArray(100, '\0'))))));
    QCOMPARE(file.load(nested), int(QuickTimeFile::NoMovie));
    // A byte limit reads only the beginning.
    const QString fixture = m_dir.filePath(QStringLiteral("fixture.mov"));
    // The first 300 bytes cut the movie short, yet load accepts them. Whether such a beginning is
    // a usable object movie is a separate question, which loadObjectMovie answers.
    QCOMPARE(file.load(fixture, 300), 0);
    QCOMPARE(file.fileBytes().size(), 300);
}

void TestQuickTimeFile::saveKeepsEarlierFileOnFailure()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.mov"));
    const QByteArray earlier("an earlier movie");
    QVERIFY(writeAll(path, earlier));

    QuickTimeFile file;
    file.createEmpty();
    const int id = file.addVideoTrack(60, 4, 4, QuickTimeFile::Jpeg);
    // The 256 KiB sample is well above the 64 KiB limit set below, so the write is certain to run
    // into it.
    file.mediaData()->addSample(QByteArray(256 * 1024, 'x'), id, 0, 0);

    // A file size limit makes the write fail half-way (as a full disk would, even for root).
    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 64 * 1024;
    // By default SIGXFSZ ends the process. With the signal ignored, the write over the limit
    // returns an error instead, so this must come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = file.save(path);
    // The limit and the handler are restored before the result is checked, because a failing
    // QCOMPARE leaves the function at once and the later tests would then run under the small
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(result, int(QuickTimeFile::CannotOpen));
    QCOMPARE(readAll(path), earlier);
    // The wildcard would also match a temporary file left beside the target, so this checks that
    // the failed save cleaned up after itself.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("kept.mov*")}, QDir::Files), QStringList{"kept.mov"});
    // Without the limit the same movie replaces it.
    QCOMPARE(file.save(path), 0);
    QCOMPARE(readAll(path).size(), file.fileBytes().size());
}

void TestQuickTimeFile::userData()
{
    QuickTimeFile file;
    file.createEmpty();
    // An empty text creates the udta container but no entry in it.
    file.setUserDataText(userDataType("cmt"), QString());
    const QTAtomContainer* udta = dynamic_cast<QTAtomContainer*>(file.root()->findAtom("udta"));
    QVERIFY(udta);
    QCOMPARE(udta->childCount(), 0);
    file.setUserDataText(userDataType("nam"), QStringLiteral("Caf\u00e9 \u2122"));
    // Setting a type that is already there replaces its text, so the child count below stays at 1.
    file.setUserDataText(userDataType("nam"), QStringLiteral("Caf\u00e9 \u20ac"));
    QCOMPARE(udta->childCount(), 1);
    const auto* title = dynamic_cast<const QTUserDataAtom*>(udta->child(0));
    QVERIFY(title);
    // Apple Roman: e acute is 0x8E, the euro sign 0xDB.
    QCOMPARE(title->text(), QByteArray("Caf\x8E \xDB"));
    // The length counts encoded bytes: C, a, f, the accented e, the space and the euro sign take
    // one byte each, which makes 6.
    QCOMPARE(title->readUInt16(8), 6u);
    // A character the code page does not hold becomes "?".
    file.setUserDataText(userDataType("nam"), QStringLiteral("r\u00b2"));
    // The pointer fetched earlier sees the new text, so the existing atom is changed in place and
    // not exchanged for a new one.
    QCOMPARE(title->text(), QByteArray("r?"));
}

// Each row pairs file bytes with the result that loadObjectMovie must give. In these rows -2 goes
// with bytes that have no usable moov at the top level, -55 with a moov that yields no object
// movie, and 0 with a movie that loads, even if its sample tables are damaged.
void TestQuickTimeFile::hostileInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");

    const QByteArray mvhd = atom("mvhd", QByteArray(100, '\0'));
    QtvrTest::MovieSettings plain;
    QuickTimeFile video;
    video.createEmpty();
    const int id = video.addVideoTrack(60, 8, 8, QuickTimeFile::Jpeg);
    video.mediaData()->addSample(QtvrTest::jpegFrame(8, 8, 0), id, 0, 0);
    // As in sampleTables, saving without a name still completes the movie in memory, and fileBytes
    // supplies it to the "plain video movie" row.
    video.save(QString());

    QTest::newRow("empty file") << QByteArray() << -2;
    QTest::newRow("text") << QByteArray("This is no movie at all.\n").repeated(50) << -2;
    QTest::newRow("a JPEG picture") << QtvrTest::jpegFrame(64, 64, 3) << -2;
    QTest::newRow("moov below another atom") << atom("wrap", atom("moov", mvhd)) << -2;
    QTest::newRow("plain video movie") << video.fileBytes() << -55;
    QTest::newRow("object movie") << m_fixture << 0;
    QTest::newRow("truncated in moov") << m_fixture.left(200) << -55;
    // Only the last 100 bytes of sample data are lost. The moov comes before the mdat and is
    // whole, so the movie still loads.
    QTest::newRow("truncated in mdat") << m_fixture.left(m_fixture.size() - 100) << 0;
    // A size of 5 is smaller than the 8-byte header of the atom itself, so it cannot be stepped
    // over or entered.
    QTest::newRow("moov size 5") << word(5) + "moov" + mvhd << -2;
    // A size word of 1 says that a 64-bit size follows the type. Here that is 1 in the high word
    // and 0 in the low one, or 4 GiB. A reader that took only the low word would see 0.
    QTest::newRow("64-bit size, low word 0") << word(1) + "moov" + word(1) + word(0) + mvhd << -55;
    QTest::newRow("64-bit size of 4 exabytes") << word(1) + "moov" + word(0x40000000) + word(0) + mvhd << -55;
    // A size of -1 as a signed number stands for the rest of the bytes.
    QTest::newRow("every size 0xFFFFFFFF") << patched(patched(m_fixture, "moov", 0, 0, 0xFFFFFFFFu), "trak", 0, 0,
                                                      0xFFFFFFFFu)
                                           << 0;
    // Each turn wraps the previous bytes in another 8-byte header, so 5000 levels need only about
    // 40 KB. A parser that recursed without a depth limit could run out of stack.
    QByteArray deep = mvhd;
    for (int i = 0; i < 5000; ++i)
        deep = atom("udta", deep);
    QTest::newRow("nesting 5000 deep") << atom("moov", deep) << -55;
    // qCompress puts its own four-byte length first, and mid(4) removes it to leave the bare zlib
    // stream. The word written before it is the claimed size, here nearly 4 GiB for data that
    // inflates to 4 MiB. Memory must not be reserved on the strength of the claim.
    QTest::newRow("compressed header claiming 4 GB")
        << atom("moov", atom("cmov", atom("cmvd", word(0xFFFFFFF0u) + qCompress(QByteArray(1 << 22, '\0')).mid(4))))
        << -55;
    // The opposite case: the claim is 1000 bytes but the stream inflates to 4 MiB, so inflating
    // has to stop at the claimed size.
    QTest::newRow("compressed header inflating past its claim")
        << atom("moov", atom("cmov", atom("cmvd", word(1000) + qCompress(QByteArray(1 << 22, 'm')).mid(4)))) << -55;
    QTest::newRow("compressed header of garbage")
        << atom("moov", atom("cmov", atom("cmvd", word(1000) + QByteArray(500, '\x5a')))) << -55;

    // Sample tables of the image track (the third of each table).
    QTest::newRow("zero samples per chunk") << patched(m_fixture, "stsc", 2, 20, 0) << 0;
    // A uniform size of 1 means there is no size table whose length could bound the count, and all
    // samples may lie in one chunk. Only a limit of the loader's own can end this one.
    QTest::newRow("billions of samples, one size")
        << patched(patched(patched(patched(m_fixture, "stts", 2, 16, 0xFFFFFFFFu), "stsz", 2, 16, 0xFFFFFFFFu), "stsz",
                           2, 12, 1),
                   "stsc", 2, 20, 0xFFFFFFFFu)
        << 0;
    // Here the sample count is raised without a uniform size, so it claims far more table entries
    // than the atom has bytes for.
    QTest::newRow("billions of samples, size table")
        << patched(patched(m_fixture, "stts", 2, 16, 0xFFFFFFFFu), "stsz", 2, 16, 0xFFFFFFFFu) << 0;
    // Byte 12 of these three tables is the entry count, which now promises billions of entries in
    // atoms of unchanged size.
    QTest::newRow("billions of chunks and table entries")
        << patched(patched(patched(m_fixture, "stco", 2, 12, 0xFFFFFFFFu), "stsc", 2, 12, 0xFFFFFFFFu), "stts", 2, 12,
                   0xFFFFFFFFu)
        << 0;
    QTest::newRow("chunk offsets beyond the file") << patched(m_fixture, "stco", 2, 16, 0xFFFFFF00u) << 0;
    QTest::newRow("samples of 4 GB") << patched(m_fixture, "stsz", 2, 12, 0xFFFFFFF0u) << 0;
    QTest::newRow("no object sample") << patched(m_fixture, "stco", 1, 12, 0) << 0;
    // The qtvr track's chunk offset of 0 and uniform size of 5000 make the beginning of the file,
    // the moov header included, pass for its sample. The contents are nonsense, but the movie must
    // still load.
    QTest::newRow("qtvr sample of nonsense") << patched(patched(m_fixture, "stco", 0, 16, 0), "stsz", 0, 12, 5000) << 0;
}

void TestQuickTimeFile::hostileInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    const QString path = m_dir.filePath(QStringLiteral("hostile.mov"));
    QVERIFY(writeAll(path, bytes));

    QElapsedTimer timer;
    timer.start();
    QuickTimeVrObjectFile file;
    QCOMPARE(file.loadObjectMovie(path), result);
    // Generous: a loaded machine under a sanitizer; the faults once took for ever.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    // There may be no media data after a failed load, so the limits below apply only where some
    // exists.
    if (const QTMediaDataAtom* media = file.mediaData()) {
        QVERIFY(qint64(media->samples().size()) <= QuickTimeFile::maxIndexedSamples);
        qint64 total = 0;
        // Many table entries can point at the same bytes, so copying each sample could multiply a
        // small file. The copies together must not exceed the size of the input.
        for (const auto& sample : media->samples())
            total += sample->bytes.size();
        QVERIFY(total <= bytes.size());
    }
}

// Supplies a main function with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestQuickTimeFile)
#include "tst_quicktimefile.moc"
