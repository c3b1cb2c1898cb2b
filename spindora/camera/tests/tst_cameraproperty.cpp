// Camera property base behaviour: change reports, sorting, and the combo box and slider helpers.
#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwCameraProperty.h"
#include "spindora/camera/widgets/TwCameraPropertyWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QtTest>

namespace {

// A property whose answers the test sets by hand: value() returns held and the sort flags come
// from plain fields, so the base class logic runs without a camera. valueText() puts a "v" in
// front, 20 becoming "v20", so that a text can't be mistaken for the raw value.
class HeldProperty : public TwCameraProperty
{
public:
    using TwCameraProperty::TwCameraProperty;
    QVariant held;
    bool sorted = false;
    bool descending = false;
    // Latches on the first valueText() call made while camera->updating is true, which shows that
    // the flag was up during the fill itself.
    bool updatingSeen = false;
    QVariant value() override { return held; }
    QString valueText(QVariant v) override
    {
        updatingSeen = updatingSeen || camera->updating;
        return QStringLiteral("v%1").arg(v.toString());
    }
    bool sortValues() override { return sorted; }
    bool sortDescending() override { return descending; }
};

} // namespace

class TestCameraProperty : public QObject
{
    Q_OBJECT
private slots:
    void fresh();
    void checkChanges_data();
    void checkChanges();
    void sortValueList_data();
    void sortValueList();
    void fillComboBox_data();
    void fillComboBox();
    void slider();
};

void TestCameraProperty::fresh()
{
    TwCameraControl camera;
    TwCameraProperty property(&camera);
    QVERIFY(property.isReadOnly());
    QVERIFY(property.allowedValues.isEmpty());
    QCOMPARE(property.currentIndex(), -1);
    QCOMPARE(property.value(), QVariant(0));
    QCOMPARE(property.currentText(), QStringLiteral("0"));
    QVERIFY(!property.setValue(3));
    QComboBox box;
    ::fillComboBox(&property, &box);
    QCOMPARE(box.count(), 0);
}

void TestCameraProperty::checkChanges_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("indexSignals");
    // 20 is entry 1 of {10, 20, 30}, so the index signal carries 1. 25 is no entry: its value and
    // text are still signalled, but no index is, and checkChanges() returns false.
    QTest::newRow("allowed value") << QVariant(20) << true << 1;
    QTest::newRow("value not allowed") << QVariant(25) << false << 0;
}

void TestCameraProperty::checkChanges()
{
    QFETCH(QVariant, value);
    QFETCH(bool, result);
    QFETCH(int, indexSignals);
    TwCameraControl camera;
    HeldProperty property(&camera);
    property.allowedValues = {10, 20, 30};
    property.held = value;
    QSignalSpy values(&property, &TwCameraProperty::changedValue);
    QSignalSpy texts(&property, &TwCameraProperty::changedText);
    QSignalSpy indexes(&property, &TwCameraProperty::changedIndex);
    QCOMPARE(property.checkChanges(), result);
    QCOMPARE(values.count(), 1);
    QCOMPARE(texts.value(0).value(0).toString(), QStringLiteral("v") + value.toString());
    QCOMPARE(indexes.count(), indexSignals);
    if (indexSignals)
        QCOMPARE(indexes.at(0).at(0).toInt(), 1);
    // Unchanged: nothing more.
    QVERIFY(!property.checkChanges());
    // One value and one text signal from the first call make 2; a repeated report would raise the
    // sum.
    QCOMPARE(values.count() + texts.count(), 2);
    QCOMPARE(indexes.count(), indexSignals);
}

void TestCameraProperty::sortValueList_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<QVariant>>("expected");
    // The list mixes doubles with the integer 11. Compared as numbers 11 is the largest; compared
    // as text it would come before 2.8.
    QTest::newRow("camera order") << false << false << QList<QVariant>{5.6, 2.8, 11};
    QTest::newRow("ascending") << true << false << QList<QVariant>{2.8, 5.6, 11};
    QTest::newRow("descending") << true << true << QList<QVariant>{11, 5.6, 2.8};
}

void TestCameraProperty::sortValueList()
{
    QFETCH(bool, sorted);
    QFETCH(bool, descending);
    QFETCH(QList<QVariant>, expected);
    TwCameraControl camera;
    HeldProperty property(&camera);
    property.sorted = sorted;
    property.descending = descending;
    QList<QVariant> values{5.6, 2.8, 11};
    property.sortValueList(values);
    QCOMPARE(values, expected);
}

void TestCameraProperty::fillComboBox_data()
{
    QTest::addColumn<bool>("updatingBefore");
    QTest::addColumn<QVariant>("current");
    QTest::addColumn<int>("index");
    QTest::newRow("not updating, current listed") << false << QVariant(30) << 2;
    QTest::newRow("already updating") << true << QVariant(10) << 0;
    // A current value outside the list leaves the box on its first entry, index 0, not on -1.
    QTest::newRow("current not listed") << false << QVariant(99) << 0;
}

void TestCameraProperty::fillComboBox()
{
    QFETCH(bool, updatingBefore);
    QFETCH(QVariant, current);
    QFETCH(int, index);
    TwCameraControl camera;
    // Both starting states are tried because the helper has to restore the earlier flag: if it
    // simply cleared it, the "already updating" row would end with false.
    camera.updating = updatingBefore;
    HeldProperty property(&camera);
    property.allowedValues = {10, 20, 30};
    property.held = current;
    QComboBox box;
    // A leftover entry: appending instead of replacing would give a count of 4, not 3.
    box.addItem(QStringLiteral("stale"));
    ::fillComboBox(&property, &box);
    QVERIFY(property.updatingSeen);
    QCOMPARE(camera.updating, updatingBefore);
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(1), QStringLiteral("v20"));
    QCOMPARE(box.itemData(2), QVariant(30));
    QCOMPARE(box.currentIndex(), index);
    // Had updates stayed off after the fill, the box would no longer repaint.
    QVERIFY(box.updatesEnabled());
}

void TestCameraProperty::slider()
{
    TwCameraControl camera;
    HeldProperty property(&camera);
    property.allowedValues = {10, 20, 30, 40};
    property.held = 30;
    QSlider slider;
    // The slider moves over indexes, not values: four allowed values give the range 0 to 3, and 30
    // sits at 2.
    setupSlider(&property, &slider);
    QCOMPARE(slider.minimum(), 0);
    QCOMPARE(slider.maximum(), 3);
    QCOMPARE(slider.value(), 2);
}

QTEST_MAIN(TestCameraProperty)
#include "tst_cameraproperty.moc"
