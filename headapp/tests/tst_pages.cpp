// The H, V and Ext pages in a sheet: text typed into their fields, the tab switches that move it
// into the settings, the advice texts, and the sheet's keys. Runs under an English and a German
// desktop; numbers read and write the same under both.
#include "headapp/NumberText.h"
#include "headapp/PropPageAdd.h"
#include "headapp/PropPageHZ.h"
#include "headapp/PropPageVZ.h"
#include "headapp/VantorModularApp.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/VantorStrings.h"
#include "platform/stream.h"
#include "vantorsettings/VantorConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <cfloat>
#include <climits>
#include <functional>
#include <map>
#include <memory>

namespace {

// Asks the system locale, so the expected texts follow the desktop the test runs on. The country
// is not looked at, so any German locale counts.
bool German()
{
    return QLocale::system().language() == QLocale::German;
}

// The settings members the tables name, by their settings-file key.
double Member(const CVantorConfig& config, const QString& name)
{
    // Every member is read as a double, so that one column can hold booleans, counts and angles
    // alike: quickShot comes out as 0 or 1.
    static const std::map<QString, std::function<double(const CVantorConfig&)>> members = {
        {"horizontalField", [](const CVantorConfig& c) { return c.horizontalField; }},
        {"horizontalStops", [](const CVantorConfig& c) { return c.horizontalStops; }},
        {"twistLimit", [](const CVantorConfig& c) { return c.twistLimit; }},
        {"quickShotPattern", [](const CVantorConfig& c) { return c.quickShotPattern; }},
        {"quickShot", [](const CVantorConfig& c) { return c.quickShot; }},
        {"verticalUpperLimit", [](const CVantorConfig& c) { return c.verticalUpperLimit; }},
        {"verticalLowerLimit", [](const CVantorConfig& c) { return c.verticalLowerLimit; }},
        {"verticalStops", [](const CVantorConfig& c) { return c.verticalStops; }},
        {"twisterMode", [](const CVantorConfig& c) { return c.twisterMode; }},
        {"bracketing", [](const CVantorConfig& c) { return c.bracketing; }},
        {"bracketingOrder", [](const CVantorConfig& c) { return c.bracketingOrder; }},
        {"bracketingStep", [](const CVantorConfig& c) { return c.bracketingStep; }},
        {"repetitions", [](const CVantorConfig& c) { return c.repetitions; }},
        {"preShotTime", [](const CVantorConfig& c) { return c.preShotTime; }},
        {"exposureTime", [](const CVantorConfig& c) { return c.exposureTime; }},
        {"recoverTime", [](const CVantorConfig& c) { return c.recoverTime; }},
        {"horizontalSpeed", [](const CVantorConfig& c) { return c.horizontalSpeed; }},
        {"verticalSpeed", [](const CVantorConfig& c) { return c.verticalSpeed; }},
    };
    const auto found = members.find(name);
    // An unknown name gives NaN, which equals nothing, so a misspelt name in a table fails its row
    // instead of passing by chance.
    return found == members.end() ? qQNaN() : found->second(config);
}

// A sheet with the three pages on a head with every axis; the sheet is shown on the H page.
struct Pages {
    // Declared before the pages and the sheet, so it is destroyed after everything that points to
    // it.
    CVantorConfig config;
    CPropPageHZ h;
    CPropPageVZ v;
    CPropPageAdd add;
    std::unique_ptr<CVantorModularSheet> sheet;

    // prepare runs after the bus ids are set, so it can override them, and before any page gets
    // the settings or is shown, so the pages first appear with the prepared values.
    explicit Pages(const std::function<void(CVantorConfig&)>& prepare = {})
    {
        config.assembly.busIdHorizontal = 1;
        config.assembly.busIdVertical = 2;
        if (prepare)
            prepare(config);
        h.m_config = v.m_config = add.m_config = nullptr;
        // All three pages share one settings object. That is how a value left on one page reaches
        // another, such as the horizontal field that decides about twister mode on the V page.
        h.m_config = &config;
        v.m_config = &config;
        add.m_config = &config;
        sheet = std::make_unique<CVantorModularSheet>(QStringLiteral("VANTORmodular"), nullptr, 0);
        sheet->AddPage(&h);
        sheet->AddPage(&v);
        sheet->AddPage(&add);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    }
    // Drops the sheet while the pages and the settings still exist.
    ~Pages() { sheet.reset(); }

    // Clicks the page's tab, as the user does.
    void Enter(CVantorPage* page)
    {
        // The click goes to the real tab bar, so leaving the old page and entering the new one
        // take the same path as for a user. Clicking the tab of the page already active changes
        // nothing and still passes the check below.
        QTabBar* bar = sheet->TabWidget()->tabBar();
        const int index = sheet->TabWidget()->indexOf(page);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QCOMPARE(sheet->GetActivePage(), page);
    }
    // Leaves the page for another one: its values move into the settings.
    void Leave(CVantorPage* page) { Enter(page == &add ? static_cast<CVantorPage*>(&h) : &add); }

