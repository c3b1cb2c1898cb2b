// The project base and the object project: path rules, placeholders, modified state, the grid
// index, loading and saving project files (round trips, failures that must change nothing,
// names written on the other system) and the seams towards the import and the droplet dialog.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProgress.h"
#include "spindora/project/TwObjectProject.h"

#include "ProjectFileTestSupport.h"
#include "WorkingFolder.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

using ProjectFileTest::readFile;
using ProjectFileTest::RecordingProgress;

// Missing parent folders are created first, so a test can write "pics/a.jpg" into a fresh
// temporary folder in one call. An existing file is truncated. Empty bytes still create the file,
// because 0 bytes written equals a size of 0. False means that the open or the write failed.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The hand-written project of the round trip: 12 x 3 grid, two states, image nodes in a shuffled
// order, masks and offsets, and elements the program does not know at several levels.
const char* const handWrittenProject = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by hand -->
<rotavueconfig>
  <object>
    <vendorblock version="3">
      <entry key="a">alpha &amp; omega</entry>
      <entry key="b"><![CDATA[raw <text>]]></entry>
    </vendorblock>
    <input>
      <type>images</type>
      <columns>12</columns>
      <rows>3</rows>
      <states>2</states>
      <animations>1</animations>
      <images>
        <image>
          <orderid>5,2,1,0</orderid>
          <filename>pics/teapot_5_2_1.jpg</filename>
        </image>
        <image>
          <orderid>0,0,0,0</orderid>
          <filename>pics/teapot_0_0_0.jpg</filename>
        </image>
        <image>
          <orderid>11,1,0</orderid>
          <filename>pics/teapot_11_1_0.jpg</filename>
        </image>
      </images>
      <inputnote>kept</inputnote>
    </input>
    <userdata>
      <title>Teapot</title>
      <author>Ann</author>
    </userdata>
    <imageprocessing>
      <masks>
        <enable>1</enable>
        <maskleft>1</maskleft>
        <maskpoly>
          <id>m1</id>
          <column>2</column>
          <row>1</row>
          <state>0</state>
          <reuserow>1</reuserow>
          <polygon>(10,20)(30,20)(30,40)</polygon>
        </maskpoly>
      </masks>
      <transform>
        <enable>1</enable>
        <individualtransform>
          <column>3</column>
          <row>0</row>
          <state>1</state>
          <offx>7</offx>
          <offy>-4</offy>
        </individualtransform>
        <dewobbletransform>
          <row>2</row>
          <state>0</state>
          <anchorimage>0</anchorimage>
          <majoroffx>10</majoroffx>
          <majoroffy>0</majoroffy>
          <minoroffx>0</minoroffx>
          <minoroffy>5</minoroffy>
          <rowoffx>1</rowoffx>
          <rowoffy>2</rowoffy>
        </dewobbletransform>
      </transform>
    </imageprocessing>
  </object>
  <sidecar origin="elsewhere">
    <note>must survive</note>
  </sidecar>
</rotavueconfig>
)";

// The serialised text of every element of these names, in document order.
QStringList elementTexts(const QString& xml, const QStringList& names)
{
    // The result is grouped by name in the order of the list, and follows document order only
    // within one name. Two documents are therefore compared element kind by element kind, wherever
    // those elements stand in the tree.
    QDomDocument document;
    // A broken document yields one marker entry instead of an empty list, so a comparison with
    // real elements fails with a readable value.
    if (!document.setContent(xml))
        return {QStringLiteral("<not well-formed>")};
    QStringList texts;
    for (const QString& name : names) {
        const QDomNodeList nodes = document.elementsByTagName(name);
        for (int i = 0; i < nodes.count(); ++i) {
            QString text;
            QTextStream stream(&text);
            nodes.at(i).save(stream, 2);
            texts.append(text);
        }
    }
    return texts;
}

// Snapshot of the grid as plain text, in the order of images(). The failure tests take it before
// and after an operation, so that a changed, moved or lost cell name shows up as a difference
// between two lists.
QStringList cellNames(const TwObjectProject& project)
{
    QStringList names;
    for (const TwObjectImagePtr& cell : project.images())
        names.append(cell->fileName());
    return names;
}

// A 2 x 2 image sequence of the pictures "img_<row>_<column>.jpg" whose base path is stored as
// given; "<none>": without a base path element.
QByteArray sequenceProject(const QString& basePath)
{
    const QString element = basePath == QLatin1String("<none>")
                                ? QString()
                                : QStringLiteral("<basepath>%1</basepath>").arg(basePath.toHtmlEscaped());
    // The pattern puts the row before the column: column 1 of row 0 gives "img_0_1.jpg". These are
    // the four names that writeSequencePictures() creates, so each cell of the 2 x 2 grid finds
    // its picture once the base path leads to the right folder.
    return QStringLiteral("<rotavueconfig><object>%1<input><type>sequence</type><columns>2</columns><rows>2</rows>"
                          "<sequencepattern>'img_' + row + '_' + column + '.jpg'</sequencepattern></input>"
                          "</object></rotavueconfig>")
        .arg(element)
        .toUtf8();
}

