// The QuickTime VR object-movie reader and a movie as the input of a project: what a movie we
// wrote gives back (fields, frames, user data in Apple Roman), the user data rules, and the grid,
// start view and title a project takes from it.
#include "QuickTimeTestSupport.h"
#include "QtvrTestMovie.h"
#include "MessageCapture.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/image/TwImage.h"
#include "spindora/output/quicktime/QuickTimeMovieInput.h"
#include "spindora/project/TwObjectProject.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace {

// Writes a float into the object info of a saved movie.
bool patchObjectInfo(const QString& path, int field, float value)
{
    // An atom begins with its four-byte size followed by its type, so it starts four bytes before
    // the text "obji". The field offset counts from that start, as readFloat32() counts it in
    // roundTrip(). Four bytes are replaced in place, so the file keeps its length and the sample
    // offsets stored in the movie still fit.
    QByteArray bytes = readAll(path);
    const int at = bytes.indexOf("obji") - 4;
    // indexOf() gives -1 when the type is absent, which makes -5 here; the caller gets false and
    // the file stays as it was.
    if (at < 0)
        return false;
    // memcpy takes over the bit pattern of the float without a pointer cast; the swap then puts it
    // in the big-endian order of QuickTime files.
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToBigEndian(bits, bytes.data() + at + field);
    return writeAll(path, bytes);
}

// Texts outside ASCII that the Apple Roman code page holds.
QMap<QByteArray, QString> allUserData()
{
    // The keys are the three-letter codes of the user data types; roundTrip() pairs them with the
    // fields, for example "day" with dateTime() and "inf" with information().
    return {{"aut", QStringLiteral("J\u00fcrgen M\u00f8ller")},
            {"cpy", QStringLiteral("\u00a9 2024 Caf\u00e9 \u2122")},
            {"cmt", QStringLiteral("Preis: 12 \u20ac \u2014 \u03c0 \u00f7 \u221e")},
            {"day", QStringLiteral("1. M\u00e4rz 2024")},
            {"nam", QStringLiteral("Teekanne \u2013 Gr\u00f6\u00dfe L")},
            {"src", QStringLiteral("Studio \u00c5")},
            {"des", QStringLiteral("\u201cquoted\u201d \u2026")},
            {"inf", QStringLiteral("\u00bfQu\u00e9?")}};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase() first, and a
// test with a _data function once for each of its rows. The tests share one temporary folder that
// goes away with the object, so two tests that use the same file name overwrite each other's file.
// As the class with Q_OBJECT stands in a .cpp file, its moc output has to be included at the end.
class TestQuickTimeVr : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip();
    void userDataRules();
    void projectInput();
    void projectStartView_data();
    void projectStartView();
    void projectWithUnreadableMovie();
    void projectMovieErrors_data();
    void projectMovieErrors();

private:
    QString writeMovie(const QString& name, const QtvrTest::MovieSettings& settings);
    QTemporaryDir m_dir;
};

void TestQuickTimeVr::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Done before the first project is loaded: the project tests below expect project.movie() to
    // be a QuickTimeMovieInput.
    registerQuickTimeMovieInput();
}

// Gives the path of the saved movie, or a null string when save() returns anything but 0. QVERIFY
// cannot be used here, because on failure it returns without a value; the check is left to the
// caller.
QString TestQuickTimeVr::writeMovie(const QString& name, const QtvrTest::MovieSettings& settings)
{
    QuickTimeVrObjectFile file;
    QtvrTest::buildObjectMovie(file, settings);
    const QString path = m_dir.filePath(name);
    return file.save(path) == 0 ? path : QString();
}

