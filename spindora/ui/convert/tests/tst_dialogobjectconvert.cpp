// The convert dialog and its converter on a small project with crop, levels, a mask, an
// individual offset and all three hotspot kinds: the pictures and masks read back by tiffinfo,
// djpeg and pngcheck; the new project reloaded with its hotspots in the converted pictures'
// coordinates; the chosen format deciding the writer for every format and pattern suffix, read
// back by ImageMagick from the content and by those tools; a table of failures that write nothing
// or no project; a new project named like the project's own file; the dialog's warnings and
// questions answered through the prompt seam; and the form's pattern, format and project-name
// rules.
#include "spindora/project/tests/TwChainTestSupport.h"
#include "spindora/ui/tests/DialogTestSupport.h"
#include "spindora/testsupport/ToolTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwPolygonText.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/image/TwImage.h"
#include "spindora/ui/convert/DialogObjectConvert.h"
#include "spindora/ui/convert/TwProjectConverter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using ChainTest::ProjectFolder;
using DialogTest::MessageBoxAnswerer;

namespace {

// Crop (10, 5) 32 x 24, levels, a mask on cell 0, an offset of (4, -2) on cell 1.
const QString processing = QStringLiteral(
    "<crop><enable>1</enable><xpos>10</xpos><ypos>5</ypos><width>32</width><height>24</height></crop>"
    "<levels><enable>1</enable><blackpoint>20</blackpoint></levels>"
    "<masks><enable>1</enable><color>#ff0000</color><maskpoly><column>0</column><row>0</row><state>0</state>"
    "<polygon>(10,5)(20,5)(20,28)(10,28)</polygon></maskpoly></masks>"
    "<transform><enable>1</enable><individualtransform><row>0</row><column>1</column><state>0</state>"
    "<offx>4</offx><offy>-2</offy></individualtransform></transform>");

// An area hotspot, a point hotspot on both cells and a polygon on cell 1 whose first vertex ends
// left of the converted picture.
const QString hotspots = QStringLiteral(
    "<hotspots><enabled>1</enabled>"
    "<hotspot><id>area</id><type>area</type></hotspot>"
    "<hotspot><id>point</id><type>point</type>"
    "<pointitem><column>0</column><row>0</row><state>0</state><xpos>500</xpos><ypos>300</ypos></pointitem>"
    "<pointitem><column>1</column><row>0</row><state>0</state><xpos>50</xpos><ypos>30</ypos></pointitem>"
    "</hotspot>"
    "<hotspot><id>poly</id><type>poly</type>"
    "<polyitem><column>1</column><row>0</row><state>0</state><polygons>(12,4)(40,4)(40,20)</polygons></polyitem>"
    "</hotspot></hotspots>");

// The fixture: two gradient pictures, cell 0 with an area mask beside it.
std::unique_ptr<TwObjectProject> makeProject(const ProjectFolder& folder)
{
    // Two cells in one row are enough to tell per-cell handling apart: cell 0 carries the colour
    // mask and the hotspot mask, cell 1 the individual offset. A null return stands for any failed
    // step, and the tests check the pointer with QVERIFY before using it.
    if (!folder.writeCells(2, QStringLiteral("gradient")))
        return nullptr;
    // The red block covers x 20 to 39 and y 10 to 29 of the source picture. With the crop origin
    // at (10, 5) it should start at (10, 5) in the converted mask, and the crop's height of 24
    // cuts its last row off: source row 29 would become row 24, one past the end.
    QImage mask(64, 48, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            mask.setPixel(x, y, qRgba(255, 0, 0, 255));
    // The name ties the mask to cell0.png, following the "<name>_hs.png" rule. No such file is
    // written for cell 1, so the tests expect a single mask in the output.
    if (!folder.write(QStringLiteral("cell0_hs.png"), mask))
        return nullptr;
    // The input section gives the grid but no picture names, so the names have to be set on the
    // project once it is loaded.
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>2</columns>"
                                       "<rows>1</rows></input><imageprocessing>%1</imageprocessing>%2</object>"
                                       "</rotavueconfig>")
                            .arg(processing, hotspots);
    QFile file(folder.path(QStringLiteral("p.rtvr")));
    if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
        return nullptr;
    // Closing flushes QFile's buffer. Loading before that could read an empty or cut-off file.
    file.close();
    auto project = std::make_unique<TwObjectProject>();
    // Counting the hotspots as well as testing the load result catches XML that loads without an
    // error but loses an item. The tests later index hotspots 1 and 2 and rely on all three being
    // there.
    if (project->load(file.fileName(), nullptr) != 0 || project->configuration()->hotspots->hotspots.size() != 3)
        return nullptr;
    // These are bare names, not absolute paths, so they go with the folder that p.rtvr was loaded
    // from.
    for (int i = 0; i < project->imageCount(); ++i)
        project->imageAt(i)->setFileName(QStringLiteral("cell%1.png").arg(i));
    return project;
}

// A file that cannot be opened gives the same empty array as an empty file. A test that compares
// two reads therefore has to know that the first one found something.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden files are listed too, so a leftover temporary file with a leading dot would show up as an
// extra entry. Subfolders are left out, and a missing folder gives an empty list, so "nothing
// written" can be tested whether or not the target was created. The sort is by character code,
// which puts "image_0.tif" before "image_0_hs.png".
QStringList filesIn(const QString& path)
{
    QStringList files = QDir(path).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// Answers the prompts with the given buttons in turn (then with no button) and records every
// request, for its lifetime.
class PromptAnswers {
public:
    // The handler captures this and uses both lists. Members are built in the order of their
    // declaration, so asked and m_buttons exist before m_scope installs the handler, and they are
    // destroyed after m_scope. Moving m_scope above them would break that.
    explicit PromptAnswers(QList<QMessageBox::StandardButton> buttons)
        : m_buttons(std::move(buttons)), m_scope([this](const TwPrompt::Request& request) {
              // The request is recorded before an answer is picked, so an unexpected extra prompt
              // still counts in asked and makes the size check fail.
              asked << request;
              return TwPrompt::Answer::withButton(m_buttons.isEmpty() ? QMessageBox::NoButton : m_buttons.takeFirst());
          })
    {
    }
    QList<TwPrompt::Request> asked;

private:
    QList<QMessageBox::StandardButton> m_buttons;
    TwPromptHandlerScope m_scope;
};

// Keeps the process's file-size limit at bytes while it lives; writes past it fail (EFBIG)
// instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Zero means no limit. m_active stays false, so the destructor has nothing to undo, and
        // rows without a limit can use the same code path.
        if (bytes == 0)
            return;
        m_active = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from a copy keeps the hard limit as it was and lowers the soft limit alone. A
        // process without privileges may raise its soft limit again up to the hard one, which the
        // destructor depends on.
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_active = m_active && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back up before the signal handler is restored. In the reverse order, a
        // write past the limit between the two steps would raise SIGXFSZ with its default action
        // and end the test process.
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        if (m_handler != SIG_ERR && m_active)
            std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous {};
    void (*m_handler)(int) = SIG_ERR;
    bool m_active = false;
};

} // namespace

