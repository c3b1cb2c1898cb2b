/*
 * Tests the functions that seed a user's folder from shipped files, name a new file beside
 * existing ones and follow symbolic links. The seeding tests build a source and a target in a
 * temporary folder, write a manifest of SHA-256 sums by hand, run copyDirectory() and compare
 * contents; sha256sum, where installed, checks the manifest independently. The path tests make
 * real links and hold the answer of resolvePath() against what stat() and open() do with the same
 * path. Table-driven tests take their rows from the slot of the same name ending in _data, and
 * initTestCase() has to run first because one test reads embedded resources.
 */
#include "SymbolicLinkChains.h"
#include "ToolTestSupport.h"

#include "spindora/core/TwFileUtils.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two names belong together: the second is what besideName() makes of the first, with ".new"
// put before the suffix. Change one and the other has to follow, or seeding() looks for the new
// version under the wrong name.
const QString shipped = QStringLiteral("template.twt");
const QString beside = QStringLiteral("template.new.twt");
// The three contents differ, so comparing bytes tells which version a file holds, and their
// checksums differ too: a manifest line made from oldVersion does not match a file holding
// usersVersion.
const QByteArray newVersion("version 2 as shipped now");
const QByteArray oldVersion("version 1 as shipped before");
const QByteArray usersVersion("version 1 edited by the user");

// Replaces what the file held; its folder must exist already. The QFile closes on return, so the
// bytes can be read or copied right after the call.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The content of a file; a null array when there is no file.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    // Reading an empty file may give a null array too. It is turned into an empty one that is not
    // null, since null stands for a missing file here.
    return bytes.isNull() ? QByteArray("") : bytes;
}

// One line in the format of sha256sum: 64 hex digits, two spaces, the name, a newline. The content
// is passed in and not read from the file, so a test can record a checksum that the file on disk
// no longer has.
QByteArray manifestLine(const QByteArray& content, const QString& name)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8() + '\n';
}

// Sets the mode to 0444, replacing the write permission as well. Call it after the content is
// written, as an ordinary user cannot open the file for writing any more.
void makeReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// sha256sum checks that every file the manifest names still has the recorded checksum.
void verifyManifestWithSha256sum(const QString& folder)
{
    if (!QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(shippedManifestName)))
        return;   // nothing recorded
    if (QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty()) {
        WARN_WITHOUT_TOOL("sha256sum is not installed: the manifest is not cross-checked");
        return;
    }
    QProcess process;
    // The manifest holds names without a folder, which sha256sum looks up from its working
    // directory.
    process.setWorkingDirectory(folder);
    // Mismatches go to standard output and warnings to standard error; merged, both show up in the
    // failure message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Without --strict a badly formed line is a mere warning and the exit code stays 0.
    process.start(QStringLiteral("sha256sum"), {QStringLiteral("--check"), QStringLiteral("--strict"), QLatin1String(shippedManifestName)});
    // Also false when the program could not be started. A failing QVERIFY marks the running test
    // as failed but returns from this helper alone, so the caller goes on.
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());
}

} // namespace

// QtTest runs the slots in the order declared, and a slot with a _data partner once per row. The
// tests that touch files make a QTemporaryDir of their own each time, so no row sees the files of
// another.
class TestFileUtils : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void seeding_data();
    void seeding();
    void treeIsCopied();
    void seedingFromTheResources();
    void missingParentIsNotCreated();
    void targetInsideSourceIsRefused();
    void besideName_data();
    void besideName();
    void freeFilePath_data();
    void freeFilePath();
    void resolvePath_data();
    void resolvePath();
};

void TestFileUtils::initTestCase()
{
    // Points the writable locations of QStandardPaths at test folders, away from the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // Resources linked in from a static library are not registered by themselves.
    // seedingFromTheResources() needs them under ":/resources".
    Q_INIT_RESOURCE(core);
}