void TestQuickTimeVr::roundTrip()
{
    QtvrTest::MovieSettings settings;
    // The three counts differ, so a reader that mixed them up would fail the field checks below.
    // They make 4 x 3 x 2 = 24 frames, the number the loops here run to.
    settings.columns = 4;
    settings.rows = 3;
    settings.states = 2;
    settings.hotspots = true;
    settings.controlSettings = 0x21;
    settings.movieType = 5;
    settings.userData = allUserData();
    for (int i = 0; i < 24; ++i)
        settings.frames << QtvrTest::jpegFrame(settings.width, settings.height, i);
    const QString path = writeMovie(QStringLiteral("roundtrip.mov"), settings);
    QVERIFY(!path.isEmpty());

    QuickTimeVrObjectFile movie;
    QCOMPARE(movie.loadObjectMovie(path), 0);
    QCOMPARE(movie.qtvrTrackId(), 1);
    QCOMPARE(movie.objectTrackId(), 2);
    QVERIFY(movie.qtvrSample());
    QVERIFY(movie.objectSample());
    QVERIFY(movie.vrWorld());
    QVERIFY(movie.qtvrSample()->findAtom("ndhd"));
    QVERIFY(movie.qtvrSample()->findAtom("hspa"));
    const auto* vrsg = dynamic_cast<const QTVrStringAtom*>(movie.qtvrSample()->findAtom("vrsg"));
    QVERIFY(vrsg);
    QCOMPARE(vrsg->string(), QByteArray("Spout"));
    const auto* url = dynamic_cast<const QTVrUrlAtom*>(movie.qtvrSample()->findAtom("url "));
    QVERIFY(url);
    QCOMPARE(url->string(), QByteArray("http://example.com/"));
    QVERIFY(movie.vrWorld()->findAtom("vrsc"));
    QCOMPARE(movie.vrWorld()->findAtom("nloc")->readUInt32(24), fourCharCode("obje"));

    // The offsets count from the start of the atom, header included: 24 is the movie type, 26 the
    // states, 36 the columns, 40 the rows and 104 the control settings. The 45 at offset 56 is the
    // default pan, the middle of column 0 of 4: 360 / 4 / 2.
    const QTAtomQT* obji = movie.objectSample()->findAtom("obji");
    QVERIFY(dynamic_cast<const QTObjectInfoAtom*>(obji));
    QCOMPARE(obji->readUInt16(24), 5u);
    QCOMPARE(obji->readUInt16(26), 2u);
    QCOMPARE(obji->readUInt32(36), 4u);
    QCOMPARE(obji->readUInt32(40), 3u);
    QCOMPARE(obji->readFloat32(52), 360.0f);
    QCOMPARE(obji->readFloat32(56), 45.0f);
    QCOMPARE(obji->readUInt32(104), 0x21u);

    // These two track references hold a track number right after their eight-byte header. It is
    // the number that sampleData() and trackById() take below: 3 for the pictures, 4 for the
    // hotspot frames.
    QCOMPARE(int(movie.root()->findAtom("imgt")->readUInt32(8)), 3);
    QCOMPARE(int(movie.root()->findAtom("hott")->readUInt32(8)), 4);
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(movie.sampleData(3, i), settings.frames.at(i));
        QCOMPARE(movie.sampleData(4, i), QtvrTest::pngFrame(settings.width, settings.height, i));
    }
    // Samples count from 0, so 24 is one past the last one; the answer is an empty array, which
    // hotspotReuse() in the export test also relies on to find the end of a track.
    QCOMPARE(movie.sampleData(3, 24), QByteArray());
    const QTImageDescriptionAtom* description = movie.trackById(3)->imageDescription();
    QVERIFY(description);
    QCOMPARE(description->compressorName(), QByteArray("Photo - JPEG"));
    QCOMPARE(movie.trackById(4)->imageDescription(), nullptr);   // PNG: none

    QDomDocument document;
    // The node is built on a DOM element, so the document is declared first and outlives it. The
    // element starts empty, and the texts compared below can come from the movie alone.
    QDomElement element = document.createElement(QStringLiteral("userdata"));
    document.appendChild(element);
    RtvConfigObjectUserdata node(element);
    QCOMPARE(movie.readUserData(&node), 0);
    const QMap<QByteArray, QString> texts = allUserData();
    QCOMPARE(node.author(), texts.value("aut"));
    QCOMPARE(node.copyright(), texts.value("cpy"));
    QCOMPARE(node.comment(), texts.value("cmt"));
    QCOMPARE(node.dateTime(), texts.value("day"));
    QCOMPARE(node.title(), texts.value("nam"));
    QCOMPARE(node.source(), texts.value("src"));
    QCOMPARE(node.description(), texts.value("des"));
    QCOMPARE(node.information(), texts.value("inf"));

    // Written again from what was read, the movie keeps its bytes.
    const QString copy = m_dir.filePath(QStringLiteral("copy.mov"));
    QCOMPARE(movie.save(copy), 0);
    // Loaded into a fresh object, so that nothing left over from the first load can make the
    // comparison succeed.
    QuickTimeVrObjectFile again;
    QCOMPARE(again.loadObjectMovie(copy), 0);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(again.sampleData(3, i), settings.frames.at(i));
}