// Qt Test runs initTestCase() once, then goes through the slots in the order they are declared. A
// slot with a matching "_data" slot is called for each row of its table, with init() run before
// each call. Rows must not depend on what an earlier row left behind.
class TestDialogObjectConvert : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void convertsPicturesMasksAndProject_data();
    void convertsPicturesMasksAndProject();
    void chosenFormatDecidesTheWriter_data();
    void chosenFormatDecidesTheWriter();
    void failuresWriteNoProject_data();
    void failuresWriteNoProject();
    void newProjectNeverReplacesTheProject_data();
    void newProjectNeverReplacesTheProject();
    void dialogOpensOnlyASavedProject();
    void defaultPatternAndSamples_data();
    void defaultPatternAndSamples();
    void formatChangesThePattern_data();
    void formatChangesThePattern();
    void maskAndProjectNames_data();
    void maskAndProjectNames();
    void saveAsDefault();
};

// init() clears whatever store a default QSettings object opens, so the test's own settings have
// to be in place before the first row runs.
void TestDialogObjectConvert::initTestCase()
{
    ChainTest::initTestSettings(QStringLiteral("tst_dialogobjectconvert"));
    useSettingsFormat();
    initProjectEnumTables();
}

// Without this, a stored default would leak into later rows. The "36 x 2, jpg" row stores jpg as
// the default format, and the "one cell" row after it expects tif.
void TestDialogObjectConvert::init()
{
    QSettings().clear();
}

void TestDialogObjectConvert::convertsPicturesMasksAndProject_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("tiff") << "tif";
    QTest::newRow("jpeg") << "jpg";
}

void TestDialogObjectConvert::convertsPicturesMasksAndProject()
{
    QFETCH(QString, suffix);
    ProjectFolder folder;
    auto project = makeProject(folder);
    QVERIFY(project);
    // Taken before the run and compared again afterwards, to show that converting leaves the
    // source picture's bytes untouched.
    const QByteArray source = readBytes(folder.path(QStringLiteral("cell0.png")));

    TwProjectConverter converter(project.get());
    // The pattern already ends in the chosen suffix, so nothing is appended to it. That is why the
    // new project's pattern can be compared with converter.pattern unchanged further down.
    converter.pattern = QStringLiteral("'image_'+ (column) + '.%1'").arg(suffix);
    converter.suffix = suffix;
    converter.quality = 80;
    converter.targetFolder = folder.path(QStringLiteral("out/deeper"));  // made when missing
    converter.createProject = true;
    // A name without ".rtvr", with spaces in it: the expected file is "vase - converted.rtvr".
    converter.projectName = QStringLiteral("vase - converted");
    // check() comes before run() because it makes the plan of cells and names that run() works
    // through. It also creates the missing folders "out" and "deeper".
    QCOMPARE(converter.check(), QString());
    ChainTest::RecordingProgress progress;
    const TwProjectConverter::Result result = converter.run(&progress);
    QCOMPARE(result.failedCells, QStringList());
    QCOMPARE(result.written, 2);
    QVERIFY(!result.cancelled);
    const QString projectFile = folder.path(QStringLiteral("out/deeper/vase - converted.rtvr"));
    QCOMPARE(result.projectFile, projectFile);
    // The full listing, not just a test that the files exist, also catches extra ones: a mask for
    // cell 1, which has none in the source, or a temporary file left by a writer.
    QCOMPARE(filesIn(folder.path(QStringLiteral("out/deeper"))),
             QStringList({"image_0." + suffix, "image_0_hs.png", "image_1." + suffix, "vase - converted.rtvr"}));
    QCOMPARE(readBytes(folder.path(QStringLiteral("cell0.png"))), source);

    // The pictures at the crop's size, read by tools of their own.
    for (const QString& name : {QStringLiteral("image_0."), QStringLiteral("image_1.")}) {
        const QString file = folder.path(QStringLiteral("out/deeper/") + name + suffix);
        if (suffix == QLatin1String("tif")) {
            if (!ToolTest::has(QStringLiteral("tiffinfo")))
                SKIP_WITHOUT_TOOL("tiffinfo is not installed");
            QByteArray info;
            QCOMPARE(ToolTest::run(QStringLiteral("tiffinfo"), {file}, QString(), &info), 0);
            // 32 x 24 is the crop's size. The offset of cell 1 moves the picture's content but
            // must not change its size, so both pictures are held to the same numbers.
            QVERIFY2(info.contains("Image Width: 32 Image Length: 24"), info.constData());
        } else {
            if (!ToolTest::has(QStringLiteral("djpeg")))
                SKIP_WITHOUT_TOOL("djpeg is not installed");
            QByteArray pnm;
            QCOMPARE(ToolTest::run(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), file}, QString(), &pnm), 0);
            // The start of a binary colour PNM: type, width and height, largest sample value.
            // Matching it shows that the JPEG decodes as a colour picture of the crop's size.
            QVERIFY2(pnm.startsWith("P6\n32 24\n255\n"), pnm.left(20).constData());
        }
    }
    // Processed: the levels lifted nothing at the masked left edge, which is the mask's red.
    TwImage picture;
    QVERIFY(picture.load(folder.path(QStringLiteral("out/deeper/image_0.") + suffix), nullptr));
    // Pixel (2, 10) lies at (12, 15) in the source, inside the mask polygon that spans x 10 to 20
    // and y 5 to 28. TIFF has to give the exact red. JPEG is lossy, so a difference of up to 40 is
    // let through there.
    QVERIFY(ChainTest::near(picture.toQImage().pixel(2, 10), qRgb(255, 0, 0), suffix == "jpg" ? 40 : 0));

    // The mask cut to the crop: a PNG that pngcheck reads, 32 x 24, red from (10, 5) of the crop.
    const QString mask = folder.path(QStringLiteral("out/deeper/image_0_hs.png"));
    if (ToolTest::has(QStringLiteral("pngcheck")))
        QCOMPARE(ToolTest::run(QStringLiteral("pngcheck"), {mask}), 0);
    else
        WARN_WITHOUT_TOOL("pngcheck is not installed: the mask is read by the toolkit only");
    const QImage maskImage(mask);
    QCOMPARE(maskImage.size(), QSize(32, 24));
    // One pixel up and left of the block's corner, so source (19, 9), which is transparent.
    // Together with the red at (10, 5) it pins the crop shift exactly: a shift wrong by one pixel
    // makes one of the two comparisons fail.
    QCOMPARE(qAlpha(maskImage.pixel(9, 4)), 0);
    QCOMPARE(maskImage.pixel(10, 5), qRgba(255, 0, 0, 255));

    // The new project, read back: a sequence over the converted pictures, no processing, the
    // hotspots in the new coordinates (negative vertices kept).
    TwObjectProject reread;
    // Loading into a fresh object reads what was really saved, not values still held by the
    // project that was converted.
    QCOMPARE(reread.load(projectFile, nullptr), 0);
    const RtvConfigObject* root = reread.configuration();
    QCOMPARE(root->input->inputType(), 3);
    QCOMPARE(root->input->sequencePattern(), converter.pattern);
    QCOMPARE(reread.columns(), 2);
    // canonicalFilePath() resolves links, so different spellings of one path compare equal. For a
    // missing file it is empty, and two missing files would match. The listing above has already
    // shown that image_1 exists.
    QCOMPARE(QFileInfo(reread.image(1, 0)->absoluteFilename()).canonicalFilePath(),
             QFileInfo(folder.path(QStringLiteral("out/deeper/image_1.") + suffix)).canonicalFilePath());
    // The crop is already in the pixels. An origin of 10 kept here would cut the converted
    // pictures a second time.
    QCOMPARE(root->imageprocessing->crop->xpos(), 0);
    // The raw bytes are searched, so a levels setting left anywhere in the file is found, even one
    // that the loader would ignore.
    QVERIFY(!readBytes(projectFile).contains("blackpoint"));
    QCOMPARE(root->hotspots->hotspots.size(), 3);
    const RtvConfigObjectHotspotItem* point = root->hotspots->hotspots.at(1);
    QCOMPARE(point->pointItems.size(), 2);
    // Cell 0 has no offset, so the crop origin alone is subtracted: (500, 300) - (10, 5) = (490,
    // 295). The point lies far outside the 32 x 24 picture and is still carried over unclamped.
    QCOMPARE(QPoint(point->pointItems.at(0)->xPos(), point->pointItems.at(0)->yPos()), QPoint(490, 295));
    // Cell 1 also loses its own offset of (4, -2): x is 50 - 10 - 4 = 36, and y is 30 - 5 + 2 =
    // 27.
    QCOMPARE(QPoint(point->pointItems.at(1)->xPos(), point->pointItems.at(1)->yPos()), QPoint(36, 27));
    const RtvConfigObjectHotspotItem* poly = root->hotspots->hotspots.at(2);
    // The total shift for cell 1 is (14, 3), so (12, 4) becomes (-2, 1), (40, 4) becomes (26, 1)
    // and (40, 20) becomes (26, 17). Clamping the first vertex to 0 would change the polygon's
    // shape.
    QCOMPARE(poly->polyItems.at(0)->polygons(), QStringList(QStringLiteral("(-2,1)(26,1)(26,17)")));
    // Parsing the text again makes sure that the minus sign survives reading as well as writing.
    QCOMPARE(stringToPolygon(poly->polyItems.at(0)->polygons().at(0)).first(), QPoint(-2, 1));
}

