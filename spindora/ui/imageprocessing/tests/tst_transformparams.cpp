// The offsets and dewobble panel offscreen on a project made from XML text: every typed value
// leaves as one difference against the stored value with the current cell, equal values and
// refreshes emit nothing, the exclusive edit buttons and the fields taking the focus announce the
// modes in order, the enable switch, the helper alpha and the grid-dependent fields.
#include "ImageProcessingTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/ui/imageprocessing/TransformParams.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <memory>

using namespace ImageProcessingTest;

namespace {

// Crop at (10, 20); an individual offset for (row 1, column 2, state 0) and a dewobble node for
// row 1, state 0.
const QString kTransform = QStringLiteral(
    "<transform><enable>%1</enable>"
    "<individualtransform><row>1</row><column>2</column><state>0</state><offx>3</offx></individualtransform>"
    "<dewobbletransform><row>1</row><state>0</state><anchorimage>1</anchorimage><majoroffx>4</majoroffx>"
    "<majoroffy>-5</majoroffy><minoroffx>6</minoroffx><minoroffy>7</minoroffy><rowoffx>8</rowoffx>"
    "<rowoffy>9</rowoffy></dewobbletransform></transform>");

QString dewobbleName(DewobbleType type)
{
    return type == DewobbleMajor ? QStringLiteral("major") : type == DewobbleMinor ? QStringLiteral("minor")
                                                                                    : QStringLiteral("row");
}

// Every signal of the panel as a line of text, in order.
struct Recorder {
    explicit Recorder(TransformParams* panel)
    {
        QObject::connect(panel, &TransformParams::signalCropChanged, [this](int dx, int dy, int dw, int dh) {
            lines << QStringLiteral("crop %1 %2 %3 %4").arg(dx).arg(dy).arg(dw).arg(dh);
        });
        QObject::connect(panel, &TransformParams::signalIndTransChanged, [this](int dx, int dy, int r, int c, int s) {
            lines << QStringLiteral("individual %1 %2 at %3 %4 %5").arg(dx).arg(dy).arg(r).arg(c).arg(s);
        });
        QObject::connect(panel, &TransformParams::signalDewobbleAnchorImageChanged, [this](int r, int s, int d) {
            lines << QStringLiteral("anchor %1 at %2 %3").arg(d).arg(r).arg(s);
        });
        QObject::connect(panel, &TransformParams::signalDewobbleTransformChanged,
                         [this](int r, int s, int a, int b, int c, int d, int e, int f) {
                             lines << QStringLiteral("dewobble %1 %2 %3 %4 %5 %6 at %7 %8")
                                          .arg(a).arg(b).arg(c).arg(d).arg(e).arg(f).arg(r).arg(s);
                         });
        QObject::connect(panel, &TransformParams::signalEnableTransformChanged, [this] { lines << QStringLiteral("enable"); });
        QObject::connect(panel, &TransformParams::signalToggleCropTransformMode,
                         [this](bool on) { lines << QStringLiteral("crop mode %1").arg(on ? "on" : "off"); });
        QObject::connect(panel, &TransformParams::signalToggleIndividualTransformMode,
                         [this](bool on) { lines << QStringLiteral("individual mode %1").arg(on ? "on" : "off"); });
        QObject::connect(panel, &TransformParams::signalToggleDewobbleMode, [this](bool on, DewobbleType type) {
            lines << QStringLiteral("%1 mode %2").arg(dewobbleName(type), on ? "on" : "off");
        });
        QObject::connect(panel, &TransformParams::signalHelperAlphaChanged,
                         [this](int alpha) { lines << QStringLiteral("alpha %1").arg(alpha); });
    }
    QStringList take()
    {
        const QStringList taken = lines;
        lines.clear();
        return taken;
    }
    QStringList lines;
};

// Types text into the field and enters it.
void type(QSpinBox* field, const QString& text)
{
    QLineEdit* edit = field->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TestTransformParams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void edits_data();
    void edits();
    void refreshShowsTheStoredValuesAndEmitsNothing();
    void editButtons_data();
    void editButtons();
    void fieldsTakingTheFocusSwitchTheMode();
    void enableSwitch();
    void helperAlpha();
    void gridDecidesTheFields();

private:
    std::unique_ptr<TransformParams> makePanel(bool enabled = true, int columns = 4, int rows = 2);
    std::unique_ptr<TwObjectProject> m_project;
};

void TestTransformParams::initTestCase()
{
    initProjectEnumTables();
}

void TestTransformParams::init()
{
    m_project = std::make_unique<TwObjectProject>();
}

std::unique_ptr<TransformParams> TestTransformParams::makePanel(bool enabled, int columns, int rows)
{
    if (!setProject(*m_project, crop(10, 20, 300, 200) + kTransform.arg(enabled ? 1 : 0), columns, rows))
        return nullptr;
    auto panel = std::make_unique<TransformParams>(m_project.get(), nullptr);
    panel->currentRow = 1;
    panel->currentColumn = 2;
    panel->currentState = 0;
    panel->updateValues();
    return panel;
}

void TestTransformParams::edits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("emitted");
    // Stored: crop (10, 20), individual (3, missing), anchor 1, major (4, -5), minor (6, 7), row (8, 9).
    QTest::newRow("crop X") << "cropX" << "15" << QStringList{"crop 5 0 0 0"};
    QTest::newRow("crop Y down") << "cropY" << "-4" << QStringList{"crop 0 -24 0 0"};
    QTest::newRow("individual X") << "indX" << "5" << QStringList{"individual 2 0 at 1 2 0"};
    QTest::newRow("individual Y of a missing key") << "indY" << "-7" << QStringList{"individual 0 -7 at 1 2 0"};
    QTest::newRow("anchor image") << "anchor" << "3" << QStringList{"anchor 2 at 1 0"};
    QTest::newRow("major X") << "majorX" << "10" << QStringList{"dewobble 6 0 0 0 0 0 at 1 0"};
    QTest::newRow("major Y") << "majorY" << "0" << QStringList{"dewobble 0 5 0 0 0 0 at 1 0"};
    QTest::newRow("minor X") << "minorX" << "1" << QStringList{"dewobble 0 0 -5 0 0 0 at 1 0"};
    QTest::newRow("minor Y") << "minorY" << "17" << QStringList{"dewobble 0 0 0 10 0 0 at 1 0"};
    QTest::newRow("row X") << "rowX" << "9" << QStringList{"dewobble 0 0 0 0 1 0 at 1 0"};
    QTest::newRow("row Y") << "rowY" << "-9" << QStringList{"dewobble 0 0 0 0 0 -18 at 1 0"};
    QTest::newRow("crop X at the stored value") << "cropX" << "10" << QStringList();
    QTest::newRow("individual X at the stored value") << "indX" << "3" << QStringList();
    QTest::newRow("major Y at the stored value") << "majorY" << "-5" << QStringList();
    QTest::newRow("a digit beyond the range is refused") << "cropX" << "20000" << QStringList{"crop 1990 0 0 0"};
}

