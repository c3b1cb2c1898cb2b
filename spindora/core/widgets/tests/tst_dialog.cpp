#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwAnchorWidget.h"
#include "spindora/core/widgets/TwColorButton.h"
#include "spindora/core/widgets/TwDialog.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwTagsWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Any object with properties can be bound; this one has one of every type a widget produces.
class Values : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(double real MEMBER real)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QDate day MEMBER day)
    Q_PROPERTY(QColor colour MEMBER colour)
public:
    bool flag = false;
    int number = 0;
    double real = 0;
    QString text;
    QDate day;
    QColor colour;
};

const char kProject[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<rotavueconfig>
  <object>
    <userdata><title>Old title</title></userdata>
    <control/>
    <imageprocessing><crop/><levels/><sharpen/></imageprocessing>
    <input/><output/><hotspots/>
  </object>
</rotavueconfig>
)";

// An output-settings-like dialog over a project: one row of each kind that a project property
// can take.
class ProjectDialog : public TwDialog {
public:
    explicit ProjectDialog(RtvConfigObject* root)
    {
        auto* grid = new QGridLayout(this);
        title = addLineEditRow(grid, QStringLiteral("Title:"), root->userdata, "title");
        basePath = addDirectoryRow(grid, QStringLiteral("Base:"), root, "basePath", QStringLiteral("Base folder"));
        column = addSpinBoxRow(grid, QStringLiteral("Start column:"), 0, 999, root->control, "startColumn");
        wrap = addCheckBoxRow(grid, QStringLiteral("Wrap:"), QStringLiteral("vertical"), root->control, "wrapVertical");
        controlType = addComboBoxRow(grid, QStringLiteral("Control:"), root->control, "controlType");
        controlType->addItem(QStringLiteral("Grabber"), 0);
        controlType->addItem(QStringLiteral("Absolute"), 1);
        controlType->addItem(QStringLiteral("Joystick"), 2);
        amount = addDoubleSpinBoxRow(grid, QStringLiteral("Amount:"), 0, 10, root->imageprocessing->sharpen, "amount",
                                     3, QStringLiteral("%"));
        gamma = addDoubleSpinBoxRow(grid, QStringLiteral("Gamma:"), 0.1, 5, root->imageprocessing->levels, "gamma", 2);
        blackPoint = addSliderRow(grid, QStringLiteral("Black:"), 0, 255, root->imageprocessing->levels, "blackPoint");
        background = addColorButtonRow(grid, QStringLiteral("Background:"), root->imageprocessing->crop, "bgColor");
        loadSettings(QStringLiteral("projectdialog"));
        updateDataToUI();
    }

    QLineEdit* title;
    TwFileLineEdit* basePath;
    QSpinBox* column;
    QCheckBox* wrap;
    QComboBox* controlType;
    QDoubleSpinBox* amount;
    QDoubleSpinBox* gamma;
    QSpinBox* blackPoint;
    TwColorButton* background;
};

struct Project {
    explicit Project(const QString& xml)
    {
        QString error;
        document.setContent(xml, &error);
        root = std::make_unique<RtvConfigObject>(document);
    }
    QDomDocument document;
    std::unique_ptr<RtvConfigObject> root;
};

QString elementText(const QDomDocument& document, const QString& path)
{
    QDomElement element = document.documentElement();
    for (const QString& tag : path.split(QLatin1Char('/')))
        element = element.firstChildElement(tag);
    return element.isNull() ? QStringLiteral("<missing>") : element.text();
}

