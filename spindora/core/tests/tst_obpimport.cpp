// Import of Orbicam project files (.obp) into the configuration of a new project: what each key
// carries over, what a foreign or broken file does (imports what it can, never crashes or hangs),
// and the files that cannot be read at all.
#include "spindora/core/ObpImport.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

using Entries = QMap<QString, QString>;

// The configuration of a new project (the embedded template: 12 x 1 x 1 images, hotspots off).
struct Project {
    // Declared before root, so it is built first and destroyed last: root is constructed on this
    // document.
    QDomDocument document;
    std::unique_ptr<RtvConfigObject> root;

    Project()
    {
        // Relies on initTestCase() having registered the resources. A missing template ends the
        // whole run, since no test would have a known state to start from.
        QFile file(QStringLiteral(":/resources/new_project.rtvr"));
        if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
            qFatal("the project template is not in the resources");
        root = std::make_unique<RtvConfigObject>(document);
    }

    // Takes the text through parsing and applying, leaving out the file checks of importFile().
    // The grid may be null; only gridCallsInOrder() passes one.
    void import(const QByteArray& text, ObpImportGrid* grid = nullptr)
    {
        ObpImport::applyEntries(ObpImport::parseEntries(text), root.get(), grid);
    }

    // The file name of the image node for the cell, or "<none>".
    QString imageOf(int column, int row, int state) const
    {
        QString found = QStringLiteral("<none>");
        const QString id = QStringLiteral("%1,%2,%3,0").arg(column).arg(row).arg(state);
        for (RtvConfigObjectInputImage* image : root->input->images->images) {
            if (image->orderId() == id)
                found = image->filename();
        }
        return found;
    }
};

// Records the calls the import makes on the project's grid.
class RecordingGrid : public ObpImportGrid {
public:
    // The root is borrowed, not owned, and has to outlive the grid.
    explicit RecordingGrid(RtvConfigObject* root)
        : m_root(root)
    {
    }
    void loadImagesFromConfig() override
    {
        // The size is read from the configuration at the moment of the call, so the recorded text
        // shows whether the new dimensions had already been set by then.
        calls << QStringLiteral("load %1x%2x%3")
                     .arg(m_root->input->columns())
                     .arg(m_root->input->rows())
                     .arg(m_root->input->states());
    }
    int columns() const override { return m_root->input->columns(); }
    int rows() const override { return m_root->input->rows(); }
    int states() const override { return m_root->input->states(); }
    void setImageFilePath(int column, int row, int state, const QString& path) override
    {
        // Only notes the call; no path is stored anywhere else.
        calls << QStringLiteral("cell %1,%2,%3 %4").arg(column).arg(row).arg(state).arg(path);
    }
    void syncImagesToConfig() override { calls << QStringLiteral("sync"); }

    QStringList calls;

private:
    RtvConfigObject* m_root;
};

// Builds the bytes of a project file in Latin-1, the encoding that parseEntries() is tested with.
// No line end follows the last line.
QByteArray lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toLatin1();
}

} // namespace

// A slot whose name ends in _data fills the rows for the slot of the same name, which Qt then runs
// once per row. If initTestCase() fails, none of the other tests run.
class TestObpImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void parseEntries_data();
    void parseEntries();
    void projectFileName_data();
    void projectFileName();

    void sequenceMovie_data();
    void sequenceMovie();
    void imageMovie();
    void gridCallsInOrder();
    void movieObjectZeroKeepsTheGrid();
    void userdataAndControlSwitches();
    void startPosition_data();
    void startPosition();
    void hotspots_data();
    void hotspots();

    void foreignValues_data();
    void foreignValues();
    void cubefileCannotInjectScript_data();
    void cubefileCannotInjectScript();
    void mutatedFilesNeverCrash();

    void importFile();
    void unreadableFiles_data();
    void unreadableFiles();
    void openErrorTexts();

private:
    // Shared by importFile() and unreadableFiles(), which use different file names so that they do
    // not disturb each other. The folder is deleted together with the test object.
    QTemporaryDir m_dir;
};

void TestObpImport::initTestCase()
{
    // Resources that come from a static library may not register by themselves, and Project reads
    // its template from them.
    Q_INIT_RESOURCE(core);
    // Points the standard paths at test locations, so that the settings and data of the user
    // running the test stay untouched.
    QStandardPaths::setTestModeEnabled(true);
    initProjectEnumTables();
    QVERIFY(m_dir.isValid());
}

