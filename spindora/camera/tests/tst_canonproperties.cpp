// The Canon camera properties on the simulated Canon SDK: labels and icons of the seven kinds,
// allowed values and their order, selection by index with its refusals, and failed calls.
#include "CanonTestSupport.h"
#include "ImageCompare.h"

#include "spindora/camera/widgets/TwCameraPropertyWidgets.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Maps a row's kind string to the property class and property ID it stands for, so data tables can
// name a kind as plain text. The tests never delete the result: the constructor enters the new
// object in the camera's property map, and a second property with the same ID destroys the first.
// Do not keep a pointer from here across another call for the same kind on the same camera.
TwCanonCameraProperty* makeKind(TwCameraControlCanon* camera, const QString& kind)
{
    if (kind == QLatin1String("battery"))
        return new TwCanonCameraPropertyBattery(camera, CanonSdk::BatteryLevel);
    if (kind == QLatin1String("aperture"))
        return new TwCanonCameraPropertyAperature(camera, CanonSdk::Aperture);
    if (kind == QLatin1String("shutter"))
        return new TwCanonCameraPropertyShutter(camera, CanonSdk::ShutterSpeed);
    if (kind == QLatin1String("iso"))
        return new TwCanonCameraPropertyIso(camera, CanonSdk::IsoSpeed);
    if (kind == QLatin1String("mode"))
        return new TwCanonCameraPropertyProgramMode(camera, CanonSdk::ShootingMode);
    if (kind == QLatin1String("wb"))
        return new TwCanonCameraPropertyWB(camera, CanonSdk::WhiteBalance);
    if (kind == QLatin1String("quality"))
        return new TwCanonCameraPropertyImageFormat(camera, CanonSdk::ImageQuality);
    // Any other string ends up here with the plain base class. A mistyped kind in a data row
    // therefore does not stop the test at this point; it runs against a SaveTo property instead.
    return new TwCanonCameraProperty(camera, CanonSdk::SaveTo);
}

// A camera without a session, whose property map the test fills.
struct PropertyRig {
    // The initialisers depend on each other: the camera has to be added to the simulated SDK
    // before its reference exists, and the control needs both.
    PropertyRig()
        : reference(sdk.addCamera(QStringLiteral("Canon EOS 80D")))
        , camera(&sdk, reference)
    {
        // One day, 86,400,000 milliseconds, so that no poll falls into a test and adds reads or
        // signals to those being counted.
        camera.setPollInterval(24 * 3600 * 1000);
    }
    // Hands out a reference into the simulated camera, so a test can change the value or the
    // allowed list behind the control's back, without an SDK call or an event.
    SimCanonSdk::Property& simulated(quint32 id) { return sdk.cameras[reference].properties[id]; }

    // Members are built in the order of declaration, whatever the initialiser list says, and
    // destroyed in reverse. Keep sdk first and camera last: the camera is given a pointer to sdk
    // and has to go before it.
    SimCanonSdk sdk;
    SimCanonSdk::Ref reference;
    TwCameraControlCanon camera;
};

// Turns the signed numbers of a description into the form the properties keep: an unsigned value
// in a QVariant.
QList<QVariant> codes(const QList<qint32>& values)
{
    QList<QVariant> list;
    // The cast to quint32 matters for negative entries: -1 becomes 0xFFFFFFFF, that is 4294967295,
    // and not a QVariant holding a signed -1.
    for (const qint32 v : values)
        list << QVariant(uint(quint32(v)));
    return list;
}

} // namespace

// Qt Test runs each slot ending in _data before the slot it is named after, then runs that slot
// once per row. Every test builds its own PropertyRig, so failures set on the simulated SDK and
// values written to it do not carry over to the next row or test.
class TestCanonProperties : public QObject
{
    Q_OBJECT
private slots:
    void labels_data();
    void labels();
    void icons_data();
    void icons();
    void allowedValues_data();
    void allowedValues();
    void sameDescriptionEmitsNothing();
    void descriptionCountBeyondItsRecord_data();
    void descriptionCountBeyondItsRecord();
    void failedDescriptionLeavesAnEmptyReadOnlyList();
    void valueIsReadEachTime();
    void failedReadIsInvalid();
    void selection_data();
    void selection();
    void selectionWhileUpdating();
    void comboBoxFillingWritesNothing();
    void constructorEntersTheMap();
};