// A bound widget of one kind, set up as a form would set it up.
QObject* makeWidget(const QString& kind, QObject* owner)
{
    if (kind == QLatin1String("check box"))
        return new QCheckBox;
    if (kind == QLatin1String("spin box")) {
        auto* spin = new QSpinBox;
        spin->setRange(-10, 100);
        return spin;
    }
    if (kind == QLatin1String("double spin box")) {
        auto* spin = new QDoubleSpinBox;
        spin->setRange(0, 100);
        return spin;
    }
    if (kind == QLatin1String("line edit"))
        return new QLineEdit;
    if (kind == QLatin1String("file field"))
        return new TwFileLineEdit;
    if (kind == QLatin1String("date edit"))
        return new QDateEdit;
    if (kind == QLatin1String("colour button"))
        return new TwColorButton;
    if (kind == QLatin1String("anchor"))
        return new TwAnchorWidget;
    if (kind == QLatin1String("tags"))
        return new TwTagsWidget;
    if (kind.startsWith(QLatin1String("combo"))) {
        auto* combo = new QComboBox;
        combo->setEditable(kind == QLatin1String("combo editable"));
        combo->addItem(QStringLiteral("zero"), 0);
        combo->addItem(QStringLiteral("one"), 1);
        combo->addItem(QStringLiteral("two"), 2);
        combo->setCurrentIndex(1);
        return combo;
    }
    if (kind == QLatin1String("button group")) {
        auto* group = new QButtonGroup(owner);
        for (int id = 0; id < 3; ++id)
            group->addButton(new QRadioButton, id);
        return group;
    }
    return nullptr;
}

} // namespace

class TestDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void geometryRoundTrip();
    void shiftKeepsConstructorGeometry();
    void noNameStoresNothing();
    void closingStoresGeometry();
    void olderPosAndSizeKeys();
    void fitToDesktop_data();
    void fitToDesktop();

    void projectBindingsRoundTripThroughXml();
    void widgetRules_data();
    void widgetRules();
    void editableComboKeepsItemForUnknownText();
    void valuesThePropertyCannotTakeAreNotWritten_data();
    void valuesThePropertyCannotTakeAreNotWritten();
    void unknownPropertyName();
    void updatesDoNotReenter();
    void destroyedWidgetsAndNodesAreSkipped();

    void rowPlacement();
    void sliderRowKeepsSliderAndSpinBoxTogether();
    void suffixLabelStaysWithTheLastSuffixRow();
};

void TestDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QCoreApplication::setOrganizationName(QString::fromLatin1(settingsOrganizationName));
    // A store of its own: test programs run in parallel, and each clears its store per test.
    QCoreApplication::setApplicationName(QString::fromLatin1(settingsApplicationName)
                                        + QStringLiteral("-tst_dialog"));
    QVERIFY2(QSettings().fileName().contains(QLatin1String(".qttest")), qPrintable(QSettings().fileName()));
}

void TestDialog::init()
{
    QSettings().clear();
}

void TestDialog::geometryRoundTrip()
{
    {
        TwDialog dialog;
        dialog.loadSettings(QStringLiteral("hotspoteditor"));
        dialog.resize(420, 310);
        dialog.move(30, 40);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.accept();
    }
    QVERIFY(QSettings().contains(QStringLiteral("hotspoteditor/geometry")));

    TwDialog again;
    again.resize(200, 100);
    again.loadSettings(QStringLiteral("hotspoteditor"));
    QCOMPARE(again.settingsName, QStringLiteral("hotspoteditor"));
    QCOMPARE(again.size(), QSize(420, 310));
}