void TestQuickTimeVr::userDataRules()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("userdata"));
    document.appendChild(element);
    RtvConfigObjectUserdata node(element);
    // Both fields get a value beforehand, so that the checks can tell a field left alone from one
    // that was cleared.
    node.setTitle(QStringLiteral("kept"));
    node.setAuthor(QStringLiteral("Ann"));

    // No udta: untouched.
    QuickTimeFile file;
    file.createEmpty();
    const QString bare = m_dir.filePath(QStringLiteral("bare.mov"));
    QCOMPARE(file.save(bare), 0);
    QuickTimeFile loaded;
    QCOMPARE(loaded.load(bare), 0);
    QCOMPARE(loaded.readUserData(&node), 0);
    QCOMPARE(node.title(), QStringLiteral("kept"));

    // An empty udta clears; letters other than the eight are ignored; a later atom wins.
    file.setUserDataText(userDataType("xyz"), QStringLiteral("ignored"));
    // The earlier file is overwritten, and the movie now has a udta with none of the known texts
    // in it. Both fields must come back empty, although the reader found nothing to put in their
    // place.
    QCOMPARE(file.save(bare), 0);
    QCOMPARE(loaded.load(bare), 0);
    QCOMPARE(loaded.readUserData(&node), 0);
    QCOMPARE(node.title(), QString());
    QCOMPARE(node.author(), QString());

    // The udta is there because of the setUserDataText() call above. Without it the cast would
    // give null and the loop below would have no container to add to.
    auto* moov = dynamic_cast<QTAtomContainer*>(file.root()->findAtom("moov"));
    auto* udta = dynamic_cast<QTAtomContainer*>(moov->findAtom("udta"));
    for (const char* text : {"first", "second"}) {
        // The atoms are built by hand to get two of the same type into one udta. The 16-bit text
        // length stands at offset 8 and the text itself at 12, so "first" writes a length of 5 and
        // "second" one of 6. The atom is not deleted here, since it belongs to the tree after
        // addChild().
        auto* atom = new QTUserDataAtom(userDataType("nam"));
        atom->writeUInt16(8, quint32(qstrlen(text)));
        atom->writeBytes(12, text);
        udta->addChild(atom);
    }
    QCOMPARE(file.save(bare), 0);
    QCOMPARE(loaded.load(bare), 0);
    QCOMPARE(loaded.readUserData(&node), 0);
    QCOMPARE(node.title(), QStringLiteral("second"));

    // No movie atom at all.
    QVERIFY(writeAll(bare, QByteArray("no movie here")));
    // Until now this object held the movie with the title "second". The failed load has to drop
    // it; otherwise readUserData() would find the old user data, return 0 and overwrite the "kept"
    // set next.
    QCOMPARE(loaded.load(bare), int(QuickTimeFile::NoMovie));
    node.setTitle(QStringLiteral("kept"));
    QCOMPARE(loaded.readUserData(&node), 1);
    QCOMPARE(node.title(), QStringLiteral("kept"));
}