void TestCanonProperties::labels_data()
{
    // The column types have to match the QFETCH types in labels(). The code is unsigned so that
    // 0xFFFFFFFF fits.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("label");

    // All bits set means mains power, not a percentage; the other battery codes are the percentage
    // itself.
    QTest::newRow("battery AC") << "battery" << 0xFFFFFFFFu << "AC";
    QTest::newRow("battery 75") << "battery" << 75u << "75%";
    QTest::newRow("battery 0") << "battery" << 0u << "0%";
    QTest::newRow("battery 100") << "battery" << 100u << "100%";

    // Eight codes make one full stop: 0x20 is 2.8 and 0x28 is 4. Neighbouring codes may share a
    // label, as 0x0C and 0x0D do. An unknown code is shown in hexadecimal without padding, so 0x09
    // gives "? 0x9".
    const QList<QPair<uint, QString>> apertures = {
        {0x00, "-"}, {0x08, "1"}, {0x0B, "1.1"}, {0x0C, "1.2"}, {0x0D, "1.2"}, {0x10, "1.4"}, {0x15, "1.8"},
        {0x18, "2"}, {0x1D, "2.5"}, {0x20, "2.8"}, {0x25, "3.5"}, {0x28, "4"}, {0x2C, "4.5"}, {0x2D, "5.0"},
        {0x30, "5.6"}, {0x34, "6.7"}, {0x35, "7.1"}, {0x38, "8"}, {0x3C, "9.5"}, {0x40, "11"}, {0x44, "13"},
        {0x45, "14"}, {0x48, "16"}, {0x50, "22"}, {0x58, "32"}, {0x60, "45"}, {0x68, "64"}, {0x70, "91"},
        {0x99, "? 0x99"}, {0x71, "? 0x71"}, {0x09, "? 0x9"}};
    // The row name carries the code in hexadecimal, so a failure report points at the table entry.
    // Codes within a table must stay distinct for that to work.
    for (const auto& row : apertures)
        QTest::newRow(qPrintable(QStringLiteral("aperture 0x%1").arg(row.first, 0, 16))) << "aperture" << row.first << row.second;

    // Times are written in seconds down to 0.3 s and as fractions from 0x48 on. Unknown codes use
    // lower-case hexadecimal, and 0xFFFFFFFF has no special meaning here, unlike for the battery.
    const QList<QPair<uint, QString>> shutters = {
        {0x00, "-"}, {0x0C, "Bulb"}, {0x10, "30 s"}, {0x14, "20 s"}, {0x15, "20 s"}, {0x1D, "10 s"},
        {0x23, "6 s"}, {0x24, "6 s"}, {0x2B, "3.2 s"}, {0x38, "1 s"}, {0x3B, "0.8 s"}, {0x44, "0.3 s"},
        {0x45, "0.3 s"}, {0x48, "1/4 s"}, {0x4D, "1/6 s"}, {0x54, "1/10 s"}, {0x5C, "1/20 s"},
        {0x68, "1/60 s"}, {0x70, "1/125 s"}, {0x84, "1/750 s"}, {0x88, "1/1000 s"}, {0x9D, "1/6400 s"},
        {0xA0, "1/8000 s"}, {0x11, "? 0x11"}, {0xA3, "? 0xa3"}, {0xFFFFFFFF, "? 0xffffffff"}};
    for (const auto& row : shutters)
        QTest::newRow(qPrintable(QStringLiteral("shutter 0x%1").arg(row.first, 0, 16))) << "shutter" << row.first << row.second;

    // Eight codes double the speed: 0x48 is 100, 0x50 is 200. Code 0 is a real choice, Auto, where
    // aperture and shutter show a dash. Unknown codes appear in decimal, so 0x99 gives "? 153".
    const QList<QPair<uint, QString>> isos = {
        {0x00, "Auto"}, {0x28, "6"}, {0x30, "12"}, {0x38, "25"}, {0x40, "50"}, {0x48, "100"}, {0x4B, "125"},
        {0x4D, "160"}, {0x50, "200"}, {0x5D, "640"}, {0x68, "1600"}, {0x6D, "2500"}, {0x78, "6400"},
        {0x80, "12800"}, {0x88, "25600"}, {0x90, "51200"}, {0x98, "102400"}, {0x99, "? 153"}, {0x49, "? 73"}};
    for (const auto& row : isos)
        QTest::newRow(qPrintable(QStringLiteral("iso 0x%1").arg(row.first, 0, 16))) << "iso" << row.first << row.second;

    // The position in the list is the code, so the "? 16" to "? 18" entries hold the places of
    // codes without a name; removing one would shift all later modes. The last entry checks the
    // first code past the named ones.
    const QStringList modes = {"Program", "Shutter Priority", "Aperture Priority", "Manual", "Bulb",
                               "Auto Depth-of-Field", "Depth-of-Field", "Camera settings registered", "Lock",
                               "Auto", "Night Scene Portrait", "Sports", "Portrait", "Landscape", "Close-Up",
                               "Flash Off", "? 16", "? 17", "? 18", "Creative Auto", "Movie", "Photo In Movie", "? 22"};
    for (int code = 0; code < modes.size(); ++code)
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(code))) << "mode" << uint(code) << modes.at(code);

    // Again the position is the code: 7 is a gap inside the range and 12 lies just past its end.
    const QStringList balances = {"Auto", "Daylight", "Cloudy", "Tungsten", "Fluorescent", "Flash", "Manual", "? 7",
                                  "Shade", "Color temperature", "Custom PC-1", "Custom PC-2", "? 12"};
    for (int code = 0; code < balances.size(); ++code)
        QTest::newRow(qPrintable(QStringLiteral("wb %1").arg(code))) << "wb" << uint(code) << balances.at(code);

    // The rows follow the bit fields: size from bit 24 up, type in bits 20 to 23, compression in
    // bits 16 to 19. Here 0x00130000 splits into size 0, type 1 and compression 3, giving "L, JPEG
    // fine".
    QTest::newRow("quality L JPEG fine") << "quality" << 0x00130000u << "L, JPEG fine";
    // The low half describes a second image, whose type sits in bits 4 to 7. In 0x0F0F that type
    // is 0, so no second part is shown although the size and compression bits around it are set.
    QTest::newRow("quality junk in low bits ignored") << "quality" << 0x00130F0Fu << "L, JPEG fine";
    QTest::newRow("quality M JPEG normal") << "quality" << 0x01120000u << "M, JPEG normal";
    QTest::newRow("quality S3 JPEG superfine") << "quality" << 0x10150000u << "S3, JPEG superfine";
    QTest::newRow("quality M1 CRW") << "quality" << 0x05240000u << "M1, CRW lossless";
    QTest::newRow("quality S1") << "quality" << 0x0E130000u << "S1, JPEG fine";
    // The low half 0x0013 has type 1 in bits 4 to 7 and size 0 in bits 8 to 11, which adds "& L,
    // JPEG". The compression of the second image, 3 here, is not part of the label.
    QTest::newRow("quality RAW and JPEG") << "quality" << 0x00640013u << "L, CR2 lossless & L, JPEG";
    QTest::newRow("quality RAW and small JPEG") << "quality" << 0x00640213u << "L, CR2 lossless & S, JPEG";
    QTest::newRow("quality second type unknown") << "quality" << 0x00640073u << "L, CR2 lossless & L, ? 7";
    QTest::newRow("quality unknown size") << "quality" << 0x03130000u << "? 3, JPEG fine";
    QTest::newRow("quality unknown type") << "quality" << 0x00030000u << "L, Unknown fine";
    QTest::newRow("quality type 7") << "quality" << 0x00730000u << "L, ? 7 fine";
    QTest::newRow("quality unknown compression") << "quality" << 0x00100000u << "L, JPEG ?0";
    // The expected 3968 is 0xF80: shifting the code right by 24 as a signed number gives
    // 0xFFFFFF80, and the low twelve bits of that are kept. An unsigned shift would give 128
    // instead.
    QTest::newRow("quality bit 31 set") << "quality" << 0x80130000u << "? 3968, JPEG fine";
    // The same sign extension fills all twelve size bits, hence 4095. In the second part size 15
    // is a known one, S2, while type 15 is not.
    QTest::newRow("quality all bits") << "quality" << 0xFFFFFFFFu << "? 4095, ? 15 ?15 & S2, ? 15";
}