void TestDialog::shiftKeepsConstructorGeometry()
{
    {
        TwDialog dialog;
        dialog.loadSettings(QStringLiteral("lighttable"));
        dialog.resize(420, 310);
        dialog.reject();
    }
    TwDialog dialog;
    dialog.resize(333, 222);
    QTest::keyPress(&dialog, Qt::Key_Shift, Qt::ShiftModifier);
    QVERIFY(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    dialog.loadSettings(QStringLiteral("lighttable"));
    QTest::keyRelease(&dialog, Qt::Key_Shift, Qt::NoModifier);
    QCOMPARE(dialog.size(), QSize(333, 222));

    // Finishing stores the geometry as usual.
    dialog.done(3);
    TwDialog again;
    again.loadSettings(QStringLiteral("lighttable"));
    QCOMPARE(again.size(), QSize(333, 222));
}

void TestDialog::noNameStoresNothing()
{
    TwDialog dialog;
    dialog.resize(300, 200);
    dialog.show();
    dialog.accept();
    dialog.close();
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestDialog::closingStoresGeometry()
{
    TwDialog dialog;
    dialog.loadSettings(QStringLiteral("webserver"));
    dialog.resize(390, 280);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.close();
    TwDialog again;
    again.loadSettings(QStringLiteral("webserver"));
    QCOMPARE(again.size(), QSize(390, 280));
}

void TestDialog::olderPosAndSizeKeys()
{
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    QSettings settings;

    // Only a position: the default size 500 x 300 there.
    settings.setValue(QStringLiteral("controlwindow/pos"), QPoint(10, 20));
    TwDialog dialog;
    dialog.loadSettings(QStringLiteral("controlwindow"));
    QCOMPARE(dialog.size(), QSize(500, 300).boundedTo(desktop));
    QCOMPARE(dialog.pos(), QPoint(10, 20));

    // A size larger than the desktop is cut to it, and the window moved onto the desktop.
    settings.setValue(QStringLiteral("controlwindow/size"), QSize(desktop.width() + 500, 200));
    TwDialog wide;
    wide.loadSettings(QStringLiteral("controlwindow"));
    QCOMPARE(wide.size(), QSize(desktop.width(), 200));
    QCOMPARE(wide.pos(), QPoint(0, 20));

    // Only a size: no position, so nothing is restored.
    settings.clear();
    settings.setValue(QStringLiteral("skineditor/size"), QSize(250, 150));
    TwDialog sizeOnly;
    sizeOnly.resize(321, 123);
    sizeOnly.loadSettings(QStringLiteral("skineditor"));
    QCOMPARE(sizeOnly.size(), QSize(321, 123));

    // A damaged geometry value falls back to the older keys as well.
    settings.setValue(QStringLiteral("skineditor/geometry"), QByteArray("not a geometry"));
    settings.setValue(QStringLiteral("skineditor/pos"), QPoint(5, 6));
    TwDialog damaged;
    damaged.loadSettings(QStringLiteral("skineditor"));
    QCOMPARE(damaged.size(), QSize(250, 150));
    QCOMPARE(damaged.pos(), QPoint(5, 6));
}

void TestDialog::fitToDesktop_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QPoint>("expectedPos");

    QTest::newRow("default size near the lower right corner")
        << QSize(500, 300) << QPoint(1800, 900) << QSize(500, 300) << QPoint(1420, 780);
    QTest::newRow("wider than the desktop") << QSize(3000, 500) << QPoint(0, 0) << QSize(1920, 500) << QPoint(0, 0);
    QTest::newRow("taller than the desktop, placed low")
        << QSize(400, 2000) << QPoint(100, 300) << QSize(400, 1080) << QPoint(100, 0);
    QTest::newRow("fits") << QSize(640, 480) << QPoint(200, 100) << QSize(640, 480) << QPoint(200, 100);
    QTest::newRow("left of the desktop is kept")
        << QSize(640, 480) << QPoint(-50, -20) << QSize(640, 480) << QPoint(-50, -20);
}

void TestDialog::fitToDesktop()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, pos);
    QFETCH(QSize, expectedSize);
    QFETCH(QPoint, expectedPos);
    TwDialog::fitToDesktop(size, pos, QSize(1920, 1080));
    QCOMPARE(size, expectedSize);
    QCOMPARE(pos, expectedPos);
}

