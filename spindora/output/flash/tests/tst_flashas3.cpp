// The Flash 9/10 writer: a fixture project exported and read back by the independent walker, and
// the inputs that must end in an error with no movie under the output's name.
#include "FlashTestSupport.h"

#include "spindora/output/flash/TwFlashAS3Object.h"

#include <QSettings>
#include <QXmlStreamReader>
#include <QtTest>

using namespace FlashTest;

namespace {

// Cropping on (40 x 30 of the 64 x 48 pictures), hotspots on, a window of 400 pixels whose height
// follows the pictures' aspect ratio.
const QString fixtureSettings = QStringLiteral(
    "crop:enable=1;crop:xpos=4;crop:ypos=6;crop:width=40;crop:height=30;hotspots:enabled=1;"
    "output:windowwidth=400;output:windowheight=999;output:keepwindowaspectratio=1;output:framerate=25;"
    "output:custommenutext=Tom & Jerry;userdata:title=Spinning top;userdata:copyright=Ann");

} // namespace

// The full export, the character sets and the failures are separate tests. Only failures() changes
// a stored setting, which cleanup() takes back.
class TestFlashAS3 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PlayerTest::initTestCase(QStringLiteral("tst_flashas3")); }
    // Qt Test calls this after each test function and each data row, even when a check failed.
    // Without it the template chosen by one row of failures() would still be in force for the next
    // export.
    void cleanup() { QSettings().remove(QStringLiteral("flash9/template")); }
    void walkerTable();
    void skinTextsKeepEveryCharacter_data();
    void skinTextsKeepEveryCharacter();
    void failures_data();
    void failures();
};

