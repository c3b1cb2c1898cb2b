// The crop panel offscreen on a project made from XML text: typed values become deltas against
// the stored crop, unchanged values and refreshes emit nothing, orientation, transparency, the
// eyedropper's sampled colour, and the enable switch.
#include "ImageProcessingTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/widgets/TwColorButton.h"
#include "spindora/ui/imageprocessing/CropParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace ImageProcessingTest;

namespace {

// Puts further elements inside the crop node by replacing its closing tag with the extra text plus
// that tag; crop() writes the tag once, so the text lands in one place. An empty extra gives the
// plain crop of 300 x 200 at (10, 20).
QString cropNode(const QString& extra, bool enable = true)
{
    return crop(10, 20, 300, 200, enable).replace(QStringLiteral("</crop>"), extra + QStringLiteral("</crop>"));
}

// Types text into the spin box as a user does: everything selected, the digits, Return.
void type(QSpinBox* box, const QString& text)
{
    // Without the selection the digits would be inserted into the old text instead of replacing
    // it. Return makes the spin box take the text over, as leaving the field would.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// Each test builds its own project and panel, so nothing carries over from one row to the next.
// The tests play the window's part: they spy on the panel's signals, write the result into the
// configuration themselves and then call the refresh slots.
class TestCropParams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typedValues_data();
    void typedValues();
    void refreshEmitsNothing();
    void orientation_data();
    void orientation();
    void transparency();
    void sampledColor_data();
    void sampledColor();
    void enableSwitch();
    void colourButtonAtConstruction_data();
    void colourButtonAtConstruction();
};

void TestCropParams::initTestCase()
{
    // Runs once before the first test, so the tables are filled before a project is read from XML.
    initProjectEnumTables();
}

void TestCropParams::typedValues_data()
{
    // box is the index into the array of spin boxes in typedValues(), and deltas has the same
    // order: x, y, width, height. An empty list means that no signal may come.
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("deltas");
    QTest::newRow("x") << 0 << "15" << QList<int>({5, 0, 0, 0});
    // The deltas are typed minus stored: -4 - 20 = -24 here, and 250 - 300 = -50 for the width.
    QTest::newRow("y negative") << 1 << "-4" << QList<int>({0, -24, 0, 0});
    QTest::newRow("width") << 2 << "250" << QList<int>({0, 0, -50, 0});
    QTest::newRow("height") << 3 << "201" << QList<int>({0, 0, 0, 1});
    QTest::newRow("same x again") << 0 << "10" << QList<int>();
    // The smallest crop is one pixel: a typed 0 is refused (a crop of width 0 would block every
    // later crop change).
    QTest::newRow("width 1") << 2 << "1" << QList<int>({0, 0, -299, 0});
    QTest::newRow("width 0 refused") << 2 << "0" << QList<int>();
    QTest::newRow("height 0 refused") << 3 << "0" << QList<int>();
}

void TestCropParams::typedValues()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QList<int>, deltas);
    // Declared before the panel, which gets a pointer to it, so that the project is destroyed
    // after the panel.
    TwObjectProject project;
    QVERIFY(setProject(project, crop(10, 20, 300, 200)));
    CropParams panel(&project, nullptr);
    panel.show();
    QSignalSpy spy(&panel, &CropParams::signalCropChanged);
    QSpinBox* const boxes[4] = {panel.xSpin, panel.ySpin, panel.widthSpin, panel.heightSpin};
    type(boxes[box], text);
    // Checked ahead of the early return, so the refused rows also prove that no 0 stays behind in
    // the box.
    QVERIFY(panel.widthSpin->value() >= 1 && panel.heightSpin->value() >= 1);
    if (deltas.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> arguments = spy.takeFirst();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(arguments.at(i).toInt(), deltas.at(i));
}