void TestDialog::projectBindingsRoundTripThroughXml()
{
    QString saved;
    {
        Project project(QString::fromUtf8(kProject));
        ProjectDialog dialog(project.root.get());
        // Opened: the widgets show the project's values (and defaults for missing elements).
        QCOMPARE(dialog.title->text(), QStringLiteral("Old title"));
        QCOMPARE(dialog.controlType->currentData().toInt(), 0);
        QCOMPARE(dialog.background->color, QColor(255, 255, 255));

        dialog.title->setText(QStringLiteral("Vase \u00e9 & <glass>"));
        dialog.basePath->setText(QStringLiteral("shots/day 1"));
        dialog.column->setValue(17);
        dialog.wrap->setChecked(true);
        dialog.controlType->setCurrentIndex(2);
        dialog.amount->setValue(1.25);
        dialog.gamma->setValue(2.2);
        dialog.blackPoint->setValue(12);
        dialog.background->setColor(QColor(16, 32, 48, 128));
        dialog.updateUIToData();
        dialog.accept();

        const QDomDocument& doc = project.document;
        QCOMPARE(elementText(doc, QStringLiteral("object/userdata/title")), QStringLiteral("Vase \u00e9 & <glass>"));
        QCOMPARE(elementText(doc, QStringLiteral("object/basepath")), QStringLiteral("shots/day 1"));
        QCOMPARE(elementText(doc, QStringLiteral("object/control/startcolumn")), QStringLiteral("17"));
        QCOMPARE(elementText(doc, QStringLiteral("object/control/wrapvertical")), QStringLiteral("1"));
        QCOMPARE(elementText(doc, QStringLiteral("object/control/type")), QStringLiteral("joystick"));
        QCOMPARE(elementText(doc, QStringLiteral("object/imageprocessing/sharpen/amount")), QStringLiteral("1.25"));
        QCOMPARE(elementText(doc, QStringLiteral("object/imageprocessing/levels/blackpoint")), QStringLiteral("12"));
        saved = doc.toString();
    }

    // The saved XML, opened again in a fresh tree, fills a fresh dialog with the same values.
    Project reopened(saved);
    ProjectDialog dialog(reopened.root.get());
    QCOMPARE(dialog.title->text(), QStringLiteral("Vase \u00e9 & <glass>"));
    QCOMPARE(dialog.basePath->text(), QStringLiteral("shots/day 1"));
    QCOMPARE(dialog.column->value(), 17);
    QVERIFY(dialog.wrap->isChecked());
    QCOMPARE(dialog.controlType->currentText(), QStringLiteral("Joystick"));
    QCOMPARE(dialog.amount->value(), 1.25);
    QCOMPARE(dialog.gamma->value(), 2.2);
    QCOMPARE(dialog.blackPoint->value(), 12);
    QCOMPARE(dialog.background->color, QColor(16, 32, 48, 128));
    QVERIFY(!dialog.background->undetermined);
}

void TestDialog::widgetRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("writtenBack");

    QTest::newRow("check box") << "check box" << QByteArray("flag") << QVariant(true) << QVariant(true);
    QTest::newRow("spin box") << "spin box" << QByteArray("number") << QVariant(42) << QVariant(42);
    QTest::newRow("spin box clamps to its range") << "spin box" << QByteArray("number") << QVariant(500)
                                                  << QVariant(100);
    QTest::newRow("double spin box") << "double spin box" << QByteArray("real") << QVariant(2.5) << QVariant(2.5);
    QTest::newRow("double spin box into an int property")
        << "double spin box" << QByteArray("number") << QVariant(7) << QVariant(7);
    QTest::newRow("line edit") << "line edit" << QByteArray("text") << QVariant(QStringLiteral("Vase & Co"))
                               << QVariant(QStringLiteral("Vase & Co"));
    QTest::newRow("file field") << "file field" << QByteArray("text") << QVariant(QStringLiteral("img/a b.jpg"))
                                << QVariant(QStringLiteral("img/a b.jpg"));
    QTest::newRow("date edit") << "date edit" << QByteArray("day") << QVariant(QDate(2021, 3, 4))
                               << QVariant(QDate(2021, 3, 4));
    QTest::newRow("colour button with alpha") << "colour button" << QByteArray("colour")
                                              << QVariant(QColor(255, 0, 0, 128)) << QVariant(QColor(255, 0, 0, 128));
    QTest::newRow("colour button from a colour name") << "colour button" << QByteArray("text")
                                                      << QVariant(QStringLiteral("#ff8000"))
                                                      << QVariant(QStringLiteral("#ff8000"));
    QTest::newRow("anchor") << "anchor" << QByteArray("number") << QVariant(5) << QVariant(5);
    QTest::newRow("anchor outside the grid") << "anchor" << QByteArray("number") << QVariant(9) << QVariant(-1);
    QTest::newRow("button group") << "button group" << QByteArray("number") << QVariant(2) << QVariant(2);
    QTest::newRow("tags") << "tags" << QByteArray("text") << QVariant(QStringLiteral("red|blue||red"))
                          << QVariant(QStringLiteral("red|blue"));
    QTest::newRow("combo box by item data") << "combo by data" << QByteArray("number") << QVariant(2) << QVariant(2);
    QTest::newRow("combo box, value not among the data keeps its item")
        << "combo by data" << QByteArray("number") << QVariant(3) << QVariant(1);
    QTest::newRow("editable combo box, listed text") << "combo editable" << QByteArray("text")
                                                     << QVariant(QStringLiteral("two"))
                                                     << QVariant(QStringLiteral("two"));
    QTest::newRow("editable combo box, other text") << "combo editable" << QByteArray("text")
                                                    << QVariant(QStringLiteral("Two"))
                                                    << QVariant(QStringLiteral("Two"));
}