void TestQuickTimeVr::projectInput()
{
    QtvrTest::MovieSettings settings;
    settings.columns = 6;
    settings.rows = 2;
    settings.states = 2;
    settings.startColumn = 3;
    settings.startState = 1;
    settings.controlSettings = 0x21;
    settings.movieType = 2;
    settings.hotspots = true;
    settings.userData.insert("nam", QStringLiteral("Teekanne \u2013 Gr\u00f6\u00dfe L"));
    const QString path = writeMovie(QStringLiteral("input.mov"), settings);
    QVERIFY(!path.isEmpty());

    TwObjectProject project;
    // The project comes with settings that contradict the movie: an old title, vertical wrap and a
    // reversed horizontal direction. The checks below expect the movie's values instead. The path
    // is escaped because it becomes part of the XML, where a character such as & would break the
    // document.
    const QString xml = QStringLiteral("<rotavueconfig><object><filename>%1</filename><input><type>qtvr</type>"
                                       "</input><userdata><title>old</title></userdata><control><wrapvertical>1"
                                       "</wrapvertical><reversehorizontal>1</reversehorizontal></control></object>"
                                       "</rotavueconfig>")
                            .arg(path.toHtmlEscaped());
    QCOMPARE(project.setXml(xml), 0);
    QCOMPARE(project.columns(), 6);
    QCOMPARE(project.rows(), 2);
    QCOMPARE(project.states(), 2);
    const RtvConfigObject* config = project.configuration();
    QCOMPARE(config->userdata->title(), settings.userData.value("nam"));
    QCOMPARE(config->control->startColumn(), 3);
    QCOMPARE(config->control->startRow(), 0);
    // The project counts states from 0, so the start state 1 is the second of the two.
    QCOMPARE(config->control->startState(), 1);
    QCOMPARE(config->control->controlType(), 2);
    // The control settings 0x21 have two bits set, and two flags come back true. The two flags
    // that the XML switched on come back false, so the movie's settings replace those of the
    // project and are not merged with them.
    QVERIFY(config->control->wrapHorizontal());
    QVERIFY(config->control->swapVerticalHorizontal());
    QVERIFY(!config->control->wrapVertical());
    QVERIFY(!config->control->reverseHorizontal());

    // The cells' pictures are the movie's frames: cell (c, r, s) is frame c + 6 (r + 2 s).
    const auto* movie = dynamic_cast<const QuickTimeMovieInput*>(project.movie());
    QVERIFY(movie);
    // Frame 7 is cell (1, 1, 0), the one loaded next: 1 + 6 (1 + 2 x 0) = 7.
    QCOMPARE(movie->imageSample(7), movie->movie()->sampleData(3, 7));
    std::unique_ptr<TwImage> picture(project.image(1, 1, 0)->loadImage(nullptr));
    QVERIFY(picture);
    QCOMPARE(picture->width(), settings.width);
    QCOMPARE(picture->height(), settings.height);
    QVERIFY(!movie->hotspotSample(0).isEmpty());
}

void TestQuickTimeVr::projectStartView_data()
{
    QTest::addColumn<float>("defaultPan");
    QTest::addColumn<int>("startColumn");
    // With 36 columns a column is 10 degrees wide, so a pan of 90 gives column 90 / 10 = 9. A pan
    // of 360 would give column 36, one past the last, and -10 lies before the first; in both cases
    // the 5 from the project's XML stays.
    QTest::newRow("pan 90 of 36 columns") << 90.0f << 9;
    QTest::newRow("pan 360: out of range, kept") << 360.0f << 5;
    QTest::newRow("negative pan: kept") << -10.0f << 5;
}

void TestQuickTimeVr::projectStartView()
{
    QFETCH(float, defaultPan);
    QFETCH(int, startColumn);
    QtvrTest::MovieSettings settings;
    settings.columns = 36;
    settings.width = 8;
    settings.height = 8;
    const QString path = writeMovie(QStringLiteral("pan.mov"), settings);
    // Offset 56 is the default pan. It is patched in the saved file because the settings of the
    // test movie take a start column, from which values such as 360 or -10 cannot be reached.
    QVERIFY(patchObjectInfo(path, 56, defaultPan));

    TwObjectProject project;
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><filename>%1</filename><input><type>qtvr</type>"
                                           "</input><control><startcolumn>5</startcolumn></control></object>"
                                           "</rotavueconfig>")
                                .arg(path.toHtmlEscaped())),
             0);
    QCOMPARE(project.columns(), 36);
    QCOMPARE(project.configuration()->control->startColumn(), startColumn);
}