void TestDialogObjectConvert::chosenFormatDecidesTheWriter_data()
{
    // The chosen format's suffix; the pattern; the names of the two pictures written (empty when
    // the run is refused before it starts); the new project's pattern, or a part of the refusal.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("projectPattern");
    // Another format's suffix for each, which the pattern may not give instead.
    const QList<QPair<QString, QString>> formats = {{"tif", "png"},  {"tiff", "jpg"}, {"btf", "psd"},
                                                    {"jpg", "tif"},  {"jpeg", "bmp"}, {"png", "jpeg"},
                                                    {"psd", "psb"},  {"psb", "psd"}};
    // Four rows for each of the eight suffixes: the pattern gives the suffix itself, gives none,
    // gives a dot that starts no image suffix, or gives the suffix of another format.
    for (const auto& format : formats) {
        const QString x = format.first;
        const QString with = QStringLiteral("'img' + column + '.%1'").arg(x);
        // A suffix that is already there leaves both the names and the project's pattern as they
        // were typed.
        QTest::addRow("%s, with its suffix", qPrintable(x))
            << x << with << QStringList({"img0." + x, "img1." + x}) << with;
        // The project's pattern puts the typed expression in parentheses before adding the suffix.
        // Without them, an expression such as "a ? b : c" would get the suffix on its last branch
        // alone, because "+" binds tighter than "?:".
        QTest::addRow("%s, without a suffix", qPrintable(x))
            << x << "'img' + column" << QStringList({"img0." + x, "img1." + x})
            << QStringLiteral("('img' + column) + '.%1'").arg(x);
        // ".v2" looks like a suffix but belongs to no image format, so it stays part of the name:
        // column 0 gives "img0.v2", written as "img0.v2.tif" for tif.
        QTest::addRow("%s, a dot in the name", qPrintable(x))
            << x << "'img' + column + '.v2'" << QStringList({"img0.v2." + x, "img1.v2." + x})
            << QStringLiteral("('img' + column + '.v2') + '.%1'").arg(x);
        QTest::addRow("%s, another format's suffix", qPrintable(x))
            << x << QStringLiteral("'img' + column + '.%1'").arg(format.second) << QStringList()
            << QStringLiteral("The name \"img0.%1\" of Column 0, Row 0 ends in \".%1\"").arg(format.second);
    }
    // The comparison with the format ignores case, so "IMG0.JPG" counts as having the jpg suffix.
    // The capitals stay in the name and in the pattern.
    QTest::newRow("jpg, the suffix in capitals") << "jpg" << "'IMG' + column + '.JPG'"
                                                 << QStringList({"IMG0.JPG", "IMG1.JPG"}) << "'IMG' + column + '.JPG'";
    // The dot is already there, so just "tif" is added. Adding ".tif" would give "img0..tif".
    QTest::newRow("tif, a name ending in a dot") << "tif" << "'img' + column + '.'"
                                                 << QStringList({"img0.tif", "img1.tif"})
                                                 << "('img' + column + '.') + 'tif'";
    // Column 0 gives "a.png" and column 1 gives "b". The pictures could be written as a.png and
    // b.png, but one expression with a fixed ending cannot give both: adding ".png" would turn the
    // first into "a.png.png".
    QTest::newRow("png, only one name with the suffix") << "png" << "column == 0 ? 'a.png' : 'b'" << QStringList()
                                                        << "some names the suffix \".png\" and others none";
}