void TestDialog::widgetRules()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, writtenBack);

    TwDialog dialog;
    QObject* widget = makeWidget(kind, &dialog);
    QVERIFY(widget);
    if (auto* asWidget = qobject_cast<QWidget*>(widget))
        asWidget->setParent(&dialog);
    Values values;
    QVERIFY(values.setProperty(property.constData(), stored));
    dialog.addBinding(widget, &values, property);
    dialog.updateDataToUI();

    // Clear the property, so that the written value can only come from the widget.
    values.setProperty(property.constData(), QVariant(values.property(property.constData()).userType(), nullptr));
    dialog.updateUIToData();
    QCOMPARE(values.property(property.constData()), writtenBack);
}

void TestDialog::editableComboKeepsItemForUnknownText()
{
    TwDialog dialog;
    auto* combo = static_cast<QComboBox*>(makeWidget(QStringLiteral("combo editable"), &dialog));
    combo->setParent(&dialog);
    Values values;
    values.text = QStringLiteral("ZERO");
    dialog.addBinding(combo, &values, "text");
    dialog.updateDataToUI();
    QCOMPARE(combo->currentText(), QStringLiteral("ZERO"));
    QCOMPARE(combo->currentIndex(), 1);
}

void TestDialog::valuesThePropertyCannotTakeAreNotWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("property");

    QTest::newRow("text into an int") << "line edit" << QByteArray("number");
    QTest::newRow("text into a colour") << "line edit" << QByteArray("colour");
    QTest::newRow("button group without a checked button") << "button group" << QByteArray("number");
    QTest::newRow("combo box without items into an int") << "empty combo" << QByteArray("number");
    QTest::newRow("unbound widget kind") << "label" << QByteArray("text");
}

void TestDialog::valuesThePropertyCannotTakeAreNotWritten()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, property);

    TwDialog dialog;
    QObject* widget = nullptr;
    if (kind == QLatin1String("empty combo"))
        widget = new QComboBox(&dialog);
    else if (kind == QLatin1String("label"))
        widget = new QLabel(QStringLiteral("label text"), &dialog);
    else
        widget = makeWidget(kind, &dialog);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setParent(&dialog);
        line->setText(QStringLiteral("not a value"));
    }
    Values values;
    values.number = 77;
    values.colour = QColor(1, 2, 3);
    values.text = QStringLiteral("kept");
    const QVariant before = values.property(property.constData());
    dialog.addBinding(widget, &values, property);
    dialog.updateUIToData();
    QCOMPARE(values.property(property.constData()), before);
}