void TestTransformParams::edits()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, emitted);
    auto panel = makePanel();
    QVERIFY(panel);
    const QMap<QString, QSpinBox*> fields = {{"cropX", panel->cropX},   {"cropY", panel->cropY},
                                             {"indX", panel->indX},     {"indY", panel->indY},
                                             {"anchor", panel->anchorImage}, {"majorX", panel->majorX},
                                             {"majorY", panel->majorY}, {"minorX", panel->minorX},
                                             {"minorY", panel->minorY}, {"rowX", panel->rowX},
                                             {"rowY", panel->rowY}};
    Recorder recorder(panel.get());
    const QString before = m_project->toXml();
    type(fields.value(field), typed);
    // Values only: the mode switches of the focus are another test's.
    QStringList values;
    for (const QString& line : recorder.take())
        if (!line.contains(QLatin1String(" mode ")))
            values << line;
    QCOMPARE(values, emitted);
    // The panel writes nothing: the window's command does.
    QCOMPARE(m_project->toXml(), before);
}

void TestTransformParams::refreshShowsTheStoredValuesAndEmitsNothing()
{
    auto panel = makePanel();
    QVERIFY(panel);
    QCOMPARE(panel->cropX->value(), 10);
    QCOMPARE(panel->cropY->value(), 20);
    QCOMPARE(panel->indX->value(), 3);
    QCOMPARE(panel->indY->value(), 0);
    QCOMPARE(panel->anchorImage->value(), 1);
    QCOMPARE(panel->majorY->value(), -5);
    QCOMPARE(panel->rowY->value(), 9);
    Recorder recorder(panel.get());

    // The configuration changes as the window's commands change it, beyond the fields' range too.
    RtvConfigObjectImageProcessing* ip = m_project->configuration()->imageprocessing;
    ip->crop->setProperty("xpos", 33);
    ip->transform->individualTransform(1, 2, 0)->setOffY(20000);
    RtvConfigObjectTransformDewobble* dewobble = ip->transform->dewobbleTransform(1, 0);
    dewobble->setAnchorImage(3);
    dewobble->setMinorOffX(-40);
    panel->slotCropChanged();
    panel->slotIndTransChanged();
    panel->slotDewobbleTransformChanged();
    QCOMPARE(panel->cropX->value(), 33);
    QCOMPARE(panel->indY->value(), 10000);
    QCOMPARE(panel->anchorImage->value(), 3);
    QCOMPARE(panel->minorX->value(), -40);
    // Another cell: no nodes there, everything 0.
    panel->currentRow = 0;
    panel->currentColumn = 0;
    panel->updateValues();
    for (QSpinBox* field : {panel->indX, panel->indY, panel->anchorImage, panel->majorX, panel->minorY, panel->rowX})
        QCOMPARE(field->value(), 0);
    QCOMPARE(recorder.take(), QStringList());
    // The crop delta is taken against the refreshed position.
    type(panel->cropX, QStringLiteral("30"));
    QCOMPARE(recorder.take().filter(QStringLiteral("crop ")).filter(QStringLiteral(" 0 0 0")),
             QStringList{"crop -3 0 0 0"});
}

