// The QuickTime VR object-movie export, checked by independent readers: the Python atom walker
// (layout, track order, handlers, sample tables, object fields), ffprobe (the JPEG track has one
// frame per view), our own reader (fields, hotspots, user data) and the project input (a movie
// we wrote opens with the same grid and title). Then the cases where the export must refuse or
// stop without leaving a movie behind: cancels, hotspot ids no atom can carry, pictures or frames
// without a size; and the hotspot masks: cropped like the frames, reused per flag.
#include "QuickTimeTestSupport.h"
#include "MessageCapture.h"
#include "PlayerTestSupport.h"
#include "ToolAvailability.h"

#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectOutputQtvr.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/output/quicktime/AppleRomanText.h"
#include "spindora/output/quicktime/QuickTimeMovieInput.h"
#include "spindora/output/quicktime/QuickTimeVrExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <ctime>

namespace {

// Hotspot mask colours that the Macintosh palette holds exactly.
const QRgb maskColours[] = {qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                            qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(153, 0, 0),   qRgb(0, 0, 153),
                            qRgb(0, 153, 0),   qRgb(153, 153, 0), qRgb(0, 153, 153), qRgb(153, 0, 153)};
// The tests with masks use at most 3 x 2 x 2 = 12 cells. From a 13th cell on the modulo would
// repeat colours, and a colour would no longer tell which cell a mask came from.
constexpr int maskColourCount = int(sizeof maskColours / sizeof maskColours[0]);

// Writes the pictures "cell_c_r_s.png" of the grid and, when masks is set, their hotspot masks,
// each in a colour of its own (by cell index; grids of up to 12 cells).
bool writePictures(const PlayerTest::ProjectFolder& folder, const PlayerTest::ProjectSpec& spec, const QSize& size,
                   bool masks)
{
    // States are the outer loop and columns the inner one, so index is c + columns x (r + rows x
    // s), the order of the frames in the movie. In a grid of 3 x 2 x 2, cell (1, 0, 1) has index 1
    // + 3 x (0 + 2 x 1) = 7. hotspotReuse() looks up its expected colours by this index.
    int index = 0;
    for (int s = 0; s < spec.states; ++s)
        for (int r = 0; r < spec.rows; ++r)
            for (int c = 0; c < spec.columns; ++c, ++index) {
                const QString base = QStringLiteral("cell_%1_%2_%3").arg(c).arg(r).arg(s);
                if (!folder.writePicture(base + QStringLiteral(".png"), size))
                    return false;
                // The continue still passes through the loop's increment, so the index keeps step
                // with the cells.
                if (!masks)
                    continue;
                QImage mask(size, QImage::Format_RGB32);
                mask.fill(maskColours[index % maskColourCount]);
                if (!mask.save(folder.path(base + QStringLiteral("_hs.png"))))
                    return false;
            }
    return true;
}

// Gives null when the project's output is of another type, since qobject_cast checks the class.
RtvConfigObjectOutputQtvr* qtvrOutput(const TwObjectProject* project)
{
    return qobject_cast<RtvConfigObjectOutputQtvr*>(PlayerTest::outputOf(project));
}

// The settings are written as "section:key=value", separated by semicolons. The tests below find
// the exported file as p.mov, which is what "$n.mov" becomes in their project folders.
PlayerTest::ProjectSpec qtvrSpec(int columns, int rows, int states, const QString& settings)
{
    PlayerTest::ProjectSpec spec;
    spec.columns = columns;
    spec.rows = rows;
    spec.states = states;
    spec.settings = settings;
    spec.outputTag = QStringLiteral("qtvr");
    spec.outputFile = QStringLiteral("$n.mov");
    return spec;
}

// Escaping lets a title contain markup: readBack() passes <b> and <br/>, which must reach the
// project as text and not as XML elements. The arg() call with several arguments fills the places
// in one pass, so a % sign in one text is not taken for the place of the next.
QString hotspotXml(const QString& id, const QString& title, const QString& url = QString(),
                   const QString& target = QString())
{
    return QStringLiteral("<hotspot><id>%1</id><title>%2</title><url>%3</url><target>%4</target></hotspot>")
        .arg(id.toHtmlEscaped(), title.toHtmlEscaped(), url.toHtmlEscaped(), target.toHtmlEscaped());
}

// Cancels once it has been asked to report `after` steps.
class CancellingProgress : public PlayerTest::RecordingProgress {
public:
    // The limit counts calls of setValue(), whatever values they report.
    explicit CancellingProgress(int after)
        : m_after(after)
    {
    }
    void setValue(int value) override
    {
        // The step is recorded before the cancel is set, so the recording includes the step that
        // triggered it. From then on each further call sets the cancel again.
        PlayerTest::RecordingProgress::setValue(value);
        if (++m_steps >= m_after)
            setCancelled(true);
    }

private:
    int m_after;
    int m_steps = 0;
};

// Gives the first track with the handler, or an empty object when there is none. The picture track
// and the hotspot track are both "mhlrvide"; the picture track comes first in the movie, so it is
// the one found.
QJsonObject trackByHandler(const QJsonObject& tree, const QString& handler)
{
    for (const QJsonValue& track : tree.value("tracks").toArray())
        if (track.toObject().value("handler").toString() == handler)
            return track.toObject();
    return QJsonObject();
}

} // namespace

