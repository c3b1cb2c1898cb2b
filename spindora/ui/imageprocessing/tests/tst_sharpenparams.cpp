// The sharpen panel offscreen on a project made from XML text: slider and spin box follow each
// other in tenths, each edit leaves as one difference against the stored value, equal values and
// refreshes emit nothing, the reset is always one step, and the enable switch.
#include "ImageProcessingTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/ui/imageprocessing/SharpenParams.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

using namespace ImageProcessingTest;

class TestSharpenParams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void edits_data();
    void edits();
    void sliderDragIsOneStep();
    void refreshEmitsNothing();
    void reset_data();
    void reset();
    void enableSwitch();
};

void TestSharpenParams::initTestCase()
{
    initProjectEnumTables();
}

void TestSharpenParams::edits_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("bySlider");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("shownSpin");
    QTest::addColumn<int>("shownSlider");
    QTest::addColumn<double>("delta");
    // Stored: amount 60 (default), radius 1.2 (default), threshold 4.
    QTest::newRow("amount slider to 755") << "amount" << true << 755.0 << 75.5 << 755 << 15.5;
    QTest::newRow("radius slider to 25") << "radius" << true << 25.0 << 2.5 << 25 << 1.3;
    QTest::newRow("threshold spin to 12.5") << "threshold" << false << 12.5 << 12.5 << 125 << 8.5;
    QTest::newRow("amount spin to the stored value") << "amount" << false << 60.0 << 60.0 << 600 << 0.0;
    QTest::newRow("radius spin down") << "radius" << false << 0.4 << 0.4 << 4 << -0.8;
}

void TestSharpenParams::edits()
{
    QFETCH(QString, which);
    QFETCH(bool, bySlider);
    QFETCH(double, value);
    QFETCH(double, shownSpin);
    QFETCH(int, shownSlider);
    QFETCH(double, delta);
    TwObjectProject project;
    QVERIFY(setProject(project, QStringLiteral("<sharpen><enable>1</enable><threshold>4</threshold></sharpen>")));
    SharpenParams panel(&project, nullptr);
    QSlider* slider = which == QLatin1String("amount") ? panel.amountSlider
        : which == QLatin1String("radius")             ? panel.radiusSlider
                                                       : panel.thresholdSlider;
    QDoubleSpinBox* spin = which == QLatin1String("amount") ? panel.amountSpin
        : which == QLatin1String("radius")                  ? panel.radiusSpin
                                                            : panel.thresholdSpin;
    const char* signal = which == QLatin1String("amount") ? SIGNAL(signalSharpenAmountChanged(double))
        : which == QLatin1String("radius")                ? SIGNAL(signalSharpenRadiusChanged(double))
                                                          : SIGNAL(signalSharpenThresholdChanged(double));
    QSignalSpy spy(&panel, signal);
    QSignalSpy all(&panel, &SharpenParams::signalSharpenValuesChanged);
    if (bySlider)
        slider->setValue(int(value));
    else
        spin->setValue(value);
    QCOMPARE(spin->value(), shownSpin);
    QCOMPARE(slider->value(), shownSlider);
    QCOMPARE(all.count(), 0);
    if (delta == 0.0) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QVERIFY(qAbs(spy.first().first().toDouble() - delta) < 1e-9);
}

void TestSharpenParams::sliderDragIsOneStep()
{
    TwObjectProject project;
    QVERIFY(setProject(project, QStringLiteral("<sharpen><enable>1</enable></sharpen>")));
    SharpenParams panel(&project, nullptr);
    panel.show();
    QSignalSpy spy(&panel, &SharpenParams::signalSharpenAmountChanged);
    // Keys move the slider through several positions; a drag without tracking reports on release.
    panel.amountSlider->setSliderDown(true);
    for (int position = 610; position <= 650; position += 10)
        panel.amountSlider->setSliderPosition(position);
    QCOMPARE(spy.count(), 0);
    panel.amountSlider->setSliderDown(false);
    QCOMPARE(spy.count(), 1);
    QVERIFY(qAbs(spy.first().first().toDouble() - 5.0) < 1e-9);
}

void TestSharpenParams::refreshEmitsNothing()
{
    TwObjectProject project;
    QVERIFY(setProject(project, QStringLiteral("<sharpen><enable>1</enable></sharpen>")));
    SharpenParams panel(&project, nullptr);
    QSignalSpy amount(&panel, &SharpenParams::signalSharpenAmountChanged);
    QSignalSpy radius(&panel, &SharpenParams::signalSharpenRadiusChanged);
    QSignalSpy threshold(&panel, &SharpenParams::signalSharpenThresholdChanged);
    RtvConfigObjectSharpen* node = project.configuration()->imageprocessing->sharpen;
    // Values off the tenths grid, as an old project may hold them.
    node->setAmount(80.25);
    node->setRadius(0.04);
    node->setThreshold(7);
    panel.slotSharpenAmountChanged();
    panel.slotSharpenRadiusChanged();
    panel.slotSharpenThresholdChanged();
    QCOMPARE(panel.amountSlider->value(), 803);
    QCOMPARE(panel.radiusSlider->value(), 0);
    QCOMPARE(panel.thresholdSpin->value(), 7.0);
    QCOMPARE(amount.count() + radius.count() + threshold.count(), 0);
}

void TestSharpenParams::reset_data()
{
    QTest::addColumn<QString>("sharpen");
    QTest::addColumn<QList<double>>("deltas");
    QTest::newRow("at the defaults") << QString() << QList<double>({0, 0, 0});
    QTest::newRow("changed values") << "<amount>70</amount><threshold>3</threshold><radius>2</radius>"
                                    << QList<double>({-10, -3, -0.8});
}

void TestSharpenParams::reset()
{
    QFETCH(QString, sharpen);
    QFETCH(QList<double>, deltas);
    TwObjectProject project;
    QVERIFY(setProject(project, QStringLiteral("<sharpen><enable>1</enable>%1</sharpen>").arg(sharpen)));
    SharpenParams panel(&project, nullptr);
    panel.show();
    QSignalSpy spy(&panel, &SharpenParams::signalSharpenValuesChanged);
    QTest::mousePress(panel.resetButton, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(qAbs(spy.first().at(i).toDouble() - deltas.at(i)) < 1e-9, qPrintable(QString::number(i)));
}

void TestSharpenParams::enableSwitch()
{
    TwObjectProject project;
    QVERIFY(setProject(project, QStringLiteral("<sharpen><enable>0</enable></sharpen>")));
    SharpenParams panel(&project, nullptr);
    panel.show();
    QVERIFY(!panel.amountSlider->isEnabled());
    QVERIFY(!panel.resetButton->isEnabled());
    QSignalSpy spy(&panel, &SharpenParams::signalEnableSharpenChanged);
    QTest::mouseClick(panel.enableBox(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QVERIFY(project.configuration()->imageprocessing->sharpen->enable());
    for (QWidget* w : std::initializer_list<QWidget*> {panel.resetButton, panel.amountSlider, panel.amountSpin,
                                                       panel.radiusSlider, panel.radiusSpin, panel.thresholdSlider,
                                                       panel.thresholdSpin})
        QVERIFY(w->isEnabled());
    // Switched off elsewhere (the overview): the panel follows without announcing it.
    project.configuration()->imageprocessing->sharpen->setEnable(false);
    panel.slotUpdateEnable();
    QVERIFY(!panel.enableBox()->isChecked());
    QVERIFY(!panel.thresholdSpin->isEnabled());
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(TestSharpenParams)
#include "tst_sharpenparams.moc"