void TestFileUtils::seeding_data()
{
    // What lies in the target before a new version is seeded, and what must lie there after.
    // A null array means "no file"; "recorded" is the content whose checksum the manifest holds.
    QTest::addColumn<QByteArray>("existing");
    // Concerns the existing file only, and counts only where there is one.
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QByteArray>("recorded");
    QTest::addColumn<QByteArray>("existingBeside");
    QTest::addColumn<QByteArray>("recordedBeside");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("expectedBeside");

    const QByteArray none;
    QTest::newRow("missing file is installed") << none << false << none << none << none << newVersion << none;
    // The content stays but the read-only mode does not: seeding() asks for a writable file
    // wherever newVersion is expected.
    QTest::newRow("read-only copy of the shipped file stays")
        << newVersion << true << newVersion << none << none << newVersion << none;
    // The file's checksum equals the recorded one, so the user has not touched it and it may be
    // replaced, read-only or not.
    QTest::newRow("read-only old version untouched since it was shipped is replaced")
        << oldVersion << true << oldVersion << none << none << newVersion << none;
    // The file holds usersVersion while the manifest records oldVersion: the mismatch marks it as
    // edited.
    QTest::newRow("file the user edited is kept, the new one goes beside")
        << usersVersion << false << oldVersion << none << none << usersVersion << newVersion;
    // The content is an old shipped one, but with no recorded checksum nothing proves that, so it
    // is treated as the user's.
    QTest::newRow("file from before there was a manifest is kept")
        << oldVersion << false << none << none << none << oldVersion << newVersion;
    // The beside copy has a manifest line of its own and follows the same rule: content and record
    // agree on oldVersion, so newVersion takes its place.
    QTest::newRow("untouched beside copy of the last version is replaced")
        << usersVersion << false << oldVersion << oldVersion << oldVersion << usersVersion << newVersion;
    // Both files differ from their recorded checksums, so both stay and newVersion is written
    // nowhere.
    QTest::newRow("edited beside copy is kept too")
        << usersVersion << false << oldVersion << usersVersion << oldVersion << usersVersion << usersVersion;
}

void TestFileUtils::seeding()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, readOnly);
    QFETCH(QByteArray, recorded);
    QFETCH(QByteArray, existingBeside);
    QFETCH(QByteArray, recordedBeside);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, expectedBeside);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("shipped"));
    const QString target = dir.filePath(QStringLiteral("user"));
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(writeBytes(source + QLatin1Char('/') + shipped, newVersion));
    makeReadOnly(source + QLatin1Char('/') + shipped);   // as files in the embedded resources are

    const QString file = target + QLatin1Char('/') + shipped;
    const QString besideFile = target + QLatin1Char('/') + beside;
    // A null column means the file is not made at all. The content is written before the mode is
    // changed, since a read-only file could not be filled.
    if (!existing.isNull()) {
        QVERIFY(writeBytes(file, existing));
        if (readOnly)
            makeReadOnly(file);
    }
    if (!existingBeside.isNull())
        QVERIFY(writeBytes(besideFile, existingBeside));
    QByteArray manifest;
    if (!recorded.isNull())
        manifest += manifestLine(recorded, shipped);
    if (!recordedBeside.isNull())
        manifest += manifestLine(recordedBeside, beside);
    // With nothing recorded no manifest is written, not even an empty one: this is the state of a
    // folder from before there was a manifest.
    if (!manifest.isEmpty())
        QVERIFY(writeBytes(target + QLatin1Char('/') + QLatin1String(shippedManifestName), manifest));

    QVERIFY(copyDirectory(QDir(source), QDir(target)));
    QCOMPARE(readBytes(file), expected);
    QCOMPARE(readBytes(besideFile), expectedBeside);
    // What was installed can be edited by the user.
    if (expected == newVersion)
        QVERIFY(QFileInfo(file).isWritable());
    verifyManifestWithSha256sum(target);

    // Seeding the same version again changes nothing.
    QVERIFY(copyDirectory(QDir(source), QDir(target)));
    QCOMPARE(readBytes(file), expected);
    QCOMPARE(readBytes(besideFile), expectedBeside);
    // The operator== of QByteArray takes null and empty as equal, so it is this count that shows
    // no beside file was made. Names starting with a dot are not counted without QDir::Hidden, so
    // the manifest must be such a name; a leftover temporary file would raise the count.
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), expectedBeside.isNull() ? 1 : 2);
}