void TestCanonProperties::labels()
{
    QFETCH(QString, kind);
    QFETCH(uint, code);
    QFETCH(QString, label);
    PropertyRig rig;
    TwCanonCameraProperty* property = makeKind(&rig.camera, kind);
    // The text is worked out from the code passed in; neither update() nor a value on the
    // simulated camera is needed.
    QCOMPARE(property->valueText(QVariant(code)), label);
}

void TestCanonProperties::icons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("icon");
    // Position is the code, as in the label table, and an empty string means that the mode has no
    // icon. Two codes may share a picture, as 5 and 6 do.
    const QStringList modeIcons = {"program", "shutter", "aperture", "manual", "", "adep", "adep", "", "", "auto",
                                   "nightportrait", "sports", "portrait", "landscape", "closeup", "flashoff",
                                   "", "", "", "creativeauto", "movie", "movie", ""};
    for (int code = 0; code < modeIcons.size(); ++code)
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(code)))
            << "mode" << uint(code)
            << (modeIcons.at(code).isEmpty() ? QString() : QStringLiteral(":/images/pm_canon_%1.png").arg(modeIcons.at(code)));
    const QStringList wbIcons = {"auto", "daylight", "cloudy", "tungsten", "flourescent", "flash", "manual", "",
                                 "shade", "temp", "custom", "custom", ""};
    for (int code = 0; code < wbIcons.size(); ++code)
        QTest::newRow(qPrintable(QStringLiteral("wb %1").arg(code)))
            << "wb" << uint(code)
            << (wbIcons.at(code).isEmpty() ? QString() : QStringLiteral(":/images/wb_%1.png").arg(wbIcons.at(code)));
    // Kinds without pictures must return a null icon even for a code that has a label.
    QTest::newRow("battery has none") << "battery" << 50u << QString();
    QTest::newRow("iso has none") << "iso" << 0x48u << QString();
}