void TestTransformParams::editButtons_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QString>("mode");
    QTest::newRow("checked crop clicked while active: off, then on") << true << QStringList{"crop"}
                                                                       << QStringList{"crop mode off", "crop mode on"} << "crop";
    QTest::newRow("crop not active: never announced") << false << QStringList{"crop", "individual", "crop"}
                                                       << QStringList{"individual mode on", "individual mode off"} << "crop";
    QTest::newRow("individual: new on, then old off") << true << QStringList{"individual"}
                                                       << QStringList{"individual mode on", "crop mode off"} << "individual";
    QTest::newRow("major to minor announces only minor")
        << true << QStringList{"major", "minor"} << QStringList{"major mode on", "crop mode off", "minor mode on"} << "minor";
    QTest::newRow("minor back to crop: dewobble off")
        << true << QStringList{"minor", "crop"}
        << QStringList{"minor mode on", "crop mode off", "crop mode on", "minor mode off"} << "crop";
    QTest::newRow("checked row clicked: off, then on")
        << true << QStringList{"row", "row"} << QStringList{"row mode on", "crop mode off", "row mode off", "row mode on"}
        << "row";
}

void TestTransformParams::editButtons()
{
    QFETCH(bool, active);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, announced);
    QFETCH(QString, mode);
    auto panel = makePanel();
    QVERIFY(panel);
    panel->isActiveTool = active;
    const QMap<QString, QPushButton*> buttons = {{"crop", panel->cropEdit},   {"individual", panel->indEdit},
                                                 {"major", panel->majorEdit}, {"minor", panel->minorEdit},
                                                 {"row", panel->rowEdit}};
    Recorder recorder(panel.get());
    for (const QString& click : clicks)
        QTest::mouseClick(buttons.value(click), Qt::LeftButton);
    QCOMPARE(recorder.take(), announced);
    // Exactly one button checked, and its flag the only one set.
    const QMap<QString, bool> flags = {{"crop", panel->cropEditMode},
                                       {"individual", panel->indTransEditMode},
                                       {"major", panel->dewobbleMajorEditMode},
                                       {"minor", panel->dewobbleMinorEditMode},
                                       {"row", panel->dewobbleRowEditMode}};
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
        QCOMPARE(it.value()->isChecked(), it.key() == mode);
        QCOMPARE(flags.value(it.key()), it.key() == mode);
    }
}