void TestFileUtils::treeIsCopied()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(source + QStringLiteral("/skins/images")));
    // A folder without files has to arrive too; it is in the expected list below.
    QVERIFY(QDir().mkpath(source + QStringLiteral("/empty")));
    QVERIFY(writeBytes(source + QStringLiteral("/a.txt"), "a"));
    QVERIFY(writeBytes(source + QStringLiteral("/skins/b.twsk"), "b"));
    QVERIFY(writeBytes(source + QStringLiteral("/skins/images/c.png"), "c"));
    QVERIFY(writeBytes(source + QStringLiteral("/.hidden"), "not shipped"));
    // The manifest has to carry such a name unchanged, as sha256sum takes what follows the two
    // spaces up to the end of the line.
    QVERIFY(writeBytes(source + QStringLiteral("/with blank and 'quote'.txt"), "odd name"));
    QVERIFY(QDir().mkpath(target));
    // Named as QTemporaryFile names its files by default. It is missing from the expected list, so
    // the copy has to clear it away, while mine.txt, equally unknown to the source, has to stay.
    QVERIFY(writeBytes(target + QStringLiteral("/qt_temp.Ab1234"), "left by an interrupted copy"));
    QVERIFY(writeBytes(target + QStringLiteral("/mine.txt"), "the user's own file"));

    QVERIFY(copyDirectory(QDir(source), QDir(target)));
    QStringList files;
    QDirIterator it(target, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(target).relativeFilePath(it.next());
    // QDirIterator promises no order, so the paths are sorted before they are compared with a list
    // written in sorted order.
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("a.txt"), QStringLiteral("empty"), QStringLiteral("mine.txt"),
                                 QStringLiteral("skins"), QStringLiteral("skins/b.twsk"), QStringLiteral("skins/images"),
                                 QStringLiteral("skins/images/c.png"), QStringLiteral("with blank and 'quote'.txt")}));
    QCOMPARE(readBytes(target + QStringLiteral("/skins/images/c.png")), QByteArray("c"));
    QCOMPARE(readBytes(target + QStringLiteral("/mine.txt")), QByteArray("the user's own file"));
    verifyManifestWithSha256sum(target);
    // The helper returns quietly where a folder holds no manifest, so this checks one in the
    // subfolder if it was written there.
    verifyManifestWithSha256sum(target + QStringLiteral("/skins/images"));
}

// Files in the embedded resources are read-only. Were their permissions copied along, the user
// could not edit the result, hence the check for a writable copy.
void TestFileUtils::seedingFromTheResources()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("seeded"));
    const QString resource = QStringLiteral(":/resources/new_project.rtvr");
    QFile shippedFile(resource);
    QVERIFY(shippedFile.open(QIODevice::ReadOnly));
    const QByteArray content = shippedFile.readAll();

    // A read-only copy that was shipped before is replaced (here: by the same content).
    QVERIFY(QDir().mkpath(target));
    const QString copy = target + QStringLiteral("/new_project.rtvr");
    QVERIFY(writeBytes(copy, "older project template"));
    makeReadOnly(copy);
    // Records the checksum of the older content, so the copy counts as untouched and is replaced.
    // Without this line it would be kept as the user's.
    QVERIFY(writeBytes(target + QLatin1Char('/') + QLatin1String(shippedManifestName),
                       manifestLine("older project template", QStringLiteral("new_project.rtvr"))));
    QVERIFY(copyDirectory(QDir(QStringLiteral(":/resources")), QDir(target)));
    QCOMPARE(readBytes(copy), content);
    QVERIFY(QFileInfo(copy).isWritable());
    verifyManifestWithSha256sum(target);
}