// Writes the pictures that sequenceProject() asks for. One byte of content is enough, since the
// tests only look at whether the files exist and never decode them.
bool writeSequencePictures(const QString& folder)
{
    for (const char* name : {"img_0_0.jpg", "img_0_1.jpg", "img_1_0.jpg", "img_1_1.jpg"}) {
        if (!writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x"))
            return false;
    }
    return true;
}

// The cells whose picture is not there, by name.
QStringList missingPictures(const TwObjectProject& project)
{
    // A cell counts as missing when it has no name or when its absolute name leads to no file. An
    // empty list thus tells that the names of the whole grid resolve, which is how the tests below
    // check a base path by its effect and not only by its text.
    QStringList missing;
    for (const TwObjectImagePtr& cell : project.images()) {
        if (cell->fileName().isEmpty() || !QFileInfo::exists(cell->absoluteFilename()))
            missing.append(cell->fileName().isEmpty() ? QStringLiteral("<no name>") : cell->fileName());
    }
    return missing;
}

// The text of the base path element of a project file; "<none>" when there is none.
QString storedBasePath(const QString& file)
{
    QDomDocument document;
    if (!document.setContent(readFile(file)))
        return QStringLiteral("<not well-formed>");
    const QDomNodeList nodes = document.elementsByTagName(QStringLiteral("basepath"));
    return nodes.isEmpty() ? QStringLiteral("<none>") : nodes.at(0).toElement().text();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase() before the
// others. A slot whose name ends in "_data" is not a test itself: it fills the table of rows for
// the slot of the same name, which then runs once per row. writeProject() is no slot and so is not
// run as a test.
class TestProject : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Project base
    void setBasePath_data();
    void setBasePath();
    void absolutePaths_data();
    void absolutePaths();
    void relativeFilePath_data();
    void relativeFilePath();
    void expandPlaceholders_data();
    void expandPlaceholders();
    void modifiedState();
    void userFolders();

    // Grid
    void gridIndex();
    void setDimensions_data();
    void setDimensions();
    void orderIds_data();
    void orderIds();
    void absurdDimensions_data();
    void absurdDimensions();

    // Files
    void roundTrip();
    void newProjectTemplate();
    void failedLoadChangesNothing_data();
    void failedLoadChangesNothing();
    void failedSetXmlChangesNothing();
    void failedSaveKeepsProject_data();
    void failedSaveKeepsProject();
    void savedFileIsUtf8();
    void movedProjectFindsPictures();
    void saveUnderOtherFolderRebases_data();
    void saveUnderOtherFolderRebases();
    void saveAsKeepsTheSequenceFolder_data();
    void saveAsKeepsTheSequenceFolder();
    void typedFolderOfANewSequence_data();
    void typedFolderOfANewSequence();
    void namesOfTheOtherSystem_data();
    void namesOfTheOtherSystem();
    void sequenceInput();
    void endlessSequencePatternStops();
    void projectNameAndUserData();
    void importAndDropletSeams();

private:
    QString writeProject(const QTemporaryDir& dir, const QString& name, const QByteArray& xml);
};

void TestProject::initTestCase()
{
    // Test mode sends the writable QStandardPaths locations to separate test folders, so the
    // folder tests stay out of the user's own data. It has to be switched on before a path is
    // asked for. The application name is one of the names a QSettings object without arguments is
    // stored under.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("tst_project"));
    // Resources that sit in a static library may not be registered by themselves, because the
    // linker can drop the code that does it. This call registers the collection named "core"
    // explicitly.
    Q_INIT_RESOURCE(core);
}

// Puts a project text below the temporary folder and returns its full path, or a null string when
// the write failed. The folder belongs to the caller and is deleted with its QTemporaryDir, so the
// path must not be used after that.
QString TestProject::writeProject(const QTemporaryDir& dir, const QString& name, const QByteArray& xml)
{
    const QString path = dir.filePath(name);
    if (!writeFile(path, xml))
        return QString();
    return path;
}

// --- Project base ---------------------------------------------------------------------------

void TestProject::setBasePath_data()
{
    // The stored form depends on how far the folder lies from that of the project file. Seen from
    // /a/b, the folder /a/c is one step up and becomes "../c", while /x/y would need "../../x/y"
    // and so stays absolute. Relative forms carry no trailing slash, absolute ones do. None of
    // these folders has to exist.
    QTest::addColumn<QString>("projectFile");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored");

    // Without a project file there is nothing to be relative to, so the path is taken as it is and
    // only ends in a slash. The empty path is the exception: a slash added to it would name the
    // root folder.
    QTest::newRow("no project file: trailing slash added") << QString() << "/pics" << "/pics/";
    QTest::newRow("no project file: empty stays empty") << QString() << "" << "";
    QTest::newRow("subfolder of the project folder") << "/a/b/p.rtvr" << "/a/b/img" << "img";
    QTest::newRow("the project folder itself") << "/a/b/p.rtvr" << "/a/b" << "";
    QTest::newRow("one level up") << "/a/b/p.rtvr" << "/a/c" << "../c";
    QTest::newRow("two levels up stays absolute") << "/a/b/p.rtvr" << "/x/y" << "/x/y/";
    // /a/B and /a/b are two folders here. Folding the case would give "img", a folder below the
    // wrong parent.
    QTest::newRow("case is not folded") << "/a/b/p.rtvr" << "/a/B/img" << "../B/img";
}

void TestProject::setBasePath()
{
    QFETCH(QString, projectFile);
    QFETCH(QString, path);
    QFETCH(QString, stored);

    TwProject project;
    // The project file has to be set before the base path, because the path is made relative to
    // the project's folder at the time it is stored. With the order reversed, "/a/b/img" would be
    // stored as "/a/b/img/", as in the rows without a project file. basePath(false) returns this
    // stored form, basePath(true) the absolute one.
    project.setProjectFile(projectFile);
    project.setBasePath(path);
    QCOMPARE(project.basePath(false), stored);
}

void TestProject::absolutePaths_data()
{
    // The column "stored" is what goes into setBasePath(), not the text kept afterwards. The
    // absolute base ends in a slash. A relative name is joined to it and cleaned, so
    // "sub/../x.jpg" becomes "/a/b/x.jpg", whereas an absolute name is passed through untouched.
    // An empty name must not turn into the base folder, or a cell without a picture would seem to
    // have one.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("absoluteBase");
    QTest::addColumn<QString>("absoluteName");

    QTest::newRow("subfolder") << "/a/b/img" << "x.jpg" << "/a/b/img/" << "/a/b/img/x.jpg";
    QTest::newRow("project folder") << "/a/b" << "sub/../x.jpg" << "/a/b/" << "/a/b/x.jpg";
    QTest::newRow("absolute name is not cleaned") << "/a/b" << "/q/./x.jpg" << "/a/b/" << "/q/./x.jpg";
    QTest::newRow("empty name stays empty") << "/a/b" << "" << "/a/b/" << "";
}

void TestProject::absolutePaths()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QFETCH(QString, absoluteBase);
    QFETCH(QString, absoluteName);

    TwProject project;
    project.setProjectFile(QStringLiteral("/a/b/p.rtvr"));
    project.setBasePath(stored);
    QCOMPARE(project.basePath(true), absoluteBase);
    QCOMPARE(project.absoluteFilePath(name, true), absoluteName);
}

void TestProject::relativeFilePath_data()
{
    // The same limit of one step up holds as for the base path. The last three rows have a base
    // that is no usable anchor on disk: a resource folder, a relative folder without a project
    // file, and nothing at all. In these cases the path comes back unchanged instead of being
    // related to some accidental folder.
    QTest::addColumn<QString>("projectFile");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("below the base") << "/a/b/p.rtvr" << "/a/b" << "/a/b/pics/x.jpg" << "pics/x.jpg";
    QTest::newRow("one level up") << "/a/b/p.rtvr" << "/a/b" << "/a/c/x.jpg" << "../c/x.jpg";
    QTest::newRow("two levels up stays absolute") << "/a/b/p.rtvr" << "/a/b" << "/x/y/z.jpg" << "/x/y/z.jpg";
    QTest::newRow("resource base") << "" << ":/res" << "/a/b/x.jpg" << "/a/b/x.jpg";
    QTest::newRow("relative base without project file") << "" << "rel" << "/a/b/x.jpg" << "/a/b/x.jpg";
    QTest::newRow("empty base without project file") << "" << "" << "/a/b/x.jpg" << "/a/b/x.jpg";
}

void TestProject::relativeFilePath()
{
    QFETCH(QString, projectFile);
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    TwProject project;
    project.setProjectFile(projectFile);
    project.setBasePath(base);
    QCOMPARE(project.relativeFilePath(path), expected);
}

