// The PTP camera properties: texts, icons, numbers and sorting of the kinds, and the parsing of
// property descriptions as the simulated camera sends them.
#include "CameraTestSupport.h"

#include "spindora/camera/TwPtpCameraProperty.h"
#include "spindora/camera/widgets/TwCameraPropertyWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QtTest>

namespace {

// Turns the kind column of a data row into a property object. A name that matches no branch, such
// as "plain", ends in the base class, so a misspelt kind shows up as an unformatted number and not
// as an error. The caller owns the result: the tests hold it in a QScopedPointer declared after
// the camera, so the property is destroyed first.
TwPtpCameraProperty* makeKind(TwPtpCameraControl* camera, const QString& kind)
{
    if (kind == QLatin1String("battery"))
        return new TwPtpCameraPropertyBattery(camera, 0x5001);
    if (kind == QLatin1String("aperture"))
        return new TwPtpCameraPropertyAperature(camera, 0x5007);
    if (kind == QLatin1String("shutter"))
        return new TwPtpCameraPropertyShutter(camera, 0x500D);
    if (kind == QLatin1String("program"))
        return new TwPtpCameraPropertyProgramMode(camera, 0x500E);
    if (kind == QLatin1String("whitebalance"))
        return new TwPtpCameraPropertyWhiteBalance(camera, 0x5005);
    if (kind == QLatin1String("focal"))
        return new TwPtpCameraPropertyFocalLength(camera, 0x5008);
    if (kind == QLatin1String("exposure"))
        return new TwPtpCameraPropertyExposureIndicate(camera, 0xD1B1);
    if (kind == QLatin1String("compression"))
        return new TwPtpCameraPropertyCompression(camera, 0x5004);
    return new TwPtpCameraProperty(camera, 0x500F);
}

} // namespace

class TestPtpProperties : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs cleanup() after each test function and, for the data-driven ones, after each
    // row, so deletions still pending from one row do not run in the middle of the next.
    void cleanup() { processDeferredDeletes(); }
    void texts_data();
    void texts();
    void icons_data();
    void icons();
    void sorting_data();
    void sorting();
    void exposureNumber();
    void enumerationDescription();
    void rangeDescription();
    void truncatedDescription();
    void sameValueEmitsNothing();
    void comboBoxFromTheCamera();
};