void TestDialogObjectConvert::chosenFormatDecidesTheWriter()
{
    QFETCH(QString, suffix);
    QFETCH(QString, pattern);
    QFETCH(QStringList, pictures);
    QFETCH(QString, projectPattern);
    ProjectFolder folder;
    auto project = makeProject(folder);
    QVERIFY(project);
    const QString out = folder.path(QStringLiteral("out"));

    // The dialog's samples show the names as they are written.
    {
        DialogObjectConvert dialog(project.get(), nullptr);
        // The format is chosen before the pattern is typed. Choosing a format rewrites suffixes in
        // the pattern field, so in the other order the row's pattern would be altered before it is
        // tested.
        dialog.formatCombo->setCurrentIndex(dialog.formatCombo->findData(suffix));
        dialog.patternEdit->setText(pattern);
        dialog.updateSequenceLabel();
        // The samples show the first and the last column, and with two columns the last one is the
        // second picture. Refused rows carry an empty list, so at(1) may not be called for them.
        if (!pictures.isEmpty())
            QVERIFY2(dialog.patternHelpLabel->text().contains(QStringLiteral("<b>") + pictures.at(1) + "</b>"),
                     qPrintable(dialog.patternHelpLabel->text()));
    }

    TwProjectConverter converter(project.get());
    converter.pattern = pattern;
    converter.suffix = suffix;
    converter.targetFolder = out;
    converter.createProject = true;
    converter.projectName = QStringLiteral("converted");
    const QString answer = converter.check();
    if (pictures.isEmpty()) {
        // Refused before the run; nothing written.
        QVERIFY2(answer.contains(projectPattern), qPrintable(answer));
        QCOMPARE(filesIn(out), QStringList());
        return;
    }
    QCOMPARE(answer, QString());
    const TwProjectConverter::Result result = converter.run(nullptr);
    QCOMPARE(result.failedCells, QStringList());
    QCOMPARE(result.written, 2);
    QStringList expected = pictures;
    // maskName() is used here to build the expected value; its own results are held against
    // literal names in maskAndProjectNames(). One mask is expected because cell 0 alone has one in
    // the source.
    expected << TwProjectConverter::maskName(pictures.at(0), suffix) << QStringLiteral("converted.rtvr");
    // filesIn() sorts by character code, which puts capitals before small letters. The expected
    // list needs the same sort, or "IMG0.JPG" and "converted.rtvr" could stand in a different
    // order.
    expected.sort();
    QCOMPARE(filesIn(out), expected);

    // Every picture in the chosen format, 32 x 24 (the crop), as tools of their own read it:
    // ImageMagick by the content (not the name), then the format's own tool.
    const QString lower = suffix.toLower();
    const bool tiff = lower == "tif" || lower == "tiff" || lower == "btf";
    const bool jpeg = lower == "jpg" || lower == "jpeg";
    const bool photoshop = lower == "psd" || lower == "psb";
    // The answer expected for psd and psb is the same, so this comparison cannot tell them apart.
    // The file header is looked at further down for that.
    const QString magick = tiff ? "TIFF" : jpeg ? "JPEG" : photoshop ? "PSD" : "PNG";
    for (const QString& name : pictures) {
        const QString file = QDir(out).filePath(name);
        QByteArray output;
        if (!ToolTest::has(QStringLiteral("identify")))
            SKIP_WITHOUT_TOOL("ImageMagick's identify is not installed");
        QCOMPARE(ToolTest::run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h\n"), file},
                               QString(), &output),
                 0);
        // identify prints a line for each image it finds in a file, which can be more than one for
        // a layered format. The first line is the one compared.
        QCOMPARE(QString::fromLatin1(output.trimmed().split('\n').first()), magick + QStringLiteral(" 32 24"));
        if (tiff) {
            if (!ToolTest::has(QStringLiteral("tiffinfo")))
                SKIP_WITHOUT_TOOL("tiffinfo is not installed");
            QCOMPARE(ToolTest::run(QStringLiteral("tiffinfo"), {file}, QString(), &output), 0);
            QVERIFY2(output.contains("Image Width: 32 Image Length: 24"), output.constData());
        } else if (jpeg) {
            if (!ToolTest::has(QStringLiteral("djpeg")))
                SKIP_WITHOUT_TOOL("djpeg is not installed");
            QCOMPARE(ToolTest::run(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), file}, QString(), &output), 0);
            QVERIFY2(output.startsWith("P6\n32 24\n255\n"), output.left(20).constData());
        } else if (photoshop) {
            // The version follows the suffix: 1 for a document, 2 for a large document (PSB).
            const QByteArray header = readBytes(file).left(6);
            // The length of 5 is given because the text holds a zero byte, where a plain C string
            // would end. That zero is the high byte of the two-byte version number, and the char
            // added after it is the low byte: 1 for psd, 2 for psb.
            QCOMPARE(header, QByteArray("8BPS\0", 5) + char(lower == QLatin1String("psb") ? 2 : 1));
        } else {
            if (!ToolTest::has(QStringLiteral("pngcheck")))
                SKIP_WITHOUT_TOOL("pngcheck is not installed");
            QCOMPARE(ToolTest::run(QStringLiteral("pngcheck"), {file}), 0);
        }
    }

    // The new project's pattern gives the written names, so it finds its pictures.
    QCOMPARE(converter.projectPattern(), projectPattern);
    TwObjectProject reread;
    QCOMPARE(reread.load(QDir(out).filePath(QStringLiteral("converted.rtvr")), nullptr), 0);
    // Compared after a save and a load, so quotes, parentheses and plus signs in the pattern must
    // survive being stored as XML.
    QCOMPARE(reread.configuration()->input->sequencePattern(), projectPattern);
    for (int column = 0; column < 2; ++column)
        QCOMPARE(QFileInfo(reread.image(column, 0)->absoluteFilename()).canonicalFilePath(),
                 QFileInfo(QDir(out).filePath(pictures.at(column))).canonicalFilePath());
}