void TestProject::expandPlaceholders_data()
{
    // "$d" brings its own trailing slash but does not double one that follows: "$d/$n.html" gives
    // "/a/p.html", and "$dout" gives "/a/out". "$f" is the folder plus the project name without
    // its extension, so "$f_$p.swf" reads as "/a/p", "_" and "p".
    QTest::addColumn<QString>("projectFile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("folder and name") << "/a/p.rtvr" << "$d/$n.html" << "/a/p.html";
    QTest::newRow("folder without slash") << "/a/p.rtvr" << "$dout" << "/a/out";
    QTest::newRow("full path and project") << "/a/p.rtvr" << "$f_$p.swf" << "/a/p_p.swf";
    QTest::newRow("every occurrence") << "/a/p.rtvr" << "$n$n" << "pp";
    QTest::newRow("case-sensitive") << "/a/p.rtvr" << "$N$D" << "$N$D";
    // Without a project name the placeholders stay in the text as they are. Replacing them by
    // nothing would turn "$d/$n.html" into "/.html", a path in the root folder.
    QTest::newRow("no name: unchanged") << "" << "$d/$n.html" << "$d/$n.html";
}

void TestProject::expandPlaceholders()
{
    QFETCH(QString, projectFile);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    TwObjectProject project;
    // A minimal document is loaded in all rows, the one without a project file included. What that
    // row lacks is thus only the name, not the configuration.
    QVERIFY(project.setXml(QStringLiteral("<rotavueconfig><object><input><columns>1</columns></input></object>"
                                          "</rotavueconfig>")) == 0);
    project.setProjectFile(projectFile);
    QCOMPARE(project.expandPlaceholders(text), expected);

    // "$t" is the timestamp; the empty text while there is none.
    QCOMPARE(project.expandPlaceholders(QStringLiteral("[$t]")), QStringLiteral("[]"));
    // The check before this line also runs in the row without a project name, so "$t" is replaced
    // there although "$d" and "$n" are not. Once a time is set, the test only asks that the
    // placeholder is gone and leaves the date format open.
    project.setTimestamp(QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
    QVERIFY(!project.expandPlaceholders(QStringLiteral("$t")).contains(QLatin1String("$t")));
}

void TestProject::modifiedState()
{
    // The modified state is a comparison with a snapshot, not a flag that each change has to set.
    // setUnmodified() takes the snapshot. Before the first one there is nothing to compare with,
    // so even a document that has just been filled counts as unmodified.
    TwProject base;
    QVERIFY(!base.isModified());
    base.document().setContent(QStringLiteral("<a/>"));
    QVERIFY2(!base.isModified(), "a project never loaded or saved is never modified");
    base.setUnmodified();
    QVERIFY(!base.isModified());
    // The tree is changed directly, past the project's own methods, and the change is still
    // noticed because the document is compared with the snapshot.
    base.document().documentElement().appendChild(base.document().createElement(QStringLiteral("b")));
    QVERIFY(base.isModified());
    QVERIFY(base.isNullProject());

    TwObjectProject project;
    QCOMPARE(project.setXml(QString::fromUtf8(handWrittenProject)), 0);
    QVERIFY(!project.isModified());
    // Only the cell is touched here, not the document. The object project has to take its cells
    // into account when it answers isModified(), otherwise a changed picture could be lost on
    // closing. setXml() has taken the snapshot itself, so the project starts out unmodified.
    project.image(1, 0, 0, 0)->setFileName(QStringLiteral("pics/new.jpg"));
    QVERIFY2(project.isModified(), "a changed cell counts as a change of the document");
    project.setUnmodified();
    QVERIFY(!project.isModified());
    QVERIFY(!project.isNullProject());
}

void TestProject::userFolders()
{
    // Both functions must hand out a folder that is already there, so that callers can list it or
    // write to it at once.
    const QDir templates = projectTemplateDirectory();
    QVERIFY(templates.exists());
    QVERIFY(templates.absolutePath().endsWith(QLatin1String("Haldor/Templates")));
    const QDir backups = autobackupDirectory();
    QVERIFY(backups.exists());
    QVERIFY(backups.absolutePath().endsWith(QLatin1String("TarnwellSoftware/Autobackup")));

    QTemporaryDir dir;
    // The setting replaces the default template folder and is read at each call, since the new
    // value counts immediately. It is removed at the end because settings outlive the process, and
    // the next run would otherwise find a deleted temporary folder instead of the default.
    QSettings().setValue(QStringLiteral("general/template/dir"), dir.path());
    QCOMPARE(projectTemplateDirectory().absolutePath(), QDir(dir.path()).absolutePath());
    QSettings().remove(QStringLiteral("general/template/dir"));
}

// --- Grid -----------------------------------------------------------------------------------

void TestProject::gridIndex()
{
    TwObjectProject project;
    // The column runs fastest, then row, state and animation. Cell (5, 2, 1, 0) has the index 5 +
    // 2 * 12 + 1 * 36 = 65, and the 12 * 3 * 2 * 1 = 72 cells have the indexes 0 to 71. imageAt(),
    // imageIndex() and indexOfImage() have to agree on this order.
    QVERIFY(project.setDimensions(12, 3, 2, 1));
    QCOMPARE(project.imageCount(), 72);
    QCOMPARE(project.imageIndex(5, 2, 1, 0), 65);
    const TwObjectImagePtr cell = project.imageAt(65);
    QCOMPARE(project.image(5, 2, 1, 0), cell);
    QCOMPARE(project.indexOfImage(cell), 65);
    QCOMPARE(cell->column(), 5);
    QCOMPARE(cell->row(), 2);
    QCOMPARE(cell->state(), 1);
    QCOMPARE(cell->animation(), 0);

    // Each coordinate is checked against its own limit, because the sum alone can look valid.
    // Column 12 of row 0 would compute to 12, which is column 0 of row 1. A place outside the grid
    // gives a null cell instead of a neighbour.
    QVERIFY(!project.image(12, 0, 0, 0));
    QVERIFY(!project.image(-1, 0, 0, 0));
    QVERIFY(!project.image(0, 0, 2, 0));
    QVERIFY(!project.imageAt(72));
    QVERIFY(!project.imageAt(-1));
    // Row 3 of state 0 would compute to 36, the first cell of state 1. The answer has to be -1.
    QCOMPARE(project.imageIndex(0, 3, 0, 0), -1);

    // The cell was built with this project but is not in its grid. Membership is decided by the
    // grid, so its index and its column are both -1.
    TwObjectImage stranger(&project);
    QCOMPARE(project.indexOfImage(&stranger), -1);
    QCOMPARE(stranger.column(), -1);
}

void TestProject::setDimensions_data()
{
    // The rows cover growing, shrinking and the two outer dimensions. Values below 1 are raised to
    // 1 and not refused, so the call returns true and a grid has at least one cell.
    QTest::addColumn<QList<int>>("from");  // columns, rows, states, animations
    QTest::addColumn<QList<int>>("to");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("zero and negative become 1") << QList<int> {3, 2, 1, 1} << QList<int> {0, -3, 1, 1}
                                                << QList<int> {1, 1, 1, 1};
    QTest::newRow("grow") << QList<int> {4, 1, 1, 1} << QList<int> {6, 2, 1, 1} << QList<int> {6, 2, 1, 1};
    QTest::newRow("shrink") << QList<int> {6, 2, 1, 1} << QList<int> {4, 1, 1, 1} << QList<int> {4, 1, 1, 1};
    QTest::newRow("states and animations") << QList<int> {2, 2, 1, 1} << QList<int> {2, 2, 2, 3}
                                           << QList<int> {2, 2, 2, 3};
}

void TestProject::setDimensions()
{
    QFETCH(QList<int>, from);
    QFETCH(QList<int>, to);
    QFETCH(QList<int>, expected);

    TwObjectProject project;
    QVERIFY(project.setDimensions(from[0], from[1], from[2], from[3]));
    // Each cell is named after its coordinates in the old grid. An index means another place once
    // the number of columns or rows changes, so the name is what shows afterwards whether a cell
    // still sits at the same coordinates.
    for (const TwObjectImagePtr& cell : project.images())
        cell->setFileName(QStringLiteral("%1_%2_%3_%4.jpg")
                              .arg(cell->column())
                              .arg(cell->row())
                              .arg(cell->state())
                              .arg(cell->animation()));
    // The list is copied before the resize, so that cells which drop out of the grid can still be
    // examined at the end of the test.
    QVector<TwObjectImagePtr> before = project.images();

    // One call sends one signal, even when several dimensions change at once. Listeners then see
    // the finished grid and none of the steps in between.
    QSignalSpy changed(&project, &TwObjectProject::columnsRowsChanged);
    QVERIFY(project.setDimensions(to[0], to[1], to[2], to[3]));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(project.columns(), expected[0]);
    QCOMPARE(project.rows(), expected[1]);
    QCOMPARE(project.states(), expected[2]);
    QCOMPARE(project.animations(), expected[3]);
    QCOMPARE(project.imageCount(), expected[0] * expected[1] * expected[2] * expected[3]);

    // Cells inside both grids keep their object and picture; new places are empty; cells that
    // dropped out have no project any more.
    for (const TwObjectImagePtr& cell : project.images()) {
        QVERIFY(cell);
        QCOMPARE(cell->project(), &project);
        // The loop runs over the new grid, so a cell that also lies within the old limits belongs
        // to both. Growing from 4 x 1 to 6 x 2 keeps the four cells of row 0 and adds eight empty
        // ones.
        const bool kept = cell->column() < from[0] && cell->row() < from[1] && cell->state() < from[2] &&
                          cell->animation() < from[3];
        if (kept)
            QCOMPARE(cell->fileName(), QStringLiteral("%1_%2_%3_%4.jpg")
                                           .arg(cell->column())
                                           .arg(cell->row())
                                           .arg(cell->state())
                                           .arg(cell->animation()));
        else
            QVERIFY(cell->isEmpty());
    }
    for (const TwObjectImagePtr& cell : before) {
        if (project.indexOfImage(cell) < 0)
            QCOMPARE(cell->project(), nullptr);
    }
}

void TestProject::orderIds_data()
{
    // An order id is a list of column, row, state and animation. Parts left out at the end read as
    // 0, so "3" is column 3 of the first row.
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<int>("index");  // cell that gets the name in a 12 x 3 x 2 grid; -1 none

    QTest::newRow("full id") << "5,2,1,0" << 65;
    QTest::newRow("column only") << "3" << 3;
    // Column 4, row 1, state 1: one row is 12 cells and one state is 12 * 3 = 36 cells, which
    // makes 52.
    QTest::newRow("three parts") << "4,1,1" << 4 + 12 + 36;
    // The plain sum would be 20, a valid index that belongs to column 8 of row 1. The node has to
    // be dropped instead of landing in that cell.
    QTest::newRow("outside the grid is ignored") << "20,0,0,0" << -1;
    QTest::newRow("negative is ignored") << "-1,0,0,0" << -1;
    // A part that is no number counts as 0 and does not spoil the rest: column 0 and row 1 give
    // 12. A number too large for an int is handled the same way two rows below and ends up in cell
    // 0.
    QTest::newRow("text reads 0") << "x,1" << 12;
    QTest::newRow("empty parts read 0") << ",,1" << 36;
    QTest::newRow("number beyond int reads 0") << "99999999999999,0" << 0;
}

void TestProject::orderIds()
{
    QFETCH(QString, orderId);
    QFETCH(int, index);

    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>12</columns>"
                                       "<rows>3</rows><states>2</states><images><image><orderid>%1</orderid>"
                                       "<filename>a.jpg</filename></image></images></input></object>"
                                       "</rotavueconfig>")
                            .arg(orderId);
    TwObjectProject project;
    QCOMPARE(project.setXml(xml), 0);
    QCOMPARE(project.imageCount(), 72);
    // The loop visits the whole grid, which also proves that the name went nowhere else. With the
    // index -1 no cell matches, so all 72 have to be without a name.
    for (int i = 0; i < project.imageCount(); ++i)
        QCOMPARE(project.imageAt(i)->fileName(), i == index ? QStringLiteral("a.jpg") : QString());

    // A later node for the same cell wins.
    const QString twice = QStringLiteral("<rotavueconfig><object><input><columns>2</columns><images>"
                                         "<image><orderid>1</orderid><filename>first.jpg</filename></image>"
                                         "<image><orderid>1,0,0,0</orderid><filename>second.jpg</filename></image>"
                                         "</images></input></object></rotavueconfig>");
    // The second document replaces the first one in the same project, grid included. Its two order
    // ids "1" and "1,0,0,0" mean the same cell.
    QCOMPARE(project.setXml(twice), 0);
    QCOMPARE(project.image(1, 0)->fileName(), QStringLiteral("second.jpg"));
}

void TestProject::absurdDimensions_data()
{
    // Two rules meet here. A single value below 1 or not readable becomes 1, without a warning. A
    // grid that is too large as a whole is given up entirely and replaced by 12 x 1 x 1 x 1, with
    // a warning. In both cases the load succeeds.
    QTest::addColumn<QString>("dimensions");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("zeros") << "<columns>0</columns><rows>0</rows><states>0</states><animations>0</animations>"
                           << QList<int> {1, 1, 1, 1};
    QTest::newRow("negative") << "<columns>-5</columns><rows>2</rows>" << QList<int> {1, 2, 1, 1};
    QTest::newRow("not numbers") << "<columns>many</columns><rows>2</rows>" << QList<int> {1, 2, 1, 1};
    QTest::newRow("a billion columns") << "<columns>1000000000</columns>" << QList<int> {12, 1, 1, 1};
    // 65536 is 2^16, so the product of the four is 2^64, which wraps to exactly 0 in 64 bits. A
    // limit checked only against the finished product would let this grid pass, so the size has to
    // be checked in a way that survives the overflow.
    QTest::newRow("product overflows") << "<columns>65536</columns><rows>65536</rows><states>65536</states>"
                                          "<animations>65536</animations>"
                                       << QList<int> {12, 1, 1, 1};
}

void TestProject::absurdDimensions()
{
    QFETCH(QString, dimensions);
    QFETCH(QList<int>, expected);

    TwObjectProject project;
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><input>%1</input></object></rotavueconfig>")
                                .arg(dimensions)),
             0);
    QCOMPARE(project.columns(), expected[0]);
    QCOMPARE(project.rows(), expected[1]);
    QCOMPARE(project.states(), expected[2]);
    QCOMPARE(project.animations(), expected[3]);
    QCOMPARE(project.imageCount(), expected[0] * expected[1] * expected[2] * expected[3]);
    // A column count of 12 occurs in the table only as the result of the fallback, so it serves as
    // the sign for the rows that must warn.
    QCOMPARE(project.loadWarnings().size(), expected[0] == 12 ? 1 : 0);
    // 2^20 * 2^20 asks for 2^40 cells, a product that is 0 in 32 bits. Unlike a load, the direct
    // call refuses such a size: it returns false and leaves the grid as it was.
    QVERIFY(!project.setDimensions(1 << 20, 1 << 20, 1, 1));
    QCOMPARE(project.columns(), expected[0]);
}