void TestTransformParams::fieldsTakingTheFocusSwitchTheMode()
{
    auto panel = makePanel();
    QVERIFY(panel);
    panel->isActiveTool = true;
    panel->show();
    QApplication::setActiveWindow(panel.get());
    QVERIFY(QTest::qWaitForWindowActive(panel.get()));
    Recorder recorder(panel.get());

    // Into a minor field while crop is on: as if the minor button had been checked.
    panel->minorX->setFocus(Qt::MouseFocusReason);
    QCOMPARE(recorder.take(), (QStringList{"minor mode on", "crop mode off"}));
    QVERIFY(panel->minorEdit->isChecked());
    QVERIFY(!panel->cropEdit->isChecked());
    QVERIFY(panel->minorX->hasFocus());
    // To another field of the same mode: nothing more.
    panel->minorY->setFocus(Qt::TabFocusReason);
    QCOMPARE(recorder.take(), QStringList());
    // The anchor belongs to the major mode; a second visit while major is on does nothing.
    panel->anchorImage->setFocus(Qt::MouseFocusReason);
    QCOMPARE(recorder.take(), QStringList{"major mode on"});
    QVERIFY(panel->dewobbleMajorEditMode && !panel->dewobbleMinorEditMode);
    panel->rowX->setFocus(Qt::MouseFocusReason);
    panel->anchorImage->setFocus(Qt::MouseFocusReason);
    QCOMPARE(recorder.take(), (QStringList{"row mode on", "major mode on"}));
    panel->majorX->setFocus(Qt::MouseFocusReason);
    panel->anchorImage->setFocus(Qt::MouseFocusReason);
    QCOMPARE(recorder.take(), QStringList());
    // The individual fields announce their mode even when it is on already.
    panel->indX->setFocus(Qt::MouseFocusReason);
    panel->indY->setFocus(Qt::MouseFocusReason);
    QCOMPARE(recorder.take(), (QStringList{"individual mode on", "major mode off", "individual mode on"}));
    QVERIFY(panel->indEdit->isChecked());
    QVERIFY(panel->indY->hasFocus());
    // The window's link to the anchor: major mode and the anchor's focus.
    panel->slotFocusDewobbleAnchorImage();
    QCOMPARE(recorder.take(), (QStringList{"major mode on", "individual mode off"}));
    QVERIFY(panel->anchorImage->hasFocus());
    panel->slotFocusDewobbleAnchorImage();
    QCOMPARE(recorder.take(), QStringList());
    QVERIFY(panel->anchorImage->hasFocus());
}

