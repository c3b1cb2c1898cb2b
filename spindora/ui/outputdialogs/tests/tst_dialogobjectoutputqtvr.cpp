// The QuickTime VR output dialog: every control set, OK, the saved XML read back and the dialog
// reopened; Cancel leaves the document text as it was; the mouse-down state row, the enabling
// rules and the values the ranges cut.
#include "OutputDialogTestSupport.h"
#include "spindora/ui/skineditor/tests/SkinEditorTestSupport.h"

using SkinEditorTest::PromptRecorder;

#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/ui/outputdialogs/DialogObjectOutputQtvr.h"
#include "spindora/ui/outputdialogs/OutputDialogFactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

class TestDialogObjectOutputQtvr : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip();
    void cancelLeavesDocument();
    void mouseDownStates_data();
    void mouseDownStates();
    void enablingRules();
    void storedValuesOutsideRanges_data();
    void storedValuesOutsideRanges();
    void factoryMakesIt();

private:
    std::unique_ptr<DialogObjectOutputQtvr> open(const QString& output, int states = 1);
    // Sets every control to a value other than its default.
    static void setEveryControl(DialogObjectOutputQtvr* dialog);

    std::unique_ptr<OutputDialogTest::Folders> m_folders;
    std::unique_ptr<TwObjectProject> m_project;
    std::unique_ptr<PromptRecorder> m_prompts;
};

void TestDialogObjectOutputQtvr::initTestCase()
{
    OutputDialogTest::initProgram("tst_dialogobjectoutputqtvr");
}

void TestDialogObjectOutputQtvr::init()
{
    QSettings().clear();
    m_folders = std::make_unique<OutputDialogTest::Folders>();
    QVERIFY(m_folders->make());
    QVERIFY(OutputDialogTest::writeTemplate(m_folders->templates() + QStringLiteral("/qtvr"), QStringLiteral("a.twt"),
                                            QStringLiteral("form.addLineEdit('title', 'Title');\n"
                                                           "form.addOutputFormat('HTML (.html)', 'html');")));
    m_prompts = std::make_unique<PromptRecorder>();
}

void TestDialogObjectOutputQtvr::cleanup()
{
    QCOMPARE(m_prompts->unexpected, 0);
    m_prompts.reset();
    m_project.reset();
    m_folders->root.setAutoRemove(!QTest::currentTestFailed());
    m_folders.reset();
}

std::unique_ptr<DialogObjectOutputQtvr> TestDialogObjectOutputQtvr::open(const QString& output, int states)
{
    if (!m_project)
        m_project = OutputDialogTest::project(m_folders->project(), output, OutputDialogTest::crop(800, 600), states);
    RtvConfigObjectOutputItem* item = OutputDialogTest::item(m_project.get());
    if (!item)
        return nullptr;
    return std::make_unique<DialogObjectOutputQtvr>(nullptr, m_project.get(), item);
}

void TestDialogObjectOutputQtvr::setEveryControl(DialogObjectOutputQtvr* dialog)
{
    dialog->imageWidthAutoBox()->setChecked(false);
    dialog->imageWidthBox()->setValue(1230);
    dialog->qualityBox()->setValue(55);
    dialog->keepAspectBox()->setChecked(false);
    dialog->windowWidthBox()->setValue(500);
    dialog->windowHeightBox()->setValue(300);
    dialog->mouseDownStateBox()->setCurrentIndex(dialog->mouseDownStateBox()->findData(2));
    dialog->zoomBox()->setChecked(true);
    dialog->zoomDefaultBox()->setValue(1.5);
    dialog->zoomMaxBox()->setValue(3.25);
    dialog->centerXBox()->setValue(100);
    dialog->centerYBox()->setValue(200);
    dialog->autoPlayBox()->setCurrentIndex(dialog->autoPlayBox()->findData(2));
    dialog->autoPlaySpeedBox()->setValue(2.5);
    dialog->outputFileField()->setText(QDir::toNativeSeparators(QStringLiteral("out/movie")));
    emit dialog->outputFileField()->editingFinished();
    dialog->enableBox()->setChecked(false);
    dialog->templateBox()->setCurrentText(QStringLiteral("a.twt"));
    dialog->templateOutputField()->setText(QStringLiteral("page.html"));
    qobject_cast<QLineEdit*>(dialog->templateForm()->input(QStringLiteral("title")))->setText(QStringLiteral("Vase"));
}