void TestCanonProperties::icons()
{
    QFETCH(QString, kind);
    QFETCH(uint, code);
    QFETCH(QString, icon);
    PropertyRig rig;
    TwCanonCameraProperty* property = makeKind(&rig.camera, kind);
    const QIcon shown = property->valueIcon(QVariant(code));
    // An empty path marks a code without an icon. The test has to end here, since there is no
    // picture to load for the comparison below.
    if (icon.isEmpty()) {
        QVERIFY(shown.isNull());
        return;
    }
    // The icon shows the picture under that path: same size, pixels alike up to rounding (the
    // pixmap holds premultiplied 8-bit channels, the file 16-bit ones).
    const QImage expected = QImage(icon).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Without this check a path missing from the resources would give an empty expected image, and
    // the comparison would say nothing useful about the icon.
    QVERIFY2(!expected.isNull(), qPrintable(icon));
    // Asking for the file's own size avoids scaling, and both sides are brought to the same pixel
    // format before they are compared.
    const QImage actual = shown.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString wrong = ImageCompare::difference(actual, expected, 2, QFileInfo(icon).completeBaseName());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestCanonProperties::allowedValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<qint32>>("described");
    QTest::addColumn<QList<qint32>>("allowed");
    // Deliberately in neither ascending nor descending order, so sorting up, sorting down and
    // keeping the camera's order give three different results.
    const QList<qint32> camera = {0x38, 0x20, 0x30, 0x0C, 0x40};
    QTest::newRow("aperture ascending") << "aperture" << camera << QList<qint32>{0x0C, 0x20, 0x30, 0x38, 0x40};
    QTest::newRow("shutter descending") << "shutter" << camera << QList<qint32>{0x40, 0x38, 0x30, 0x20, 0x0C};
    QTest::newRow("iso in the camera's order") << "iso" << camera << camera;
    QTest::newRow("mode in the camera's order") << "mode" << camera << camera;
    QTest::newRow("wb in the camera's order") << "wb" << camera << camera;
    // The -1 checks that a description entry with all bits set arrives as the unsigned 0xFFFFFFFF.
    QTest::newRow("quality in the camera's order") << "quality" << QList<qint32>{0x00640013, 0x00130F0F, -1}
                                                   << QList<qint32>{0x00640013, 0x00130F0F, -1};
    QTest::newRow("battery without values") << "battery" << QList<qint32>{} << QList<qint32>{};
}

void TestCanonProperties::allowedValues()
{
    QFETCH(QString, kind);
    QFETCH(QList<qint32>, described);
    QFETCH(QList<qint32>, allowed);
    PropertyRig rig;
    TwCanonCameraProperty* property = makeKind(&rig.camera, kind);
    // The description has to be in place before update(), which is what reads it into
    // allowedValues.
    rig.simulated(quint32(property->propertyId)).allowed = described;
    QSignalSpy enums(property, &TwCameraProperty::changedEnum);
    property->update();
    QCOMPARE(property->allowedValues, codes(allowed));
    QCOMPARE(property->isReadOnly(), allowed.isEmpty());
    // A new property starts with an empty list and signals only a change of it, so an empty
    // description gives no signal and a filled one gives exactly one.
    QCOMPARE(enums.count(), allowed.isEmpty() ? 0 : 1);
}