// Exports one project with a skin and follows it through the movie: header, assets, the texts
// placed in the code, metadata, form values and file attributes.
void TestFlashAS3::walkerTable()
{
    ProjectFolder folder;
    auto project = flashProject(folder, 3, 2, fixtureSettings);
    QVERIFY(project);
    RtvConfigObjectOutputFlash* flash = flashOf(project.get());
    QVERIFY(flash);
    // Two texts are evaluated as script, one joining strings and one reading the output's name.
    // writeSkin adds a plain text that looks like script, to show that it is left alone.
    QVERIFY(writeSkin(folder.path(QStringLiteral("skin.twsk")),
                      {QStringLiteral("'Title: ' + userdata.title"), QStringLiteral("outputfile")}));
    flash->setString("skinfile", folder.path(QStringLiteral("skin.twsk")));

    QVariantMap formValues;
    QString error;
    RecordingProgress progress;
    QCOMPARE(exportFlashAS3(project.get(), flash, &progress, &formValues, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(progress.errors.isEmpty());

    const QString movieFile = folder.path(QStringLiteral("out/deeper/movie.swf"));
    const QJsonObject walked = walk(movieFile);
    QVERIFY(!walked.isEmpty());
    // CWS marks a movie whose content after the first eight bytes is zlib-compressed.
    QCOMPARE(walked.value(QStringLiteral("signature")).toString(), QStringLiteral("CWS"));
    QCOMPARE(walked.value(QStringLiteral("version")).toInt(), 10);
    QCOMPARE(walked.value(QStringLiteral("frame_rate")).toInt(), 25 * 256);
    // The number of frames depends on the template, so only the agreement between the header and
    // the ShowFrame tags is checked.
    QCOMPARE(walked.value(QStringLiteral("frame_count")).toInt(), walked.value(QStringLiteral("show_frames")).toInt());
    // Window 400 x 300 (the 40 x 30 crop's ratio) plus the skin's margins, in twips.
    const QJsonArray rect = walked.value(QStringLiteral("rect")).toArray();
    // The rectangle is listed as x minimum, x maximum, y minimum, y maximum, with 20 twips to a
    // pixel. The width is 440 * 20 = 8800 and the height 360 * 20 = 7200.
    QCOMPARE(rect.at(1).toInt(), (400 + 10 + 30) * 20);
    QCOMPARE(rect.at(3).toInt(), (300 + 20 + 40) * 20);

    // Assets: six frames, six previews, six hotspot pictures and the sound.
    const QJsonObject symbols = walked.value(QStringLiteral("symbols")).toObject();
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The class names hold a 0, then the row, then the column: the hotspot picture in row
            // 1, column 2 is TWRPimg__hsimg_0_1_2Class.
            for (const char* kind : {"__img", "__pimg", "__hsimg"}) {
                const QString name = QStringLiteral("TWRPimg%1_0_%2_%3Class").arg(QLatin1String(kind)).arg(r).arg(c);
                QVERIFY2(symbols.contains(name), qPrintable(name));
            }
        }
    }
    QVERIFY(symbols.contains(QStringLiteral("TWRPsndmedia_clickClass")));
    QCOMPARE(walked.value(QStringLiteral("define_sound")).toArray().size(), 1);

    // Frames and hotspot pictures have the cropped size; previews a quarter of it.
    int frames = 0, previews = 0, hotspots = 0;
    // Entries are [tag code, character id, width, height]. Frames and previews share a tag and
    // differ in size, while hotspot pictures share the frames' size and differ in tag. A preview
    // measures 40 / 4 = 10 by 30 / 4 = 7.5, cut to 7.
    for (const QJsonValue& value : walked.value(QStringLiteral("bitmaps")).toArray()) {
        const QJsonArray bitmap = value.toArray();
        const QSize size(bitmap.at(2).toInt(), bitmap.at(3).toInt());
        if (bitmap.at(0).toInt() == SwfTag::DefineBitsJPEG2 && size == QSize(40, 30))
            ++frames;
        else if (bitmap.at(0).toInt() == SwfTag::DefineBitsJPEG2 && size == QSize(10, 7))
            ++previews;
        else if (bitmap.at(0).toInt() == SwfTag::DefineBitsLossless2 && size == QSize(40, 30))
            ++hotspots;
    }
    QCOMPARE(frames, 6);
    QCOMPARE(previews, 6);
    QCOMPARE(hotspots, 6);

    // The texts patched into the code.
    const QStringList strings = abcStrings(walked);
    // This is the placeholder that the export replaces with the configuration. If it were still
    // there, the movie would carry an empty document.
    QVERIFY(!strings.contains(QStringLiteral("<vrobject></vrobject>")));
    // The texts are found by how they begin. When none matches, the result is an empty string and
    // the checks on its content fail.
    const QString configuration = stringStartingWith(strings, QStringLiteral("<?xml"));
    QVERIFY(configuration.contains(QStringLiteral("hideabout=\"1\"")));
    // Escaped once on purpose and once by the document.
    QVERIFY2(configuration.contains(QStringLiteral("custommenutext=\"Tom &amp;amp; Jerry\"")), qPrintable(configuration));
    QVERIFY(configuration.contains(QStringLiteral("scalemode=\"stage\"")));
    const QString skinXml = stringStartingWith(strings, QStringLiteral("<skin"));
    QVERIFY2(skinXml.contains(QStringLiteral("text=\"Title: Spinning top\"")), qPrintable(skinXml));
    // Both relative forms of the output's name are accepted, with and without the step up.
    QVERIFY(skinXml.contains(QStringLiteral("text=\"../out/deeper/movie.swf\"")) ||
            skinXml.contains(QStringLiteral("text=\"out/deeper/movie.swf\"")));
    // The plain text must arrive as written, and not as the title that the same words would give
    // when evaluated.
    QVERIFY(skinXml.contains(QStringLiteral("text=\"userdata.title\"")));
    // The whole element is compared, so a new or reordered attribute shows up here. The level 1.0
    // is written as 1, and the frame number that writeSkin sets doesn't appear.
    QCOMPARE(stringStartingWith(strings, QStringLiteral("<sounds>")),
             QStringLiteral("<sounds>\n<sound id=\"click\" level=\"1\" mode=\"0\" keep=\"1\" loop=\"0\" />"
                            "</sounds>"));

    // Metadata, with the xmp prefix undeclared as players have always read it.
    const QJsonArray metadata = walked.value(QStringLiteral("metadata")).toArray();
    QCOMPARE(metadata.size(), 1);
    const QString meta = metadata.at(0).toString();
    QVERIFY(meta.contains(QStringLiteral("<dc:title>Spinning top</dc:title>")));
    QVERIFY(meta.contains(QStringLiteral("<dc:rights>&#0169; Ann</dc:rights>")));
    QVERIFY(meta.contains(QStringLiteral("<xmp:CreatorTool>")));
    QVERIFY(!meta.contains(QStringLiteral("xmlns:xmp")));

    // Form values: the margins, and the document without the player's attribute.
    QCOMPARE(formValues.value(QStringLiteral("_tw_margin_left")).toInt(), 10);
    QCOMPARE(formValues.value(QStringLiteral("_tw_margin_top")).toInt(), 20);
    QCOMPARE(formValues.value(QStringLiteral("_tw_margin_right")).toInt(), 30);
    QCOMPARE(formValues.value(QStringLiteral("_tw_margin_bottom")).toInt(), 40);
    QVERIFY(!formValues.value(QStringLiteral("_tw_object")).toString().contains(QStringLiteral("hideabout")));

    // The skin texts read copies: the project keeps its nodes.
    QCOMPARE(flash->filename(), QStringLiteral("out/deeper/movie.swf"));

    // UseNetwork cleared ("networkaccess" 0), which the template sets.
    SwfFile movie;
    QVERIFY(movie.load(movieFile));
    QCOMPARE(movie.fileAttributes() & SwfFile::useNetworkFlag, 0u);
    // The flags share one field, so clearing one must leave the others. Without this one a player
    // isn't told that the movie has a metadata tag.
    QVERIFY(movie.fileAttributes() & SwfFile::hasMetadataFlag);
}