// Each test row makes its own ProjectFolder, so a p.mov found there comes from that row alone.
// This is what lets the refusal tests check that no file was written. As in other Qt tests with
// the class in a .cpp file, the moc output is included at the end.
class TestQuickTimeVrExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void movieLayout();
    void readBack();
    void userDataTooLong_data();
    void userDataTooLong();
    void frameAndWindowSizes_data();
    void frameAndWindowSizes();
    void refusedSizes_data();
    void refusedSizes();
    void cancelKeepsEarlierMovie_data();
    void cancelKeepsEarlierMovie();
    void hotspotIds_data();
    void hotspotIds();
    void hotspotMasksAreCropped();
    void hotspotReuse_data();
    void hotspotReuse();
};

void TestQuickTimeVrExport::initTestCase()
{
    PlayerTest::initTestCase(QStringLiteral("tst_quicktimevrexport"));
    // readBack() opens an exported movie as the input of a second project, which needs this input
    // type.
    registerQuickTimeMovieInput();
}

// The walker and ffprobe read a movie of 3 x 2 views with hotspots.
void TestQuickTimeVrExport::movieLayout()
{
    if (!ToolTest::has(QStringLiteral("python3")))
        SKIP_WITHOUT_TOOL("python3 is not installed");
    PlayerTest::ProjectFolder folder;
    // The start column 1 is chosen on purpose: it gives a default pan that is not the middle of
    // the first column, and it makes the start view differ from view 0, which the check of the
    // sample offsets needs.
    PlayerTest::ProjectSpec spec =
        qtvrSpec(3, 2, 1,
                 QStringLiteral("control:startcolumn=1;control:type=joystick;control:wrapvertical=1;"
                                "hotspots:enabled=1;userdata:title=Teapot"));
    spec.hotspotsXml = hotspotXml(QStringLiteral("1"), QStringLiteral("Spout"), QStringLiteral("http://example.com/"));
    QVERIFY(writePictures(folder, spec, QSize(64, 48), true));
    auto project = folder.project(spec);
    QVERIFY(project);
    const QString path = folder.path(QStringLiteral("p.mov"));
    // The progress argument may be null; the export then runs without reporting.
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), nullptr), 0);

    const QJsonObject tree = walk(path);
    QCOMPARE(tree.value("errors").toArray(), QJsonArray());
    QCOMPARE(tree.value("top").toArray(), QJsonArray({"moov", "mdat"}));
    // The four tracks are the QTVR track, the object track, the pictures and the hotspot frames,
    // numbered from 1 in this order. The next free number is therefore 5.
    QCOMPARE(tree.value("moov").toArray(), QJsonArray({"mvhd", "trak", "trak", "trak", "trak", "udta"}));
    const QJsonObject mvhd = tree.value("mvhd").toObject();
    QCOMPARE(mvhd.value("timescale").toInt(), 3600);
    // Six views of 60 units each make 360. At 3600 units a second, a view lasts a sixtieth of a
    // second.
    QCOMPARE(mvhd.value("duration").toInt(), 360);
    QCOMPARE(mvhd.value("next_track_id").toInt(), 5);

    const QJsonArray tracks = tree.value("tracks").toArray();
    QCOMPARE(tracks.size(), 4);
    const QStringList handlers = {"mhlrqtvr", "mhlrobje", "mhlrvide", "mhlrvide"};
    const QStringList names = {"QTVR Media Handler", "QTVR Object Media Handler"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject track = tracks.at(i).toObject();
        QCOMPARE(track.value("id").toInt(), i + 1);
        QCOMPARE(track.value("handler").toString(), handlers.at(i));
        QCOMPARE(track.value("media_timescale").toInt(), 3600);
        if (i < 2)
            QCOMPARE(track.value("handler_name").toString(), names.at(i));
    }
    const QJsonObject qtvr = tracks.at(0).toObject();
    QCOMPARE(qtvr.value("children").toArray(), QJsonArray({"tkhd", "edts", "tref", "mdia"}));
    QCOMPARE(qtvr.value("format").toString(), QStringLiteral("qtvr"));
    // The references form a chain by track number: the QTVR track points to the object track 2,
    // which in turn points to the pictures in 3 and the hotspot frames in 4. A change in the order
    // of the tracks must be carried into these numbers.
    QCOMPARE(qtvr.value("tref").toObject().value("obje").toInt(), 2);
    QCOMPARE(qtvr.value("flags").toInt(), 15);
    QCOMPARE(qtvr.value("stsz").toArray().size(), 1);
    const QJsonArray node = qtvr.value("sample").toArray();   // the children of sean
    QCOMPARE(node.at(0).toObject().value("type").toString(), QStringLiteral("ndhd"));
    QCOMPARE(node.at(1).toObject().value("type").toString(), QStringLiteral("hspa"));
    QCOMPARE(qtvr.value("vr_world").toArray().at(0).toObject().value("type").toString(), QStringLiteral("vrsc"));

    const QJsonObject object = tracks.at(1).toObject();
    QCOMPARE(object.value("children").toArray(), QJsonArray({"tkhd", "load", "edts", "tref", "mdia"}));
    QCOMPARE(object.value("tref").toObject(), QJsonObject({{"imgt", 3}, {"hott", 4}}));
    const QJsonObject obji = tree.value("obji").toObject();
    QCOMPARE(obji.value("type").toString(), QStringLiteral("obji"));
    QCOMPARE(obji.value("version").toInt(), 2);
    QCOMPARE(obji.value("movie_type").toInt(), 2);
    QCOMPARE(obji.value("states").toInt(), 1);
    // The movie counts states from 1, the project from 0: start state 0 is written as 1.
    QCOMPARE(obji.value("default_state").toInt(), 1);
    QCOMPARE(obji.value("columns").toInt(), 3);
    QCOMPARE(obji.value("rows").toInt(), 2);
    // The values are start, end and default. Three columns are 120 degrees wide each, and the
    // middle of start column 1 is 1.5 x 120 = 180. The two rows run from 90 down to -90, so the
    // middle of row 0 is 90 - 0.5 x 90 = 45.
    QCOMPARE(obji.value("pan").toArray(), QJsonArray({0.0, 360.0, 180.0}));
    QCOMPARE(obji.value("tilt").toArray(), QJsonArray({90.0, -90.0, 45.0}));
    QCOMPARE(obji.value("control").toInt(), 3);

    const QJsonObject image = tracks.at(2).toObject();
    QCOMPARE(image.value("format").toString(), QStringLiteral("jpeg"));
    QCOMPARE(image.value("flags").toInt(), 15);
    QCOMPARE(image.value("stsz").toArray().size(), 6);
    // A single entry covers the whole track: 6 samples of 60 units.
    QCOMPARE(image.value("stts").toArray(), QJsonArray({QJsonArray({6, 60})}));
    QCOMPARE(image.value("resolution").toArray(), QJsonArray({0, 0}));
    // ffd8 is the marker that begins a JPEG file, so this shows that each sample offset points at
    // the start of a picture.
    for (const QJsonValue& head : image.value("sample_heads").toArray())
        QVERIFY(head.toString().startsWith(QStringLiteral("ffd8")));
    const QJsonObject hotspots = tracks.at(3).toObject();
    QCOMPARE(hotspots.value("format").toString(), QStringLiteral("png "));
    // 14 is the 15 of the picture track without its lowest bit, the one that enables a track in a
    // QuickTime track header. An enabled hotspot track would be shown like a picture track.
    QCOMPARE(hotspots.value("flags").toInt(), 14);
    QCOMPARE(hotspots.value("stsz").toArray().size(), 6);
    // The frames lie in the media data in the order of their sort keys: the start view first.
    const QJsonArray offsets = image.value("stco").toArray();
    // View 1 is the start view here (column 1, row 0), so its data precedes that of view 0
    // although its sample number is higher.
    QVERIFY(offsets.at(1).toInt() < offsets.at(0).toInt());

    const QJsonObject udta = tree.value("udta").toObject();
    // The project sets a title but no author, and a text that is not set gets no atom.
    QVERIFY(udta.contains("nam"));
    QVERIFY(!udta.contains("aut"));
    // The walker gives this text in hexadecimal, so it is decoded before the comparison.
    QCOMPARE(QByteArray::fromHex(udta.value("swr").toString().toLatin1()),
             QByteArray("VANTOR Spindora 1.3.0 (10618)"));
    QCOMPARE(udta.value("ctyp").toString(), QStringLiteral("qtvr"));

    // The check for ffprobe comes this late so that the layout checks above still run on a machine
    // without it.
    if (!ToolTest::has(QStringLiteral("ffprobe")))
        SKIP_WITHOUT_TOOL("ffprobe (Debian ffmpeg) is not installed");
    // The selection "v" takes in both video tracks; the first stream is the picture track. ffprobe
    // writes the frame count as a JSON string, hence the comparison with "6" as text.
    const QJsonObject probe = runJson(ToolTest::find(QStringLiteral("ffprobe")),
                                      {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                       "stream=codec_name,width,height,nb_read_frames", "-of", "json", path});
    const QJsonObject first = probe.value("streams").toArray().at(0).toObject();
    QCOMPARE(first.value("codec_name").toString(), QStringLiteral("mjpeg"));
    QCOMPARE(first.value("width").toInt(), 64);
    QCOMPARE(first.value("height").toInt(), 48);
    QCOMPARE(first.value("nb_read_frames").toString(), QStringLiteral("6"));
}