void TestObpImport::parseEntries_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Entries>("expected");

    QTest::newRow("key and value") << QByteArray("movie.htiles=36") << Entries {{"movie.htiles", "36"}};
    QTest::newRow("blanks and carriage returns are trimmed")
        << QByteArray("  movie.htiles \t=  36 \r\nuserdata.title= A vase\r\n")
        << Entries {{"movie.htiles", "36"}, {"userdata.title", "A vase"}};
    QTest::newRow("the value keeps later equals signs") << QByteArray("hotspot.0.url=http://x/?a=b")
                                                        << Entries {{"hotspot.0.url", "http://x/?a=b"}};
    // A key that is empty after trimming counts as no key, which is why the indented "=value" is
    // dropped as well.
    QTest::newRow("lines without a key are ignored")
        << QByteArray("no equals sign\n=value\n   =value\n\n[section]\nk=v") << Entries {{"k", "v"}};
    // Entries is a map: a repeated key keeps one value, and the order of the lines in the file is
    // lost.
    QTest::newRow("the later line wins") << QByteArray("a=1\nb=2\na=3") << Entries {{"a", "3"}, {"b", "2"}};
    QTest::newRow("keys are case-sensitive") << QByteArray("A=1\na=2") << Entries {{"A", "1"}, {"a", "2"}};
    QTest::newRow("an empty value") << QByteArray("userdata.title=") << Entries {{"userdata.title", ""}};
    QTest::newRow("Latin-1 text") << QByteArray("userdata.author=Jos\xe9 M\xfcller")
                                  << Entries {{"userdata.author", QStringLiteral("Jos\u00e9 M\u00fcller")}};
    // The length 9 is given because the constructor would otherwise stop at the NUL and hand over
    // only "a=x".
    QTest::newRow("NUL bytes stay inside the value") << QByteArray("a=x\0y\nb=2", 9)
                                                      << Entries {{"a", QString::fromLatin1("x\0y", 3)}, {"b", "2"}};
    QTest::newRow("empty file") << QByteArray() << Entries {};
}

void TestObpImport::parseEntries()
{
    QFETCH(QByteArray, text);
    QFETCH(Entries, expected);
    QCOMPARE(ObpImport::parseEntries(text), expected);
}

void TestObpImport::projectFileName_data()
{
    QTest::addColumn<QString>("obp");
    QTest::addColumn<QString>("rtvr");
    // The plain literals arrive as QString, which is the type of both columns.
    QTest::newRow("suffix") << "/data/vase.obp" << "/data/vase.rtvr";
    QTest::newRow("every occurrence") << "/data/a.obp/vase.obp" << "/data/a.rtvr/vase.rtvr";
    QTest::newRow("case-sensitive") << "/data/VASE.OBP" << "/data/VASE.OBP";
}

void TestObpImport::projectFileName()
{
    QFETCH(QString, obp);
    QFETCH(QString, rtvr);
    QCOMPARE(ObpImport::projectFileName(obp), rtvr);
}

// The pattern is a script expression, not a file name. The cube file name becomes its quoted first
// part and stitcher.tiff chooses the ending. Read as JavaScript, the second plus is a sign that
// turns the row into a number, so row 0 and column 5 give vase_0_5.jpg.
void TestObpImport::sequenceMovie_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("jpeg") << QByteArray("movie.object=1\nmovie.htiles=36\ncubefile=vase\nstitcher.tiff=0")
                          << "'vase_' + + (row) + '_' + (column) + '.jpg'";
    QTest::newRow("tiff") << QByteArray("movie.object=1\nmovie.htiles=36\ncubefile=vase\nstitcher.tiff=1")
                          << "'vase_' + + (row) + '_' + (column) + '.tif'";
    // Without the two keys the name part is empty, leaving just the underscore, and the ending is
    // .jpg.
    QTest::newRow("no cube file") << QByteArray("movie.object=1\nmovie.htiles=36")
                                  << "'_' + + (row) + '_' + (column) + '.jpg'";
}

void TestObpImport::sequenceMovie()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, pattern);
    Project project;
    project.import(text);
    QCOMPARE(project.root->input->columns(), 36);
    // The text names neither rows nor states, and a missing count becomes 1.
    QCOMPARE(project.root->input->rows(), 1);
    QCOMPARE(project.root->input->states(), 1);
    QCOMPARE(project.root->input->inputType(), 3);
    QCOMPARE(project.root->input->sequencePattern(), pattern);
}