void TestQuickTimeVr::projectWithUnreadableMovie()
{
    const QString path = m_dir.filePath(QStringLiteral("garbage.mov"));
    QVERIFY(writeAll(path, QByteArray(5000, '\x7f')));
    TwObjectProject project;
    // The load still returns 0 when the movie cannot be read: the project stays usable with a grid
    // of one column, its own user data and a null movie().
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><filename>%1</filename><input><type>qtvr</type>"
                                           "</input><userdata><title>kept</title></userdata></object>"
                                           "</rotavueconfig>")
                                .arg(path.toHtmlEscaped())),
             0);
    QCOMPARE(project.columns(), 1);
    QCOMPARE(project.configuration()->userdata->title(), QStringLiteral("kept"));
    QVERIFY(!project.movie());
}

void TestQuickTimeVr::projectMovieErrors_data()
{
    QTest::addColumn<QString>("name");    // the file the project names, in the test folder
    QTest::addColumn<QByteArray>("bytes"); // its contents; empty: "good" is a movie, else none
    QTest::addColumn<QString>("error");    // empty: the movie opens
    QTest::newRow("an object movie") << "good.mov" << QByteArray() << QString();
    // This text ends after the colon, as the cause that follows is not fixed here; the test checks
    // separately that there is one.
    QTest::newRow("missing") << "absent.mov" << QByteArray() << "The QuickTime VR movie \"%1\" cannot be read: ";
    QTest::newRow("not a movie") << "noise.mov" << QByteArray(5000, '\x7f')
                                 << "The QuickTime VR movie \"%1\" cannot be read: it is not a QuickTime movie";
    // The bytes "plain" are a marker and are not written to the file: the test saves an empty
    // QuickTime movie in their place, which loads but has no object tracks.
    QTest::newRow("a movie, but no object movie")
        << "plain.mov" << QByteArray("plain") << "The QuickTime VR movie \"%1\" cannot be read: it is not a QuickTime VR object movie";
    QTest::newRow("no movie named") << QString() << QByteArray() << "The project names no QuickTime VR movie as its input.";
}

// Why a movie input has no pictures: the file and the cause, for the window and the batch export.
void TestQuickTimeVr::projectMovieErrors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = name.isEmpty() ? QString() : m_dir.filePath(name);
    // For "absent.mov" and for the empty name none of the branches applies, so no file is made.
    if (name == QLatin1String("good.mov")) {
        QtvrTest::MovieSettings settings;
        QVERIFY(!writeMovie(name, settings).isEmpty());
    } else if (bytes == "plain") {
        QuickTimeFile plain;
        plain.createEmpty();
        QCOMPARE(plain.save(path), 0);
    } else if (!bytes.isEmpty()) {
        QVERIFY(writeAll(path, bytes));
    }
    TwObjectProject project;
    // The capture has to exist before setXml(), because the messages are given while the project
    // loads.
    const WarningCapture warnings;
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><filename>%1</filename><input><type>qtvr</type>"
                                           "</input></object></rotavueconfig>")
                                .arg(path.toHtmlEscaped())),
             0);
    if (error.isEmpty()) {
        QVERIFY(project.movie());
        QCOMPARE(project.movieError(), QString());
        QVERIFY(project.loadWarnings().isEmpty());
        return;
    }
    QVERIFY(!project.movie());
    // QString::arg() prints a warning of its own when the text has no place for the argument, and
    // warnings are being captured here; the text without %1 is therefore taken as it is.
    const QString expected = error.contains(QLatin1String("%1")) ? error.arg(path) : error;
    QVERIFY2(project.movieError().startsWith(expected), qPrintable(project.movieError()));
    // A cause follows the file.
    QVERIFY(!project.movieError().trimmed().endsWith(QLatin1Char(':')));
    // The same text has to appear in three places: movieError(), the load warnings and the message
    // output.
    QCOMPARE(project.loadWarnings(), QStringList{project.movieError()});
    // One message, the project's, not the reader's own before it.
    QCOMPARE(warnings.lines(), QStringList{project.movieError()});
    // Another input forgets it.
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type></input></object>"
                                           "</rotavueconfig>")),
             0);
    QCOMPARE(project.movieError(), QString());
}

QTEST_MAIN(TestQuickTimeVr)
#include "tst_quicktimevr.moc"