// Our reader gives back the fields, hotspots and user data; the movie opens as a project input.
void TestQuickTimeVrExport::readBack()
{
    PlayerTest::ProjectFolder folder;
    // The grid of 4 x 1 x 2 has one row and two states, so a swap of the two counts would show.
    // The start state is not the first one, which tests the step between counting from 0 and from
    // 1.
    PlayerTest::ProjectSpec spec = qtvrSpec(
        4, 1, 2,
        QStringLiteral("control:startstate=1;hotspots:enabled=1;output:allowzoom=1;output:zoommax=0.005;"
                       "output:zoomdefault=2;output:centerx=0.25;output:autoplay=pingpong;output:autoplayspeed=2.5"));
    spec.hotspotsXml = hotspotXml(QStringLiteral("2"), QStringLiteral("<b>Grüße</b><br/>aus <i>Köln</i>"),
                                  QStringLiteral("http://example.com/a"), QStringLiteral("_blank")) +
                       hotspotXml(QStringLiteral("5"), QStringLiteral("Plain"), QStringLiteral("http://example.com/b"));
    // No masks are written although hotspots are on; the export must still succeed and carry the
    // hotspot names and links.
    QVERIFY(writePictures(folder, spec, QSize(48, 32), false));
    auto project = folder.project(spec);
    QVERIFY(project);
    // The texts are set on the loaded project, which keeps characters such as ; and : out of the
    // settings string, where they separate the entries.
    RtvConfigObjectUserdata* userdata = project->configuration()->userdata;
    userdata->setAuthor(QStringLiteral("J\u00fcrgen M\u00f8ller"));
    userdata->setCopyright(QStringLiteral("\u00a9 2024 Caf\u00e9 \u2122"));
    userdata->setComment(QStringLiteral("Preis: 12 \u20ac \u2014 \u03c0"));
    userdata->setDateTime(QStringLiteral("1. M\u00e4rz 2024"));
    userdata->setTitle(QStringLiteral("Teekanne \u2013 Gr\u00f6\u00dfe L"));
    userdata->setSource(QStringLiteral("Studio \u00c5"));
    userdata->setDescription(QStringLiteral("\u201cquoted\u201d \u2026"));
    userdata->setInformation(QStringLiteral("\u00bfQu\u00e9?"));
    // Times count seconds from 1904-01-01 00:00 UTC whatever the machine's time zone.
    const QByteArray zone = qgetenv("TZ");
    // This zone is 14 hours ahead of UTC. A time stamp made from local time would lie 50400
    // seconds off and so far outside the span between before and after. tzset() makes the C
    // library read the changed variable.
    qputenv("TZ", "Pacific/Kiritimati");
    tzset();
    // 2082844800 is the number of seconds from 1904-01-01 to 1970-01-01: 24107 days x 86400. It
    // turns a Unix time into a QuickTime one.
    const qint64 before = QDateTime::currentSecsSinceEpoch() + 2082844800;
    PlayerTest::RecordingProgress progress;
    const int result = exportQuickTimeVr(project.get(), qtvrOutput(project.get()), &progress);
    const qint64 after = QDateTime::currentSecsSinceEpoch() + 2082844800;
    // The zone is put back before the first check, because a failing QCOMPARE leaves the function
    // at once and would let the later tests run in the wrong zone. A null value means that the
    // variable was not set, which differs from being set to an empty text.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    QCOMPARE(result, 0);
    QVERIFY(progress.texts.contains(QStringLiteral("QuickTime: Writing File")));
    QCOMPARE(progress.errors, QStringList());

    const QString path = folder.path(QStringLiteral("p.mov"));
    QuickTimeVrObjectFile movie;
    QCOMPARE(movie.loadObjectMovie(path), 0);
    for (const QTAtomTrackContainer* track : movie.tracks()) {
        // The creation time follows the eight-byte header and the four bytes of version and flags.
        // It is an unsigned 32-bit number, kept in 64 bits so that the differences below can be
        // negative.
        const qint64 created = track->findAtom("tkhd")->readUInt32(12);
        QVERIFY2(created >= before && created <= after, qPrintable(QString::number(created - before)));
    }
    const QTAtomQT* obji = movie.objectSample()->findAtom("obji");
    QVERIFY(obji);
    QCOMPARE(obji->readUInt16(24), 1u);
    QCOMPARE(obji->readUInt16(26), 2u);
    // The start state 1 of the project is the second state, written as 2.
    QCOMPARE(obji->readUInt16(28), 2u);
    QCOMPARE(obji->readUInt16(30), 2u);   // mouse-down state -1: the default state
    QCOMPARE(obji->readUInt32(32), 60u);
    // Four columns are 90 degrees wide, and the middle of the first is 45. The 0 at offset 68 is
    // the default tilt: a single row spans 90 to -90, with its middle at 0.
    QCOMPARE(obji->readFloat32(56), 45.0f);
    QCOMPARE(obji->readFloat32(68), 0.0f);
    QCOMPARE(obji->readFloat32(72), 10000.0f);
    QCOMPARE(obji->readFloat32(80), 50.0f);
    // The horizontal centre at offset 84 and the autoplay speed at offset 92 go into the movie
    // unchanged.
    QCOMPARE(obji->readFloat32(84), 0.25f);
    QCOMPARE(obji->readFloat32(92), 2.5f);
    QCOMPARE(obji->readUInt32(100), 24u);
    QCOMPARE(obji->readUInt32(104), 0x45u);

    const QTAtomQTContainer* list = dynamic_cast<const QTAtomQTContainer*>(movie.qtvrSample()->findAtom("hspa"));
    QVERIFY(list);
    QCOMPARE(list->childCount(), 2);
    const auto* first = dynamic_cast<const QTAtomQTContainer*>(list->child(0));
    QVERIFY(first);
    QCOMPARE(first->atomId(), 2u);
    // The atoms carry the ids from the project, here 2 and 5, and not their place in the list.
    QCOMPARE(list->child(1)->atomId(), 5u);
    const auto* name = dynamic_cast<const QTVrStringAtom*>(first->findAtom("vrsg"));
    QVERIFY(name);
    // The tags are gone from the name and the line break has become a space, since the movie holds
    // plain text. The bytes are Apple Roman, so they are converted before the comparison.
    QCOMPARE(fromAppleRoman(name->string()), QStringLiteral("Grüße aus Köln"));
    const auto* url = dynamic_cast<const QTVrUrlAtom*>(first->findAtom("url "));
    // A link with a target is written in the form <address> T<target>; one without a target, like
    // the second hotspot's, is the bare address. The atom type "url " ends in a space because
    // types have four characters.
    QCOMPARE(url->string(), QByteArray("<http://example.com/a> T<_blank>"));
    const auto* plainUrl =
        dynamic_cast<const QTVrUrlAtom*>(dynamic_cast<const QTAtomQTContainer*>(list->child(1))->findAtom("url "));
    QCOMPARE(plainUrl->string(), QByteArray("http://example.com/b"));

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("userdata"));
    document.appendChild(element);
    RtvConfigObjectUserdata node(element);
    QCOMPARE(movie.readUserData(&node), 0);
    QCOMPARE(node.author(), userdata->author());
    QCOMPARE(node.copyright(), userdata->copyright());
    QCOMPARE(node.comment(), userdata->comment());
    QCOMPARE(node.dateTime(), userdata->dateTime());
    QCOMPARE(node.title(), userdata->title());
    QCOMPARE(node.source(), userdata->source());
    QCOMPARE(node.description(), userdata->description());
    QCOMPARE(node.information(), userdata->information());

    // The frames are the cells' cached output pictures.
    const int imageTrack = int(movie.root()->findAtom("imgt")->readUInt32(8));
    // Sample 5 is cell (1, 0, 1): 1 + 4 x (0 + 1 x 1) = 5. The comparison is by bytes, so a
    // picture encoded a second time with other settings would fail it.
    QCOMPARE(movie.sampleData(imageTrack, 5), project->image(1, 0, 1)->cachedJpeg());

    TwObjectProject input;
    QCOMPARE(input.setXml(QStringLiteral("<rotavueconfig><object><filename>%1</filename><input><type>qtvr</type>"
                                         "</input></object></rotavueconfig>")
                              .arg(path.toHtmlEscaped())),
             0);
    QCOMPARE(input.columns(), 4);
    QCOMPARE(input.rows(), 1);
    QCOMPARE(input.states(), 2);
    QCOMPARE(input.configuration()->userdata->title(), userdata->title());
    // The state written as 2 comes back as 1, the value the first project had.
    QCOMPARE(input.configuration()->control->startState(), 1);
}