// --- Files ----------------------------------------------------------------------------------

void TestProject::roundTrip()
{
    // The project goes through three objects: loaded from its folder, saved into "copy" and loaded
    // there, then saved back to the first place and loaded again. The names are rewritten on the
    // way out and again on the way back, and the end result has to equal the first tree.
    QTemporaryDir dir;
    const QString path = writeProject(dir, QStringLiteral("teapot.rtvr"), handWrittenProject);
    QVERIFY(!path.isEmpty());

    TwObjectProject first;
    RecordingProgress progress;
    QCOMPARE(first.load(path, &progress), 0);
    QVERIFY(progress.errors.isEmpty());
    QCOMPARE(first.projectFile(), path);
    QVERIFY(!first.isModified());
    QCOMPARE(first.columns(), 12);
    QCOMPARE(first.rows(), 3);
    QCOMPARE(first.states(), 2);
    QCOMPARE(first.image(5, 2, 1)->fileName(), QStringLiteral("pics/teapot_5_2_1.jpg"));
    QCOMPARE(first.image(11, 1, 0)->fileName(), QStringLiteral("pics/teapot_11_1_0.jpg"));
    // The file has no base path element, so relative names are looked up in the folder of the
    // project file.
    QCOMPARE(first.image(0, 0, 0)->absoluteFilename(), dir.filePath(QStringLiteral("pics/teapot_0_0_0.jpg")));
    const RtvConfigObject* config = first.configuration();
    QVERIFY(config);
    QCOMPARE(config->imageprocessing->transform->individualTransforms.size(), 1);
    QCOMPARE(config->imageprocessing->masks->maskPolys.size(), 1);
    // The reference is the tree after loading, not the text of the file. Two loaded trees can be
    // compared as a whole, while the hand-written text may differ from a saved one in layout
    // alone.
    const QString loadedXml = first.toXml();

    const QString saved = dir.filePath(QStringLiteral("copy/teapot.rtvr"));
    // save() does not create folders, so the target folder has to exist beforehand.
    QVERIFY(QDir().mkpath(QFileInfo(saved).absolutePath()));
    QCOMPARE(first.save(saved, nullptr), 0);
    QVERIFY(!first.isModified());

    TwObjectProject second;
    QCOMPARE(second.load(saved, nullptr), 0);
    // One folder apart the names are rewritten relative to the new place; they name the same files.
    for (int i = 0; i < first.imageCount(); ++i)
        QCOMPARE(second.imageAt(i)->absoluteFilename(), first.imageAt(i)->absoluteFilename());
    // Seen from "copy", the pictures are one level up. Their stored names change while the files
    // they name stay the same.
    QCOMPARE(second.image(5, 2, 1)->fileName(), QStringLiteral("../pics/teapot_5_2_1.jpg"));

    // Saved back in place, the tree is the one the first load built.
    QCOMPARE(second.save(path, nullptr), 0);
    TwObjectProject third;
    QCOMPARE(third.load(path, nullptr), 0);
    QCOMPARE(third.toXml(), loadedXml);

    // The parts the program does not know come through byte for byte.
    const QStringList unknown = {QStringLiteral("vendorblock"), QStringLiteral("inputnote"),
                                 QStringLiteral("sidecar"), QStringLiteral("maskpoly"),
                                 QStringLiteral("individualtransform"), QStringLiteral("dewobbletransform")};
    const QStringList original = elementTexts(QString::fromUtf8(handWrittenProject), unknown);
    // Each of the six names occurs once in the hand-written project. The count makes sure that the
    // comparisons below do not succeed on empty lists.
    QCOMPARE(original.size(), 6);
    QCOMPARE(elementTexts(QString::fromUtf8(readFile(saved)), unknown), original);
    QCOMPARE(elementTexts(QString::fromUtf8(readFile(path)), unknown), original);
    // The comment stands outside the root element and is no element itself, so elementTexts()
    // cannot see it and it needs a check of its own.
    QVERIFY(readFile(path).contains("<!-- written by hand -->"));
}