void TestDialogObjectConvert::failuresWriteNoProject_data()
{
    // The pattern and the chosen format; the target ("out" a new folder, "project" the project's
    // own, "file" below a file, "readonly" a folder without write permission); a file-size limit
    // in bytes (0 none);
    // the step at which progress is cancelled (0 never); what check() answers (a part of it,
    // empty when it passes); how many cells fail and whether the run was cancelled.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("cancelled");

    // For the rows whose trouble lies elsewhere: it gives image_0.tif and image_1.tif, which clash
    // with nothing in the fixture.
    const QString good = QStringLiteral("'image_' + column + '.tif'");
    QTest::newRow("folder below a file") << good << "tif" << "file" << 0 << 0 << "cannot be created" << 0 << false;
    QTest::newRow("read-only folder") << good << "tif" << "readonly" << 0 << 0 << "cannot be written" << 0 << false;
    // An uncompressed 32 x 24 picture at three bytes a pixel holds 2304 bytes of samples, which is
    // past the limit of 2000. check() passes, and then both cells fail while being written.
    QTest::newRow("file-size limit") << good << "tif" << "out" << 2000 << 0 << "" << 2 << false;
    QTest::newRow("the same name twice") << "'same.tif'" << "tif" << "out" << 0 << 0
                                         << "Column 0, Row 0 and Column 1, Row 0 get the same name" << 0 << false;
    // Column 0 gives a.png, whose mask is a_hs.png, and that is the very name column 1 gives its
    // picture. Written one after the other, the second would replace the first, so mask names are
    // compared along with picture names.
    QTest::newRow("a mask on a picture's name") << "column == 0 ? 'a.png' : 'a_hs.png'" << "png" << "out" << 0
                                                << 0 << "get the same name \"a_hs.png\"" << 0 << false;
    // Target and source folder are the same here, so cell0.png would be written over the picture
    // it is made from.
    QTest::newRow("a source picture's name") << "'cell' + column + '.png'" << "png" << "project" << 0 << 0
                                             << "is one of the project's own pictures" << 0 << false;
    // cell0.tif itself is free, but the mask that goes with it would be cell0_hs.png, the source's
    // own mask file.
    QTest::newRow("a source mask's name") << "'cell' + column + '.tif'" << "tif" << "project" << 0 << 0
                                          << "\"cell0_hs.png\" of Column 0, Row 0 is one of the project's own"
                                          << 0 << false;
    // The name is undeclared, so evaluation already throws for the first cell, and the answer
    // names column 0.
    QTest::newRow("pattern throws") << "'a' + nothing" << "tif" << "out" << 0 << 0
                                    << "gives no name for Column 0, Row 0" << 0 << false;
    // Column 0 gets a valid name and the error comes at column 1. Testing the pattern on the first
    // cell alone would let this one through.
    QTest::newRow("pattern throws for one cell")
        << "column == 1 ? undefinedName : 'a.tif'" << "tif" << "out" << 0 << 0
        << "gives no name for Column 1, Row 0" << 0 << false;
    // The function does not return by itself, so this row would hang the test unless the
    // evaluation is stopped from outside.
    QTest::newRow("pattern loops") << "(function () { for (;;) {} })()" << "tif" << "out" << 0 << 0
                                   << "gives no name" << 0 << false;
    // An empty name is a valid result for the script, so it needs a check apart from the one for
    // errors.
    QTest::newRow("empty name") << "''" << "tif" << "out" << 0 << 0 << "empty name for Column 0, Row 0" << 0 << false;
    QTest::newRow("absolute name") << "'/tmp/x' + column + '.tif'" << "tif" << "out" << 0 << 0
                                   << "outside the target folder" << 0 << false;
    // "../x0.tif" seen from "out" is a file in the project's own folder, one level above the
    // target.
    QTest::newRow("name leaving the folder") << "'../x' + column + '.tif'" << "tif" << "out" << 0 << 0
                                             << "outside the target folder" << 0 << false;
    // Cancelling at step 1 ends the run after cell 0. That is no failure of a cell, so the failed
    // count is 0 while cancelled is true.
    QTest::newRow("cancel after the first cell") << good << "tif" << "out" << 0 << 1 << "" << 0 << true;
}