void TestDialog::unknownPropertyName()
{
    TwDialog dialog;
    auto* line = new QLineEdit(QStringLiteral("was here"), &dialog);
    auto* spin = new QSpinBox(&dialog);
    spin->setRange(-5, 5);
    spin->setValue(4);
    Values values;
    dialog.addBinding(line, &values, "noSuchProperty");
    dialog.addBinding(spin, &values, "Number");
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.widgets.debug=true"));
    QTest::ignoreMessage(QtDebugMsg, "TwDialog: no property \"noSuchProperty\"");
    QTest::ignoreMessage(QtDebugMsg, "TwDialog: no property \"Number\"");
    dialog.updateDataToUI();
    QCOMPARE(line->text(), QString());
    QCOMPARE(spin->value(), 0);

    line->setText(QStringLiteral("typed"));
    dialog.updateUIToData();
    QCOMPARE(values.text, QString());
    QCOMPARE(values.number, 0);
    QVERIFY(!dialog.updating);
}

void TestDialog::updatesDoNotReenter()
{
    TwDialog dialog;
    auto* spin = new QSpinBox(&dialog);
    auto* line = new QLineEdit(&dialog);
    Values values;
    values.number = 5;
    values.text = QStringLiteral("stored");
    dialog.addBinding(spin, &values, "number");
    dialog.addBinding(line, &values, "text");
    line->setText(QStringLiteral("typed"));

    // Filling the spin box raises valueChanged, which tries to write everything back.
    int calls = 0;
    connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), &dialog, [&] {
        ++calls;
        QVERIFY(dialog.updating);
        dialog.updateUIToData();
    });
    dialog.updateDataToUI();
    QCOMPARE(calls, 1);
    QCOMPARE(values.text, QStringLiteral("stored"));
    QCOMPARE(line->text(), QStringLiteral("stored"));
    QVERIFY(!dialog.updating);
}

void TestDialog::destroyedWidgetsAndNodesAreSkipped()
{
    TwDialog dialog;
    auto* gone = new QLineEdit(&dialog);
    auto* kept = new QSpinBox(&dialog);
    auto values = std::make_unique<Values>();
    Values other;
    dialog.addBinding(gone, &other, "text");
    dialog.addBinding(kept, values.get(), "number");
    dialog.addBinding(new QCheckBox(&dialog), nullptr, "flag");

    // A rebuilt form deletes its widgets; a reloaded project deletes its nodes.
    delete gone;
    values.reset();
    dialog.updateDataToUI();
    dialog.updateUIToData();
    QCOMPARE(other.text, QString());
    QCOMPARE(dialog.bindings().size(), size_t(3));
}