void TestObpImport::imageMovie()
{
    Project project;
    project.import(lines({"movie.object=3", "movie.htiles=12", "movie.vtiles=2", "object.state.count=2",
                          "object.image.0.0.5.0=x.jpg", "object.image.1.1.11.0=../shots/last one.jpg",
                          "object.image.0.0.12.0=outside.jpg", "object.image.2.0.0.0=no such state.jpg",
                          "object.image.0.0.05.0=not canonical.jpg", "object.image.0.0.6.1=another animation.jpg",
                          "object.image.0.0.7=short.jpg"}));
    QCOMPARE(project.root->input->inputType(), 0);
    QCOMPARE(project.root->input->columns(), 12);
    QCOMPARE(project.root->input->rows(), 2);
    QCOMPARE(project.root->input->states(), 2);
    QCOMPARE(project.imageOf(5, 0, 0), QStringLiteral("x.jpg"));
    // Paths are taken as they stand, not resolved against the .obp file's folder.
    QCOMPARE(project.imageOf(11, 1, 1), QStringLiteral("../shots/last one.jpg"));
    QCOMPARE(project.imageOf(6, 0, 0), QString()); // a template cell without a file
    QCOMPARE(project.imageOf(7, 0, 0), QString());
    // Keys outside the grid must not add nodes, neither for a column nor for a state that does not
    // exist.
    QCOMPARE(project.imageOf(12, 0, 0), QStringLiteral("<none>"));
    QCOMPARE(project.imageOf(0, 0, 2), QStringLiteral("<none>"));
}

void TestObpImport::gridCallsInOrder()
{
    Project project;
    // The grid looks at the same root that the import changes, so its dimensions follow the import
    // step by step.
    RecordingGrid grid(project.root.get());
    // The text names cell 3,2 first, yet the calls are expected in ascending order, because the
    // entries no longer know their order in the file.
    project.import(lines({"movie.object=3", "movie.htiles=4", "movie.vtiles=3", "object.image.0.2.3.0=a.jpg",
                          "object.image.0.0.0.0=b.jpg"}),
                   &grid);
    // The grid is rebuilt with the new size before the cells are set, and written back after.
    QCOMPARE(grid.calls, (QStringList {"load 4x3x1", "cell 0,0,0 b.jpg", "cell 3,2,0 a.jpg", "sync"}));
}

void TestObpImport::movieObjectZeroKeepsTheGrid()
{
    Project project;
    // Image input is set by hand, since movie.object=0 leaves the input type alone just as it
    // leaves the 12 x 1 grid. The image key still applies to that grid.
    project.root->input->setInputType(0);
    project.import(lines({"movie.object=0", "movie.htiles=36", "movie.vtiles=5", "object.image.0.0.2.0=kept.jpg"}));
    QCOMPARE(project.root->input->columns(), 12);
    QCOMPARE(project.root->input->rows(), 1);
    QCOMPARE(project.root->input->inputType(), 0);
    QCOMPARE(project.imageOf(2, 0, 0), QStringLiteral("kept.jpg"));

    // Image keys apply only to a project of image input.
    Project sequence;
    sequence.root->input->setInputType(3);
    sequence.import(lines({"object.image.0.0.2.0=ignored.jpg"}));
    QCOMPARE(sequence.imageOf(2, 0, 0), QString());
}

void TestObpImport::userdataAndControlSwitches()
{
    Project project;
    RtvConfigObjectControl* control = project.root->control;
    // Both switches start on, so that a missing key and a key that says 0 give different results:
    // reverseVertical has to stay on while wrapHorizontal goes off.
    control->setWrapHorizontal(true);
    control->setReverseVertical(true);
    project.root->userdata->setSource(QStringLiteral("kept source"));
    project.import(lines({"userdata.title=Vase", "userdata.comment=c", "userdata.author=a", "userdata.copyright=(c)",
                          "userdata.date=May 2009", "userdata.description=d", "userdata.information=i",
                          "object.control.revh=1", "object.wrap.pan=0", "object.wrap.tilt=1",
                          "object.control.swapvh=2"}));
    RtvConfigObjectUserdata* userdata = project.root->userdata;
    QCOMPARE(userdata->title(), QStringLiteral("Vase"));
    QCOMPARE(userdata->comment(), QStringLiteral("c"));
    QCOMPARE(userdata->author(), QStringLiteral("a"));
    QCOMPARE(userdata->copyright(), QStringLiteral("(c)"));
    // The date is carried over as plain text, so it need not name a day.
    QCOMPARE(userdata->dateTime(), QStringLiteral("May 2009"));
    QCOMPARE(userdata->description(), QStringLiteral("d"));
    QCOMPARE(userdata->information(), QStringLiteral("i"));
    QCOMPARE(userdata->source(), QStringLiteral("kept source")); // not in the file
    QCOMPARE(control->reverseHorizontal(), true);
    QCOMPARE(control->reverseVertical(), true); // not in the file
    QCOMPARE(control->wrapHorizontal(), false);
    QCOMPARE(control->wrapVertical(), true);
    QCOMPARE(control->swapVerticalHorizontal(), false); // only 1 switches on
}

