// VANTORmodular's start-up and shutdown, run for real (CVantorModularApp::Run) in a temporary
// home folder: where the assembly is found, the device-type dialog, the tabs, and the files that
// every exit leaves, read back through the settings library.
#include "headapp/EditionSelectDlg.h"
#include "headapp/OwnerDrawnControls.h"
#include "headapp/VantorModularApp.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/VantorPage.h"
#include "headapp/VantorStrings.h"
#include "headapp/tests/VantorTestSupport.h"
#include "platform/stream.h"
#include "vantorsettings/VantorConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTabWidget>
#include <QAbstractButton>
#include <QMap>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <functional>
#include <memory>

using vantortest::LoadScript;
using vantortest::ReadAll;
using vantortest::Write;

namespace {

const QByteArray kEveryModule = "name = \"Full head\"\ndeviceType = 1\nbusIdHorizontal = 1\nbusIdVertical = 2\n"
                                "busIdHorizontal2 = 3\nbusIdLaser = 4\nbusIdZoom = 6\n";
const QByteArray kHorizontalOnly = "name = \"Turntable\"\nbusIdHorizontal = 1\n";
const QByteArray kTwoAxes = "name = \"Two axes\"\nbusIdHorizontal = 1\nbusIdVertical = 2\nbusIdTrigger = 5\n";

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_program, m_system, m_profile;

    // One run of the program. The dialog answer: the file name to choose ("" = cancel) and the
    // box; the sheet: something to do on it before it closes.
    struct Run {
        int status = -1;
        int dialogs = 0;
        QStringList tabs;
        QStringList problems;
        QStringList listed;
        QString nothingFound;  // what the dialog says when it lists nothing
    };

    Run RunProgram(const QString& choose = QString(), bool doNotAskAgain = false,
                   const std::function<void(CVantorModularSheet&)>& onSheet = {})
    {
        Run run;
        CVantorModularApp app;
        app.m_programFolder = m_program;
        app.m_systemFolder = m_system;
        app.m_showProblem = [&](const QString& text) { run.problems << text; };
        app.m_runEditionDialog = [&](CEditionSelectDlg& dialog) {
            ++run.dialogs;
            dialog.show();
            run.listed = dialog.FileNames();
            if (auto* nothing = dialog.findChild<QLabel*>("nothingFound"); nothing && nothing->isVisible())
                run.nothingFound = nothing->text();
            if (choose == "OK") {
                dialog.accept();  // whatever is selected, if anything
            } else if (choose.isEmpty()) {
                dialog.reject();
            } else {
                auto* devices = dialog.findChild<QComboBox*>("devices");
                devices->setCurrentIndex(devices->findData(choose));
                dialog.findChild<QCheckBox*>("doNotAskAgain")->setChecked(doNotAskAgain);
                dialog.accept();
            }
            return dialog.result();
        };
        app.m_runSheet = [&](CVantorModularSheet& sheet) {
            sheet.show();
            if (!QTest::qWaitForWindowExposed(&sheet))
                qWarning("the sheet was not shown");
            for (int i = 0; i < sheet.TabWidget()->count(); ++i)
                run.tabs << sheet.TabWidget()->tabText(i);
            if (onSheet)
                onSheet(sheet);
            sheet.reject();
            return sheet.result();
        };
        run.status = app.Run();
        return run;
    }

    QString SettingsFile() const { return m_profile + "/settings.cfg"; }
    QString ScriptFile() const
    {
        return m_profile + '/' + vantormodular::VantorString(204) + '.' + vantormodular::VantorString(218);
    }
    QStringList Tabs(const QStringList& english) const
    {
        // The extra page is "Ext" on a German desktop; the other captions are the same.
        QStringList translated = english;
        if (QLocale::system().language() == QLocale::German)
            translated.replaceInStrings(QRegularExpression("^Add$"), "Ext");
        return translated;
    }