void TestDialog::rowPlacement()
{
    TwDialog dialog;
    auto* grid = new QGridLayout(&dialog);
    Values values;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    auto placeOf = [&](QObject* widget) {
        grid->getItemPosition(grid->indexOf(qobject_cast<QWidget*>(widget)), &row, &column, &rowSpan, &columnSpan);
        return QList<int>({row, column, rowSpan, columnSpan});
    };

    QLabel* text = dialog.addTextRow(grid, QStringLiteral("Intro"));
    const int introRow = placeOf(text)[0];
    QCOMPARE(placeOf(text).mid(1), QList<int>({0, 1, 2}));

    QLineEdit* line = dialog.addLineEditRow(grid, QStringLiteral("Title:"), &values, "text");
    QCOMPARE(placeOf(line), QList<int>({introRow + 1, 1, 1, 1}));
    QCOMPARE(dialog.currentRowLabel->text(), QStringLiteral("Title:"));
    QCOMPARE(placeOf(dialog.currentRowLabel), QList<int>({introRow + 1, 0, 1, 1}));

    dialog.columnSpan = 4;
    QLineEdit* wide = dialog.addLineEditRow(grid, QString(), &values, "text");
    dialog.columnSpan = 1;
    QCOMPARE(placeOf(wide), QList<int>({introRow + 2, 1, 1, 4}));
    QVERIFY(!dialog.currentRowLabel);

    QCheckBox* check = dialog.addWideCheckBoxRow(grid, QStringLiteral("Enable"), &values, "flag");
    QCOMPARE(placeOf(check).mid(1), QList<int>({0, 1, 2}));

    TwFileLineEdit* file = dialog.addFileRow(grid, QStringLiteral("File:"), &values, "text", QStringLiteral("Pick"),
                                             QStringLiteral("Images (*.jpg)"), QStringLiteral("/base"), false);
    QCOMPARE(file->filter, QStringLiteral("Images (*.jpg)"));
    QCOMPARE(file->basePath, QStringLiteral("/base"));
    QCOMPARE(file->caption, QStringLiteral("Pick"));
    QVERIFY(!file->openExisting);
    QVERIFY(!file->directoryMode);
    QCOMPARE(dialog.currentRowLayout->indexOf(file), 0);
    QCOMPARE(dialog.currentRowLayout->indexOf(file->openButton), 1);
    QCOMPARE(dialog.currentRowLayout->stretch(0), 1);

    TwFileLineEdit* folder = dialog.addDirectoryRow(grid, QStringLiteral("Folder:"), nullptr, "text",
                                                    QStringLiteral("Folder"));
    QVERIFY(folder->directoryMode);
    QVERIFY(folder->filter.isEmpty());

    QDateEdit* date = dialog.addDateRow(grid, QStringLiteral("Date:"), &values, "day");
    QVERIFY(date->calendarPopup());
    QCOMPARE(date->displayFormat(), QLocale().dateFormat(QLocale::ShortFormat));

    auto* own = new QPushButton;
    dialog.addWidgetRowLeftAligned(grid, QStringLiteral("Own:"), own, &values, "flag");
    QCOMPARE(dialog.currentRowLayout->indexOf(own), 0);

    // Every builder but the text row bound its widget.
    QCOMPARE(dialog.bindings().size(), size_t(7));
    QCOMPARE(dialog.bindings().back()->widget.data(), own);
}

void TestDialog::sliderRowKeepsSliderAndSpinBoxTogether()
{
    TwDialog dialog;
    auto* grid = new QGridLayout(&dialog);
    Values values;
    QSpinBox* spin = dialog.addSliderRow(grid, QStringLiteral("Level:"), 0, 255, &values, "number");
    auto* slider = dialog.findChild<QSlider*>();
    QVERIFY(slider);
    QCOMPARE(slider->pageStep(), 25);
    QCOMPARE(slider->maximum(), 255);
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("low")));
    QVERIFY(texts.contains(QStringLiteral("high")));

    slider->setValue(100);
    QCOMPARE(spin->value(), 100);
    dialog.updateUIToData();
    QCOMPARE(values.number, 100);

    values.number = 40;
    dialog.updateDataToUI();
    QCOMPARE(slider->value(), 40);
}

void TestDialog::suffixLabelStaysWithTheLastSuffixRow()
{
    TwDialog dialog;
    auto* grid = new QGridLayout(&dialog);
    Values values;
    QVERIFY(!dialog.currentSuffixLabel);
    dialog.addSpinBoxRow(grid, QStringLiteral("Width:"), 0, 100, &values, "number", QStringLiteral("px"));
    QLabel* suffix = dialog.currentSuffixLabel;
    QVERIFY(suffix);
    QCOMPARE(suffix->text(), QStringLiteral("px"));
    dialog.addSpinBoxRow(grid, QStringLiteral("Count:"), 0, 100, &values, "number");
    QCOMPARE(dialog.currentSuffixLabel, suffix);
    QDoubleSpinBox* real =
        dialog.addDoubleSpinBoxRow(grid, QStringLiteral("Scale:"), 0.5, 2.0, &values, "real", 1, QStringLiteral("x"));
    QCOMPARE(dialog.currentSuffixLabel->text(), QStringLiteral("x"));
    QCOMPARE(real->decimals(), 1);
    QCOMPARE(real->minimum(), 0.5);
    QCOMPARE(real->maximum(), 2.0);
}

QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