void TestPtpProperties::texts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("battery") << "battery" << QVariant(75) << "75%";
    // The raw number is the f-number times 100: 560 / 100 gives 5.6. A whole result has no
    // decimals, so 400 reads "4" and not "4.0".
    QTest::newRow("aperture 5.6") << "aperture" << QVariant(560) << "5.6";
    QTest::newRow("aperture 4") << "aperture" << QVariant(400) << "4";
    QTest::newRow("aperture 22") << "aperture" << QVariant(2200) << "22";
    // Shutter times count in tenths of a millisecond. Up to 1000 the rows expect a nominal speed:
    // 15 works out at 1/667 s but reads "1/600 s". From 1001 the fraction is calculated with one
    // decimal, 10000 / 2500 = 4.0. From 10000 the text is in seconds, and from 100000 in whole
    // seconds, so 0xFFFFFFFE rounds to 429497. The two ends of the range, 0 and 0xFFFFFFFF, have
    // texts of their own.
    const QList<QPair<quint32, QString>> shutter = {
        {0, "-"}, {1, "1/8000 s"}, {2, "1/4000 s"}, {3, "1/3000 s"}, {6, "1/1500 s"}, {12, "1/800 s"},
        {13, "1/750 s"}, {15, "1/600 s"}, {20, "1/500 s"}, {28, "1/350 s"}, {31, "1/320 s"}, {55, "1/180 s"},
        {62, "1/160 s"}, {100, "1/100 s"}, {333, "1/30 s"}, {1000, "1/10 s"}, {1001, "1/10.0 s"},
        {2500, "1/4.0 s"}, {9999, "1/1.0 s"}, {10000, "1.0 s"}, {20000, "2.0 s"}, {99999, "10.0 s"},
        {100000, "10 s"}, {200000, "20 s"}, {0xFFFFFFFEu, "429497 s"}, {0xFFFFFFFFu, "bulb"}};
    // The key is a quint32, so the variant holds an unsigned number; as a signed int the bulb
    // value 0xFFFFFFFF would arrive as -1.
    for (const auto& row : shutter)
        QTest::newRow(qPrintable(QStringLiteral("shutter %1").arg(row.first))) << "shutter" << QVariant(row.first) << row.second;
    QTest::newRow("program manual") << "program" << QVariant(1) << "Manual";
    QTest::newRow("program action") << "program" << QVariant(6) << "Program Action";
    QTest::newRow("program scene auto") << "program" << QVariant(0x8010) << "[Scene mode] AUTO";
    QTest::newRow("program flash off") << "program" << QVariant(0x8016) << "[Scene mode] Flash prohibition AUTO";
    QTest::newRow("program effect") << "program" << QVariant(0x8019) << "[EffectMode] EFFECT";
    // A code without a name must stay visible to the user: a question mark and the number in
    // decimal, which is why 0x8014 reads "? 32788" among the white balance rows.
    QTest::newRow("program unknown") << "program" << QVariant(9) << "? 9";
    QTest::newRow("wb automatic") << "whitebalance" << QVariant(2) << "Automatic";
    QTest::newRow("wb florescent") << "whitebalance" << QVariant(5) << "Florescent";
    // The same 0x8010 is a scene mode in the program rows above, so a code has a meaning only
    // together with its kind.
    QTest::newRow("wb cloudy") << "whitebalance" << QVariant(0x8010) << "Cloudy";
    QTest::newRow("wb preset") << "whitebalance" << QVariant(0x8013) << "Preset manual";
    QTest::newRow("wb unknown") << "whitebalance" << QVariant(0x8014) << "? 32788";
    // Focal lengths come in hundredths of a millimetre: 5000 is 50mm, and 1850 keeps its one
    // needed decimal as 18.5mm.
    QTest::newRow("focal") << "focal" << QVariant(5000) << "50mm";
    QTest::newRow("focal fraction") << "focal" << QVariant(1850) << "18.5mm";
    // The indicator counts in sixths of an EV, shown with one decimal: -3 / 6 = -0.5, and 7 / 6 =
    // 1.17 is rounded to 1.2.
    QTest::newRow("exposure -3") << "exposure" << QVariant(-3) << "-0.5 EV";
    QTest::newRow("exposure 0") << "exposure" << QVariant(0) << "0.0 EV";
    QTest::newRow("exposure 7") << "exposure" << QVariant(7) << "1.2 EV";
    QTest::newRow("compression basic") << "compression" << QVariant(0) << "JPEG (basic)";
    QTest::newRow("compression raw fine") << "compression" << QVariant(7) << "RAW + JPEG (fine)";
    QTest::newRow("compression unknown") << "compression" << QVariant(8) << "? 8";
    // The base class does not scale: 400 stays "400", where the aperture kind makes "4" of it.
    QTest::newRow("plain") << "plain" << QVariant(400) << "400";
}

void TestPtpProperties::texts()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    TwPtpCameraControl camera;
    QScopedPointer<TwPtpCameraProperty> property(makeKind(&camera, kind));
    QCOMPARE(property->valueText(value), text);
}

void TestPtpProperties::icons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("hasIcon");
    // The codes run from 1 to 7 and go on at 0x8010. The row for 8 probes the gap between the two
    // blocks, where no icon may turn up.
    for (const int v : {1, 2, 3, 4, 5, 6, 7, 0x8010, 0x8011, 0x8012, 0x8013, 0x8014, 0x8015, 0x8016, 0x8017, 0x8018, 0x8019})
        QTest::newRow(qPrintable(QStringLiteral("program %1").arg(v))) << "program" << v << true;
    QTest::newRow("program unknown") << "program" << 8 << false;
    for (const int v : {1, 2, 3, 4, 5, 6, 7, 0x8010, 0x8011, 0x8012, 0x8013})
        QTest::newRow(qPrintable(QStringLiteral("white balance %1").arg(v))) << "whitebalance" << v << true;
    QTest::newRow("white balance unknown") << "whitebalance" << 0 << false;
    QTest::newRow("aperture has none") << "aperture" << 560 << false;
}