    // The settings file as the settings library reads it.
    static bool LoadSettings(const QString& path, CVantorConfig& config)
    {
        DynStream* stream = dyn_fopen(path.toUtf8().constData(), "r");
        if (!stream)
            return false;
        const bool loaded = config.Load(stream);
        dyn_fclose(stream);
        if (!loaded)
            qWarning("%s: %s", qPrintable(path), config.LastError());
        return loaded;
    }

private slots:
    void initTestCase() { CVantorModularApp::InstallTranslations(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        const QString home = m_root->filePath("home");
        m_program = m_root->filePath("program");
        m_system = m_root->filePath("etc");
        for (const QString& folder : {home, m_program, m_system})
            QVERIFY(QDir().mkpath(folder));
        vantortest::UseHomeIn(*m_root);
        m_profile = home + "/Documents/VANTORmodular";
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_root->setAutoRemove(false);
    }

    // ---- where the assembly is found, and the tabs it calls for -------------------------------------
    void assemblyAndTabs_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("assembly");
        QTest::addColumn<QStringList>("tabs");

        QTest::newRow("program folder, every module")
            << "program" << kEveryModule << QStringList{"Auto", "Man", "Man", "Disto", "Z", "H", "V", "Add"};
        QTest::newRow("documents, horizontal drive only") << "documents" << kHorizontalOnly << QStringList{"Auto", "Man", "H", "Add"};
        QTest::newRow("system folder only, two axes") << "system" << kTwoAxes << QStringList{"Auto", "Man", "H", "V", "Add"};
        QTest::newRow("no modules") << "program" << QByteArray("name = \"Empty\"\n") << QStringList{"Auto", "Man", "Add"};
    }