void TestQuickTimeVrExport::userDataTooLong_data()
{
    QTest::addColumn<QString>("field");   // of the user data
    QTest::addColumn<int>("length");      // of its text, one byte a letter in Apple Roman
    QTest::addColumn<QString>("warning"); // the translated field name in it; empty: none

    // 65535 is the largest number a 16-bit length can hold, so this row and the next stand on the
    // two sides of the limit.
    QTest::newRow("a title that fits") << "title" << 65535 << QString();
    QTest::newRow("a title one byte too long") << "title" << 65536 << "Title";
    QTest::newRow("a long title") << "title" << 200000 << "Title";
    QTest::newRow("a long description") << "description" << 70000 << "Description";
}

// A user data text cut at the 65,535 bytes its length field can count is written all the same,
// with a translated warning on the channel the batch export prints.
void TestQuickTimeVrExport::userDataTooLong()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(QString, warning);

    PlayerTest::ProjectFolder folder;
    const PlayerTest::ProjectSpec spec = qtvrSpec(2, 1, 1, QString());
    QVERIFY(writePictures(folder, spec, QSize(32, 24), false));
    auto project = folder.project(spec);
    QVERIFY(project);
    // The last letter is an é, one byte in Apple Roman but two in UTF-8. An export that counted
    // UTF-8 bytes would already warn at 65535 letters. At 65536 it is this letter that gets cut
    // off.
    const QString text = QString(length - 1, QLatin1Char('a')) + QStringLiteral("\u00e9");
    RtvConfigObjectUserdata* userdata = project->configuration()->userdata;
    if (field == QLatin1String("title"))
        userdata->setTitle(text);
    else
        userdata->setDescription(text);

    // The translator puts "[tr] " before texts of the context "QuickTime Export". The expected
    // warning has the mark twice, once for the sentence and once for the field name, so both must
    // go through the translation. It has to live until the export is done.
    const MarkingTranslator translator("QuickTime Export");
    const WarningCapture warnings;
    PlayerTest::RecordingProgress progress;
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), &progress), 0);
    // A text that was cut is a warning and not an error: the result is 0, and the progress object
    // gets no message.
    QCOMPARE(progress.errors, QStringList());
    if (warning.isEmpty()) {
        QCOMPARE(warnings.lines(), QStringList());
    } else {
        QCOMPARE(warnings.lines().size(), 1);
        QCOMPARE(warnings.lines().first(),
                 QStringLiteral("[tr] The user data \"[tr] %1\" is longer than 65535 bytes; the movie keeps only its "
                                "first 65535 bytes.")
                     .arg(warning));
    }

    QuickTimeVrObjectFile movie;
    QCOMPARE(movie.loadObjectMovie(folder.path(QStringLiteral("p.mov"))), 0);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("userdata"));
    document.appendChild(element);
    RtvConfigObjectUserdata node(element);
    QCOMPARE(movie.readUserData(&node), 0);
    const QString kept = field == QLatin1String("title") ? node.title() : node.description();
    // left() counts letters, which here equals bytes, and leaves the text unchanged in the row
    // that fits.
    QCOMPARE(kept, text.left(65535));
}