// The expected positions fit (value - min) / (max - min) x count - 0.5 with the fraction dropped.
// Pan 15 of 0 to 360 over 36 columns gives 1.5 - 0.5 = 1; pan 0 of -180 to 180 gives 18 - 0.5 =
// 17.5, so 17; tilt 0 of -90 to 90 over 9 rows gives 4.5 - 0.5 = 4. A result below 0 or beyond the
// last position leaves the project's value as it was.
void TestObpImport::startPosition_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<int>("startRow");
    // Has to equal the start column and row that startPosition() sets before the import.
    const int unchanged = 7; // what the project had

    const QStringList grid {"movie.object=3", "movie.htiles=36", "movie.vtiles=9"};
    QTest::newRow("defaults: pan at the minimum is v = -0.5, tilt 0 is the middle row")
        << grid << unchanged << 4;
    QTest::newRow("pan 15 of 360 over 36 columns") << grid + QStringList {"pan.default=15"} << 1 << 4;
    QTest::newRow("pan range with offset") << grid + QStringList {"pan.min=-180", "pan.max=180", "pan.default=0"}
                                           << 17 << 4;
    // Tilt 89.9 gives 8.995 - 0.5 = 8.495, so the last of the 9 rows.
    QTest::newRow("tilt at the top") << grid + QStringList {"tilt.default=89.9"} << unchanged << 8;
    QTest::newRow("pan beyond the maximum") << grid + QStringList {"pan.default=400"} << unchanged << 4;
    // The width of the range is the divisor, so a width of 0 has to be caught before dividing.
    QTest::newRow("empty range") << grid + QStringList {"pan.min=10", "pan.max=10", "pan.default=10"} << unchanged << 4;
    // The formula alone would give (15 - 360) / (0 - 360) x 36 - 0.5 = 34. A range that does not
    // rise is refused instead, while the tilt, worked out separately, still gives row 4.
    QTest::newRow("reversed range") << grid + QStringList {"pan.min=360", "pan.max=0", "pan.default=15"} << unchanged
                                    << 4;
    QTest::newRow("not a number") << grid + QStringList {"pan.default=nan", "tilt.max=nan"} << unchanged << unchanged;
    QTest::newRow("infinite") << grid + QStringList {"pan.max=inf", "tilt.default=-inf"} << unchanged << unchanged;
    // 1e308 - (-1e308) exceeds the largest double and becomes infinity. The pan position, about
    // 1e307, is finite but far beyond int, and converting such a value to int is undefined
    // behaviour.
    QTest::newRow("huge values, a range that overflows")
        << grid + QStringList {"pan.default=1e308", "tilt.min=-1e308", "tilt.max=1e308"} << unchanged << unchanged;
    // Pan 0 is the minimum again and changes nothing, while tilt 0 is the middle row.
    QTest::newRow("text reads 0") << grid + QStringList {"pan.default=fifteen", "tilt.default=abc"} << unchanged << 4;
}

void TestObpImport::startPosition()
{
    QFETCH(QStringList, keys);
    QFETCH(int, startColumn);
    QFETCH(int, startRow);
    Project project;
    // 7 differs from the positions computed in the data rows (1, 17, 4 and 8), so an untouched
    // value cannot be mistaken for an imported one.
    project.root->control->setStartColumn(7);
    project.root->control->setStartRow(7);
    project.import(lines(keys));
    QCOMPARE(project.root->control->startColumn(), startColumn);
    QCOMPARE(project.root->control->startRow(), startRow);
}