void TestCropParams::refreshEmitsNothing()
{
    TwObjectProject project;
    QVERIFY(setProject(project, cropNode(QStringLiteral("<bgcolor>#102030</bgcolor>"))));
    CropParams panel(&project, nullptr);
    QSignalSpy crops(&panel, &CropParams::signalCropChanged);
    QSignalSpy orientations(&panel, &CropParams::signalOrientationChanged);
    QSignalSpy colours(&panel, &CropParams::signalBGColorChanged);
    QCOMPARE(panel.xSpin->value(), 10);
    QCOMPARE(panel.heightSpin->value(), 200);
    QCOMPARE(panel.colorButton->color, QColor(0x10, 0x20, 0x30));
    // The window changed the node (an undo, a command) and refreshes the panel.
    RtvConfigObjectCrop* node = project.configuration()->imageprocessing->crop;
    // The node is changed directly, so the panel learns of the new values through the two refresh
    // slots below.
    node->setXpos(-3);
    // A width of 0 cannot be typed into the panel, so this refresh has to stay silent even for a
    // stored value the box refuses.
    node->setWidth(0);
    node->setOrientation(270);
    node->setBgColor(QColor(1, 2, 3));
    node->setBgTransparent(true);
    panel.slotCropChanged();
    panel.slotBGColorChanged();
    QCOMPARE(panel.xSpin->value(), -3);
    QCOMPARE(panel.orientationCombo->currentText(), QStringLiteral("270"));
    QVERIFY(panel.transparentBox->isChecked());
    // Counts cannot be negative, so a sum of 0 means that each of the three signals stayed silent.
    QCOMPARE(crops.count() + orientations.count() + colours.count(), 0);
    // The next real edit is a difference against the stored values.
    node->setWidth(40);
    // The width is back above 0 before the edit, because a width of 0 blocks crop changes.
    panel.slotCropChanged();
    type(panel.xSpin, QStringLiteral("0"));
    QCOMPARE(crops.count(), 1);
    // The stored x is -3 and 0 was typed: 0 - (-3) = 3. A difference against the 10 from the start
    // would give -10.
    QCOMPARE(crops.first().at(0).toInt(), 3);
}

void TestCropParams::orientation_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("chosen");
    QTest::newRow("0 to 90") << 0 << 90;
    QTest::newRow("90 to 270") << 90 << 270;
    QTest::newRow("270 to 0") << 270 << 0;
}

void TestCropParams::orientation()
{
    QFETCH(int, stored);
    QFETCH(int, chosen);
    TwObjectProject project;
    QVERIFY(setProject(project, cropNode(QStringLiteral("<orientation>%1</orientation>").arg(stored))));
    CropParams panel(&project, nullptr);
    QCOMPARE(panel.orientationCombo->currentData().toInt(), stored);
    QSignalSpy spy(&panel, &CropParams::signalOrientationChanged);
    // The entry is looked up by its angle, so the test does not depend on the order of the
    // entries.
    panel.orientationCombo->setCurrentIndex(panel.orientationCombo->findData(chosen));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), chosen);
    // The window stores it and refreshes (nothing emitted); choosing the stored value again is
    // no change, the old one is.
    project.configuration()->imageprocessing->crop->setOrientation(chosen);
    panel.slotCropChanged();
    QCOMPARE(spy.count(), 1);
    // The comparison is with the project, not with the combo's previous entry. In the row "0 to
    // 90" the project now holds 90: choosing 0 emits, and since nobody stores that 0, going back
    // to 90 equals the stored value and emits nothing.
    panel.orientationCombo->setCurrentIndex(panel.orientationCombo->findData(stored));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().first().toInt(), stored);
    panel.orientationCombo->setCurrentIndex(panel.orientationCombo->findData(chosen));
    QCOMPARE(spy.count(), 2);
}

void TestCropParams::transparency()
{
    TwObjectProject project;
    QVERIFY(setProject(project, cropNode(QString())));
    CropParams panel(&project, nullptr);
    panel.show();
    QSignalSpy colours(&panel, &CropParams::signalBGColorChanged);
    QSignalSpy eyedropper(&panel, &CropParams::signalEyedropperMode);
    QTest::mouseClick(panel.eyedropperButton, Qt::LeftButton);
    QCOMPARE(eyedropper.count(), 1);
    QVERIFY(panel.eyedropperMode);
    QTest::mouseClick(panel.transparentBox, Qt::LeftButton);
    QCOMPARE(colours.count(), 1);
    // The first three arguments are colour deltas, all 0 because only the transparency changes;
    // the fourth is the new transparency flag.
    QCOMPARE(colours.first(), QList<QVariant>({0, 0, 0, true}));
    // The window's command stores it and refreshes: colour and eyedropper off and disabled.
    project.configuration()->imageprocessing->crop->setBgTransparent(true);
    panel.slotBGColorChanged();
    QVERIFY(!panel.colorButton->isEnabled());
    QVERIFY(!panel.eyedropperButton->isEnabled());
    QVERIFY(!panel.eyedropperMode);
    // The refresh ends the eyedropper mode with a signal of its own, carrying false, while the
    // colour signal stays at its one emission.
    QCOMPARE(eyedropper.count(), 2);
    QCOMPARE(eyedropper.last().first().toBool(), false);
    QCOMPARE(colours.count(), 1);
}