void TestDialogObjectConvert::failuresWriteNoProject()
{
    QFETCH(QString, pattern);
    QFETCH(QString, suffix);
    QFETCH(QString, target);
    QFETCH(int, sizeLimit);
    QFETCH(int, cancelAt);
    QFETCH(QString, refused);
    QFETCH(int, failed);
    QFETCH(bool, cancelled);
    ProjectFolder folder;
    auto project = makeProject(folder);
    QVERIFY(project);
    // Recorded once the fixture is complete. Subfolders are not listed, so a target folder created
    // by check() does not count as a change here.
    const QStringList sourceFiles = filesIn(folder.path(QString()));
    QString path = folder.path(QStringLiteral("out"));
    if (target == QLatin1String("project")) {
        path = folder.path(QString());
    } else if (target == QLatin1String("file")) {
        // cell0.png is an ordinary file, so no folder can be made below it.
        path = folder.path(QStringLiteral("cell0.png/out"));
    } else if (target == QLatin1String("readonly")) {
        // The super-user can write into the folder whatever its permissions say, so check() would
        // pass and the row would prove nothing.
        if (geteuid() == 0)
            QSKIP("permissions do not hold back the super-user");
        QVERIFY(QDir().mkpath(path));
        // Read and execute stay set, so the folder can still be entered and listed afterwards.
        // Just the right to create files in it is missing.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    TwProjectConverter converter(project.get());
    converter.pattern = pattern;
    converter.suffix = suffix;
    converter.targetFolder = path;
    converter.createProject = true;
    converter.projectName = QStringLiteral("converted");
    const QString answer = converter.check();
    if (!refused.isEmpty()) {
        QVERIFY2(answer.contains(refused), qPrintable(answer));
        // Nothing written: the project's folder as it was, the target empty or missing.
        QCOMPARE(filesIn(folder.path(QString())), sourceFiles);
        // The two other targets are covered already: "project" is the folder compared above, and
        // "file" is a path that cannot exist.
        if (target == QLatin1String("out") || target == QLatin1String("readonly"))
            QCOMPARE(filesIn(path), QStringList());
        // Undoes the read-only permissions set above.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return;
    }
    QCOMPARE(answer, QString());
    ChainTest::RecordingProgress progress;
    progress.cancelAt = cancelAt;
    // Declared outside the block, so that the result outlives the limit.
    TwProjectConverter::Result result;
    {
        // The limit holds for the whole process, including anything the test itself writes. The
        // block keeps it to the run and lifts it before the checks below.
        const FileSizeLimit limit {rlim_t(sizeLimit)};
        result = converter.run(&progress);
    }
    QCOMPARE(result.failedCells.size(), failed);
    QCOMPARE(result.cancelled, cancelled);
    for (const QString& line : result.failedCells)
        QVERIFY2(line.startsWith(QStringLiteral("Column ")), qPrintable(line));
    QVERIFY(result.projectFile.isEmpty());
    // projectFile() is worked out from the folder and the name, so it still says where the project
    // would have gone. That path is looked up on disk, apart from what the result reports.
    QVERIFY(!QFile::exists(converter.projectFile()));
    if (cancelled) {
        // The cell under way was finished; written files stay.
        QCOMPARE(result.written, 1);
        QCOMPARE(filesIn(path), QStringList({"image_0.tif", "image_0_hs.png"}));
    } else {
        // No half-written picture in place of one.
        QCOMPARE(filesIn(path), QStringList());
    }
}

void TestDialogObjectConvert::newProjectNeverReplacesTheProject_data()
{
    // The three refused rows reach the same file p.rtvr in different ways: by a name that gets the
    // suffix added, by the full name, and by another path to the folder.
    QTest::addColumn<QString>("target");  // "" the project's folder, "link" a link to it, else a folder in it
    QTest::addColumn<QString>("name");    // of the new project
    QTest::addColumn<bool>("refused");

    QTest::newRow("the project's name") << QString() << "p" << true;
    QTest::newRow("the project file's name") << QString() << "p.rtvr" << true;
    // The path through the link differs as text from the project's own path, so comparing strings
    // would miss it. The two have to be compared where the file system puts them.
    QTest::newRow("the project's name through a linked folder") << "link" << "p" << true;
    QTest::newRow("another name beside the project") << QString() << "converted" << false;
    // The same file name in a different folder is a different file and must stay allowed.
    QTest::newRow("the project's name in another folder") << "out" << "p" << false;
}

// The new project is checked with the pictures, before anything is written: a name that is the
// project's own file (also through a link) is refused, and the project file stays as it was.
void TestDialogObjectConvert::newProjectNeverReplacesTheProject()
{
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(bool, refused);
    ProjectFolder folder;
    auto project = makeProject(folder);
    QVERIFY(project);
    const QByteArray projectBytes = readBytes(folder.path(QStringLiteral("p.rtvr")));
    // Guards the comparison at the end: readBytes() gives an empty array for a file it cannot
    // open, and two empty arrays would be equal.
    QVERIFY(!projectBytes.isEmpty());
    QString path = folder.path(target);
    if (target == QLatin1String("link")) {
        path = folder.path(QStringLiteral("link"));
        QVERIFY(QFile::link(folder.path(QString()), path));
    }
    const QStringList sourceFiles = filesIn(folder.path(QString()));

    TwProjectConverter converter(project.get());
    // The suffix is left at its default, tif, which matches this pattern, so that the project's
    // name is what decides the answer.
    converter.pattern = QStringLiteral("'image_' + column + '.tif'");
    converter.targetFolder = path;
    converter.createProject = true;
    converter.projectName = name;
    const QString answer = converter.check();
    if (!refused) {
        QCOMPARE(answer, QString());
        // Passing the check is the point of these rows, so no conversion is run.
        return;
    }
    // The whole message is compared, with the path written using the platform's separators as the
    // converter shows it.
    QCOMPARE(answer, QStringLiteral("The new project \"%1\" would replace one of the project's own files. Please "
                                    "enter another project name.")
                         .arg(QDir::toNativeSeparators(converter.projectFile())));
    QCOMPARE(filesIn(folder.path(QString())), sourceFiles);
    QCOMPARE(readBytes(folder.path(QStringLiteral("p.rtvr"))), projectBytes);
}

void TestDialogObjectConvert::dialogOpensOnlyASavedProject()
{
    ProjectFolder folder;
    auto project = makeProject(folder);
    QVERIFY(project);
    // Saving under a new name gives the dialog a project file to take its suggestion from:
    // "vase.rtvr" leads to "vase - converted".
    QVERIFY(project->save(folder.path(QStringLiteral("vase.rtvr")), nullptr) == 0);
    // Allocated on the heap because WA_DeleteOnClose makes the dialog delete itself; on the stack
    // it would be destroyed twice. The QPointer turns null when that happens, which lets the test
    // see whether the dialog is still there.
    auto* dialog = new DialogObjectConvert(project.get(), nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DialogObjectConvert> guard(dialog);
    QCOMPARE(dialog->projectNameEdit->text(), QStringLiteral("vase - converted"));
    QVERIFY(!dialog->projectNameEdit->isEnabled());
    dialog->createProjectCheck->setChecked(true);
    QVERIFY(dialog->projectNameEdit->isEnabled() && dialog->openProjectCheck->isEnabled());
    dialog->openProjectCheck->setChecked(true);
    dialog->imageDirectoryEdit->setText(folder.path(QStringLiteral("out")));
    QSignalSpy opened(dialog, &DialogObjectConvert::openNewProject);
    // Every question goes through the prompt seam: a real box would be answered (and counted)
    // here.
    MessageBoxAnswerer realBoxes(QMessageBox::No);
    // The text has to match the dialog's question word for word, since isReplaceQuestion compares
    // it in full.
    const QString replace = QStringLiteral("The project \"%1\" exists already. Do you want to replace it?")
                                .arg(QDir::toNativeSeparators(folder.path(QStringLiteral("out/new.rtvr"))));
    // No is required as the default button, so pressing Enter without reading keeps the existing
    // project.
    auto isReplaceQuestion = [&](const TwPrompt::Request& request) {
        return request.kind == TwPrompt::Kind::Question && request.parent == dialog
            && request.title == QLatin1String("Convert") && request.text == replace
            && request.buttons == (QMessageBox::Yes | QMessageBox::No) && request.defaultButton == QMessageBox::No;
    };
    auto isWarning = [&](const TwPrompt::Request& request, const QString& part) {
        return request.kind == TwPrompt::Kind::Warning && request.parent == dialog
            && request.title == QLatin1String("Convert") && request.text.contains(part)
            && request.buttons == QMessageBox::Ok;
    };

    {
        // An empty name is refused with a warning, nothing written, the dialog stays.
        dialog->projectNameEdit->setText(QString());
        PromptAnswers prompts({QMessageBox::Ok});
        dialog->accept();
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY(isWarning(prompts.asked.at(0), QStringLiteral("Please enter a project name without \"/\".")));
        QVERIFY(!QDir(folder.path(QStringLiteral("out"))).exists() || filesIn(folder.path("out")).isEmpty());
        // Adding the suffix to an empty name would give a hidden file called just ".rtvr".
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("out/.rtvr"))));
    }
    {
        // A folder in the way of the project file: asked, then the save fails and nothing opens.
        dialog->projectNameEdit->setText(QStringLiteral("new"));
        // The path exists, so the question is asked, and after Yes the save has to fail because a
        // file cannot take the place of a folder. The pictures have been written by then, and the
        // failure concerns the project alone.
        QVERIFY(QDir().mkpath(folder.path(QStringLiteral("out/new.rtvr"))));
        PromptAnswers prompts({QMessageBox::Yes, QMessageBox::Ok});
        dialog->accept();
        QCOMPARE(prompts.asked.size(), 2);  // replace?, then the failure
        QVERIFY(isReplaceQuestion(prompts.asked.at(0)));
        QVERIFY(isWarning(prompts.asked.at(1), QStringLiteral("could not be saved")));
        QVERIFY2(dialog->lastMessage().contains(QStringLiteral("could not be saved")), qPrintable(dialog->lastMessage()));
        QCOMPARE(opened.count(), 0);
        // A failed save leaves the dialog open, so the user can pick another name and try again.
        QVERIFY(guard);
    }
    QFile existing(folder.path(QStringLiteral("out/new.rtvr")));
    // The folder has to go before a plain file of the same name can be created for the next steps.
    QVERIFY(QDir(existing.fileName()).removeRecursively());
    // These four bytes are no valid project, so any replacement of the file can be told from its
    // content.
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("keep") == 4);
    existing.close();
    // NoButton stands for a box closed without a choice, and it has to count as No.
    for (const QMessageBox::StandardButton keep : {QMessageBox::No, QMessageBox::NoButton}) {
        // An existing project is replaced only after asking: No, or closing the box, keeps it
        // and writes nothing.
        QFile::remove(folder.path(QStringLiteral("out/image_0.tif")));
        PromptAnswers prompts({keep});
        dialog->accept();
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY(isReplaceQuestion(prompts.asked.at(0)));
        QCOMPARE(readBytes(existing.fileName()), QByteArray("keep"));
        // The picture had been written by the earlier attempt and was removed just before this
        // one. Finding it again would mean that the conversion started before the question was
        // answered.
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("out/image_0.tif"))));
        QCOMPARE(opened.count(), 0);
        QVERIFY(guard);
    }
    {
        PromptAnswers prompts({QMessageBox::Yes});
        dialog->accept();
        QCOMPARE(prompts.asked.size(), 1);  // only the question
        QVERIFY(isReplaceQuestion(prompts.asked.at(0)));
        QCOMPARE(opened.count(), 1);
        // The signal carries the path of the new project, which is what a receiver needs to open
        // it.
        QCOMPARE(opened.at(0).at(0).toString(), folder.path(QStringLiteral("out/new.rtvr")));
        TwObjectProject reread;
        // The file held "keep" until now, so a successful load shows that it was really replaced
        // by a project.
        QCOMPARE(reread.load(folder.path(QStringLiteral("out/new.rtvr")), nullptr), 0);
        // Deletion on close goes through the event loop. QTRY_VERIFY keeps processing events while
        // it waits, where a plain QVERIFY would look too early.
        QTRY_VERIFY(!guard);  // closed with OK, deleted
    }
    // Had any question bypassed the prompt seam, its text would be in this list.
    QCOMPARE(realBoxes.seen, QStringList());
}