// The skin's texts reach the movie's code as the UTF-8 that ActionScript 3 reads, whatever their
// characters: read back by the walker, which decodes the string constants as UTF-8.
void TestFlashAS3::skinTextsKeepEveryCharacter_data()
{
    // Each row goes a step further from ASCII, because a wrong encoding may spare the simpler
    // characters and spoil only the later ones.
    QTest::addColumn<QString>("text");
    QTest::newRow("Latin-1 letters") << QStringLiteral("Grüße, Ørsted à côté");
    // These signs are in the Windows-1252 character set but not in Latin-1, so a conversion
    // through Latin-1 would lose them.
    QTest::newRow("signs beyond Latin-1") << QStringLiteral("20 € – “quoted” ‰");
    QTest::newRow("Greek and Cyrillic") << QStringLiteral("Ελληνικά и кириллица");
    QTest::newRow("Chinese and Japanese") << QStringLiteral("旋转台 回転台");
    // Each of the two signs takes two UTF-16 units in a QString and four bytes in UTF-8, so
    // lengths counted in characters and in bytes differ most here.
    QTest::newRow("beyond the basic plane") << QStringLiteral("Spin 😀 𝄞");
}

// Builds a skin with one plain text instead of calling writeSkin, which would have the row's text
// evaluated as script.
void TestFlashAS3::skinTextsKeepEveryCharacter()
{
    QFETCH(QString, text);
    ProjectFolder folder;
    auto project = flashProject(folder, 1, 1, QString());
    QVERIFY(project);
    RtvConfigObjectOutputFlash* flash = flashOf(project.get());
    Skin skin;
    SkinTest::addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("caption"))->setText(text);
    QCOMPARE(skin.save(folder.path(QStringLiteral("skin.twsk"))), 0);
    flash->setString("skinfile", folder.path(QStringLiteral("skin.twsk")));
    QString error;
    // Neither progress nor form values are passed, so this also covers an export without them.
    QCOMPARE(exportFlashAS3(project.get(), flash, nullptr, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject walked = walk(folder.path(QStringLiteral("out/deeper/movie.swf")));
    QVERIFY(!walked.isEmpty());
    const QString skinXml = stringStartingWith(abcStrings(walked), QStringLiteral("<skin"));
    // The player's XML reader resolves character references: read the attribute the same way.
    QXmlStreamReader reader(skinXml);
    QString shown;
    // Without skipping, the loop steps down from one first child to the next and stops at the
    // first closing tag. The caption is found because it is the only element added under the root.
    // If it isn't found, shown stays empty and the final comparison fails, as no row has an empty
    // text.
    while (reader.readNextStartElement()) {
        if (reader.attributes().value(QStringLiteral("id")) == QLatin1String("caption")) {
            shown = reader.attributes().value(QStringLiteral("text")).toString();
            break;
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(shown, text);
}

// An empty templateFile keeps the built-in template; otherwise it names a file in the project's
// folder. The skin texts are all evaluated as script, and the message is a part of the expected
// error.
void TestFlashAS3::failures_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QStringList>("skinTexts");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("outputFile");
    QTest::addColumn<QString>("message");

    // A script that simply yields a string, so that rows using it fail for their own reason and
    // not because of the skin.
    const QStringList fine = {QStringLiteral("'fine'")};
    QTest::newRow("missing template") << QStringLiteral("nowhere.swf") << fine << QString()
                                      << QStringLiteral("out/movie.swf") << QStringLiteral("cannot be read");
    QTest::newRow("foreign template") << QStringLiteral("p.rtvr") << fine << QString()
                                      << QStringLiteral("out/movie.swf") << QStringLiteral("cannot be read");
    // A readable movie, but without the text to be replaced. The error must name the missing
    // placeholder.
    QTest::newRow("template without placeholders")
        << QStringLiteral("flash8.swf") << fine << QString() << QStringLiteral("out/movie.swf")
        << QStringLiteral("<vrobject></vrobject>");
    // The text of the script's exception must be passed on in the error.
    QTest::newRow("skin text throws") << QString() << QStringList{QStringLiteral("throw new Error('broken')")}
                                      << QString() << QStringLiteral("out/movie.swf") << QStringLiteral("broken");
    // The export has to break off a script that never ends and quote it in the error. If it
    // didn't, the test run would hang here.
    QTest::newRow("skin text loops") << QString() << QStringList{QStringLiteral("for (;;) {}")} << QString()
                                     << QStringLiteral("out/movie.swf") << QStringLiteral("for (;;) {}");
    QTest::newRow("folder cannot be made") << QString() << fine << QString()
                                           << QStringLiteral("blocker/movie.swf") << QStringLiteral("blocker");
    QTest::newRow("folder not writable") << QString() << fine << QString() << QStringLiteral("locked/movie.swf")
                                         << QStringLiteral("cannot be written");
    QTest::newRow("output name is a folder") << QString() << fine << QString() << QStringLiteral("taken/movie.swf")
                                             << QStringLiteral("cannot be written");
    QTest::newRow("window width 0") << QString() << fine << QStringLiteral("output:windowwidth=0")
                                    << QStringLiteral("out/movie.swf") << QStringLiteral("window");
}

// Sets up the same obstacles for each row, runs the export and expects -1, a message in both
// places and no file left behind.
void TestFlashAS3::failures()
{
    QFETCH(QString, templateFile);
    QFETCH(QStringList, skinTexts);
    QFETCH(QString, settings);
    QFETCH(QString, outputFile);
    QFETCH(QString, message);

    ProjectFolder folder;
    auto project = flashProject(folder, 2, 1, settings);
    QVERIFY(project);
    RtvConfigObjectOutputFlash* flash = flashOf(project.get());
    flash->setString("filename", outputFile);
    QVERIFY(writeSkin(folder.path(QStringLiteral("skin.twsk")), skinTexts));
    flash->setString("skinfile", folder.path(QStringLiteral("skin.twsk")));
    if (!templateFile.isEmpty()) {
        if (templateFile == QLatin1String("flash8.swf"))
            QVERIFY(QFile::copy(QStringLiteral(":/resources/flashtemplates/object8_empty.swf"), folder.path(templateFile)));
        // The template is chosen through the stored setting, as exportFlashAS3 has no argument for
        // it. cleanup() removes the setting again after the row.
        QSettings().setValue(QStringLiteral("flash9/template"), folder.path(templateFile));
    }
    QFile blocker(folder.path(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("locked"))));
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("taken/movie.swf"))));
    // The folder can still be entered and listed, but no file can be created in it.
    QFile::setPermissions(folder.path(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner);
    // Some accounts, such as root, may write despite the permissions. The export would then
    // succeed, so the row is skipped instead of failing.
    if (outputFile.startsWith(QLatin1String("locked")) && QFileInfo(folder.path(QStringLiteral("locked"))).isWritable())
        QSKIP("running with rights that write into read-only folders");

    QVariantMap formValues;
    QString error;
    RecordingProgress progress;
    const int result = exportFlashAS3(project.get(), flash, &progress, &formValues, &error);
    // The rights are given back before the first check, because a failing check leaves the
    // function at once and the folder would stay read-only.
    QFile::setPermissions(folder.path(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result, -1);
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(progress.errors.contains(error));
    QVERIFY(!QFileInfo(folder.path(outputFile)).isFile());
    // Catches partly written or temporary files, hidden ones included. The folder standing in for
    // the movie in the "taken" row isn't listed, as only files are asked for.
    QVERIFY(QDir(QFileInfo(folder.path(outputFile)).absolutePath())
                .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

QTEST_GUILESS_MAIN(TestFlashAS3)
#include "tst_flashas3.moc"