    // Clears the field and sends single key presses, so the combo box sees the same edits as from
    // a keyboard. The settings do not follow until the page is left; the advice text, though, is
    // expected to react to the fields.
    static void Type(QComboBox* combo, const QString& text)
    {
        combo->lineEdit()->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(combo->lineEdit(), text);
    }
    // Finds a field by its object name. A wrong name aborts the whole run with that name in the
    // message, so callers can use the result unchecked.
    template <class Page>
    static QComboBox* Combo(Page& page, const QString& name)
    {
        auto* combo = page.template findChild<QComboBox*>(name);
        if (!combo)
            qFatal("no field %s", qPrintable(name));
        return combo;
    }
    // Types into the field, or chooses the entry when the text starts with "#" and a number.
    template <class Page>
    void Put(Page& page, const QString& field, const QString& text)
    {
        QComboBox* combo = Combo(page, field);
        // "#3" chooses the entry with index 3, counted from 0. The expected values of such rows
        // depend on the order of the entries in the page's list.
        if (text.startsWith('#')) {
            combo->setFocus();
            combo->setCurrentIndex(text.mid(1).toInt());
        } else {
            Type(combo, text);
        }
    }
};

// Names the encoding of the literals with degree signs and umlauts, so their reading does not
// depend on any default conversion.
QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

// Most tests follow one path: Pages puts prepared settings under a shown sheet, Enter opens a
// page, fields are typed into, and Leave moves them into the settings, where value and changed
// flag are checked.
class TestPages : public QObject {
    Q_OBJECT

private slots:
    // Installed before the first sheet is built, so the texts of the pages are looked up in the
    // desktop language that the tables expect.
    void initTestCase()
    {
        CVantorModularApp::InstallTranslations();
        qInfo("desktop language: %s", qPrintable(QLocale::languageToString(QLocale::system().language())));
    }