void TestPtpProperties::icons()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(bool, hasIcon);
    TwPtpCameraControl camera;
    QScopedPointer<TwPtpCameraProperty> property(makeKind(&camera, kind));
    const QIcon icon = property->valueIcon(value);
    // A QIcon can be non-null and still deliver no pixmap, for example when its image file cannot
    // be read. Rendering it at 24 by 24 therefore catches a missing resource that isNull() alone
    // would let through.
    QCOMPARE(!icon.isNull() && !icon.pixmap(24, 24).isNull(), hasIcon);
}

void TestPtpProperties::sorting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<QVariant>>("values");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("aperture") << "aperture" << QList<QVariant>{560, 280, 400} << QStringList{"2.8", "4", "5.6"};
    // Bulb is 0xFFFFFFFF and must compare as unsigned to end up last; read as a signed -1 it would
    // come before 15 and 20000.
    QTest::newRow("shutter bulb last") << "shutter" << QList<QVariant>{0xFFFFFFFFu, 20000u, 15u}
                                       << QStringList{"1/600 s", "2.0 s", "bulb"};
    // White balance codes have no natural order, so sortValueList() must leave 6, 2, 4 as the
    // camera sent them.
    QTest::newRow("white balance keeps order") << "whitebalance" << QList<QVariant>{6, 2, 4}
                                               << QStringList{"Tungsten", "Automatic", "Daylight"};
}

void TestPtpProperties::sorting()
{
    QFETCH(QString, kind);
    QFETCH(QList<QVariant>, values);
    QFETCH(QStringList, texts);
    TwPtpCameraControl camera;
    QScopedPointer<TwPtpCameraProperty> property(makeKind(&camera, kind));
    property->sortValueList(values);
    QStringList actual;
    for (const QVariant& v : values)
        actual << property->valueText(v);
    QCOMPARE(actual, texts);
}

void TestPtpProperties::exposureNumber()
{
    TwPtpCameraControl camera;
    // The id differs from the 0xD1B1 that makeKind() uses, yet -3 means the same half EV under
    // both.
    TwPtpCameraPropertyExposureIndicate property(&camera, 0xD10A);
    QCOMPARE(property.valueNumber(-3), -0.5);
}

void TestPtpProperties::enumerationDescription()
{
    SimulatedRig rig(Personality::Generic);
    // The values are set before connecting, so the first description the camera object parses
    // already carries them, deliberately out of order.
    rig.device.properties[0x5007].values = {560, 280, 400};
    rig.connectCamera();
    TwPtpCameraProperty* aperture = rig.camera.properties.value(0x5007);
    QVERIFY(!aperture->isReadOnly());
    // Form flag 2 announces an enumeration, 1 a range; datatype 0x0004 is an unsigned 16-bit
    // number.
    QCOMPARE(aperture->formFlag, quint8(2));
    QCOMPARE(aperture->datatype, quint16(0x0004));
    QCOMPARE(aperture->allowedValues, (QList<QVariant>{280, 400, 560}));
    // The index counts in the sorted list and not in the order sent: the current value 560 came
    // first from the device but stands third in 280, 400, 560.
    QCOMPARE(aperture->currentIndex(), 2);
    QSignalSpy enums(aperture, &TwCameraProperty::changedEnum);
    aperture->update();
    // Reading an identical description again must stay silent, otherwise every update would make
    // the listeners rebuild their lists.
    QCOMPARE(enums.count(), 0);
    rig.device.properties[0x5007].values = {560, 280, 400, 1100};
    aperture->update();
    QCOMPARE(enums.count(), 1);
    QCOMPARE(aperture->allowedValues.size(), 4);
    rig.device.properties[0x5007].writable = false;
    aperture->update();
    // Losing write access is reported through changedEnum as well, although the list of values is
    // the same as before.
    QCOMPARE(enums.count(), 2);
    QVERIFY(aperture->isReadOnly());
    // The camera-wide switch outranks what the device says. The property was read-only already and
    // remains so, hence the signal count below stays at 2 even though the device now allows
    // writing.
    rig.camera.allPropertiesReadOnly = true;
    rig.device.properties[0x5007].writable = true;
    aperture->update();
    QVERIFY(aperture->isReadOnly());
    QCOMPARE(enums.count(), 2);
}