void TestTransformParams::enableSwitch()
{
    // Disabled on opening: the groups are off, the display is not.
    auto panel = makePanel(false);
    QVERIFY(panel);
    QVERIFY(!panel->enableBox()->isChecked());
    for (QGroupBox* group : {panel->cropGroup, panel->individualGroup, panel->dewobbleGroup, panel->rowGroup})
        QVERIFY(!group->isEnabled());
    QVERIFY(panel->displayGroup->isEnabled());

    panel->isActiveTool = true;
    Recorder recorder(panel.get());
    QTest::mouseClick(panel->enableBox(), Qt::LeftButton);
    QCOMPARE(recorder.take(), QStringList{"enable"});
    QVERIFY(m_project->configuration()->imageprocessing->transform->enable());
    for (QGroupBox* group : {panel->cropGroup, panel->individualGroup, panel->dewobbleGroup, panel->rowGroup,
                             panel->displayGroup})
        QVERIFY(group->isEnabled());

    // Off with the minor mode on: written, the groups go, crop mode comes back, then the news.
    QTest::mouseClick(panel->minorEdit, Qt::LeftButton);
    recorder.take();
    QTest::mouseClick(panel->enableBox(), Qt::LeftButton);
    QCOMPARE(recorder.take(), (QStringList{"crop mode on", "minor mode off", "enable"}));
    QVERIFY(m_project->toXml().contains(QStringLiteral("<enable>0</enable>")));
    QVERIFY(panel->cropEdit->isChecked() && panel->cropEditMode);
    for (QGroupBox* group : {panel->cropGroup, panel->individualGroup, panel->dewobbleGroup, panel->rowGroup,
                             panel->displayGroup})
        QVERIFY(!group->isEnabled());

    // The overview panel switched it on: the box follows and runs as the user's change.
    m_project->configuration()->imageprocessing->transform->setEnable(true);
    panel->slotUpdateEnable();
    QVERIFY(panel->enableBox()->isChecked());
    QCOMPARE(recorder.take(), QStringList{"enable"});
    panel->slotUpdateEnable();
    QCOMPARE(recorder.take(), QStringList());
}

void TestTransformParams::helperAlpha()
{
    auto panel = makePanel();
    QVERIFY(panel);
    QCOMPARE(panel->helperAlphaSlider->value(), 20);
    QCOMPARE(panel->helperAlphaSpin->value(), 20);
    QCOMPARE(panel->helperAlphaSpin->suffix(), QStringLiteral("%"));
    Recorder recorder(panel.get());
    panel->helperAlphaSlider->setValue(55);
    QCOMPARE(panel->helperAlphaSpin->value(), 55);
    type(panel->helperAlphaSpin, QStringLiteral("70"));
    QCOMPARE(panel->helperAlphaSlider->value(), 70);
    QCOMPARE(recorder.take(), (QStringList{"alpha 55", "alpha 70"}));
}

void TestTransformParams::gridDecidesTheFields()
{
    // One row: no row offset, and the row mode is never announced.
    auto single = makePanel(true, 1, 1);
    QVERIFY(single);
    QVERIFY(!single->rowGroup && !single->rowX && !single->rowEdit);
    QCOMPARE(single->anchorImage->maximum(), 0);
    single->isActiveTool = true;
    Recorder recorder(single.get());
    QTest::mouseClick(single->minorEdit, Qt::LeftButton);
    QTest::mouseClick(single->cropEdit, Qt::LeftButton);
    QCOMPARE(recorder.take(), (QStringList{"minor mode on", "crop mode off", "crop mode on", "minor mode off"}));

    // Four columns: stepping past the last column comes back to column 0.
    auto panel = makePanel(true, 4, 2);
    QVERIFY(panel);
    QCOMPARE(panel->anchorImage->maximum(), 3);
    QVERIFY(panel->anchorImage->wrapping());
    m_project->configuration()->imageprocessing->transform->dewobbleTransform(1, 0)->setAnchorImage(3);
    panel->slotDewobbleTransformChanged();
    Recorder steps(panel.get());
    panel->anchorImage->stepBy(1);
    QCOMPARE(panel->anchorImage->value(), 0);
    QCOMPARE(steps.take(), QStringList{"anchor -3 at 1 0"});
}

QTEST_MAIN(TestTransformParams)
#include "tst_transformparams.moc"