void TestProject::newProjectTemplate()
{
    TwObjectProject project;
    // A project loaded from the resources is a template: it keeps no project file. Saving with an
    // empty name means "to the file it came from", and without one the save has to fail with a
    // message.
    QCOMPARE(project.load(QStringLiteral(":/resources/new_project.rtvr"), nullptr), 0);
    QVERIFY(project.projectFile().isEmpty());
    QVERIFY(!project.isModified());
    QVERIFY(project.configuration());
    QCOMPARE(project.save(QString(), nullptr), -1);
    QVERIFY(!project.errorString().isEmpty());
}

void TestProject::failedLoadChangesNothing_data()
{
    // The code tells the two kinds of failure apart: -1 when the file cannot be read at all, -2
    // when its content is not XML. The message column holds only the beginning of the text, since
    // the rest depends on the parser.
    QTest::addColumn<QByteArray>("content");  // empty: the file does not exist
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << QByteArray() << -1 << "File can't be opened!";
    QTest::newRow("not well-formed") << QByteArray("<rotavueconfig><object></rotavueconfig>") << -2 << "Error: ";
    QTest::newRow("truncated") << QByteArray(handWrittenProject).left(700) << -2 << "Error: ";
    QTest::newRow("a folder") << QByteArray("<folder>") << -1 << "File can't be opened!";
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end. The 12 bytes are the 11 characters written here and the closing zero.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe garbage", 12) << -2 << "Error: ";
    // An empty file does exist, so it fails as XML and not as a missing file. Its content equals
    // that of the row "missing file", and the result code is what tells the two apart in the test.
    QTest::newRow("empty file") << QByteArray("") << -2 << "Error: ";
}

void TestProject::failedLoadChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString good = writeProject(dir, QStringLiteral("good.rtvr"), handWrittenProject);
    TwObjectProject project;
    QCOMPARE(project.load(good, nullptr), 0);
    // The project gets an unsaved change before the bad file is loaded. The test can then show
    // that a failed load keeps the user's work as well, and not just the state on disk.
    project.image(1, 0)->setFileName(QStringLiteral("pics/unsaved.jpg"));
    const QString xmlBefore = project.toXml();
    const QStringList namesBefore = cellNames(project);
    // The pointer itself is kept, because the configuration must be the same object afterwards and
    // not an equal copy. Code that holds on to it would otherwise be left with a dangling pointer.
    const RtvConfigObject* configBefore = project.configuration();

    const QString bad = dir.filePath(QStringLiteral("bad.rtvr"));
    // Three situations are set up: a folder in place of the file, a file with the given content,
    // or nothing at all when the row expects -1 with empty content.
    if (content == "<folder>")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bad.rtvr")));
    else if (result != -1 || !content.isEmpty())
        QVERIFY(writeFile(bad, content));
    RecordingProgress progress;
    QCOMPARE(project.load(bad, &progress), result);
    // A failed load is reported once. For XML errors the message goes on with the line of the
    // fault, which helps to find it in a file edited by hand.
    QCOMPARE(progress.errors.size(), 1);
    QVERIFY2(progress.errors.first().startsWith(message), qPrintable(progress.errors.first()));
    if (result == -2)
        QVERIFY(progress.errors.first().contains(QLatin1String("\nLine ")));

    QCOMPARE(project.projectFile(), good);
    QCOMPARE(project.configuration(), configBefore);
    QCOMPARE(cellNames(project), namesBefore);
    QCOMPARE(project.toXml(), xmlBefore);
    QVERIFY(project.isModified());

    // A later save goes to the file that loaded, never to the one that failed.
    QCOMPARE(project.save(QString(), nullptr), 0);
    if (content != "<folder>")
        QCOMPARE(readFile(bad), content);
    TwObjectProject check;
    QCOMPARE(check.load(good, nullptr), 0);
    QCOMPARE(check.image(1, 0)->fileName(), QStringLiteral("pics/unsaved.jpg"));
}

void TestProject::failedSetXmlChangesNothing()
{
    // The same promise as for load(), without a file involved: the new text has to be parsed
    // completely before the document, the configuration or the grid is replaced.
    TwObjectProject project;
    QCOMPARE(project.setXml(QString::fromUtf8(handWrittenProject)), 0);
    const QString before = project.toXml();
    const RtvConfigObject* config = project.configuration();
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object>")), TwObjectProject::LoadXmlError);
    QVERIFY(!project.errorString().isEmpty());
    QCOMPARE(project.toXml(), before);
    QCOMPARE(project.configuration(), config);
    QCOMPARE(project.columns(), 12);
}

void TestProject::failedSaveKeepsProject_data()
{
    // Three different reasons for a target that cannot be written. The first row also fixes that
    // save() creates no missing folders.
    QTest::addColumn<QString>("target");  // below the temporary folder

    QTest::newRow("folder that does not exist") << "missing/folder/p.rtvr";
    QTest::newRow("parent is a file") << "blocker/p.rtvr";
    QTest::newRow("target is a folder") << "afolder";
}

void TestProject::failedSaveKeepsProject()
{
    QFETCH(QString, target);

    QTemporaryDir dir;
    const QString path = writeProject(dir, QStringLiteral("p.rtvr"), handWrittenProject);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("blocker")), "not a folder"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("afolder")));

    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);
    // An edit is made first, so that the modified state has a meaning afterwards: it has to
    // survive the failed save, or closing the project would lose the change without a question.
    project.image(2, 0)->setFileName(QStringLiteral("pics/changed.jpg"));
    QVERIFY(project.isModified());
    const QStringList names = cellNames(project);

    QCOMPARE(project.save(dir.filePath(target), nullptr), -1);
    QVERIFY(!project.errorString().isEmpty());
    QVERIFY2(project.isModified(), "a failed save must not count as saved");
    QCOMPARE(project.projectFile(), path);
    QCOMPARE(cellNames(project), names);
    // The edit must not have reached the old file either, so its bytes are still those of the
    // hand-written text. writeXml() on the next line reports the same failure with the same code.
    QCOMPARE(readFile(path), QByteArray(handWrittenProject));
    QCOMPARE(project.writeXml(dir.filePath(target)), -1);
}

void TestProject::savedFileIsUtf8()
{
    QTemporaryDir dir;
    // The bytes fc and df are two letters in ISO-8859-1 and would not be valid UTF-8. The literal
    // is split before the "e" because a hex escape takes as many hex digits as follow, and "e" is
    // one of them.
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<rotavueconfig><object><userdata>"
                        "<title>Gr\xfc\xdf" "e</title></userdata><input><columns>2</columns></input></object>"
                        "</rotavueconfig>\n";
    const QString path = writeProject(dir, QStringLiteral("latin.rtvr"), latin1);
    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);
    const QString title = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e");
    QCOMPARE(project.configuration()->userdata->title(), title);
    QCOMPARE(project.save(QString(), nullptr), 0);

    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.contains("Gr\xc3\xbc\xc3\x9f" "e"));
    // The first line is the XML declaration. Its encoding has to match the bytes of the text: had
    // the old ISO-8859-1 been kept above UTF-8 bytes, the next load would read two wrong
    // characters for each of the two letters. Either kind of quotes is accepted.
    const QByteArray declaration = bytes.left(bytes.indexOf('\n'));
    QVERIFY2(declaration.contains("encoding='UTF-8'") || declaration.contains("encoding=\"UTF-8\""),
             declaration.constData());
    TwObjectProject again;
    QCOMPARE(again.load(path, nullptr), 0);
    QCOMPARE(again.configuration()->userdata->title(), title);
    QCOMPARE(again.toXml(), project.toXml());
}