void TestPtpProperties::rangeDescription()
{
    SimulatedRig rig(Personality::Generic);
    rig.connectCamera();
    TwPtpCameraProperty* battery = rig.camera.properties.value(0x5001);
    QCOMPARE(battery->formFlag, quint8(1));
    QCOMPARE(battery->rangeMinimum, QVariant(0));
    QCOMPARE(battery->rangeMaximum, QVariant(100));
    QCOMPARE(battery->rangeStep, QVariant(1));
    QVERIFY(battery->isReadOnly());
    QSignalSpy enums(battery, &TwCameraProperty::changedEnum);
    battery->update();
    QCOMPARE(enums.count(), 0);
    // One changed limit is enough to count as a new description, just as a new list is for an
    // enumeration.
    rig.device.properties[0x5001].maximum = 99;
    battery->update();
    QCOMPARE(enums.count(), 1);
    QCOMPARE(battery->rangeMaximum, QVariant(99));
}

void TestPtpProperties::truncatedDescription()
{
    // The enumeration claims four values; the answer holds one and a half.
    SimulatedRig rig(Personality::Generic);
    // The sum follows the fields of the description: property code, datatype, access flag,
    // default, current value, form flag, number of values, then three bytes of values. These hold
    // one 16-bit value and half of the next, so only 560 may be kept.
    rig.device.setTruncation(0x1014, 2 + 2 + 1 + 2 + 2 + 1 + 2 + 3);
    rig.connectCamera();
    TwPtpCameraProperty* aperture = rig.camera.properties.value(0x5007);
    QCOMPARE(aperture->allowedValues, QList<QVariant>{560});
    // An undecodable datatype: no values, no endless list.
    rig.device.setTruncation(0x1014, -1);
    // 0x4004 is the PTP code for an array of unsigned 16-bit numbers, against 0x0004 for a single
    // one.
    rig.device.properties[0x500F].datatype = 0x4004;
    rig.camera.properties.value(0x500F)->update();
    QVERIFY(rig.camera.properties.value(0x500F)->allowedValues.isEmpty());
}

void TestPtpProperties::sameValueEmitsNothing()
{
    TwPtpCameraControl camera;
    TwPtpCameraProperty property(&camera, 0x500F);
    // No device is needed here: with the list filled by hand, storeValue() can look up the index
    // of 200, which is 1.
    property.allowedValues = {100, 200};
    QSignalSpy values(&property, &TwCameraProperty::changedValue);
    QSignalSpy indexes(&property, &TwCameraProperty::changedIndex);
    property.storeValue(200);
    property.storeValue(200);
    QCOMPARE(values.count(), 1);
    // value(0) yields an empty list when nothing was emitted, so a missing signal fails the
    // comparison instead of reading past the end.
    QCOMPARE(indexes.value(0).value(0).toInt(), 1);
    QVERIFY(!property.changing);
    // 300 is not among the allowed values. The new value is still announced, but there is no index
    // to announce with it.
    property.storeValue(300);
    QCOMPARE(values.count(), 2);
    QCOMPARE(indexes.count(), 1);
}

void TestPtpProperties::comboBoxFromTheCamera()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    TwCameraProperty* shutter = rig.camera.shutterProperty();
    QComboBox box;
    // The connection is made before the box is filled on purpose: an index change that escaped
    // during the refill would reach changeIndex() and write to the camera, which the unchanged
    // mark rules out.
    QObject::connect(&box, qOverload<int>(&QComboBox::currentIndexChanged), shutter, &TwCameraProperty::changeIndex);
    const int mark = rig.mark();
    fillComboBox(shutter, &box);
    QCOMPARE(rig.mark(), mark);   // refilling sends nothing
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    QCOMPARE(texts, (QStringList{"1/600 s", "1/500 s", "1/4.0 s", "2.0 s", "20 s"}));
    QCOMPARE(box.currentIndex(), 1);
    // Index 3 is "2.0 s", so the choice must arrive as exactly one write of property 0x500D
    // (operation 0x1016) with the raw value 20000.
    box.setCurrentIndex(3);
    QCOMPARE(rig.since(mark), QStringList{"1016(500d)"});
    QCOMPARE(rig.device.properties.value(0x500D).current.toUInt(), 20000u);
}

// The combo box needs a full QApplication, which QTEST_MAIN creates when the widgets module is in
// use.
QTEST_MAIN(TestPtpProperties)
#include "tst_ptpproperties.moc"