void TestDialogObjectConvert::defaultPatternAndSamples_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("format");  // the stored default, empty for none
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("samples");
    // Columns count from 0, so the last of 24 is column 23. These strings are looked for as parts
    // of the help text, without regard to their order.
    QTest::newRow("24 columns") << "24x1x1" << "" << "'image_'+ (column) + '.tif'"
                                << QStringList({"Column 0, Row 0:", "image_0.tif", "Column 23, Row 0:", "image_23.tif"});
    // The numbers are joined as text, not added: column 35 and row 1 give "351", because the
    // expression starts with a string. The row appears in the pattern because there is more than
    // one.
    QTest::newRow("36 x 2, jpg") << "36x2x1" << "jpg" << "'image_'+ (column) + (row) + '.jpg'"
                                 << QStringList({"image_00.jpg", "Column 35, Row 0:", "image_350.jpg",
                                                 "Column 35, Row 1:", "image_351.jpg"});
    // The column stays in the pattern even when there is a single one, while row and state are
    // left out.
    QTest::newRow("one cell") << "1x1x1" << "" << "'image_'+ (column) + '.tif'"
                              << QStringList({"Column 0, Row 0:", "image_0.tif"});
    // One row but three states, so the state is used and the row is not: column 1, state 2 gives
    // image_12.png. The two spaces before "+ (state)" are part of the text the dialog makes, and
    // the comparison is exact.
    QTest::newRow("states") << "2x1x3" << "png" << "'image_'+ (column)  + (state) + '.png'"
                            << QStringList({"Column 1, Row 0:", "Column 1, Row 0, State 2:", "image_12.png"});
}

void TestDialogObjectConvert::defaultPatternAndSamples()
{
    QFETCH(QString, grid);
    QFETCH(QString, format);
    QFETCH(QString, pattern);
    QFETCH(QStringList, samples);
    // The default must be stored before the dialog is built, since the format and the pattern are
    // checked straight after construction.
    if (!format.isEmpty())
        QSettings().setValue(QStringLiteral("convert/defaultfileformat"), format);
    const QStringList size = grid.split(QLatin1Char('x'));
    auto project = DialogTest::project(size.at(0).toInt(), size.at(1).toInt(), size.at(2).toInt());
    QVERIFY(project);
    DialogObjectConvert dialog(project.get(), nullptr);
    QCOMPARE(dialog.defaultPattern(), pattern);
    QCOMPARE(dialog.patternEdit->text(), pattern);
    QCOMPARE(dialog.formatCombo->currentData().toString(), format.isEmpty() ? QStringLiteral("tif") : format);
    const QString help = dialog.patternHelpLabel->text();
    for (const QString& sample : samples)
        QVERIFY2(help.contains(sample), qPrintable(help));
    const int rows = help.count(QStringLiteral("<tr>"));
    // A sample line for the first cell, and one more for each direction with more than one entry.
    // 36x2x1 gives 1 + 1 + 1 + 0 = 3 lines: image_00, image_350 and image_351.
    QCOMPARE(rows, 1 + (size.at(0).toInt() > 1) + (size.at(1).toInt() > 1) + (size.at(2).toInt() > 1));
    QVERIFY(help.contains(QStringLiteral("href=\"") + DialogObjectConvert::patternDocumentationAddress()));
}