void TestQuickTimeVrExport::frameAndWindowSizes_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("frame");
    // The pictures of 1000 x 750 are reduced to the window of 640 x 480, as without zoom more
    // pixels could not be seen.
    QTest::newRow("auto, no zoom") << "output:keepwindowaspectratio=0" << QSize(1000, 750) << QSize(640, 480)
                                   << QSize(640, 480);
    // With zoom the frames are larger than the window but stop at the size of the pictures: twice
    // the window would be 1280 x 960, more than the 1000 x 750 there are.
    QTest::newRow("auto, zoom 2: the picture size") << "output:keepwindowaspectratio=0;output:allowzoom=1"
                                                    << QSize(1000, 750) << QSize(640, 480) << QSize(1000, 750);
    // The window height follows from the pictures: 640 x 100 / 200 = 320. The frames stay at 200 x
    // 100 and are not enlarged to the window.
    QTest::newRow("window aspect kept") << "" << QSize(200, 100) << QSize(640, 320) << QSize(200, 100);
    // The aspect ratio is that of the cropped picture: 100 x 100 gives a window of 300 x 300,
    // where the uncropped 200 x 100 would give 300 x 150.
    QTest::newRow("window aspect kept, cropped")
        << "crop:enable=1;crop:width=100;crop:height=100;output:windowwidth=300" << QSize(200, 100) << QSize(300, 300)
        << QSize(100, 100);
    // A set tile width fixes the frames alone: 120 x 100 / 200 = 60 for their height, while the
    // window stays at 640 x 320.
    QTest::newRow("tile width") << "output:tilewidthauto=0;output:tilewidth=120" << QSize(200, 100)
                                << QSize(640, 320) << QSize(120, 60);
}