    void assemblyAndTabs()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, assembly);
        QFETCH(QStringList, tabs);

        QVERIFY(QDir().mkpath(m_profile));
        Write(SettingsFile(), "edition = \"myhead\"\n");
        const QString where = folder == "program" ? m_program : folder == "system" ? m_system : m_profile;
        Write(where + "/myhead.asm", assembly);
        // A wrong one further down the search order is never read.
        if (folder == "program")
            Write(m_system + "/myhead.asm", kHorizontalOnly);

        const Run run = RunProgram();
        QCOMPARE(run.status, 0);
        QCOMPARE(run.dialogs, 0);
        QCOMPARE(run.tabs, Tabs(tabs));
        QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join('\n')));
        CVantorConfig saved;
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.edition, std::string("myhead"));
    }

    // ---- what the pictures say -------------------------------------------------------------------------
    // Every control that shows a picture only (the bitmap buttons, the pads, the lamps) has a tool
    // tip and an accessible name, on every page of a head with every module; under a German
    // desktop the tool tips are German. The English texts come from a run under a translator that
    // answers every text with itself.
    void picturesHaveToolTipsAndNames()
    {
        class SourceTexts : public QTranslator {
        public:
            QString translate(const char*, const char* source, const char*, int) const override
            {
                return QString::fromUtf8(source);
            }
            bool isEmpty() const override { return false; }
        };
        QVERIFY(QDir().mkpath(m_profile));
        Write(SettingsFile(), "edition = \"myhead\"\n");
        Write(m_program + "/myhead.asm", kEveryModule);
        // objectName of the page and the control -> tool tip
        const auto collect = [&](QMap<QString, QString>& tips) {
            RunProgram(QString(), false, [&](CVantorModularSheet& sheet) {
                for (int i = 0; i < sheet.GetPageCount(); ++i) {
                    QVERIFY(sheet.SetActivePage(i));
                    CVantorPage* page = sheet.GetPage(i);
                    QTRY_VERIFY(page->isVisible());
                    QList<QWidget*> pictures;
                    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                        if (button->text().isEmpty() && button->isVisible() && !button->size().isEmpty())
                            pictures << button;
                    }
                    for (CUserIcon* icon : page->findChildren<CUserIcon*>()) {
                        if (icon->isVisible())
                            pictures << icon;
                    }
                    for (QWidget* picture : pictures) {
                        const QString key = QStringLiteral("%1 %2/%3").arg(i).arg(page->Caption(), picture->objectName());
                        QVERIFY2(!picture->toolTip().isEmpty(), qPrintable(key + " has no tool tip"));
                        QVERIFY2(!picture->accessibleName().isEmpty(), qPrintable(key + " has no accessible name"));
                        tips.insert(key, picture->toolTip());
                    }
                }
            });
        };
        QMap<QString, QString> english, shown;
        {
            SourceTexts source;
            QCoreApplication::installTranslator(&source);
            collect(english);
            QCoreApplication::removeTranslator(&source);
        }
        QVERIFY(!QTest::currentTestFailed());
        collect(shown);
        QCOMPARE(shown.keys(), english.keys());
        QVERIFY(english.size() >= 15);  // Auto, both Man pages, Disto
        for (const QString& key : english.keys()) {
            if (key.endsWith("/header"))
                continue;  // the program's name
            if (QLocale::system().language() == QLocale::German)
                QVERIFY2(shown[key] != english[key], qPrintable(key + ": " + shown[key]));
            else
                QCOMPARE(shown[key], english[key]);
        }
    }

    // ---- the stored lens ------------------------------------------------------------------------------
    // Start-up reads the stored lens through the Z page; a lens whose file is gone is reported
    // once, and the name stays in the settings.
    void storedLens()
    {
        QVERIFY(QDir().mkpath(m_profile));
        Write(m_program + "/myhead.asm", kEveryModule);
        Write(m_profile + "/Standard.lns", "text1 = \"Zoom 24-70 mm\"\nmarkers {\n    24  0\n    70  112.5\n}\n");
        Write(SettingsFile(), "edition = \"myhead\"\nlensName = \"Standard\"\n");
        Run run = RunProgram();
        QCOMPARE(run.status, 0);
        QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join('\n')));

        Write(SettingsFile(), "edition = \"myhead\"\nlensName = \"Gone\"\n");
        run = RunProgram();
        QCOMPARE(run.status, 0);
        QCOMPARE(run.problems, QStringList{vantormodular::VantorString(220)});
        CVantorConfig saved;
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.lensName, std::string("Gone"));
    }

    // ---- the device-type dialog ------------------------------------------------------------------
    void asksUntilDoNotAskAgain()
    {
        Write(m_system + "/myhead.asm", kTwoAxes);

        Run run = RunProgram("myhead.asm", false);
        QCOMPARE(run.dialogs, 1);
        QCOMPARE(run.tabs, Tabs({"Auto", "Man", "H", "V", "Add"}));
        CVantorConfig saved;
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.edition, std::string());  // asked again next time

        run = RunProgram("myhead.asm", true);
        QCOMPARE(run.dialogs, 1);
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.edition, std::string("myhead"));

        run = RunProgram();
        QCOMPARE(run.dialogs, 0);
        QCOMPARE(run.tabs, Tabs({"Auto", "Man", "H", "V", "Add"}));
    }

    // Installed: the program in <prefix>/bin, the example assembly and settings in
    // <prefix>/share/VANTORmodular. A fresh home lists the example head in the dialog and starts
    // from the installed settings, with the device type chosen in the dialog.
    void freshHomeOfAnInstallation()
    {
        const QString prefix = m_root->filePath("prefix");
        const QString data = prefix + "/share/VANTORmodular";
        QVERIFY(QDir().mkpath(prefix + "/bin"));
        QVERIFY(QDir().mkpath(data));
        for (const char* name : {"kelvarhead.asm", "settings.cfg"})
            QVERIFY(QFile::copy(QStringLiteral(VANTORSETTINGS_EXAMPLES "/") + name, data + '/' + name));
        m_program = prefix + "/bin";
        Run run = RunProgram("kelvarhead.asm", true);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.dialogs, 1);
        QCOMPARE(run.listed, QStringList{"kelvarhead.asm"});
        QCOMPARE(run.tabs, Tabs({"Auto", "Man", "H", "V", "Add"}));
        QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join('\n')));
        CVantorConfig saved;
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.edition, std::string("kelvarhead"));
        QCOMPARE(saved.verticalUpperLimit, 60.0);  // the installed settings, not the defaults
        QCOMPARE(saved.verticalStops, 4);
        QCOMPARE(saved.batteryFull, 12.6);
        // Started again: no question, the installed settings are no longer read.
        Write(data + "/settings.cfg", "verticalStops = 9\n");
        run = RunProgram();
        QCOMPARE(run.dialogs, 0);
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.verticalStops, 4);
    }

    // No assembly in any folder: the dialog names the folders it searched, and OK ends the
    // program with a message that names them too and status 1; nothing is written.
    void noAssemblyAnywhere()
    {
        const Run run = RunProgram("OK");
        QCOMPARE(run.dialogs, 1);
        QVERIFY(run.listed.isEmpty());
        QCOMPARE(run.status, 1);
        QCOMPARE(run.problems.size(), 1);
        for (const QString& folder : {m_program, m_profile, m_system}) {
            QVERIFY2(run.nothingFound.contains(folder), qPrintable(run.nothingFound));
            QVERIFY2(run.problems.first().contains(folder), qPrintable(run.problems.first()));
        }
        QVERIFY(run.tabs.isEmpty());
        QVERIFY(QDir(m_profile).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void cancelWritesNothing()
    {
        Write(m_program + "/myhead.asm", kTwoAxes);
        const Run run = RunProgram();
        QCOMPARE(run.dialogs, 1);
        QCOMPARE(run.listed, QStringList{"myhead.asm"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.tabs.isEmpty());
        QVERIFY(QDir(m_profile).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void unsafeEditionIsNone_data()
    {
        QTest::addColumn<QByteArray>("edition");
        QTest::newRow("parent folder") << QByteArray("../outside");
        QTest::newRow("slash") << QByteArray("sub/head");
        QTest::newRow("dot dot") << QByteArray("..");
        QTest::newRow("tab") << QByteArray("my\\thead");
        QTest::newRow("line end") << QByteArray("my\\nhead");
        // (A NUL never gets this far: the settings library refuses the escape.)
        QTest::newRow("control character") << QByteArray("my\\x01head");
    }

    void unsafeEditionIsNone()
    {
        QFETCH(QByteArray, edition);
        QVERIFY(QDir().mkpath(m_profile + "/sub"));
        Write(SettingsFile(), "edition = \"" + edition + "\"\n");
        // Files the edition would reach if it were taken as a path.
        Write(m_profile + "/../outside.asm", kEveryModule);
        Write(m_profile + "/sub/head.asm", kEveryModule);
        Write(m_profile + "/...asm", kEveryModule);
        Write(m_profile + "/my\thead.asm", kEveryModule);
        Write(m_profile + "/my\nhead.asm", kEveryModule);
        Write(m_profile + "/my\x01head.asm", kEveryModule);
        const Run run = RunProgram();
        QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join('\n')));  // the settings file itself was good
        QCOMPARE(run.dialogs, 1);
        QVERIFY(run.tabs.isEmpty());
    }

    // ---- what every exit leaves ------------------------------------------------------------------
    void exitFilesLoadBack()
    {
        Write(m_program + "/myhead.asm", kTwoAxes);
        QVERIFY(QDir().mkpath(m_profile));
        Write(SettingsFile(), "edition = \"myhead\"\nhorizontalStops = 6\n");

        // The values typed on the visible page are kept when the sheet closes.
        const Run run = RunProgram(QString(), false, [](CVantorModularSheet& sheet) {
            for (int i = 0; i < sheet.GetPageCount(); ++i) {
                if (sheet.TabWidget()->tabText(i) == "V")
                    sheet.SetActivePage(i);
            }
            auto* stops = sheet.GetActivePage()->findChild<QComboBox*>("verticalStops");
            QVERIFY(stops);
            stops->lineEdit()->selectAll();
            QTest::keyClicks(stops->lineEdit(), "3");
        });
        QCOMPARE(run.status, 0);

        CVantorConfig saved;
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.horizontalStops, 6);
        QCOMPARE(saved.verticalStops, 3);
        CVantorScript script;
        QVERIFY(LoadScript(ScriptFile(), script));
        // The script is the one the saved settings compute for the head.
        DynStream* assembly = dyn_fopen((m_program + "/myhead.asm").toUtf8().constData(), "r");
        QVERIFY(saved.assembly.Load(assembly));
        dyn_fclose(assembly);
        QVERIFY(saved.ComputeOps(saved.script));
        QVERIFY(script.GetOpCnt() > 0);
        QCOMPARE(script.GetOpCnt(), saved.script.GetOpCnt());
        QVERIFY(!QFile::exists(SettingsFile() + ".new"));
        QVERIFY(!QFile::exists(ScriptFile() + ".new"));
    }

    // ---- bad input -------------------------------------------------------------------------------
    void badSettingsGoOnWithDefaultsAndAreKept()
    {
        Write(m_program + "/myhead.asm", kTwoAxes);
        QVERIFY(QDir().mkpath(m_profile));
        const QByteArray bad = "edition = \"myhead\"\nnoSuchKey = 3\n";
        Write(SettingsFile(), bad);

        const Run run = RunProgram("myhead.asm", true);
        QCOMPARE(run.problems.size(), 1);
        QVERIFY2(run.problems[0].contains(SettingsFile()) && run.problems[0].contains("noSuchKey"), qPrintable(run.problems[0]));
        QCOMPARE(run.dialogs, 1);  // the defaults hold no edition
        QCOMPARE(ReadAll(SettingsFile() + ".unreadable"), bad);
        CVantorConfig saved;
        QVERIFY(LoadSettings(SettingsFile(), saved));
        QCOMPARE(saved.edition, std::string("myhead"));
    }

    void badAssemblyShowsTheDialog()
    {
        QVERIFY(QDir().mkpath(m_profile));
        Write(SettingsFile(), "edition = \"myhead\"\n");
        Write(m_program + "/myhead.asm", "name = \"Cut short\"\ncalibration 1 {\n0 0\n");
        Write(m_system + "/other.asm", kHorizontalOnly);

        const Run run = RunProgram("other.asm", false);
        QCOMPARE(run.problems.size(), 1);
        QVERIFY2(run.problems[0].contains(m_program + "/myhead.asm"), qPrintable(run.problems[0]));
        QCOMPARE(run.dialogs, 1);
        QCOMPARE(run.tabs, Tabs({"Auto", "Man", "H", "Add"}));
    }

    void badLastScriptStartsEmptyAndIsKept()
    {
        Write(m_program + "/myhead.asm", kTwoAxes);
        QVERIFY(QDir().mkpath(m_profile));
        Write(SettingsFile(), "edition = \"myhead\"\n");
        const QByteArray bad = "this is no script\n";
        Write(ScriptFile(), bad);

        const Run run = RunProgram();
        QCOMPARE(run.problems.size(), 1);
        QVERIFY2(run.problems[0].contains(ScriptFile()), qPrintable(run.problems[0]));
        QCOMPARE(ReadAll(ScriptFile() + ".unreadable"), bad);
        CVantorScript script;
        QVERIFY(LoadScript(ScriptFile(), script));
        QVERIFY(script.GetOpCnt() > 0);
    }

    // ---- files that cannot be written --------------------------------------------------------------
    void blockedSettingsKeepTheOldFile()
    {
        Write(m_program + "/myhead.asm", kTwoAxes);
        QVERIFY(QDir().mkpath(m_profile));
        const QByteArray old = "edition = \"myhead\"\nhorizontalStops = 6\n";
        Write(SettingsFile(), old);
        // The temporary file cannot be made: a folder stands in its place.
        QVERIFY(QDir().mkpath(SettingsFile() + ".new/inside"));

        // On standard error as well as in the box.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(SettingsFile())));
        const Run run = RunProgram(QString(), false, [](CVantorModularSheet& sheet) {
            for (int i = 0; i < sheet.GetPageCount(); ++i) {  // H: a change that would be saved
                if (sheet.TabWidget()->tabText(i) == "H")
                    sheet.SetActivePage(i);
            }
            auto* stops = sheet.GetActivePage()->findChild<QComboBox*>("horizontalStops");
            QVERIFY(stops);
            stops->lineEdit()->selectAll();
            QTest::keyClicks(stops->lineEdit(), "9");
        });
        QCOMPARE(run.status, 1);
        QCOMPARE(run.problems.size(), 1);
        QVERIFY2(run.problems[0].contains(SettingsFile()), qPrintable(run.problems[0]));
        QCOMPARE(ReadAll(SettingsFile()), old);
        CVantorScript script;
        QVERIFY(LoadScript(ScriptFile(), script));  // the other file was written all the same
    }

    void documentsFolderThatIsAFile()
    {
        Write(m_program + "/myhead.asm", kTwoAxes);
        QVERIFY(QDir().mkpath(m_root->filePath("home/Documents")));
        Write(m_profile, "a file where the folder belongs\n");

        const Run run = RunProgram("myhead.asm", true);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.problems.size(), 2);  // the script, then the settings
        QCOMPARE(ReadAll(m_profile), QByteArray("a file where the folder belongs\n"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