void TestCanonProperties::sameDescriptionEmitsNothing()
{
    PropertyRig rig;
    TwCanonCameraProperty* iso = makeKind(&rig.camera, QStringLiteral("iso"));
    QSignalSpy enums(iso, &TwCameraProperty::changedEnum);
    iso->update();
    iso->update();
    // The first update() fills the list and signals; the second finds the same values and stays
    // silent.
    QCOMPARE(enums.count(), 1);
    // One value fewer counts as a different description, so the next update() signals again.
    rig.simulated(CanonSdk::IsoSpeed).allowed.removeLast();
    iso->update();
    QCOMPARE(enums.count(), 2);
}

void TestCanonProperties::descriptionCountBeyondItsRecord_data()
{
    // The columns are the number of values the simulated camera holds, the count its description
    // claims, and the number that must end up in allowedValues.
    QTest::addColumn<int>("described");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("read");
    QTest::newRow("record full") << 128 << 128 << 128;
    // A record holds 128 values, so a claimed 500 must be cut to 128 and not read past the array.
    QTest::newRow("count past the record") << 128 << 500 << 128;
    // A negative count is treated as none, even though five values are there.
    QTest::newRow("negative count") << 5 << -3 << 0;
}

void TestCanonProperties::descriptionCountBeyondItsRecord()
{
    QFETCH(int, described);
    QFETCH(int, count);
    QFETCH(int, read);
    PropertyRig rig;
    TwCanonCameraProperty* wb = makeKind(&rig.camera, QStringLiteral("wb"));
    QList<qint32> values;
    // Each value equals its position, so the comparison shows a skipped or reordered entry as well
    // as a wrong length.
    for (int i = 0; i < described; ++i)
        values << i;
    rig.simulated(CanonSdk::WhiteBalance).allowed = values;
    rig.sdk.descriptionCount = count;
    wb->update();
    QCOMPARE(wb->allowedValues, codes(values.mid(0, read)));
}

void TestCanonProperties::failedDescriptionLeavesAnEmptyReadOnlyList()
{
    PropertyRig rig;
    TwCanonCameraProperty* wb = makeKind(&rig.camera, QStringLiteral("wb"));
    // A successful update comes first, so the failure has a filled list to clear. The spies are
    // created after it and count only what the failing update does.
    wb->update();
    QVERIFY(!wb->isReadOnly());
    QSignalSpy enums(wb, &TwCameraProperty::changedEnum);
    QSignalSpy errorLog(&rig.camera, &TwCameraControl::errorLog);
    // The failure is limited to one call and one property; other SDK calls keep working.
    rig.sdk.setPropertyFailure(Call::GetPropertyDescription, CanonSdk::WhiteBalance, 0x50);
    wb->update();
    QVERIFY(wb->allowedValues.isEmpty());
    QVERIFY(wb->isReadOnly());
    QCOMPARE(enums.count(), 1);
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: Property (and additional property information) unavailable"));
}

void TestCanonProperties::valueIsReadEachTime()
{
    PropertyRig rig;
    TwCanonCameraProperty* iso = makeKind(&rig.camera, QStringLiteral("iso"));
    iso->update();
    QCOMPARE(iso->value(), QVariant(uint(0x48)));
    // 0x48 is the second entry of the simulated ISO list, after Auto.
    QCOMPARE(iso->currentIndex(), 1);
    QCOMPARE(iso->currentText(), QStringLiteral("100"));
    // The value changes without an update(), yet value() and currentText() must follow. 0x60 is 24
    // codes above 0x48, three doublings of 100, hence 800.
    rig.simulated(CanonSdk::IsoSpeed).value = 0x60;
    QCOMPARE(iso->value(), QVariant(uint(0x60)));
    QCOMPARE(iso->currentText(), QStringLiteral("800"));
    // checkChanges signals a change once.
    QSignalSpy values(iso, &TwCameraProperty::changedValue);
    // The reads above already returned 0x60, but reading does not mark a change as seen:
    // checkChanges() still reports it, and the second call finds nothing new.
    QVERIFY(iso->checkChanges());
    QVERIFY(!iso->checkChanges());
    QCOMPARE(values.count(), 1);
}