void TestQuickTimeVrExport::frameAndWindowSizes()
{
    QFETCH(QString, settings);
    QFETCH(QSize, picture);
    QFETCH(QSize, window);
    QFETCH(QSize, frame);
    if (!ToolTest::has(QStringLiteral("python3")))
        SKIP_WITHOUT_TOOL("python3 is not installed");
    PlayerTest::ProjectFolder folder;
    const PlayerTest::ProjectSpec spec = qtvrSpec(2, 1, 1, settings);
    QVERIFY(writePictures(folder, spec, picture, false));
    auto project = folder.project(spec);
    QVERIFY(project);
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), nullptr), 0);
    const QJsonObject tree = walk(folder.path(QStringLiteral("p.mov")));
    // The two QTVR tracks carry the window size in their track headers. The frame size is read
    // from the picture track below, so the two sizes are checked apart.
    for (const QString& handler : {QStringLiteral("mhlrqtvr"), QStringLiteral("mhlrobje")}) {
        const QJsonObject track = trackByHandler(tree, handler);
        QCOMPARE(QSize(track.value("width").toInt(), track.value("height").toInt()), window);
    }
    const QJsonArray size = trackByHandler(tree, QStringLiteral("mhlrvide")).value("size").toArray();
    QCOMPARE(QSize(size.at(0).toInt(), size.at(1).toInt()), frame);
}

void TestQuickTimeVrExport::refusedSizes_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("message");
    // The height of a frame follows from the tile width and the proportions of the picture. A
    // cropped width of 0 has no proportions, so this must be refused before the size is worked
    // out.
    QTest::newRow("crop width 0, tile width set")
        << "crop:enable=1;crop:width=0;crop:height=40;output:tilewidthauto=0;output:tilewidth=100"
        << "output pictures";
    QTest::newRow("crop width 0, automatic") << "crop:enable=1;crop:width=0;crop:height=40" << "output pictures";
    QTest::newRow("window width 0") << "output:windowwidth=0" << "player window";
    // A factor of 0.0001 leaves less than one pixel of a side, whether it is applied to the 64
    // pixels of the picture or the 640 of the window.
    QTest::newRow("zoom to nothing") << "output:allowzoom=1;output:zoommax=0.0001" << "Frames of";
    // Too large says so and what to set: a movie's track holds 32767 pixels a side.
    QTest::newRow("window too large")
        << "output:keepwindowaspectratio=0;output:windowwidth=40000"
        << "The player window of 40000 x 480 pixels is too large: this output allows at most 32767 pixels a side. "
           "Set a smaller window width and height";
    // The crop is 3 x 40, so a width of 3000 gives a height of 3000 x 40 / 3 = 40000. The advised
    // 2457 is the largest width that fits: it gives 32760, while 2458 would give 32773.
    QTest::newRow("window too large in the pictures' aspect ratio")
        << "crop:enable=1;crop:width=3;crop:height=40;output:windowwidth=3000"
        << "The player window of 3000 x 40000 pixels is too large: this output allows at most 32767 pixels a side. "
           "Set a window width of at most 2457 pixels";
    // The pictures are 64 x 48, so a tile width of 40000 gives a height of 40000 x 48 / 64 =
    // 30000. The width alone is over the limit, and the advice names the limit itself.
    QTest::newRow("frames too large") << "output:tilewidthauto=0;output:tilewidth=40000"
                                      << "Frames of 40000 x 30000 pixels are too large: this output allows at most "
                                         "32767 pixels a side. Set a tile width of at most 32767 pixels";
}