void TestProject::movedProjectFindsPictures()
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("studio/teapot"));
    QVERIFY(writeFile(original + QStringLiteral("/pics/a.jpg"), "x"));
    TwObjectProject project;
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><input><columns>2</columns></input></object>"
                                           "</rotavueconfig>")),
             0);
    // The name is set as an absolute path while the project has no file yet. Saving is the step
    // that makes it relative to the project's folder, and only that lets the folder be moved
    // later.
    project.image(0, 0)->setFileName(original + QStringLiteral("/pics/a.jpg"));
    QCOMPARE(project.save(original + QStringLiteral("/teapot.rtvr"), nullptr), 0);
    const QByteArray saved = readFile(original + QStringLiteral("/teapot.rtvr"));
    QVERIFY2(saved.contains("<filename>pics/a.jpg</filename>"), saved.constData());

    // The whole folder moves to another place.
    const QString moved = dir.filePath(QStringLiteral("elsewhere/teapot"));
    QVERIFY(QDir().mkpath(QFileInfo(moved).absolutePath()));
    // The rename moves the project file and its pictures together and leaves nothing at the old
    // place. A stored absolute name would now lead nowhere.
    QVERIFY(QDir().rename(original, moved));
    TwObjectProject reopened;
    QCOMPARE(reopened.load(moved + QStringLiteral("/teapot.rtvr"), nullptr), 0);
    QCOMPARE(reopened.image(0, 0)->absoluteFilename(), moved + QStringLiteral("/pics/a.jpg"));
    QVERIFY(QFileInfo::exists(reopened.image(0, 0)->absoluteFilename()));
}

void TestProject::saveUnderOtherFolderRebases_data()
{
    // The target decides the form of the name. From a/c the picture is one step up and stays
    // relative. From z/y/x it would take three steps, which is beyond the limit, so the absolute
    // path is written.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("stored");

    QTest::newRow("same folder") << "a/b/p2.rtvr" << "pics/x.jpg";
    QTest::newRow("sibling folder") << "a/c/p.rtvr" << "../b/pics/x.jpg";
    QTest::newRow("two levels apart: absolute") << "z/y/x/p.rtvr" << "<abs>";
}