    // ---- typed text -> stored value and changed ------------------------------------------------
    void typedText_data()
    {
        // stored is the value of member after the page was left, and member need not be the field
        // typed into. changed is listed separately because it does not simply follow from a new
        // value; see the rows for "-360" and for the speeds.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("changed");

        // Defaults: field 360, stops 12, no twist limit, meander, upper 60, lower -30, 4 rows,
        // bracketing 1, order 1, step 0, no repetitions, times 0.5 / 1 / 1, speeds 1.
        QTest::newRow("H field with degree sign") << "H" << "horizontalField" << Utf8("180°") << "horizontalField" << 180.0 << true;
        QTest::newRow("H field unchanged") << "H" << "horizontalField" << Utf8("360°") << "horizontalField" << 360.0 << false;
        // The sign is dropped, so -120 is stored as 120.
        QTest::newRow("H field negative") << "H" << "horizontalField" << "-120" << "horizontalField" << 120.0 << true;
        // The stored value ends up as it was, yet the flag is expected to be set: the comparison
        // sees -360 against 360, before the sign is dropped.
        QTest::newRow("H field minus the stored value") << "H" << "horizontalField" << "-360" << "horizontalField" << 360.0 << true;
        // Reading skips leading blanks and stops at the first character that cannot belong to the
        // number, so the rest does no harm.
        QTest::newRow("H field leading blanks, trailing rubbish") << "H" << "horizontalField" << "  90.5xyz" << "horizontalField" << 90.5 << true;
        // The comma ends the number in every language, so "0,5" is 0 and not a half.
        QTest::newRow("H field decimal comma") << "H" << "horizontalField" << "0,5" << "horizontalField" << 0.0 << true;
        QTest::newRow("H field without a number") << "H" << "horizontalField" << "abc" << "horizontalField" << 0.0 << true;
        // Typed into the field but checked on the stops: a field of 0 takes the stops from 12 down
        // to 1.
        QTest::newRow("H field 0 forces one stop") << "H" << "horizontalField" << Utf8("0°") << "horizontalStops" << 1.0 << true;
        // A refused entry leaves the old value and the flag alone. This row and the next two cover
        // the ways to a number that is not finite; 1e999 is too large for a double.
        QTest::newRow("H field infinite is refused") << "H" << "horizontalField" << "inf" << "horizontalField" << 360.0 << false;
        QTest::newRow("H field nan is refused") << "H" << "horizontalField" << "nan" << "horizontalField" << 360.0 << false;
        QTest::newRow("H field overflowing is refused") << "H" << "horizontalField" << "1e999" << "horizontalField" << 360.0 << false;
        QTest::newRow("H stops") << "H" << "horizontalStops" << "8" << "horizontalStops" << 8.0 << true;
        QTest::newRow("H stops 0 is 1") << "H" << "horizontalStops" << "0" << "horizontalStops" << 1.0 << true;
        // The number does not fit an int. It is refused, not cut down to the largest count
        // allowed.
        QTest::newRow("H stops beyond the file's range are refused") << "H" << "horizontalStops" << "99999999999" << "horizontalStops" << 12.0 << false;
        // Negative counts are refused, while 0 in the row above is raised to 1.
        QTest::newRow("H stops negative are refused") << "H" << "horizontalStops" << "-4" << "horizontalStops" << 12.0 << false;
        QTest::newRow("H field beyond a turn is refused") << "H" << "horizontalField" << "400" << "horizontalField" << 360.0 << false;
        QTest::newRow("H stops chosen") << "H" << "horizontalStops" << "#0" << "horizontalStops" << 18.0 << true;
        QTest::newRow("H twist limit chosen 360") << "H" << "twistLimit" << "#1" << "twistLimit" << 360.0 << true;
        // 0 and "-" both mean no limit, stored as -1. That is the default already, so the flag
        // stays clear.
        QTest::newRow("H twist limit typed 0") << "H" << "twistLimit" << "0" << "twistLimit" << -1.0 << false;
        QTest::newRow("H twist limit typed -") << "H" << "twistLimit" << "-" << "twistLimit" << -1.0 << false;
        QTest::newRow("H twist limit typed 270") << "H" << "twistLimit" << Utf8("270°") << "twistLimit" << 270.0 << true;
        // The pattern is kept as a fraction, so the 50% entry is stored as 0.5 and a typed 33 as
        // 0.33.
        QTest::newRow("H pattern chosen 50%") << "H" << "quickShotPattern" << "#3" << "quickShotPattern" << 0.5 << true;
        QTest::newRow("H pattern chosen meander") << "H" << "quickShotPattern" << "#0" << "quickShotPattern" << 0.0 << false;
        QTest::newRow("H pattern typed") << "H" << "quickShotPattern" << "33" << "quickShotPattern" << 0.33 << true;
        // 150% would be 1.5; anything beyond 1 is refused and the default 0, the meander, stays.
        QTest::newRow("H pattern beyond 100% is refused") << "H" << "quickShotPattern" << "150%" << "quickShotPattern" << 0.0 << false;

        QTest::newRow("V upper") << "V" << "verticalUpperLimit" << Utf8("45°") << "verticalUpperLimit" << 45.0 << true;
        // The settings keep 120 as typed. The cap at 90 applies to the advice text alone, as the
        // row "upper 120 advised as 90" of verticalAdvice shows.
        QTest::newRow("V upper beyond 90 kept") << "V" << "verticalUpperLimit" << "120" << "verticalUpperLimit" << 120.0 << true;
        QTest::newRow("V lower chosen") << "V" << "verticalLowerLimit" << "#7" << "verticalLowerLimit" << -90.0 << true;
        QTest::newRow("V lower unchanged") << "V" << "verticalLowerLimit" << "-30" << "verticalLowerLimit" << -30.0 << false;
        QTest::newRow("V lower decimal comma") << "V" << "verticalLowerLimit" << "-7,5" << "verticalLowerLimit" << -7.0 << true;
        QTest::newRow("V lower infinite is refused") << "V" << "verticalLowerLimit" << "-inf" << "verticalLowerLimit" << -30.0 << false;
        QTest::newRow("V stops") << "V" << "verticalStops" << "7" << "verticalStops" << 7.0 << true;
        // Text without a number reads as 0, which is raised to 1 here as on the H page.
        QTest::newRow("V stops 0 is 1") << "V" << "verticalStops" << "x" << "verticalStops" << 1.0 << true;

        QTest::newRow("Ext bracketing") << "Ext" << "bracketing" << "5" << "bracketing" << 5.0 << true;
        // "-" stands for no repetitions and is the text shown for 0, so the default comes back
        // unchanged.
        QTest::newRow("Ext repetitions -") << "Ext" << "repetitions" << "-" << "repetitions" << 0.0 << false;
        QTest::newRow("Ext repetitions 3") << "Ext" << "repetitions" << "3" << "repetitions" << 3.0 << true;
        QTest::newRow("Ext pre-shot time") << "Ext" << "preShotTime" << "2.0s" << "preShotTime" << 2.0 << true;
        QTest::newRow("Ext pre-shot decimal comma") << "Ext" << "preShotTime" << "0,5 s" << "preShotTime" << 0.0 << true;
        // -1 marks the manual exposure; it is reached by choosing the entry or by its word in the
        // current language.
        QTest::newRow("Ext exposure chosen manual") << "Ext" << "exposureTime" << "#13" << "exposureTime" << -1.0 << true;
        QTest::newRow("Ext exposure typed") << "Ext" << "exposureTime" << "15s" << "exposureTime" << 15.0 << true;
        // The word of the language not in use is no keyword, so it is read as a number and gives
        // 0, not -1.
        QTest::newRow("Ext exposure other language's manual") << "Ext" << "exposureTime" << (German() ? "Manual" : "Manuell")
                                                              << "exposureTime" << 0.0 << true;
        QTest::newRow("Ext recover chosen single step") << "Ext" << "recoverTime" << "#13" << "recoverTime" << -1.0 << true;
        QTest::newRow("Ext recover decimal comma") << "Ext" << "recoverTime" << "0,5 s" << "recoverTime" << 0.0 << true;
        // Speeds are stored without setting the flag: the default 1 becomes 0.01 here and changed
        // stays false.
        QTest::newRow("Ext horizontal speed 1%") << "Ext" << "horizontalSpeed" << "#7" << "horizontalSpeed" << 0.01 << false;
        // Out of range speeds are clamped, not refused: 0% becomes 0.01 and 300% becomes 2.
        QTest::newRow("Ext horizontal speed 0% clamped") << "Ext" << "horizontalSpeed" << "0%" << "horizontalSpeed" << 0.01 << false;
        QTest::newRow("Ext vertical speed 300% clamped") << "Ext" << "verticalSpeed" << "300%" << "verticalSpeed" << 2.0 << false;
        QTest::newRow("Ext bracketing negative is refused") << "Ext" << "bracketing" << "-3" << "bracketing" << 1.0 << false;
        // -1 is a valid stored value for manual, but a typed negative time is refused.
        QTest::newRow("Ext exposure negative is refused") << "Ext" << "exposureTime" << "-5" << "exposureTime" << 1.0 << false;
        // No number reads as 0, which is then clamped to 0.01, so the old speed is lost, unlike
        // with the refused entries.
        QTest::newRow("Ext vertical speed nonsense") << "Ext" << "verticalSpeed" << "fast" << "verticalSpeed" << 0.01 << false;
    }