// Sizes no movie can have end the export with a message; nothing is written.
void TestQuickTimeVrExport::refusedSizes()
{
    QFETCH(QString, settings);
    QFETCH(QString, message);
    PlayerTest::ProjectFolder folder;
    const PlayerTest::ProjectSpec spec = qtvrSpec(2, 1, 1, settings);
    QVERIFY(writePictures(folder, spec, QSize(64, 48), false));
    auto project = folder.project(spec);
    QVERIFY(project);
    PlayerTest::RecordingProgress progress;
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), &progress),
             int(QuickTimeVrExport::Refused));
    // Exactly one message is expected, so a refusal must not be reported a second time further up.
    QCOMPARE(progress.errors.size(), 1);
    QVERIFY2(progress.errors.at(0).contains(message), qPrintable(progress.errors.at(0)));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("p.mov"))));
}

void TestQuickTimeVrExport::cancelKeepsEarlierMovie_data()
{
    QTest::addColumn<int>("after");
    // The numbers count reports to the progress object, with four views in the grid: the second
    // falls among the frames, the ninth among the hotspot frames. When the export reports more or
    // fewer steps, they have to be chosen anew, or the rows no longer test what their names say.
    QTest::newRow("while the frames are made") << 2;
    QTest::newRow("while the hotspot frames are made") << 9;
}

// A cancel leaves the movie of the last export as it was and says so by its result.
void TestQuickTimeVrExport::cancelKeepsEarlierMovie()
{
    QFETCH(int, after);
    PlayerTest::ProjectFolder folder;
    const PlayerTest::ProjectSpec spec = qtvrSpec(4, 1, 1, QStringLiteral("hotspots:enabled=1"));
    QVERIFY(writePictures(folder, spec, QSize(32, 24), true));
    auto project = folder.project(spec);
    QVERIFY(project);
    // This first export is not cancelled and makes the movie that the second one must leave alone.
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), nullptr), 0);
    const QString path = folder.path(QStringLiteral("p.mov"));
    const QByteArray earlier = readAll(path);
    QVERIFY(!earlier.isEmpty());

    // Another window, so that a movie written anyway would differ; the frames are made again.
    for (int c = 0; c < 4; ++c)
        project->image(c, 0, 0)->clearCachedEncodings();
    qtvrOutput(project.get())->setWindowWidth(320);
    CancellingProgress progress(after);
    // A cancel has a result of its own, so that a caller can tell it from success and from a
    // refusal.
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), &progress),
             int(QuickTimeVrExport::Cancelled));
    QVERIFY(progress.isCancelled());
    QCOMPARE(readAll(path), earlier);
}

void TestQuickTimeVrExport::hotspotIds_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<quint32>>("atomIds");   // empty: refused
    QTest::newRow("numbers kept") << QStringList{"7", "3"} << QList<quint32>{7, 3};
    // The highest number given is 7, so the hotspots without one get 8, 9 and 10 in their order:
    // "x" 8, the empty id 9 and "0" 10. A zero thus counts as no number. Starting above the
    // highest keeps the new ids apart from 3 and 7, even though 3 comes last in the list.
    QTest::newRow("no number: above every number") << QStringList{"x", "7", "", "0", "3"}
                                                   << QList<quint32>{8, 7, 9, 10, 3};
    QTest::newRow("duplicate") << QStringList{"4", "2", "4"} << QList<quint32>{};
    // A negative id is refused and not replaced, unlike one that is no number.
    QTest::newRow("negative") << QStringList{"1", "-2"} << QList<quint32>{};
    // 4294967296 is 2 to the power of 32, one more than an atom id of 32 bits can hold.
    QTest::newRow("beyond 32 bits") << QStringList{"4294967296"} << QList<quint32>{};
}

void TestQuickTimeVrExport::hotspotIds()
{
    QFETCH(QStringList, ids);
    QFETCH(QList<quint32>, atomIds);
    PlayerTest::ProjectFolder folder;
    PlayerTest::ProjectSpec spec = qtvrSpec(2, 1, 1, QStringLiteral("hotspots:enabled=1"));
    // The titles are numbered by position, so even hotspots with the same id have different
    // titles.
    for (int i = 0; i < ids.size(); ++i)
        spec.hotspotsXml += hotspotXml(ids.at(i), QStringLiteral("Spot %1").arg(i));
    QVERIFY(writePictures(folder, spec, QSize(32, 24), false));
    auto project = folder.project(spec);
    QVERIFY(project);
    PlayerTest::RecordingProgress progress;
    const int result = exportQuickTimeVr(project.get(), qtvrOutput(project.get()), &progress);
    const QString path = folder.path(QStringLiteral("p.mov"));
    if (atomIds.isEmpty()) {
        QCOMPARE(result, int(QuickTimeVrExport::Refused));
        QCOMPARE(progress.errors.size(), 1);
        QVERIFY(!QFile::exists(path));
        return;
    }
    QCOMPARE(result, 0);
    QuickTimeVrObjectFile movie;
    QCOMPARE(movie.loadObjectMovie(path), 0);
    const auto* list = dynamic_cast<const QTAtomQTContainer*>(movie.qtvrSample()->findAtom("hspa"));
    QVERIFY(list);
    QList<quint32> written;
    // The ids are collected in the order of the atoms, so the comparison also checks that the
    // hotspots keep the order of the project.
    for (int i = 0; i < list->childCount(); ++i)
        written << list->child(i)->atomId();
    QCOMPARE(written, atomIds);
}