void TestProject::saveUnderOtherFolderRebases()
{
    QFETCH(QString, target);
    QFETCH(QString, stored);

    QTemporaryDir dir;
    // The temporary folder may itself be reached through a symbolic link. Paths are compared as
    // text below, so the resolved form is used from the start.
    const QString root = QDir(dir.path()).canonicalPath();
    const QString picture = root + QStringLiteral("/a/b/pics/x.jpg");
    const QString path = root + QStringLiteral("/a/b/p.rtvr");
    QVERIFY(writeFile(path, "<rotavueconfig><object><input><columns>1</columns><images><image><orderid>0</orderid>"
                            "<filename>pics/x.jpg</filename></image></images></input></object></rotavueconfig>"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/") + QFileInfo(target).path()));

    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);
    QCOMPARE(project.save(root + QStringLiteral("/") + target, nullptr), 0);
    // The picture meant stays the same for all targets, and only its written form changes. The
    // project in memory is rebased along with the file, so its cells hold the new names right
    // after the save.
    QCOMPARE(project.image(0, 0)->absoluteFilename(), picture);
    QCOMPARE(project.image(0, 0)->fileName(), stored == QLatin1String("<abs>") ? picture : stored);
}

void TestProject::saveAsKeepsTheSequenceFolder_data()
{
    QTest::addColumn<QString>("pictures");  // folder below the temporary folder
    QTest::addColumn<QString>("stored");    // in studio/mug/p.rtvr; "%1" stands for the temporary folder
    QTest::addColumn<QString>("target");    // below the temporary folder
    QTest::addColumn<QString>("expected");  // the base path written; "<fails>": the save fails

    // "link" leads to studio/mug/old, "piclink" to studio/mug/pics; "far/blocker" is a file.
    const QString turn = QStringLiteral("studio/mug/pics/turn");
    const QString mug = QStringLiteral("studio/mug");
    QTest::newRow("relative, into a sibling folder")
        << turn << "pics/turn" << "studio/cup/p.rtvr" << "../mug/pics/turn";
    QTest::newRow("relative, into a subfolder") << turn << "pics/turn" << "studio/mug/old/p.rtvr" << "../pics/turn";
    QTest::newRow("relative, one level up") << turn << "pics/turn" << "studio/p.rtvr" << "mug/pics/turn";
    QTest::newRow("relative, far away: absolute") << turn << "pics/turn" << "far/a/b/p.rtvr" << "%1/" + turn;
    // Saved right beside the pictures, the base path becomes "." and not the empty text.
    QTest::newRow("relative, into the pictures' folder") << turn << "pics/turn" << turn + "/p.rtvr" << ".";
    QTest::newRow("relative, same folder: kept") << turn << "pics/turn" << "studio/mug/copy.rtvr" << "pics/turn";
    // By its text, the way from "link" would be "../studio/mug/pics/turn". The file really lies in
    // studio/mug/old, though, where ".." leads to studio/mug and the path goes wrong. Only the
    // absolute path holds from both sides.
    QTest::newRow("across a symbolic link: absolute") << turn << "pics/turn" << "link/p.rtvr" << "%1/" + turn;
    // The link in the base path is kept by name and not resolved to studio/mug/pics, so the user's
    // own way of naming the folder survives the save.
    QTest::newRow("through a linked folder: named by the link")
        << turn << "%1/piclink/turn" << "studio/p.rtvr" << "../piclink/turn";
    QTest::newRow("absolute, into a sibling folder")
        << turn << "%1/" + turn << "studio/cup/p.rtvr" << "../mug/pics/turn";
    QTest::newRow("absolute, far away: kept") << turn << "%1/" + turn << "far/a/b/p.rtvr" << "%1/" + turn;
    QTest::newRow("backslashes, into a sibling folder")
        << turn << "pics\\turn" << "studio/cup/p.rtvr" << "../mug/pics/turn";
    QTest::newRow("backslashes, same folder: kept") << turn << "pics\\turn" << "studio/mug/copy.rtvr" << "pics\\turn";
    // An empty base path means the project's own folder. Left empty, it would mean studio/cup
    // after the save, so the old folder has to be written out. The same holds for a missing
    // element, which is then added, and for ".".
    QTest::newRow("empty, into a sibling folder") << mug << "" << "studio/cup/p.rtvr" << "../mug";
    QTest::newRow("empty, same folder: kept") << mug << "" << "studio/mug/copy.rtvr" << "";
    QTest::newRow("none, one level up") << mug << "<none>" << "studio/p.rtvr" << "mug";
    QTest::newRow("none, same folder: none added") << mug << "<none>" << "studio/mug/copy.rtvr" << "<none>";
    QTest::newRow("dot, far away: absolute") << mug << "." << "far/a/b/p.rtvr" << "%1/" + mug;
    QTest::newRow("save failing: nothing changes") << turn << "pics/turn" << "far/blocker/p.rtvr" << "<fails>";
    QTest::newRow("save failing without base path: nothing changes")
        << mug << "<none>" << "far/blocker/p.rtvr" << "<fails>";
}

void TestProject::saveAsKeepsTheSequenceFolder()
{
    QFETCH(QString, pictures);
    QFETCH(QString, stored);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    // A plain replacement is used because most rows have no "%1" in them. It does nothing there,
    // while arg() would print a warning.
    stored.replace(QLatin1String("%1"), root);
    expected.replace(QLatin1String("%1"), root);
    QVERIFY(writeSequencePictures(root + QLatin1Char('/') + pictures));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/studio/mug/old")));
    QVERIFY(QFile::link(root + QStringLiteral("/studio/mug/old"), root + QStringLiteral("/link")));
    QVERIFY(QFile::link(root + QStringLiteral("/studio/mug/pics"), root + QStringLiteral("/piclink")));
    QVERIFY(writeFile(root + QStringLiteral("/far/blocker"), "not a folder"));
    const QString original = root + QStringLiteral("/studio/mug/p.rtvr");
    QVERIFY(writeFile(original, sequenceProject(stored)));

    TwObjectProject project;
    QCOMPARE(project.load(original, nullptr), 0);
    // The starting point is checked too: all pictures are found before the save, so one that is
    // missing later was lost by it.
    QCOMPARE(missingPictures(project), QStringList());
    const QString folder = project.basePath(true);
    const QString xml = project.toXml();
    const QString file = root + QLatin1Char('/') + target;

    // To write the file, the base path has to be adapted to the new place. When the write fails,
    // the tree, the project file and the folder have to be what they were before. In the row
    // without a base path, an element left behind in the tree would show here.
    if (expected == QLatin1String("<fails>")) {
        QCOMPARE(project.save(file, nullptr), -1);
        QCOMPARE(project.toXml(), xml);
        QCOMPARE(project.projectFile(), original);
        QCOMPARE(project.basePath(true), folder);
        QCOMPARE(readFile(original), sequenceProject(stored));
        return;
    }
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QCOMPARE(project.save(file, nullptr), 0);
    QCOMPARE(storedBasePath(file), expected);
    // The folder is compared in its absolute form, the one the pictures are looked up in. It must
    // not move, however the stored text has changed.
    QCOMPARE(project.basePath(true), folder);
    QVERIFY(!project.isModified());
    QCOMPARE(missingPictures(project), QStringList());

    // Opened under the name it was saved as, and where the file really lies.
    for (const QString& name : {file, QFileInfo(file).canonicalFilePath()}) {
        TwObjectProject reopened;
        QCOMPARE(reopened.load(name, nullptr), 0);
        QCOMPARE(missingPictures(reopened), QStringList());
        QVERIFY(reopened.loadWarnings().isEmpty());
    }
}

void TestProject::typedFolderOfANewSequence_data()
{
    // A project that has not been saved has no folder of its own, so a relative base path counts
    // from the working folder. On saving it has to be turned into one that counts from the project
    // file, since the working folder will be another one next time.
    QTest::addColumn<QString>("working");   // the working folder, below the home folder
    QTest::addColumn<QString>("typed");     // the base path of the unsaved project
    QTest::addColumn<QString>("saved");     // below the home folder
    QTest::addColumn<QString>("expected");  // the base path written; "%1" stands for the home folder

    // The pictures lie in Pictures/mug below the home folder.
    QTest::newRow("below the working folder, saved elsewhere")
        << "" << "Pictures/mug" << "Projects/mug.rtvr" << "../Pictures/mug";
    QTest::newRow("backslashes") << "" << "Pictures\\mug" << "Projects/mug.rtvr" << "../Pictures/mug";
    QTest::newRow("saved beside the pictures") << "" << "Pictures/mug" << "Pictures/mug/mug.rtvr" << ".";
    // From Archive/2024/x it would take three steps up, so the absolute path is written.
    QTest::newRow("saved far away: absolute") << "" << "Pictures/mug" << "Archive/2024/x/mug.rtvr"
                                              << "%1/Pictures/mug";
    // The dot means the working folder, here Pictures/mug. Kept as it is, it would mean Projects
    // after the save.
    QTest::newRow("the template's dot, saved elsewhere") << "Pictures/mug" << "." << "Projects/mug.rtvr"
                                                         << "../Pictures/mug";
    QTest::newRow("the template's dot, saved in the working folder")
        << "Pictures/mug" << "." << "Pictures/mug/mug.rtvr" << ".";
}

void TestProject::typedFolderOfANewSequence()
{
    QFETCH(QString, working);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // The home folder lies one level below the temporary one. The test can so return to a working
    // folder from which "Pictures/mug" leads nowhere.
    const QString home = QDir(dir.path()).canonicalPath() + QStringLiteral("/home");
    const QString pictures = home + QStringLiteral("/Pictures/mug");
    QVERIFY(writeSequencePictures(pictures));
    const QString file = home + QLatin1Char('/') + saved;
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    // With a base path, "$d" follows that folder and not the one of the project file. A project
    // saved in Projects still sends its output to Pictures/mug/output. Only the folder part is
    // compared, as the project name changes with the save.
    const QString output = QStringLiteral("$d/output/$n.html");

    {
        // The block ends the lifetime of this object and of the project before the second half
        // starts from a different working folder.
        const WorkingFolder inHome(home + QLatin1Char('/') + working);
        QVERIFY(inHome.entered());
        TwObjectProject project;
        QCOMPARE(project.load(QStringLiteral(":/resources/new_project.rtvr"), nullptr), 0);
        QVERIFY(project.projectFile().isEmpty());
        // As the input window leaves it once accepted, and the grid is built again.
        RtvConfigObject* root = project.configuration();
        root->setBasePath(typed);
        root->input->setInputType(3);
        root->input->setColumns(2);
        root->input->setRows(2);
        root->input->setSequencePattern(QStringLiteral("'img_' + row + '_' + column + '.jpg'"));
        // This has to come after the setters: they only change the configuration, and the cells
        // get their names from it in this call.
        project.loadImagesFromConfig();
        QCOMPARE(missingPictures(project), QStringList());
        // The outputs go beside the pictures, not into a copy of the typed path below them.
        QCOMPARE(QFileInfo(project.absoluteFilePath(output, true)).path(), pictures + QStringLiteral("/output"));

        // The output folder is compared before and after this line, so the save must not change
        // where the outputs go, even though the base path now counts from another place.
        QCOMPARE(project.save(file, nullptr), 0);
        QCOMPARE(storedBasePath(file), QString(expected).replace(QLatin1String("%1"), home));
        QCOMPARE(QFileInfo(project.absoluteFilePath(output, true)).path(), pictures + QStringLiteral("/output"));
    }

    // Opened again from another working folder.
    const WorkingFolder elsewhere(dir.path());
    QVERIFY(elsewhere.entered());
    TwObjectProject reopened;
    QCOMPARE(reopened.load(file, nullptr), 0);
    QCOMPARE(missingPictures(reopened), QStringList());
    QVERIFY(reopened.loadWarnings().isEmpty());
    QCOMPARE(QFileInfo(reopened.absoluteFilePath(output, true)).path(), pictures + QStringLiteral("/output"));
}

void TestProject::namesOfTheOtherSystem_data()
{
    // Backslashes become "/" when the file is read, and the case is kept. A name counts as a drive
    // path only if a separator follows the colon: "d:/shots/a.jpg" is one, "x:1.jpg" is an
    // ordinary file name.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("fileName");   // as the cell holds it
    QTest::addColumn<bool>("driveLetter");

    QTest::newRow("backslashes") << "pics\\sub\\a.jpg" << "pics/sub/a.jpg" << false;
    QTest::newRow("mixed separators") << "pics/sub\\a.jpg" << "pics/sub/a.jpg" << false;
    QTest::newRow("case kept") << "Pics\\A.JPG" << "Pics/A.JPG" << false;
    QTest::newRow("drive letter with backslashes") << "C:\\shots\\a.jpg" << "C:/shots/a.jpg" << true;
    QTest::newRow("drive letter with slashes") << "d:/shots/a.jpg" << "d:/shots/a.jpg" << true;
    QTest::newRow("colon in a plain name") << "x:1.jpg" << "x:1.jpg" << false;
}

void TestProject::namesOfTheOtherSystem()
{
    QFETCH(QString, stored);
    QFETCH(QString, fileName);
    QFETCH(bool, driveLetter);

    QTemporaryDir dir;
    // The picture is created under the converted name below the project folder. For
    // "C:/shots/a.jpg" this makes a folder "C:" on a Unix system, which is the tempting false
    // match the drive-letter rows need.
    QVERIFY(writeFile(dir.filePath(fileName), "x"));
    // The second cell has a drive-letter name in all rows. The list of such names therefore has
    // one entry for the plain names and two for the drive paths, while the number of warnings
    // stays at one.
    QString xml = QStringLiteral("<rotavueconfig><object><input><columns>2</columns><images><image><orderid>0"
                                 "</orderid><filename>%1</filename></image><image><orderid>1</orderid><filename>"
                                 "E:\\other.jpg</filename></image></images></input></object></rotavueconfig>")
                      .arg(stored.toHtmlEscaped());
    const QString path = writeProject(dir, QStringLiteral("p.rtvr"), xml.toUtf8());

    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);
    const TwObjectImagePtr cell = project.image(0, 0);
    QCOMPARE(cell->fileName(), fileName);
    // A drive-letter name counts as missing even when a file of that relative name exists here;
    // all such names of one load are reported together.
    QCOMPARE(project.driveLetterNames().size(), driveLetter ? 2 : 1);
    QCOMPARE(project.loadWarnings().size(), 1);
    QCOMPARE(TwObjectImage::isDriveLetterPath(cell->fileName()), driveLetter);
    if (!driveLetter)
        QCOMPARE(cell->absoluteFilename(), dir.filePath(fileName));

    // Saving writes "/" and keeps drive-letter names as they were read.
    QCOMPARE(project.save(QString(), nullptr), 0);
    // The file is checked as text, since a reload would convert backslashes again and hide that
    // they had been written.
    const QByteArray saved = readFile(path);
    QVERIFY2(saved.contains(QStringLiteral("<filename>%1</filename>").arg(fileName).toUtf8()), saved.constData());
    QVERIFY(saved.contains("<filename>E:/other.jpg</filename>"));
}