void TestDialogObjectOutputQtvr::roundTrip()
{
    auto dialog = open(QStringLiteral("<qtvr/>"), 3);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("QuickTime Output"));
    QCOMPARE(dialog->tabWidget()->count(), 2);
    QCOMPARE(dialog->tabWidget()->tabText(0), QStringLiteral("Settings"));
    QCOMPARE(dialog->tabWidget()->tabText(1), QStringLiteral("HTML"));
    setEveryControl(dialog.get());
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    dialog.reset();

    const QDomElement saved = OutputDialogTest::savedOutput(m_project.get());
    QCOMPARE(saved.tagName(), QStringLiteral("qtvr"));
    const QList<QPair<QString, QString>> expected{
        {"tilewidth", "1230"},       {"tilewidthauto", "0"},      {"quality", "55"},
        {"windowwidth", "500"},      {"windowheight", "300"},     {"keepwindowaspectratio", "0"},
        {"mousedownstate", "2"},     {"allowzoom", "1"},          {"zoomdefault", "1.5"},
        {"zoommax", "3.25"},         {"centerx", "100"},          {"centery", "200"},
        {"autoplay", "pingpong"},    {"autoplayspeed", "2.5"},    {"filename", "out/movie.mov"},
        {"html/enabled", "0"},       {"html/template", "a.twt"},  {"html/filename", "page.html"},
    };
    for (const auto& pair : expected)
        QCOMPARE(OutputDialogTest::savedText(saved, pair.first), pair.second);
    QCOMPARE(OutputDialogTest::item(m_project.get())->html->values().value(QStringLiteral("title")).toString(),
             QStringLiteral("Vase"));

    // Reopened from the saved text, the dialog shows what was stored.
    QCOMPARE(m_project->setXml(m_project->documentText()), 0);
    dialog = open(QString());
    QVERIFY(dialog);
    QVERIFY(!dialog->imageWidthAutoBox()->isChecked());
    QCOMPARE(dialog->imageWidthBox()->value(), 1230);
    QCOMPARE(dialog->qualityBox()->value(), 55);
    QVERIFY(!dialog->keepAspectBox()->isChecked());
    QCOMPARE(dialog->windowWidthBox()->value(), 500);
    QCOMPARE(dialog->windowHeightBox()->value(), 300);
    QCOMPARE(dialog->mouseDownStateBox()->currentData().toInt(), 2);
    QVERIFY(dialog->zoomBox()->isChecked());
    QCOMPARE(dialog->zoomDefaultBox()->value(), 1.5);
    QCOMPARE(dialog->zoomMaxBox()->value(), 3.25);
    QCOMPARE(dialog->centerXBox()->value(), 100);
    QCOMPARE(dialog->centerYBox()->value(), 200);
    QCOMPARE(dialog->autoPlayBox()->currentData().toInt(), 2);
    QCOMPARE(dialog->autoPlaySpeedBox()->value(), 2.5);
    QCOMPARE(QDir::fromNativeSeparators(dialog->outputFileField()->text()), QStringLiteral("out/movie.mov"));
    QVERIFY(!dialog->enableBox()->isChecked());
    QCOMPARE(dialog->templateBox()->currentText(), QStringLiteral("a.twt"));
    QCOMPARE(dialog->templateOutputField()->text(), QStringLiteral("page.html"));
    QCOMPARE(qobject_cast<QLineEdit*>(dialog->templateForm()->input(QStringLiteral("title")))->text(),
             QStringLiteral("Vase"));
}

void TestDialogObjectOutputQtvr::cancelLeavesDocument()
{
    auto dialog = open(QStringLiteral("<qtvr><filename>movie</filename></qtvr>"), 3);
    QVERIFY(dialog);
    const QString before = m_project->documentText();
    setEveryControl(dialog.get());
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(m_project->documentText(), before);
}

void TestDialogObjectOutputQtvr::mouseDownStates_data()
{
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one state: no row") << 1 << "" << QStringList() << "";
    QTest::newRow("three states, default") << 3 << ""
                                           << QStringList{"Default/-1", "State 0/0", "State 1/1", "State 2/2"}
                                           << "Default";
    QTest::newRow("three states, stored -1") << 3 << "<mousedownstate>-1</mousedownstate>"
                                             << QStringList{"Default/-1", "State 0/0", "State 1/1", "State 2/2"}
                                             << "Default";
    QTest::newRow("three states, stored 1") << 3 << "<mousedownstate>1</mousedownstate>"
                                            << QStringList{"Default/-1", "State 0/0", "State 1/1", "State 2/2"}
                                            << "State 1";
}