void TestCanonProperties::failedReadIsInvalid()
{
    PropertyRig rig;
    TwCanonCameraProperty* iso = makeKind(&rig.camera, QStringLiteral("iso"));
    QSignalSpy errorLog(&rig.camera, &TwCameraControl::errorLog);
    rig.sdk.setFailure(Call::GetPropertyData, 0xC1);
    // A failed read has to be an invalid QVariant and not 0, because 0 is a valid ISO code, Auto.
    QVERIFY(!iso->value().isValid());
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: Port disconnected"));
}

void TestCanonProperties::selection_data()
{
    // A failure of 0 lets the write succeed. The label column is compared only in rows where a
    // write is expected.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<quint32>("failure");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("errors");
    // The simulated camera: ISO 0x48 of {0x00, 0x48, 0x50, 0x58, 0x60, 0x68}; shutter 0x68 of
    // {0x80, 0x70, 0x68, 0x60, 0x0C} once sorted; aperture 0x30 of {0x20, 0x28, 0x30, 0x38, 0x40}.
    QTest::newRow("iso 400") << "iso" << 3 << 0u << true << "400" << 0;
    // Code 0 may be written for ISO, while the shutter refuses it.
    QTest::newRow("iso auto") << "iso" << 0 << 0u << true << "Auto" << 0;
    QTest::newRow("iso current index") << "iso" << 1 << 0u << false << QString() << 0;
    QTest::newRow("iso past the end") << "iso" << 6 << 0u << false << QString() << 0;
    // A combo box reports -1 when nothing is selected, so a negative index is dropped before
    // anything is logged.
    QTest::newRow("iso negative") << "iso" << -1 << 0u << false << QString() << 0;
    // The camera's refusal is logged as one error; the value stays, and none of the change signals
    // is sent.
    QTest::newRow("iso refused by the camera") << "iso" << 3 << 0x8Au << false << QString() << 1;
    QTest::newRow("shutter 1/500") << "shutter" << 0 << 0u << true << "1/500 s" << 0;
    // Index 4 is Bulb, 0x0C. It is in the list of allowed values but is refused before the SDK is
    // called, so no error is logged either.
    QTest::newRow("shutter bulb never written") << "shutter" << 4 << 0u << false << QString() << 0;
    QTest::newRow("aperture 2.8") << "aperture" << 0 << 0u << true << "2.8" << 0;
    QTest::newRow("aperture current") << "aperture" << 2 << 0u << false << QString() << 0;
}

void TestCanonProperties::selection()
{
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(quint32, failure);
    QFETCH(bool, written);
    QFETCH(QString, label);
    QFETCH(int, errors);
    PropertyRig rig;
    TwCanonCameraProperty* property = makeKind(&rig.camera, kind);
    property->update();
    // Set after update(), which has already filled the list that the index refers to.
    rig.sdk.setPropertyFailure(Call::SetPropertyData, quint32(property->propertyId), failure);
    QSignalSpy values(property, &TwCameraProperty::changedValue);
    QSignalSpy texts(property, &TwCameraProperty::changedText);
    QSignalSpy indexes(property, &TwCameraProperty::changedIndex);
    QSignalSpy errorLog(&rig.camera, &TwCameraControl::errorLog);
    QSignalSpy debugLog(&rig.camera, &TwCameraControl::debugLog);
    const quint32 before = rig.simulated(quint32(property->propertyId)).value;

    property->changeIndex(index);

    // The flag must be down again on every path, including a refused write; otherwise later
    // selections would be ignored.
    QVERIFY(!rig.camera.updating);
    QCOMPARE(errorLog.count(), errors);
    // The log line is written before the index is checked against the list, so the current index
    // and one past the end are logged too.
    QCOMPARE(debugLog.count(), index < 0 ? 0 : 1);
    if (index >= 0)
        QCOMPARE(debugLog.at(0).at(0).toString(), QStringLiteral("change idx: %1").arg(index));
    // The simulated SDK records writes it accepted: a refused one leaves this list empty.
    QCOMPARE(rig.sdk.writes.size(), written ? 1 : 0);
    QCOMPARE(values.count(), written ? 1 : 0);
    QCOMPARE(texts.count(), written ? 1 : 0);
    QCOMPARE(indexes.count(), written ? 1 : 0);
    // All three signals describe the same choice. For ISO index 3 they carry the code 0x58, the
    // text "400" and the index 3, and the simulated camera holds 0x58.
    if (written) {
        const QVariant chosen = property->allowedValues.at(index);
        QCOMPARE(rig.simulated(quint32(property->propertyId)).value, chosen.toUInt());
        QCOMPARE(values.at(0).at(0), chosen);
        QCOMPARE(texts.at(0).at(0).toString(), label);
        QCOMPARE(indexes.at(0).at(0).toInt(), index);
    } else {
        QCOMPARE(rig.simulated(quint32(property->propertyId)).value, before);
    }
}