void TestObpImport::hotspots_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("hotspots"); // "id|title|url" in list order
    QTest::addColumn<int>("reuseType");

    // Describes the hotspot that hotspots() adds before the import; both places have to change
    // together.
    const QString existing = QStringLiteral("3|old|old url");
    QTest::newRow("no hotspot.enabled switches hotspots off")
        << QStringList {"hotspot.0.title=t"} << false << QStringList {existing} << 0x08;
    // One of the two keys is enough for a hotspot to be imported, and the key that is missing is
    // written as empty text. The old title therefore does not survive.
    QTest::newRow("only a url: the existing hotspot 3 gets an empty title")
        << QStringList {"hotspot.enabled=1", "hotspot.3.url=http://x/"} << true << QStringList {"3||http://x/"}
        << 0x08;
    QTest::newRow("new hotspots are appended with their id")
        << QStringList {"hotspot.enabled=1", "hotspot.0.title=zero", "hotspot.254.url=u"} << true
        << QStringList {existing, "0|zero|", "254||u"} << 0x08;
    QTest::newRow("numbers above 254 and odd spellings are not read")
        << QStringList {"hotspot.enabled=1", "hotspot.255.title=x", "hotspot.-1.title=y", "hotspot.03.title=z"} << true
        << QStringList {existing} << 0x08;
    // The value starts as 0x08, which stays set. Reuse 2 adds 0x10, giving 0x18; reuse 3 adds 0x10
    // and 0x20, giving 0x38.
    QTest::newRow("reuse per column") << QStringList {"hotspot.enabled=1", "object.limithotspots=2"} << true
                                      << QStringList {existing} << 0x18;
    QTest::newRow("reuse per column and row") << QStringList {"hotspot.enabled=1", "object.limithotspots=3"} << true
                                              << QStringList {existing} << 0x38;
    QTest::newRow("no reuse") << QStringList {"hotspot.enabled=1", "object.limithotspots=1"} << true
                              << QStringList {existing} << 0x08;
    // The sum is 0x58, the value that hotspots() sets for this row alone. It differs from the
    // results of 1, 2 and 3, so a fallback to one of them would show.
    QTest::newRow("other reuse values leave it") << QStringList {"hotspot.enabled=1", "object.limithotspots=7"}
                                                 << true << QStringList {existing} << 0x18 + 0x40;
    QTest::newRow("hotspot.enabled other than 1 is off") << QStringList {"hotspot.enabled=2", "hotspot.1.title=t"}
                                                         << false << QStringList {existing} << 0x08;
}

void TestObpImport::hotspots()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, enabled);
    QFETCH(QStringList, hotspots);
    QFETCH(int, reuseType);

    Project project;
    RtvConfigObjectHotspots* node = project.root->hotspots;
    node->setEnabled(true);
    // The row is recognised by its name. Renaming it only in the data function would start it from
    // 0x08 and make it fail. The QByteArray makes this a comparison of text, not of pointers.
    node->setReuseType(QTest::currentDataTag() == QByteArray("other reuse values leave it") ? 0x58 : 0x08);
    RtvConfigObjectHotspotItem* item = node->addHotspot();
    item->setId(QStringLiteral("3"));
    item->setTitle(QStringLiteral("old"));
    item->setUrl(QStringLiteral("old url"));

    project.import(lines(keys));
    QCOMPARE(node->enabled(), enabled);
    // Collected in list order, so the comparison also covers that new hotspots go behind the
    // existing one.
    QStringList found;
    for (RtvConfigObjectHotspotItem* hotspot : node->hotspots)
        found << hotspot->id() + QLatin1Char('|') + hotspot->title() + QLatin1Char('|') + hotspot->url();
    QCOMPARE(found, hotspots);
    QCOMPARE(node->reuseType(), reuseType);
}