// Neither "missing" nor "missing/target" exists. The copy has to fail and leave the disk as it
// was, not make the whole path.
void TestFileUtils::missingParentIsNotCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(QDir().mkpath(source));
    QVERIFY(writeBytes(source + QStringLiteral("/a.txt"), "a"));
    const QString target = dir.filePath(QStringLiteral("missing/target"));
    QVERIFY(!copyDirectory(QDir(source), QDir(target)));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

// A copy into its own source could meet its own output while walking the folder. Both a folder
// beneath the source and the source itself have to be refused, with the source's file unchanged.
void TestFileUtils::targetInsideSourceIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(QDir().mkpath(source));
    QVERIFY(writeBytes(source + QStringLiteral("/a.txt"), "a"));
    QVERIFY(!copyDirectory(QDir(source), QDir(source + QStringLiteral("/inside"))));
    QVERIFY(!copyDirectory(QDir(source), QDir(source)));
    QVERIFY(!QFileInfo::exists(source + QStringLiteral("/inside/a.txt")));
    QCOMPARE(readBytes(source + QStringLiteral("/a.txt")), QByteArray("a"));
}

void TestFileUtils::besideName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one suffix") << QStringLiteral("skin.twsk") << QStringLiteral("skin.new.twsk");
    // Only the last suffix counts: "player.min.js" is split into "player.min" and "js".
    QTest::newRow("two suffixes") << QStringLiteral("player.min.js") << QStringLiteral("player.min.new.js");
    QTest::newRow("no suffix") << QStringLiteral("README") << QStringLiteral("README.new");
}

void TestFileUtils::besideName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The slot of the same name hides the function under test inside the class, so the leading ::
    // is needed, as for freeFilePath() and resolvePath() below.
    QCOMPARE(::besideName(name), expected);
}

void TestFileUtils::freeFilePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("present");   // files in the folder; "name->" a dangling link
    QTest::addColumn<QStringList>("refused");   // names the caller holds taken
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "shot.jpg" << QStringList{"other.jpg"} << QStringList() << "shot.jpg";
    QTest::newRow("taken by a file") << "shot.jpg" << QStringList{"shot.jpg"} << QStringList() << "shot_1.jpg";
    // Numbers are tried upwards from 1: shot_1.jpg is taken and shot_2.jpg is free, so the search
    // ends there, whatever shot_3.jpg is.
    QTest::newRow("the first free number") << "shot.jpg" << QStringList{"shot.jpg", "shot_1.jpg", "shot_3.jpg"}
                                           << QStringList() << "shot_2.jpg";
    // QFileInfo::exists() says false for a link to nothing. Were the name given out as free,
    // writing to it would create the file the link points to.
    QTest::newRow("a dangling link counts") << "shot.jpg" << QStringList{"shot.jpg->"} << QStringList() << "shot_1.jpg";
    QTest::newRow("refused by the caller") << "shot.jpg" << QStringList() << QStringList{"shot.jpg", "shot_1.jpg"}
                                           << "shot_2.jpg";
    QTest::newRow("no suffix") << "README" << QStringList{"README"} << QStringList() << "README_1";
    QTest::newRow("two suffixes") << "shot.tar.gz" << QStringList{"shot.tar.gz"} << QStringList() << "shot.tar_1.gz";
    // The leading dot starts no suffix here; otherwise the number would land before it, as
    // "_1.shot".
    QTest::newRow("hidden file") << ".shot" << QStringList{".shot"} << QStringList() << ".shot_1";
}

// A new file's name beside files that must stay: nothing present is ever named.
void TestFileUtils::freeFilePath()
{
    QFETCH(QString, name);
    QFETCH(QStringList, present);
    QFETCH(QStringList, refused);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& file : present) {
        if (file.endsWith(QLatin1String("->"))) {
            // "shot.jpg->" without its last two characters is the link's name. Its target
            // "nowhere" is not among the files made, so the link dangles.
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(file.chopped(2))));
        } else {
            QFile made(dir.filePath(file));
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
    }
    const QString path = ::freeFilePath(dir.filePath(name), [&](const QString& candidate) {
        return refused.contains(QFileInfo(candidate).fileName());
    });
    QCOMPARE(path, dir.filePath(expected));
}