void TestProject::sequenceInput()
{
    // In sequence mode the names are computed from the pattern and the cells hold them as absolute
    // paths, unlike the relative names of an image list. fill(column, 2, '0') pads to two digits,
    // so column 2 of row 1 is "img_1_02.jpg". The pictures need not exist for this.
    QTemporaryDir dir;
    const QString path = writeProject(
        dir, QStringLiteral("seq.rtvr"),
        "<rotavueconfig><object><basepath>shots</basepath><input><type>sequence</type><columns>3</columns>"
        "<rows>2</rows><sequencepattern>'img_' + row + '_' + fill(column, 2, '0') + '.jpg'</sequencepattern>"
        "</input></object></rotavueconfig>");
    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);
    QCOMPARE(project.imageCount(), 6);
    QCOMPARE(project.basePath(true), dir.filePath(QStringLiteral("shots/")));
    QCOMPARE(project.image(2, 1)->fileName(), dir.filePath(QStringLiteral("shots/img_1_02.jpg")));
    // The load fills the cells itself, and these computed names must not count as a change made by
    // the user.
    QVERIFY(!project.isModified());
    // Sequence input keeps no image list in the file.
    QVERIFY(!project.toXml().contains(QLatin1String("<image>")));
}

void TestProject::endlessSequencePatternStops()
{
    // The pattern is a script that is run for the cells, and this one never returns. The load has
    // to interrupt it and then give up on the pattern for the rest: 24 * 3 = 72 cells at a second
    // each would take over a minute, far beyond the limit of ten seconds. The load itself still
    // succeeds, with an empty grid of the right size.
    QTemporaryDir dir;
    const QString path = writeProject(dir, QStringLiteral("endless.rtvr"),
                                      "<rotavueconfig><object><input><type>sequence</type><columns>24</columns>"
                                      "<rows>3</rows><sequencepattern>while(true){}</sequencepattern></input>"
                                      "</object></rotavueconfig>");
    QElapsedTimer clock;
    clock.start();
    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);
    QVERIFY2(clock.elapsed() < 10000, "one stopped pattern must not cost a second per cell");
    QCOMPARE(project.imageCount(), 72);
    for (const TwObjectImagePtr& cell : project.images())
        QVERIFY(cell->isEmpty());
    // One warning stands for the whole grid, not one per cell, and it quotes the pattern so that
    // the user can tell what to correct.
    QCOMPARE(project.loadWarnings().size(), 1);
    QVERIFY(project.loadWarnings().first().contains(QLatin1String("while(true){}")));
}

void TestProject::projectNameAndUserData()
{
    TwObjectProject project;
    QCOMPARE(project.projectName(false), QString());
    QCOMPARE(project.setXml(QString::fromUtf8(handWrittenProject)), 0);
    // The project name ends at the first dot, so "teapot.v2.rtvr" is called "teapot". With true,
    // the folder is put in front of it.
    project.setProjectFile(QStringLiteral("/studio/teapot.v2.rtvr"));
    QCOMPARE(project.projectName(false), QStringLiteral("teapot"));
    QCOMPARE(project.projectName(true), QStringLiteral("/studio/teapot"));

    RtvConfigObjectUserdata* userdata = project.configuration()->userdata;
    // The fields are expanded one after the other, each seeing the finished text of those before
    // it. The title turns "$ua" into the author Ann, and the description takes over that title
    // through "$ut". In another order, a placeholder would be copied into the next text
    // unexpanded.
    userdata->setTitle(QStringLiteral("$n by $ua"));
    userdata->setDescription(QStringLiteral("about $ut"));
    userdata->setComment(QStringLiteral("see $ud"));
    project.expandUserdataPlaceholders();
    QCOMPARE(userdata->title(), QStringLiteral("teapot by Ann"));
    QCOMPARE(userdata->description(), QStringLiteral("about teapot by Ann"));
    // The comment comes after the description, so it sees it expanded.
    QCOMPARE(userdata->comment(), QStringLiteral("see about teapot by Ann"));
    // The slash between the folder and the title comes from "$d" itself.
    QCOMPARE(project.expandPlaceholders(QStringLiteral("$d$ut.html")),
             QStringLiteral("/studio/teapot by Ann.html"));
}

void TestProject::importAndDropletSeams()
{
    QTemporaryDir dir;
    TwObjectProject project;
    QCOMPARE(project.load(QStringLiteral(":/resources/new_project.rtvr"), nullptr), 0);

    QString reason;
    // A failed import gives a reason and sets no project file, so the untitled project stays
    // untitled.
    QCOMPARE(project.importObp(dir.filePath(QStringLiteral("missing.obp")), &reason), -1);
    QVERIFY(!reason.isEmpty());
    QVERIFY(project.projectFile().isEmpty());

    // The import fills the project's own grid.
    const QString obp = dir.filePath(QStringLiteral("old.obp"));
    QVERIFY(writeFile(obp, "movie.object=3\nmovie.htiles=4\nmovie.vtiles=3\nobject.image.0.2.3.0=a.jpg\n"
                           "object.image.0.0.0.0=b.jpg\n"));
    QCOMPARE(project.importObp(obp, &reason), 0);
    // The project is named after the imported file, in the same folder and with the extension of a
    // project file, so a later save does not write over the .obp file.
    QCOMPARE(project.projectFile(), dir.filePath(QStringLiteral("old.rtvr")));
    QCOMPARE(project.columns(), 4);
    QCOMPARE(project.rows(), 3);
    QCOMPARE(project.image(3, 2)->fileName(), QStringLiteral("a.jpg"));
    QCOMPARE(project.image(0, 0)->fileName(), QStringLiteral("b.jpg"));
    // The configuration has to follow the grid, because both describe the same dimensions and a
    // later save writes them out.
    QCOMPARE(project.configuration()->input->columns(), 4);

    // The writer saves a copy without the side effects of save(): the project keeps its own file
    // name. The copy lies in the same folder here, so no name has to be rewritten and the two
    // trees can be compared directly.
    const std::function<int(const QString&)> writer = project.projectWriter();
    const QString copy = dir.filePath(QStringLiteral("Droplet_1.rtvr"));
    QCOMPARE(writer(copy), 0);
    QCOMPARE(project.projectFile(), dir.filePath(QStringLiteral("old.rtvr")));  // not renamed by the copy
    TwObjectProject loaded;
    QCOMPARE(loaded.load(copy, nullptr), 0);
    QCOMPARE(loaded.toXml(), project.toXml());
}

// Supplies main(), which creates the application object and runs the slots. The class has Q_OBJECT
// and is declared in a source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestProject)
#include "tst_project.moc"