// An expected grid of 12 x 1 x 1 is the template's own, meaning that the dimensions in the file
// were refused together. A single unusable number is instead raised to 1.
void TestObpImport::foreignValues_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");

    QTest::newRow("dimensions that are no numbers read 0 and become 1")
        << QStringList {"movie.object=3", "movie.htiles=many", "movie.vtiles=", "object.state.count=2.5"} << 1 << 1 << 1;
    QTest::newRow("negative dimensions become 1")
        << QStringList {"movie.object=3", "movie.htiles=-36", "movie.vtiles=-2147483648"} << 1 << 1 << 1;
    // The low 32 bits of 2147483647 x 2147483647 are 1, so a product kept in an int could pass for
    // a tiny grid. The count needs 64 bits, where about 4.6e18 still fits.
    QTest::newRow("a grid of 2^31 x 2^31 cells is not applied")
        << QStringList {"movie.object=3", "movie.htiles=2147483647", "movie.vtiles=2147483647"} << 12 << 1 << 1;
    // 512 x 512 x 2 = 524288 cells are refused, while the 262144 cells of the next row are
    // accepted. The refusal covers the whole grid, not just the number of states.
    QTest::newRow("a grid just above the bound is not applied")
        << QStringList {"movie.object=3", "movie.htiles=512", "movie.vtiles=512", "object.state.count=2"} << 12 << 1
        << 1;
    QTest::newRow("a large grid within the bound is applied")
        << QStringList {"movie.object=3", "movie.htiles=512", "movie.vtiles=512"} << 512 << 512 << 1;
    QTest::newRow("numbers beyond int read 0") << QStringList {"movie.object=3", "movie.htiles=99999999999"} << 1 << 1
                                               << 1;
    QTest::newRow("a huge movie.object is an object movie of unknown kind")
        << QStringList {"movie.object=2147483647", "movie.htiles=8"} << 8 << 1 << 1;
}

void TestObpImport::foreignValues()
{
    QFETCH(QStringList, keys);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, states);
    Project project;
    // The two added keys show that the import goes on after a value it cannot use. Cell 0,0,0
    // exists in each of the expected grids, whatever their size.
    project.import(lines(keys + QStringList {"object.image.0.0.0.0=first.jpg", "userdata.title=still imported"}));
    QCOMPARE(project.root->input->columns(), columns);
    QCOMPARE(project.root->input->rows(), rows);
    QCOMPARE(project.root->input->states(), states);
    QCOMPARE(project.root->input->inputType(), 0);
    QCOMPARE(project.imageOf(0, 0, 0), QStringLiteral("first.jpg"));
    QCOMPARE(project.root->userdata->title(), QStringLiteral("still imported"));
}

// The cube file name ends up inside a script expression, so whatever it contains has to stay text
// within one quoted literal. The second column holds that literal, including the underscore that
// follows the name.
void TestObpImport::cubefileCannotInjectScript_data()
{
    QTest::addColumn<QString>("cubefile");
    QTest::addColumn<QString>("literal");
    QTest::newRow("quote and code") << "x' + quit() + '" << R"('x\' + quit() + \'_')";
    // The backslash has to be doubled as well as the quote escaped: \' becomes \\\'. Escaping only
    // the quote would give \\', where the two backslashes pair up and the quote ends the literal.
    QTest::newRow("backslash before a quote") << R"(x\' + quit() + ')" << R"('x\\\' + quit() + \'_')";
    QTest::newRow("control characters") << QString::fromLatin1("a\rb\x01") << R"('a\u000db\u0001_')";
    QTest::newRow("Latin-1 letters stay") << QStringLiteral("Vase \u00e9") << QStringLiteral("'Vase \u00e9_'");
}

void TestObpImport::cubefileCannotInjectScript()
{
    QFETCH(QString, cubefile);
    QFETCH(QString, literal);
    // The underscore is appended before quoting, because the pattern has it inside the literal and
    // not as a part of its own.
    QCOMPARE(ObpImport::scriptStringLiteral(cubefile + QLatin1Char('_')), literal);

    Project project;
    project.import("movie.object=1\nmovie.htiles=4\ncubefile=" + cubefile.toLatin1());
    QCOMPARE(project.root->input->sequencePattern(), literal + QStringLiteral(" + + (row) + '_' + (column) + '.jpg'"));
}