void TestDialogObjectConvert::formatChangesThePattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<bool>("quality");
    QTest::newRow("tif to jpg") << "'image_'+ (column) + '.tif'" << "jpg" << "'image_'+ (column) + '.jpg'" << true;
    QTest::newRow("to jpeg") << "'a'+ (column) + '.tif'" << "jpeg" << "'a'+ (column) + '.jpeg'" << true;
    // The dialog starts at tif, yet ".jpg" is expected to become ".png", so the replacement is not
    // tied to the format that was selected before.
    QTest::newRow("to png") << "'image_'+ (column) + '.jpg'" << "png" << "'image_'+ (column) + '.png'" << false;
    // The suffix is replaced wherever its letters occur, even at the start of a name, so 'tif_'
    // turns into 'png_'.
    QTest::newRow("every occurrence") << "'tif_'+ (column) + '.tif'" << "png" << "'png_'+ (column) + '.png'" << false;
    // With no suffix to replace, the pattern stays as typed and none is added to it here. The
    // converter adds one when it makes the names.
    QTest::newRow("no suffix in the pattern") << "column" << "jpg" << "column" << true;
}

void TestDialogObjectConvert::formatChangesThePattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, format);
    QFETCH(QString, changed);
    QFETCH(bool, quality);
    auto project = DialogTest::project(4, 1, 1);
    QVERIFY(project);
    DialogObjectConvert dialog(project.get(), nullptr);
    // init() has cleared the settings, so the dialog starts with tif, which has no quality
    // setting.
    QVERIFY(!dialog.qualitySlider->isEnabled());  // tif
    // The pattern goes in before the format changes, because that change is what rewrites it.
    dialog.patternEdit->setText(pattern);
    dialog.formatCombo->setCurrentIndex(dialog.formatCombo->findData(format));
    QCOMPARE(dialog.patternEdit->text(), changed);
    QCOMPARE(dialog.qualitySlider->isEnabled(), quality);
    QCOMPARE(dialog.qualitySpinBox->isEnabled(), quality);
    // Setting a value from code also works on a disabled slider, so the link to the spin box is
    // tested for png as well.
    dialog.qualitySlider->setValue(33);
    QCOMPARE(dialog.qualitySpinBox->value(), 33);
}

void TestDialogObjectConvert::maskAndProjectNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("mask");
    QTest::newRow("with the suffix") << "image_3.tif" << "tif" << "image_3_hs.png";
    // "tif" occurs twice, and the cut is made at the last one. Cutting at the first would leave
    // nothing of the name before "_hs.png".
    QTest::newRow("suffix twice") << "tif_3.tif" << "tif" << "tif_3_hs.png";
    // The suffix does not occur, so the whole name is kept, with its ".png" in the middle of the
    // mask's name.
    QTest::newRow("without the suffix") << "image_3.png" << "tif" << "image_3.png_hs.png";
    // The folder part is kept, which puts the mask beside its picture.
    QTest::newRow("in a subfolder") << "sub/a.jpg" << "jpg" << "sub/a_hs.png";
}

void TestDialogObjectConvert::maskAndProjectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QFETCH(QString, mask);
    QCOMPARE(TwProjectConverter::maskName(name, suffix), mask);

    // Project names: ".rtvr" added unless there (any case); empty and "/" refused.
    TwProjectConverter converter(nullptr);
    // The converter holds no project here, and the folder need not exist: projectFile() builds a
    // path from the target folder and the name.
    converter.targetFolder = QStringLiteral("/data/out");
    // An existing ".RTVR" is kept as typed. A name of blanks counts as empty, and "a/b" and ".."
    // are refused because they would not name a file directly in the target folder.
    const QList<QPair<QString, QString>> names = {{"vase", "/data/out/vase.rtvr"},
                                                  {"vase.RTVR", "/data/out/vase.RTVR"},
                                                  {"  ", ""},
                                                  {"", ""},
                                                  {"a/b", ""},
                                                  {"..", ""}};
    for (const auto& entry : names) {
        converter.projectName = entry.first;
        QCOMPARE(converter.projectFile(), entry.second);
    }
}

void TestDialogObjectConvert::saveAsDefault()
{
    auto project = DialogTest::project(4, 1, 1);
    QVERIFY(project);
    {
        DialogObjectConvert dialog(project.get(), nullptr);
        QCOMPARE(dialog.qualitySpinBox->value(), 90);
        dialog.formatCombo->setCurrentIndex(dialog.formatCombo->findData(QStringLiteral("png")));
        // PNG has no quality setting, but the value is still expected to be stored, ready for a
        // format that uses one.
        dialog.qualitySpinBox->setValue(55);
        // A pattern typed by hand. It is there to show that it is not kept: the next dialog has to
        // start with the standard pattern, in the stored format.
        dialog.patternEdit->setText(QStringLiteral("'x.png'"));
        dialog.saveAsDefault();
    }
    // The first dialog is gone by now, so the values must have reached the settings store and not
    // just the dialog's widgets.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("convert/defaultfileformat")).toString(), QStringLiteral("png"));
    QCOMPARE(settings.value(QStringLiteral("convert/defaultquality")).toInt(), 55);
    DialogObjectConvert again(project.get(), nullptr);
    // The stored format shows up in the pattern as well: '.png' where a dialog without stored
    // defaults has '.tif'.
    QCOMPARE(again.patternEdit->text(), QStringLiteral("'image_'+ (column) + '.png'"));
    QCOMPARE(again.qualitySpinBox->value(), 55);
}

// With the widgets module in use this main creates a QApplication, which the dialogs need. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(TestDialogObjectConvert)
#include "tst_dialogobjectconvert.moc"