void TestFileUtils::resolvePath_data()
{
    using Link = TwResolvedPath::Link;
    QTest::addColumn<QStringList>("entries");  // LinkTest::makeEntries
    QTest::addColumn<QString>("path");         // relative to the folder
    QTest::addColumn<QString>("file");         // where it resolves to, relative to the folder
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("linkPath");     // relative to the folder; empty for none

    // The link kinds travel through the table as int, which QtTest can store and print without the
    // enum being registered as a metatype.
    const auto none = int(Link::None);
    QTest::newRow("a file") << QStringList{"a.jpg"} << "a.jpg" << "a.jpg" << none << QString();
    QTest::newRow("a new file") << QStringList{"d/"} << "d/new.jpg" << "d/new.jpg" << none << QString();
    QTest::newRow("a new file in a missing folder") << QStringList{} << "m/n/new.jpg" << "m/n/new.jpg" << none
                                                    << QString();
    QTest::newRow("a link at the name") << QStringList{"t.jpg", "l.jpg>t.jpg"} << "l.jpg" << "t.jpg" << none
                                        << QString();
    QTest::newRow("a linked folder") << QStringList{"real/", "alias>real"} << "alias/x.jpg" << "real/x.jpg" << none
                                     << QString();
    QTest::newRow("a link by its absolute path") << QStringList{"real/", "alias>%D/real"} << "alias/x.jpg"
                                                 << "real/x.jpg" << none << QString();
    // The system goes up from where the link led, not from where its name lies.
    QTest::newRow("up from a linked folder") << QStringList{"a/b/", "l>a/b"} << "l/../x.jpg" << "a/x.jpg" << none
                                             << QString();
    // Linux follows at most 40 links while resolving one path, so 40 is the last length that works
    // and 41 the first that fails.
    QTest::newRow("a chain of 40 links") << QStringList{"t.jpg"} + LinkTest::linkChain(40, "l", "t.jpg") << "l"
                                         << "t.jpg" << none << QString();
    // Past the limit the file stays the path as given, and linkPath names the link that was one
    // too many: l.40 is the 41st, counted from l.
    QTest::newRow("a chain of 41 links") << QStringList{"t.jpg"} + LinkTest::linkChain(41, "l", "t.jpg") << "l"
                                         << "l" << int(Link::TooMany) << "l.40";
    // The limit holds for the whole path: the folder's links and the file's count together.
    QTest::newRow("40 links over a folder and its file")
        << QStringList{"real/t.jpg"} + LinkTest::linkChain(20, "f", "real") + LinkTest::linkChain(20, "real/l", "t.jpg")
        << "f/l" << "real/t.jpg" << none << QString();
    // 20 links lead to the folder and 21 to the file. The 41st in all is the 21st of the second
    // chain, real/l.20.
    QTest::newRow("41 links over a folder and its file")
        << QStringList{"real/t.jpg"} + LinkTest::linkChain(20, "f", "real") + LinkTest::linkChain(21, "real/l", "t.jpg")
        << "f/l" << "f/l" << int(Link::TooMany) << "real/l.20";
    // In a loop too the file stays the path as given; linkPath is the link at which the loop was
    // entered.
    QTest::newRow("a loop of two links") << QStringList{"a>b", "b>a"} << "a" << "a" << int(Link::Loop) << "a";
    QTest::newRow("a link to itself") << QStringList{"s>s"} << "s" << "s" << int(Link::Loop) << "s";
    QTest::newRow("a loop on the way") << QStringList{"d>e", "e>d"} << "d/x.jpg" << "d/x.jpg" << int(Link::Loop)
                                       << "d";
    // Never the same place twice, but without end.
    QTest::newRow("a link into itself") << QStringList{"g>g/x"} << "g" << "g" << int(Link::TooMany) << "g";
    QTest::newRow("a dangling link") << QStringList{"l>gone.jpg"} << "l" << "gone.jpg" << int(Link::Dangling) << "l";
    // The link reported is the one whose own target is missing, m, not l where the path began.
    QTest::newRow("a chain to nothing") << QStringList{"l>m", "m>gone.jpg"} << "l" << "gone.jpg"
                                        << int(Link::Dangling) << "m";
    QTest::newRow("a dangling folder") << QStringList{"d>gone"} << "d/x.jpg" << "gone/x.jpg" << int(Link::Dangling)
                                       << "d";
}