// Damages a valid file at random and checks that the import returns and leaves a configuration
// within its bounds. What the values become is not checked, as it depends on the damage.
void TestObpImport::mutatedFilesNeverCrash()
{
    const QByteArray base = lines({"movie.object=3", "movie.htiles=36", "movie.vtiles=3", "object.state.count=2",
                                   "cubefile=vase", "object.image.0.0.5.0=x.jpg", "pan.min=0", "pan.max=360",
                                   "pan.default=15", "tilt.min=-90", "tilt.max=90", "tilt.default=0",
                                   "hotspot.enabled=1", "hotspot.3.title=t", "hotspot.3.url=u",
                                   "object.limithotspots=2", "userdata.title=Vase"});
    // The fixed seed repeats the same texts in each run, so a failure can be reproduced. Adding or
    // removing a random draw changes the texts that follow.
    QRandomGenerator random(20090511);
    for (int round = 0; round < 300; ++round) {
        QByteArray text = base;
        const int edits = 1 + random.bounded(12);
        for (int e = 0; e < edits; ++e) {
            // bounded() needs a positive limit. Twelve edits remove at most 12 x 7 = 84 bytes,
            // fewer than base holds, so the text cannot run empty.
            const int at = random.bounded(text.size());
            switch (random.bounded(4)) {
            case 0: text[at] = char(random.bounded(256)); break;
            case 1: text.remove(at, random.bounded(8)); break;
            // Digits put in front of or into a number produce counts far above the bound as well
            // as negative ones.
            case 2: text.insert(at, QByteArray::number(random.bounded(-5, 1000000))); break;
            default: text.insert(at, "=\n."); break;
            }
        }
        // A fresh project per round, so that a failure comes from this round's text and not from
        // what earlier rounds left behind.
        Project project;
        project.import(text);
        // The first factor is widened before multiplying, otherwise a grid that is too large could
        // overflow int and slip through the check below.
        const qint64 cells = qint64(project.root->input->columns()) * project.root->input->rows()
            * project.root->input->states();
        QVERIFY2(cells >= 1 && cells <= ObpImport::maximumCells, text.constData());
        QVERIFY(project.root->hotspots->hotspots.size() <= ObpImport::hotspotCount + 1);
    }
}

void TestObpImport::importFile()
{
    const QString path = m_dir.filePath(QStringLiteral("vase.obp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first line has no equals sign and is therefore ignored. The byte E9 is the Latin-1
    // letter that the title is expected to end with.
    file.write("; written by Orbicam\r\nmovie.object=3\r\nmovie.htiles=24\r\nuserdata.title=Vase \xe9\r\n");
    file.close();

    Project project;
    QString error = QStringLiteral("untouched");
    // Success is 0 and leaves the error text alone, so a caller has to go by the return value and
    // not by the text.
    QCOMPARE(ObpImport::importFile(path, project.root.get(), nullptr, &error), 0);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(project.root->input->columns(), 24);
    QCOMPARE(project.root->userdata->title(), QStringLiteral("Vase \u00e9"));
}

void TestObpImport::unreadableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a named pipe without writer (would block)") << "fifo";
    QTest::newRow("a device without end") << "device";
    QTest::newRow("larger than the bound") << "large";
    QTest::newRow("no permission to read") << "unreadable";
}

void TestObpImport::unreadableFiles()
{
    QFETCH(QString, kind);
    // For "missing" none of the branches below applies, so nothing is created at this path.
    QString path = m_dir.filePath(kind + QStringLiteral(".obp"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a pipe for reading normally waits for a writer. An import that did so would hang
        // the test instead of failing it.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        // Reading this device never reaches an end, and it has no size that would reveal this, so
        // a check of the file size alone does not help.
        path = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("large")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte above the bound, the smallest size that has to be refused. Resizing sets the
        // length without writing the content.
        QVERIFY(file.resize(ObpImport::maximumFileSize + 1)); // sparse
    } else if (kind == QLatin1String("unreadable")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("movie.object=3\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        // Root may read a file whatever its permissions say. Trying it out finds this case, in
        // which the row could not test anything.
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("running with rights that read any file");
    }

    Project project;
    // Taken as text, so that the comparison at the end notices a change anywhere in the document:
    // a failed import must not leave part of its work behind.
    const QByteArray before = project.document.toByteArray();
    QString error;
    QCOMPARE(ObpImport::importFile(path, project.root.get(), nullptr, &error), -1);
    QVERIFY(!error.isEmpty());
    // The message has to name the file, so that the user can tell which one was refused.
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(project.document.toByteArray(), before);
}

void TestObpImport::openErrorTexts()
{
    // What the window's critical box shows; the import itself shows nothing.
    QCOMPARE(ObpImport::openErrorTitle(), QStringLiteral("VANTOR Spindora"));
    // Fixed texts, unlike the message that importFile() returns, which contains the path.
    QCOMPARE(ObpImport::openErrorText(), QStringLiteral("Orbicam file can't be opened!"));
}

// Without widgets: the import must not need them.
QTEST_GUILESS_MAIN(TestObpImport)
#include "tst_obpimport.moc"