    void typedText()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, member);
        QFETCH(double, stored);
        QFETCH(bool, changed);

        // The pattern field is open while quick-shot mode is on.
        Pages pages([&](CVantorConfig& config) { config.quickShot = field == "quickShotPattern"; });
        // The conditional needs one common type, hence the casts to the base class. Put is called
        // on the concrete page instead, because it is a template over the page type.
        CVantorPage* target = page == "H" ? static_cast<CVantorPage*>(&pages.h) : page == "V" ? static_cast<CVantorPage*>(&pages.v) : &pages.add;
        pages.Enter(target);
        if (page == "H")
            pages.Put(pages.h, field, typed);
        else if (page == "V")
            pages.Put(pages.v, field, typed);
        else
            pages.Put(pages.add, field, typed);
        pages.Leave(target);

        // qFuzzyCompare works relative to the values and cannot match anything near 0, so 1 is
        // added to both sides. For a stored -1 the sums are 0, and the match then has to be exact.
        QVERIFY2(qFuzzyCompare(1.0 + Member(pages.config, member), 1.0 + stored),
                 qPrintable(QString("%1 = %2").arg(member).arg(Member(pages.config, member), 0, 'g', 17)));
        QCOMPARE(pages.config.changed, changed);
        // Whatever was typed, the settings stay writable and read back the same.
        QTemporaryFile file;
        // Opening creates the file and gives it its unique name. It is closed again so that
        // dyn_fopen can open it by that name, and it is removed when file goes out of scope.
        QVERIFY(file.open());
        file.close();
        DynStream* out = dyn_fopen(file.fileName().toUtf8().constData(), "w");
        QVERIFY(pages.config.Save(out));
        QCOMPARE(dyn_fclose(out), 0);
        CVantorConfig reread;
        DynStream* in = dyn_fopen(file.fileName().toUtf8().constData(), "r");
        QVERIFY2(reread.Load(in), reread.LastError());
        dyn_fclose(in);
        // Compared as CVantorConfigValues, so whatever CVantorConfig adds to its base class takes
        // no part in the comparison.
        QCOMPARE(static_cast<const CVantorConfigValues&>(reread), static_cast<const CVantorConfigValues&>(pages.config));
    }

    // ---- values shown when a page is entered ---------------------------------------------------
    void shownValues_data()
    {
        // setting is a line as in the settings file, handed to SetParameter before the pages are
        // built.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");

        QTest::newRow("field") << "horizontalField = 90.5" << "H" << "horizontalField" << Utf8("90.50°");
        QTest::newRow("no twist limit") << "twistLimit = -1" << "H" << "twistLimit" << "-";
        QTest::newRow("pattern 0.75") << "quickShotPattern = 0.75" << "H" << "quickShotPattern" << "75.00%";
        QTest::newRow("pattern meander") << "quickShotPattern = 0" << "H" << "quickShotPattern" << (German() ? Utf8("Mäandern") : "Meander");
        QTest::newRow("lower limit") << "verticalLowerLimit = -22.5" << "V" << "verticalLowerLimit" << Utf8("-22.50°");
        QTest::newRow("pre-shot time") << "preShotTime = 0.5" << "Ext" << "preShotTime" << "0.50s";
        QTest::newRow("manual exposure") << "exposureTime = -1" << "Ext" << "exposureTime" << (German() ? "Manuell" : "Manual");
        QTest::newRow("single step") << "recoverTime = -1" << "Ext" << "recoverTime" << (German() ? "Einzelschritt" : "Stop'n'Go");
        // The counterpart of the typed "-", which is stored as 0.
        QTest::newRow("repetitions none") << "repetitions = 0" << "Ext" << "repetitions" << "-";
        // Speeds are shown in whole percent, while the pattern above keeps two decimals.
        QTest::newRow("speed 0.333") << "horizontalSpeed = 0.333" << "Ext" << "horizontalSpeed" << "33%";
        // 0.29 * 100 is 28.999999999999996 in a double, so cutting off the decimals would show
        // 28%; the value has to be rounded.
        QTest::newRow("speed 0.29 is not 28%") << "horizontalSpeed = 0.29" << "Ext" << "horizontalSpeed" << "29%";
        QTest::newRow("speed above 2") << "verticalSpeed = 2" << "Ext" << "verticalSpeed" << "200%";
    }

    void shownValues()
    {
        QFETCH(QString, setting);
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(QString, shown);

        Pages pages([&](CVantorConfig& config) { QVERIFY2(config.SetParameter(setting.toUtf8().constData()), config.LastError()); });
        CVantorPage* target = page == "H" ? static_cast<CVantorPage*>(&pages.h) : page == "V" ? static_cast<CVantorPage*>(&pages.v) : &pages.add;
        pages.Enter(target);
        QCOMPARE(target->findChild<QComboBox*>(field)->currentText(), shown);
        // Leaving the page without touching anything changes nothing.
        pages.Leave(target);
        // Leaving writes every field back, so the texts have to read back as the same settings, or
        // at least without setting the flag. It also shows that SetParameter did not set it.
        QCOMPARE(pages.config.changed, false);
    }

    // The field shows 33% for 0.333, and leaving the page reads that text back. The stored speed
    // therefore loses its third decimal with no edit at all, and the flag stays clear.
    void speedLeftUnchangedIsStoredInWholePercent()
    {
        Pages pages([](CVantorConfig& config) { config.horizontalSpeed = 0.333; });
        pages.Enter(&pages.add);
        pages.Leave(&pages.add);
        QCOMPARE(pages.config.horizontalSpeed, 0.33);
        QVERIFY(!pages.config.changed);
    }

    void hiddenControls()
    {
        Pages pages([](CVantorConfig& config) {
            // Takes back the vertical axis that Pages has just set up.
            config.assembly.busIdVertical = -1;
            config.verticalSpeed = 0.5;
        });
        pages.Enter(&pages.add);
        QVERIFY(!pages.add.findChild<QComboBox*>("verticalSpeed")->isVisible());
        QVERIFY(pages.add.findChild<QComboBox*>("horizontalSpeed")->isVisible());
        // Entering the H page leaves the Ext page, and this is when the hidden vertical speed is
        // read back into the settings.
        pages.Enter(&pages.h);
        QVERIFY(!pages.h.findChild<QCheckBox*>("optimizeImageCount")->isVisible());
        pages.Leave(&pages.h);
        // The hidden field still has to be filled with 50% on entry. Left empty it would read as 0
        // and be clamped to 0.01.
        QCOMPARE(pages.config.verticalSpeed, 0.5);  // read back from the hidden field
    }

    // Quick-shot is off by default, so the pattern starts disabled and must follow the check box
    // at once, before the page is left.
    void quickShotEnablesThePattern()
    {
        Pages pages;
        pages.Enter(&pages.h);
        auto* quick = pages.h.findChild<QCheckBox*>("quickShot");
        auto* pattern = pages.h.findChild<QComboBox*>("quickShotPattern");
        QVERIFY(!pattern->isEnabled());
        // Clicks near the left edge, where the box is drawn; the middle of a wide widget may lie
        // beyond its label.
        QTest::mouseClick(quick, Qt::LeftButton, {}, QPoint(5, quick->height() / 2));
        QVERIFY(quick->isChecked());
        QVERIFY(pattern->isEnabled());
        pages.Leave(&pages.h);
        QVERIFY(pages.config.quickShot);
        QVERIFY(pages.config.changed);
    }

    void twisterNeedsAFullTurnWithoutLimit()
    {
        // Starts valid: the default field is a full 360 and there is no twist limit, so the box is
        // enabled and ticked.
        Pages pages([](CVantorConfig& config) { config.twisterMode = true; });
        pages.Enter(&pages.v);
        auto* twister = pages.v.findChild<QCheckBox*>("twisterMode");
        QVERIFY(twister->isEnabled() && twister->isChecked());
        pages.Enter(&pages.h);
        Pages::Type(Pages::Combo(pages.h, "horizontalField"), Utf8("330°"));
        // Switching pages stores the 330 first and then lets the V page judge it, so the test
        // needs no separate Leave.
        pages.Enter(&pages.v);
        QVERIFY(!twister->isEnabled());
        // Disabling alone would not do: a box still ticked would be written back as true on
        // leaving.
        QVERIFY(!twister->isChecked());
        pages.Leave(&pages.v);
        QVERIFY(!pages.config.twisterMode);
    }

    // For device type 30 the setting is cleared as soon as the page is entered, before any
    // leaving, and the correction does not count as a change by the user.
    void stepWidthHeadsHideOptimisation()
    {
        Pages pages([](CVantorConfig& config) {
            config.assembly.deviceType = 30;
            config.optimizeImageCount = true;
        });
        pages.Enter(&pages.h);
        QVERIFY(!pages.h.findChild<QCheckBox*>("optimizeImageCount")->isVisible());
        QVERIFY(!pages.config.optimizeImageCount);
        QVERIFY(!pages.config.changed);
    }

    // ---- advice texts, byte for byte ------------------------------------------------------------
    void horizontalAdvice_data()
    {
        // The step is field / stops: 360 / 12 and 90 / 3 are both 30 degrees and share one text. A
        // lone "-" means no advice can be given.
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stops");
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("german");

        const QByteArray en4060 = "Focal Length for full frame (10% Overl.):\r\nPortrait:\tf < 40 mm\r\nLandscape: \tf < 60 mm";
        // The literal is split after \x9c because a hex escape takes in all hex digits that
        // follow, and the b and e of "berl." are such digits.
        const QByteArray de4060 = "Brennweite f\xc3\xbcr Vollformat (10% \xc3\x9c" "berl.):\r\nHochformat:\tf < 40 mm\r\nQuerformat: \tf < 60 mm";
        QTest::newRow("field 0") << 1 << Utf8("0°") << "12" << QByteArray("-") << QByteArray("-");
        QTest::newRow("one stop") << 1 << Utf8("360°") << "1" << QByteArray("-") << QByteArray("-");
        QTest::newRow("360 in 12") << 1 << Utf8("360°") << "12" << en4060 << de4060;
        QTest::newRow("90 in 3") << 1 << Utf8("90°") << "3" << en4060 << de4060;
        // Two stops give no focal length, while the step width heads below do get an answer for
        // two.
        QTest::newRow("two stops") << 1 << Utf8("90°") << "2" << QByteArray("-") << QByteArray("-");
        QTest::newRow("negative field") << 1 << "-360" << "12" << en4060 << de4060;
        // Device types 30, 3 and 31 get the step itself, here 180 / 4 = 45.00, in place of focal
        // lengths.
        QTest::newRow("step width head") << 30 << Utf8("180°") << "4" << QByteArray("\r\nStepwidth: 45.00\xc2\xb0")
                                         << QByteArray("\r\nSchrittweite: 45.00\xc2\xb0");
        QTest::newRow("step width, two stops") << 3 << Utf8("90°") << "2" << QByteArray("\r\nStepwidth: 45.00\xc2\xb0")
                                               << QByteArray("\r\nSchrittweite: 45.00\xc2\xb0");
        // "22,5" reads as 22, so the step is 22 / 2 = 11.00 and not 11.25.
        QTest::newRow("decimal comma") << 31 << "22,5" << "2" << QByteArray("\r\nStepwidth: 11.00\xc2\xb0")
                                       << QByteArray("\r\nSchrittweite: 11.00\xc2\xb0");
        // A tiny step would give focal lengths beyond any int.
        QTest::newRow("tiny step") << 1 << "1e-300" << "3" << QByteArray("Focal Length for full frame (10% Overl.):\r\nPortrait:\tf < 2147483647 mm\r\nLandscape: \tf < 2147483647 mm")
                                   << QByteArray("Brennweite f\xc3\xbcr Vollformat (10% \xc3\x9c" "berl.):\r\nHochformat:\tf < 2147483647 mm\r\nQuerformat: \tf < 2147483647 mm");
        // A field that is not finite gives no advice, just as it is refused when the page is left.
        QTest::newRow("infinite field") << 1 << "inf" << "3" << QByteArray("-") << QByteArray("-");
    }

    // The page is not left before the check, so the advice has to come from the texts in the
    // fields and not from the settings.
    void horizontalAdvice()
    {
        QFETCH(int, deviceType);
        QFETCH(QString, field);
        QFETCH(QString, stops);
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, german);

        Pages pages([&](CVantorConfig& config) { config.assembly.deviceType = deviceType; });
        pages.Enter(&pages.h);
        Pages::Type(Pages::Combo(pages.h, "horizontalField"), field);
        Pages::Type(Pages::Combo(pages.h, "horizontalStops"), stops);
        QCOMPARE(pages.h.AdviceText().toUtf8(), German() ? german : english);
    }

    void verticalAdvice_data()
    {
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("stops");
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("german");

        // Builds the text shared by the rows with focal lengths. The portrait value comes first;
        // for the same 30 degree step it is 60 here and 40 on the H page, since the picture's
        // other side counts vertically.
        const auto en = [](const QByteArray& rows, int portrait, int landscape) {
            return "Line stops: " + rows + "\r\nFocal Length for full frame (10% Overl.):\r\nPortrait:\tf < " + QByteArray::number(portrait)
                + " mm\r\nLandscape: \tf < " + QByteArray::number(landscape) + " mm";
        };
        const auto de = [](const QByteArray& rows, int portrait, int landscape) {
            return "Zeilen: " + rows + "\r\nBrennweite f\xc3\xbcr Vollformat (10% \xc3\x9c" "berl.):\r\nHochformat:\tf < "
                + QByteArray::number(portrait) + " mm\r\nQuerformat: \tf < " + QByteArray::number(landscape) + " mm";
        };
        // The rows include both limits: (60 + 30) / (4 - 1) = 30 degrees apart, listed from the
        // lowest up.
        const QByteArray four = "-30\xc2\xb0 | 0\xc2\xb0 | 30\xc2\xb0 | 60\xc2\xb0";
        QTest::newRow("60 to -30 in 4") << Utf8("60°") << Utf8("-30°") << "4" << en(four, 60, 40) << de(four, 60, 40);
        // 180 / 18 gives rows 10 degrees apart. A list this long is shortened to its first two and
        // last two entries.
        const QByteArray many = "-90\xc2\xb0 | -80\xc2\xb0 | ... | 80\xc2\xb0 | 90\xc2\xb0";
        QTest::newRow("90 to -90 in 19") << Utf8("90°") << Utf8("-90°") << "19" << en(many, 185, 123) << de(many, 185, 123);
        // With no range to divide, five stops come down to the single position 0, and the focal
        // length part is left out.
        QTest::newRow("both 0") << "0" << "0" << "5" << QByteArray("Line stops: 0.00\xc2\xb0\r\n") << QByteArray("Zeilen: 0.00\xc2\xb0\r\n");
        // A single row lies midway between the limits: (60 - 30) / 2 = 15.
        QTest::newRow("one stop") << Utf8("60°") << Utf8("-30°") << "1" << QByteArray("Line stops: 15.00\xc2\xb0\r\n")
                                  << QByteArray("Zeilen: 15.00\xc2\xb0\r\n");
        // The upper limit typed is below the lower one. The advice puts them in order and gives
        // the same text as for limits entered the right way round.
        const QByteArray swapped = "-15\xc2\xb0 | 15\xc2\xb0";
        QTest::newRow("swapped limits") << Utf8("-15°") << Utf8("15°") << "2" << en(swapped, 60, 40) << de(swapped, 60, 40);
        // 120 is cut to 90 for the advice, so two rows lie at 0 and 90, and the wide step of 90
        // degrees leaves just 16 and 10 mm.
        const QByteArray clamped = "0\xc2\xb0 | 90\xc2\xb0";
        QTest::newRow("upper 120 advised as 90") << "120" << "0" << "2" << en(clamped, 16, 10) << de(clamped, 16, 10);
        // The commas cut the limits to 7 and -7, whose middle is 0.
        QTest::newRow("decimal comma") << "7,5" << "-7,5" << "1" << QByteArray("Line stops: 0.00\xc2\xb0\r\n") << QByteArray("Zeilen: 0.00\xc2\xb0\r\n");
    }

    void verticalAdvice()
    {
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(QString, stops);
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, german);

        // The default settings are enough: the three fields that the advice depends on are all
        // typed below.
        Pages pages;
        pages.Enter(&pages.v);
        Pages::Type(Pages::Combo(pages.v, "verticalUpperLimit"), upper);
        Pages::Type(Pages::Combo(pages.v, "verticalLowerLimit"), lower);
        Pages::Type(Pages::Combo(pages.v, "verticalStops"), stops);
        QCOMPARE(pages.v.AdviceText().toUtf8(), German() ? german : english);
    }

    // ---- the sheet ------------------------------------------------------------------------------
    // Escape never closes the sheet (wherever the focus is); the window's close button does, and
    // keeps the values of the visible page.
    void closingKeepsTheVisiblePage()
    {
        // The page is closed without a tab switch, so it is the closing itself that has to store
        // the 9.
        Pages pages;
        pages.Enter(&pages.v);
        Pages::Type(Pages::Combo(pages.v, "verticalStops"), "9");
        QTest::keyClick(pages.sheet.get(), Qt::Key_Escape);
        QTest::keyClick(Pages::Combo(pages.v, "verticalStops"), Qt::Key_Escape);
        // The third place for the focus, after the sheet itself and a text field.
        pages.sheet->TabWidget()->tabBar()->setFocus();
        QTest::keyClick(pages.sheet->TabWidget()->tabBar(), Qt::Key_Escape);
        QVERIFY(pages.sheet->isVisible());
        // close() returns true when the window accepted the request, so storing the page must not
        // hold it back.
        QVERIFY(pages.sheet->close());
        QVERIFY(!pages.sheet->isVisible());
        QCOMPARE(pages.config.verticalStops, 9);
        QVERIFY(pages.config.changed);
    }

    void keysBecomeCommandsOfTheActivePage()
    {
        Pages pages;
        pages.Enter(&pages.add);
        // Three spies: one for the commands of the active page, one on another page that must stay
        // silent, and one for the key releases.
        QSignalSpy commands(&pages.add, &CVantorPage::commandReceived);
        QSignalSpy others(&pages.h, &CVantorPage::commandReceived);
        QSignalSpy releases(&pages.add, &CVantorPage::keyReleased);
        // The tab bar normally uses the arrow keys to change tabs, which makes it the hardest
        // place for the sheet to get them first.
        pages.sheet->TabWidget()->tabBar()->setFocus();
        // Plain arrows give 32772 to 32775, the space bar 32776, and the arrows with Ctrl 32777 to
        // 32780.
        const struct {
            int key;
            Qt::KeyboardModifiers modifiers;
            int command;
        } keys[] = {
            {Qt::Key_Left, Qt::NoModifier, 32772}, {Qt::Key_Right, Qt::NoModifier, 32773},
            {Qt::Key_Up, Qt::NoModifier, 32774},   {Qt::Key_Down, Qt::NoModifier, 32775},
            {Qt::Key_Space, Qt::NoModifier, 32776}, {Qt::Key_Left, Qt::ControlModifier, 32777},
            {Qt::Key_Right, Qt::ControlModifier, 32778}, {Qt::Key_Up, Qt::ControlModifier, 32779},
            {Qt::Key_Down, Qt::ControlModifier, 32780},
        };
        QList<int> expected;
        for (const auto& key : keys) {
            // keyClick sends a press and a release, so each entry has to give exactly one command,
            // in the order of the table.
            QTest::keyClick(pages.sheet->TabWidget()->tabBar(), Qt::Key(key.key), key.modifiers);
            expected << key.command;
        }
        QList<int> got;
        // Each entry of a spy is the argument list of one emission; the first argument is the
        // command number.
        for (const auto& call : commands)
            got << call.at(0).toInt();
        QCOMPARE(got, expected);
        QCOMPARE(others.count(), 0);
        QCOMPARE(pages.sheet->GetActivePage(), &pages.add);  // the tab bar did not take the arrows
        QList<int> released;
        for (const auto& call : releases)
            released << call.at(0).toInt();
        // Releases carry the key code and not the command number, so a page can tell which key was
        // let go.
        QVERIFY(released.contains(Qt::Key_Down));
        QVERIFY(released.contains(Qt::Key_Space));

        // A text field keeps the keys it edits with.
        commands.clear();
        QComboBox* bracketing = Pages::Combo(pages.add, "bracketing");
        // Left moves the cursor between the 3 and the 5, and Space is inserted there. "3 5"
        // therefore proves that both keys reached the field, while the spy shows that neither
        // 32772 nor 32776 was sent.
        Pages::Type(bracketing, "35");
        QTest::keyClick(bracketing->lineEdit(), Qt::Key_Left);
        QTest::keyClick(bracketing->lineEdit(), Qt::Key_Space);
        QCOMPARE(bracketing->lineEdit()->text(), QStringLiteral("3 5"));
        QCOMPARE(commands.count(), 0);
    }

    void numbersIgnoreTheProcessLocale()
    {
        // QApplication took LANG into the C library's locale; under German the C library would read
        // "0,5" as a half and write "0,50".
        QCOMPARE(vantormodular::ReadNumber("0,5"), 0.0);
        // Leading blanks and the unit behind the number are ignored, which lets the pages read
        // back their own texts, such as "0.50s".
        QCOMPARE(vantormodular::ReadNumber(" 2.5s"), 2.5);
        QCOMPARE(vantormodular::FormatText("%.02fs", 0.5), QStringLiteral("0.50s"));
        // Reading an integer stops at the first character that is no digit.
        QCOMPARE(vantormodular::ReadInteger("12abc"), 12);
        // A number too small for an int ends at INT_MIN and does not wrap round to some plausible
        // count, so range checks on the result can still refuse it.
        QCOMPARE(vantormodular::ReadInteger("-99999999999"), INT_MIN);
    }
};

// The QApplication created here comes before every slot, so all tests run with the process locale
// already taken from the environment.
QTEST_MAIN(TestPages)
#include "tst_pages.moc"