// Where a path leads, as the system goes along it: told apart from what the system itself does
// with the path (the same file, the file an open creates, or ELOOP).
void TestFileUtils::resolvePath()
{
    using Link = TwResolvedPath::Link;
    QFETCH(QStringList, entries);
    QFETCH(QString, path);
    QFETCH(QString, file);
    QFETCH(int, link);
    QFETCH(QString, linkPath);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The temporary folder may itself lie behind a link. Its canonical path keeps such links out
    // of the expected paths and out of the count of 40.
    const QString folder = QDir(dir.path()).canonicalPath();
    QString failed;
    QVERIFY2(LinkTest::makeEntries(folder, entries, &failed), qPrintable(failed));
    const QString given = folder + QLatin1Char('/') + path;
    const TwResolvedPath resolved = ::resolvePath(given);
    QCOMPARE(resolved.file, folder + QLatin1Char('/') + file);
    QCOMPARE(int(resolved.link), link);
    QCOMPARE(resolved.linkPath, linkPath.isEmpty() ? QString() : folder + QLatin1Char('/') + linkPath);
    QCOMPARE(::resolvedFilePath(given), resolved.file);
    // A refusal text is there exactly when the path cannot be written.
    QCOMPARE(resolved.writable(), resolved.refusal().isEmpty());
    // Relative to the working folder alike.
    const QString working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    const TwResolvedPath relative = ::resolvePath(path);
    // The working folder belongs to the whole process. It is set back before the comparison,
    // because a failing QCOMPARE returns at once and would leave later tests in a folder that is
    // about to be deleted.
    QVERIFY(QDir::setCurrent(working));
    QCOMPARE(relative.file, resolved.file);

    const QByteArray native = QFile::encodeName(given);
    if (!resolved.writable()) {
        // Cleared so that the ELOOP below can only come from this open. Dangling links must not
        // get here: opening one for reading gives ENOENT.
        errno = 0;
        QCOMPARE(::open(native.constData(), O_RDONLY | O_CLOEXEC), -1);
        QCOMPARE(errno, ELOOP);
        QVERIFY(resolved.refusal().contains(QDir::toNativeSeparators(resolved.linkPath))
                || link == int(Link::TooMany));
        return;
    }
    struct stat expected;
    struct stat actual;
    // stat() follows links, so the same device and inode on both sides prove the same file,
    // whatever the two paths look like.
    if (::stat(native.constData(), &actual) == 0) {
        QCOMPARE(::stat(QFile::encodeName(resolved.file).constData(), &expected), 0);
        QVERIFY(actual.st_dev == expected.st_dev && actual.st_ino == expected.st_ino);
        return;
    }
    // Nothing there yet: a file made through the path is the one it resolves to.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Reached by "m/n/new.jpg" with no folder m, and by "d/x.jpg" where d leads to the missing
    // folder "gone". O_CREAT makes the file but no folders.
    if (fd < 0) {
        // A folder on the way is missing: the system makes nothing, and nothing is there.
        QCOMPARE(errno, ENOENT);
        QVERIFY(!QFileInfo::exists(resolved.file));
        return;
    }
    // O_CREAT without O_EXCL goes through a dangling link: with l pointing to gone.jpg, opening l
    // makes gone.jpg. The inode of the open file therefore has to be the one found at
    // resolved.file.
    QCOMPARE(::fstat(fd, &actual), 0);
    ::close(fd);
    QCOMPARE(::stat(QFile::encodeName(resolved.file).constData(), &expected), 0);
    QVERIFY(actual.st_dev == expected.st_dev && actual.st_ino == expected.st_ino);
}

QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