void TestCropParams::sampledColor_data()
{
    // The deltas are processed minus background per channel: 0x8a - 0x80 = 10, 0x7b - 0x80 = -5,
    // 0x80 - 0x80 = 0.
    QTest::addColumn<bool>("eyedropperOn");
    QTest::addColumn<QColor>("processed");
    QTest::addColumn<QList<int>>("deltas");
    // The background is #808080; the unprocessed colour given is always another one.
    QTest::newRow("differs") << true << QColor(0x8a, 0x7b, 0x80) << QList<int>({10, -5, 0});
    QTest::newRow("equal to the background") << true << QColor(0x80, 0x80, 0x80) << QList<int>();
    // Black differs from the background, so the silence expected here comes from the mode being
    // off and not from equal colours.
    QTest::newRow("eyedropper off") << false << QColor(0, 0, 0) << QList<int>();
}

void TestCropParams::sampledColor()
{
    QFETCH(bool, eyedropperOn);
    QFETCH(QColor, processed);
    QFETCH(QList<int>, deltas);
    TwObjectProject project;
    QVERIFY(setProject(project, cropNode(QStringLiteral("<bgcolor>#808080</bgcolor>"))));
    CropParams panel(&project, nullptr);
    panel.eyedropperButton->setChecked(eyedropperOn);
    QSignalSpy spy(&panel, &CropParams::signalBGColorChanged);
    // The first colour is the unprocessed one. Were it used by mistake, each delta would be 1 -
    // 128 = -127, and the row with the equal colour would emit.
    panel.setSampledColor(QColor(1, 1, 1), processed);
    if (deltas.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), QList<QVariant>({deltas[0], deltas[1], deltas[2], false}));
}

void TestCropParams::enableSwitch()
{
    TwObjectProject project;
    QVERIFY(setProject(project, cropNode(QString())));
    CropParams panel(&project, nullptr);
    panel.show();
    QSignalSpy spy(&panel, &CropParams::signalEnableCropChanged);
    QVERIFY(panel.xSpin->isEnabled());
    QTest::mouseClick(panel.enableBox(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    // Unlike the colour and orientation tests, nothing is stored by the test here: the
    // configuration must already be switched off after the click.
    QVERIFY(!project.configuration()->imageprocessing->crop->enable());
    for (QWidget* w : std::initializer_list<QWidget*> {panel.xSpin, panel.ySpin, panel.widthSpin, panel.heightSpin,
                                                       panel.resetButton, panel.colorButton, panel.eyedropperButton,
                                                       panel.transparentBox})
        QVERIFY(!w->isEnabled());
    // The orientation stays usable while the crop is off.
    QVERIFY(panel.orientationCombo->isEnabled());
    // The reset request carries the current values.
    QTest::mouseClick(panel.enableBox(), Qt::LeftButton);
    // The crop was switched on again first, since a disabled reset button would not react to the
    // mouse.
    QSignalSpy reset(&panel, &CropParams::signalResetCrop);
    // A press without a release: the request is expected as soon as the button goes down.
    QTest::mousePress(panel.resetButton, Qt::LeftButton);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(reset.first(), QList<QVariant>({10, 20, 300, 200}));
}

void TestCropParams::colourButtonAtConstruction_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("transparent");
    // The colour button's state at construction follows the transparency alone, so it is expected
    // enabled in this row although the crop is off. Switching the crop off by a click, as in
    // enableSwitch(), disables it.
    QTest::newRow("off, opaque") << false << false;
    QTest::newRow("off, transparent") << false << true;
    QTest::newRow("on, transparent") << true << true;
}

void TestCropParams::colourButtonAtConstruction()
{
    QFETCH(bool, enable);
    QFETCH(bool, transparent);
    TwObjectProject project;
    QVERIFY(setProject(project, cropNode(QStringLiteral("<bgtransparent>%1</bgtransparent>").arg(int(transparent)),
                                         enable)));
    CropParams panel(&project, nullptr);
    QCOMPARE(panel.colorButton->isEnabled(), !transparent);
    QCOMPARE(panel.transparentBox->isChecked(), transparent);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCropParams)
#include "tst_cropparams.moc"
