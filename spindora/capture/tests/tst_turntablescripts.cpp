// The folder of the turntable scripts and the copy of the shipped scripts into it.
#include "spindora/capture/TwTurntableScripts.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwSystem.h"

#include <QScriptEngine>
#include <QtTest>

// Checks which folder holds the turntable scripts and how seedTurntableScripts() fills it,
// comparing the copies byte for byte with the shipped files. initTestCase() first points settings
// and standard paths at test locations. A test then chooses its folder through the
// general/turntable/dir setting, and cleanup() clears the settings so that the next test starts
// without a chosen folder. The seeding tests use separate folders below m_dir, so their files do
// not mix.
class TestTurntableScripts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void defaultFolderIsMadeBelowTheApplicationData();
    void chosenFolderIsUsedUnchangedAndNotCreated();
    void seedingFillsAnEmptyFolder();
    void seedingKeepsTheUserOwnScripts();
    void shippedScriptsAreValidScripts_data();
    void shippedScriptsAreValidScripts();

private:
    static QByteArray shipped(const QString& name);
    static QByteArray fileBytes(const QString& path);
    static void writeFile(const QString& path, const QByteArray& bytes);

    QTemporaryDir m_dir;
};

void TestTurntableScripts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Registers the resources explicitly, since the linker can drop their automatic registration
    // when they come from a static library.
    Q_INIT_RESOURCE(turntables);
    QStandardPaths::setTestModeEnabled(true);
    // A QSettings made without arguments uses the default format, so this has to match the format
    // whose path is redirected on the next line. Otherwise the tests would write to, and cleanup()
    // would clear, settings outside m_dir.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
}

void TestTurntableScripts::cleanup()
{
    QSettings().clear();
}

QByteArray TestTurntableScripts::fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison of two missing files would
    // succeed; seedingFillsAnEmptyFolder() therefore checks for content first.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray TestTurntableScripts::shipped(const QString& name)
{
    return fileBytes(QString::fromLatin1(shippedTurntableScripts) + QLatin1Char('/') + name);
}

void TestTurntableScripts::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed check returns from this helper only: the test counts as failed, but its caller goes
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

void TestTurntableScripts::defaultFolderIsMadeBelowTheApplicationData()
{
    const QString expected = applicationDataDir().absolutePath() + QStringLiteral("/Haldor/Turntables");
    // Removed first, so that the folder's existence below shows this call made it and not an
    // earlier run.
    QDir(expected).removeRecursively();
    const QDir folder = turntableScriptDirectory();
    QCOMPARE(folder.absolutePath(), expected);
    QVERIFY(folder.exists());
}

void TestTurntableScripts::chosenFolderIsUsedUnchangedAndNotCreated()
{
    const QString chosen = m_dir.filePath(QStringLiteral("mine/scripts"));
    QSettings().setValue(QStringLiteral("general/turntable/dir"), chosen);
    QCOMPARE(turntableScriptDirectory().path(), chosen);
    QVERIFY(!QFileInfo::exists(chosen));
    // Seeding does not make it either.
    QVERIFY(!seedTurntableScripts(true));
    QVERIFY(!QFileInfo::exists(chosen));
    // The parent is checked as well, because a half-made path would also be a change on disk.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("mine"))));
}

void TestTurntableScripts::seedingFillsAnEmptyFolder()
{
    const QString chosen = m_dir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(chosen));
    QSettings().setValue(QStringLiteral("general/turntable/dir"), chosen);
    // An empty folder is seeded even when the version is the same.
    QVERIFY(seedTurntableScripts(false));
    for (const QString& name : {QStringLiteral("vantor_direct.qs"), QStringLiteral("vantor.qs")}) {
        const QByteArray bytes = fileBytes(chosen + QLatin1Char('/') + name);
        QVERIFY2(!bytes.isEmpty(), qPrintable(name));
        QCOMPARE(bytes, shipped(name));
    }
    QVERIFY(QDir(chosen).removeRecursively());
}

void TestTurntableScripts::seedingKeepsTheUserOwnScripts()
{
    const QString chosen = m_dir.filePath(QStringLiteral("used"));
    QVERIFY(QDir().mkpath(chosen));
    QSettings().setValue(QStringLiteral("general/turntable/dir"), chosen);
    QVERIFY(seedTurntableScripts(true));
    const QString edited = chosen + QStringLiteral("/vantor_direct.qs");
    const QString removed = chosen + QStringLiteral("/vantor.qs");
    writeFile(edited, "// my own table\n");
    QVERIFY(QFile::remove(removed));

    // Same version, folder not empty: nothing is copied.
    QVERIFY(seedTurntableScripts(false));
    QVERIFY(!QFileInfo::exists(removed));
    QCOMPARE(fileBytes(edited), QByteArray("// my own table\n"));

    // A new version: the removed script comes back, the edited one stays and the new copy goes
    // beside it.
    QVERIFY(seedTurntableScripts(true));
    QCOMPARE(fileBytes(removed), shipped(QStringLiteral("vantor.qs")));
    QCOMPARE(fileBytes(edited), QByteArray("// my own table\n"));
    // The name comes from besideName(), so this checks the content and place of the new copy, not
    // how its name is formed.
    QCOMPARE(fileBytes(chosen + QLatin1Char('/') + besideName(QStringLiteral("vantor_direct.qs"))),
             shipped(QStringLiteral("vantor_direct.qs")));
}

void TestTurntableScripts::shippedScriptsAreValidScripts_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("direct") << QStringLiteral("vantor_direct.qs");
    QTest::newRow("head control") << QStringLiteral("vantor.qs");
}

void TestTurntableScripts::shippedScriptsAreValidScripts()
{
    QFETCH(QString, name);
    const QByteArray bytes = shipped(name);
    QVERIFY(!bytes.isEmpty());
    // The check only parses the text and runs nothing, so the script needs no host objects or port
    // here.
    const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(QString::fromLatin1(bytes));
    QVERIFY2(check.state() == QScriptSyntaxCheckResult::Valid,
             qPrintable(QStringLiteral("line %1: %2").arg(check.errorLineNumber()).arg(check.errorMessage())));
}

QTEST_GUILESS_MAIN(TestTurntableScripts)
#include "tst_turntablescripts.moc"