void TestDialogObjectOutputQtvr::mouseDownStates()
{
    QFETCH(int, states);
    QFETCH(QString, stored);
    QFETCH(QStringList, items);
    QFETCH(QString, shown);
    auto dialog = open(QStringLiteral("<qtvr>%1</qtvr>").arg(stored), states);
    QVERIFY(dialog);
    if (items.isEmpty()) {
        QVERIFY(!dialog->mouseDownStateBox());
        return;
    }
    QStringList seen;
    for (int i = 0; i < dialog->mouseDownStateBox()->count(); ++i)
        seen << dialog->mouseDownStateBox()->itemText(i) + QLatin1Char('/') +
                    dialog->mouseDownStateBox()->itemData(i).toString();
    QCOMPARE(seen, items);
    QCOMPARE(dialog->mouseDownStateBox()->currentText(), shown);
}

void TestDialogObjectOutputQtvr::enablingRules()
{
    auto dialog = open(QStringLiteral("<qtvr><tilewidth>700</tilewidth><allowzoom>0</allowzoom>"
                                      "<zoommax>4</zoommax></qtvr>"));
    QVERIFY(dialog);
    QVERIFY(dialog->imageWidthAutoBox()->isChecked());
    QVERIFY(!dialog->imageWidthBox()->isEnabled());
    dialog->imageWidthAutoBox()->setChecked(false);
    QVERIFY(dialog->imageWidthBox()->isEnabled());
    QCOMPARE(dialog->imageWidthBox()->value(), 700);

    const QList<QWidget*> zoomFields{dialog->zoomDefaultBox(), dialog->zoomMaxBox(), dialog->centerXBox(),
                                     dialog->centerYBox()};
    for (QWidget* field : zoomFields)
        QVERIFY(!field->isEnabled());
    dialog->zoomBox()->setChecked(true);
    for (QWidget* field : zoomFields)
        QVERIFY(field->isEnabled());
    // Disabled fields are still written back.
    dialog->zoomMaxBox()->setValue(5);
    dialog->zoomBox()->setChecked(false);
    dialog->imageWidthBox()->setValue(900);
    dialog->imageWidthAutoBox()->setChecked(true);
    dialog->accept();
    const QDomElement saved = OutputDialogTest::savedOutput(m_project.get());
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("zoommax")), QStringLiteral("5"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("allowzoom")), QStringLiteral("0"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("tilewidth")), QStringLiteral("900"));
}

void TestDialogObjectOutputQtvr::storedValuesOutsideRanges_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("written");
    QTest::newRow("zoom maximum 120") << "<zoommax>120</zoommax>" << "zoommax" << "99";
    QTest::newRow("window width 12000") << "<windowwidth>12000</windowwidth><keepwindowaspectratio>0"
                                           "</keepwindowaspectratio>"
                                        << "windowwidth" << "9999";
    QTest::newRow("rotate once is not offered") << "<autoplay>rotateonce</autoplay>" << "autoplay" << "off";
    QTest::newRow("quality 0") << "<quality>0</quality>" << "quality" << "1";
}

void TestDialogObjectOutputQtvr::storedValuesOutsideRanges()
{
    QFETCH(QString, stored);
    QFETCH(QString, element);
    QFETCH(QString, written);
    auto dialog = open(QStringLiteral("<qtvr>%1</qtvr>").arg(stored));
    QVERIFY(dialog);
    dialog->accept();
    QCOMPARE(OutputDialogTest::savedText(OutputDialogTest::savedOutput(m_project.get()), element), written);
}

void TestDialogObjectOutputQtvr::factoryMakesIt()
{
    auto dialog = open(QStringLiteral("<qtvr/>"));
    QVERIFY(dialog);
    std::unique_ptr<DialogObjectOutput> made(
        createOutputDialog(nullptr, m_project.get(), OutputDialogTest::item(m_project.get())));
    QVERIFY(qobject_cast<DialogObjectOutputQtvr*>(made.get()));
    QCOMPARE(made->outputItem(), OutputDialogTest::item(m_project.get()));
    QCOMPARE(made->defaultSuffix(), outputDefaultSuffix(OutputDialogTest::item(m_project.get())));
    QVERIFY(!made->isVisible());
}

QTEST_MAIN(TestDialogObjectOutputQtvr)
#include "tst_dialogobjectoutputqtvr.moc"