// The masks are cut to the crop rectangle like the frames: with the crop on the right half of a
// mask whose halves differ, every pixel of the hotspot frame is the right half's colour.
void TestQuickTimeVrExport::hotspotMasksAreCropped()
{
    PlayerTest::ProjectFolder folder;
    const PlayerTest::ProjectSpec spec =
        qtvrSpec(1, 1, 1, QStringLiteral("crop:enable=1;crop:xpos=32;crop:ypos=0;crop:width=32;crop:height=24;"
                                         "hotspots:enabled=1"));
    // The pictures are written without masks, as the mask made next needs two colours. Its name
    // follows the one writePictures() uses, "cell_c_r_s_hs.png".
    QVERIFY(writePictures(folder, spec, QSize(64, 24), false));
    QImage mask(64, 24, QImage::Format_RGB32);
    mask.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 24; ++y)
        for (int x = 32; x < 64; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 255));
    QVERIFY(mask.save(folder.path(QStringLiteral("cell_0_0_0_hs.png"))));
    auto project = folder.project(spec);
    QVERIFY(project);
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), nullptr), 0);

    QuickTimeVrObjectFile movie;
    QCOMPARE(movie.loadObjectMovie(folder.path(QStringLiteral("p.mov"))), 0);
    const int hotspotTrack = int(movie.root()->findAtom("hott")->readUInt32(8));
    const QImage frame = QImage::fromData(movie.sampleData(hotspotTrack, 0), "PNG");
    QCOMPARE(frame.size(), QSize(32, 24));
    // An indexed image holds numbers into a colour table; pixel() looks the colour up, so the
    // comparison below is with a colour and not an index. It can be exact, because PNG loses
    // nothing and the palette holds this blue.
    QCOMPARE(frame.format(), QImage::Format_Indexed8);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            QCOMPARE(frame.pixel(x, y), qRgb(0, 0, 255));
}

void TestQuickTimeVrExport::hotspotReuse_data()
{
    QTest::addColumn<QString>("reuse");
    QTest::addColumn<int>("frames");
    // For each frame, the cell (index in the grid of 3 x 2 x 2) whose mask it shows.
    QTest::addColumn<QList<int>>("sources");
    QTest::newRow("none") << "none" << 12 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // An index is c + 3 x (r + 2 x s), so 0, 3, 6 and 9 are the first cells of the four rows in
    // both states. Only with columns reused does the number of frames fall, here from 12 to 4.
    QTest::newRow("columns: one frame per row") << "column" << 4 << QList<int>{0, 3, 6, 9};
    // With rows reused as well, one frame is left for each state: cells 0 and 6.
    QTest::newRow("columns and rows") << "column,row" << 2 << QList<int>{0, 6};
    QTest::newRow("rows only: every view, row 0's masks") << "row" << 12
                                                          << QList<int>{0, 1, 2, 0, 1, 2, 6, 7, 8, 6, 7, 8};
    // The second state repeats the masks of the first, so frames 6 to 11 show cells 0 to 5 again.
    QTest::newRow("states only") << "state" << 12 << QList<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
    // The second state keeps frames of its own, which show the masks of the first: 0 and 3 appear
    // twice, and the number stays at 4.
    QTest::newRow("columns and states") << "column,state" << 4 << QList<int>{0, 3, 0, 3};
}

void TestQuickTimeVrExport::hotspotReuse()
{
    QFETCH(QString, reuse);
    QFETCH(int, frames);
    QFETCH(QList<int>, sources);
    PlayerTest::ProjectFolder folder;
    const PlayerTest::ProjectSpec spec =
        qtvrSpec(3, 2, 2, QStringLiteral("hotspots:enabled=1;hotspots:reuse=%1").arg(reuse));
    QVERIFY(writePictures(folder, spec, QSize(16, 12), true));
    auto project = folder.project(spec);
    QVERIFY(project);
    QCOMPARE(exportQuickTimeVr(project.get(), qtvrOutput(project.get()), nullptr), 0);

    QuickTimeVrObjectFile movie;
    QCOMPARE(movie.loadObjectMovie(folder.path(QStringLiteral("p.mov"))), 0);
    const int hotspotTrack = int(movie.root()->findAtom("hott")->readUInt32(8));
    QCOMPARE(movie.trackById(hotspotTrack)->sampleCount(), qint64(frames));
    // No sample may follow the expected ones; the reader gives an empty array for an index past
    // the end.
    QVERIFY(movie.sampleData(hotspotTrack, frames).isEmpty());
    for (int i = 0; i < frames; ++i) {
        const QImage frame = QImage::fromData(movie.sampleData(hotspotTrack, i), "PNG");
        QVERIFY(!frame.isNull());
        // The masks here have a single colour, so one pixel in the middle of the 16 x 12 frame is
        // enough to tell which cell it came from.
        QCOMPARE(frame.pixel(8, 6), maskColours[sources.at(i)]);
    }
}

QTEST_MAIN(TestQuickTimeVrExport)
#include "tst_quicktimevrexport.moc"