void TestCanonProperties::selectionWhileUpdating()
{
    PropertyRig rig;
    TwCanonCameraProperty* iso = makeKind(&rig.camera, QStringLiteral("iso"));
    iso->update();
    // Stands for a change already in progress. changeIndex() must return before logging or
    // writing, and must leave the flag set, since it belongs to whoever raised it.
    rig.camera.updating = true;
    QSignalSpy debugLog(&rig.camera, &TwCameraControl::debugLog);
    iso->changeIndex(3);
    QVERIFY(rig.camera.updating);
    QVERIFY(rig.sdk.writes.isEmpty());
    QCOMPARE(debugLog.count(), 0);
    // The shutter refuses the empty code and Bulb whoever asks.
    rig.camera.updating = false;
    TwCanonCameraProperty* shutter = makeKind(&rig.camera, QStringLiteral("shutter"));
    // setValue() is called directly and without update(), so neither the index check nor the list
    // of allowed values is involved.
    QVERIFY(!shutter->setValue(QVariant(0x0Cu)));
    // 0x0F lies between Bulb at 0x0C and 30 s at 0x10 and is refused as well.
    QVERIFY(!shutter->setValue(QVariant(0x0Fu)));
    QVERIFY(!shutter->setValue(QVariant(0u)));
    QVERIFY(rig.sdk.writes.isEmpty());
    QVERIFY(shutter->setValue(QVariant(0x60u)));
    QCOMPARE(rig.sdk.writes.size(), 1);
}

void TestCanonProperties::comboBoxFillingWritesNothing()
{
    PropertyRig rig;
    TwCanonCameraProperty* aperture = makeKind(&rig.camera, QStringLiteral("aperture"));
    aperture->update();
    QComboBox box;
    // Connected before the box is filled, so an index change that slips out during filling would
    // reach changeIndex() and show up as a write.
    QObject::connect(&box, QOverload<int>::of(&QComboBox::currentIndexChanged), aperture, &TwCameraProperty::changeIndex);
    fillComboBox(aperture, &box);
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    QCOMPARE(items, (QStringList{"2.8", "4", "5.6", "8", "11"}));
    // The box starts at the camera's current aperture, 0x30, third in the sorted list.
    QCOMPARE(box.currentIndex(), 2);
    QVERIFY(rig.sdk.writes.isEmpty());
    // The user's choice goes to the camera.
    box.setCurrentIndex(4);
    // Index 4 is 0x40, f/11. The single entry also shows that the signals following the write do
    // not cause a second one.
    QCOMPARE(rig.sdk.writes, (QList<QPair<quint32, quint32>>{{CanonSdk::Aperture, 0x40u}}));
}

void TestCanonProperties::constructorEntersTheMap()
{
    PropertyRig rig;
    auto* first = new TwCanonCameraPropertyIso(&rig.camera, CanonSdk::IsoSpeed);
    // The constructor registers the object itself; no separate insert is needed.
    QCOMPARE(rig.camera.properties.value(CanonSdk::IsoSpeed), first);
    QCOMPARE(first->camera, &rig.camera);
    QCOMPARE(first->propertyId, int(CanonSdk::IsoSpeed));
    // QPointer turns null when its object is destroyed, so the fate of the first property can be
    // checked without touching freed memory.
    QPointer<TwCanonCameraProperty> replaced(first);
    auto* second = new TwCanonCameraPropertyIso(&rig.camera, CanonSdk::IsoSpeed);
    QCOMPARE(rig.camera.properties.value(CanonSdk::IsoSpeed), second);
    QCOMPARE(rig.camera.properties.size(), 1);
    // No event loop runs between the second constructor and this line, so the replaced property is
    // deleted at once and not by a deferred delete.
    QVERIFY(!replaced);
}

// Supplies main() with the application object that the icons and the combo box need.
QTEST_MAIN(TestCanonProperties)
#include "tst_canonproperties.moc"
