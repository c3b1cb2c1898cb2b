/*
 * Reads and changes one camera setting through PTP commands and converts its raw values for
 * display. update() asks for the description and updateValue() for the value, while
 * parseDescription() and storeValue() take in decoded data and announce differences through
 * signals. A description has to be parsed before values are requested or sent, because the
 * datatype found there decides their size and encoding. Subclasses override the conversions to
 * text, icon or number, and storeValue() reaches the text through the virtual valueText(). The
 * camera's `updating` flag is shared by its properties, whereas `changing` belongs to one
 * property.
 */
#include "spindora/camera/TwPtpCameraProperty.h"

#include "spindora/camera/CameraLogging.h"
#include "spindora/camera/TwPtpCameraControl.h"
#include "spindora/camera/TwPtpCodes.h"
#include "spindora/camera/TwPtpCommand.h"

#include <QCoreApplication>

TwPtpCameraProperty::TwPtpCameraProperty(TwPtpCameraControl* camera, quint16 code)
    : TwCameraProperty(camera)
    , ptpCamera(camera)
    , code(code)
{
}

// Asks for the description with GetDevicePropDesc. Nothing is returned here; the command carries
// this property along so that the answer can be related to it.
void TwPtpCameraProperty::update()
{
    auto* command = new TwPtpPropertyCommand(ptpCamera, this);
    command->operationCode = 0x1014;
    command->parameters = {code};
    command->maxDataIn = 5000;
    ptpCamera->executeCommand(command);
}

// Asks for the value alone with GetDevicePropValue. The datatype must be known by then, since it
// sets how many bytes the answer may have: 2 for UInt16, 512 for a string, but 0 while the
// datatype is unknown.
void TwPtpCameraProperty::updateValue()
{
    auto* command = new TwPtpPropertyCommand(ptpCamera, this);
    command->operationCode = 0x1015;
    command->parameters = {code};
    command->maxDataIn = ptpValueSize(datatype);
    ptpCamera->executeCommand(command);
}

QVariant TwPtpCameraProperty::value()
{
    return currentValue;
}

// Sends v encoded by the datatype of the last description. currentValue is left alone, so value()
// keeps giving the old value until storeValue() runs. True means that the command was handed over,
// not that the camera accepted the value; false means that a signal of storeValue() is still being
// handled.
bool TwPtpCameraProperty::setValue(QVariant v)
{
    if (changing)
        return false;
    auto* command = new TwPtpPropertyCommand(ptpCamera, this);
    command->operationCode = 0x1016;
    command->parameters = {code};
    command->dataOut = writePtpValue(v, datatype);
    ptpCamera->executeCommand(command);
    return true;
}

// Slot for a choice by position, where ind counts in allowedValues as parseDescription() ordered
// them. A negative index, which Qt's combo boxes use for no selection, is ignored.
void TwPtpCameraProperty::changeIndex(int ind)
{
    if (ind < 0 || changing)
        return;
    if (camera->updating) {
        qCDebug(lcCamera) << "is updateing";
        return;
    }
    // Held during the call so that a choice triggered from within it, on this or another property
    // of the same camera, returns at the check above. Each path from here must reach the reset
    // below, or later choices would be dropped for all of them.
    camera->updating = true;
    emit camera->debugLog(QStringLiteral("change idx: %1").arg(ind));
    if (ind < allowedValues.size())
        setValue(allowedValues.at(ind));
    camera->updating = false;
}

// Takes in a value and signals it only if it differs. Validity is compared as well, so that an
// unset value and a valid one count as different even where QVariant's comparison would convert
// one and call them equal.
void TwPtpCameraProperty::storeValue(QVariant v)
{
    if (v == currentValue && v.isValid() == currentValue.isValid())
        return;
    // Stays set until the last signal has been emitted: directly connected slots run inside emit,
    // and a widget that answers with setValue() or changeIndex() is refused there. The value is
    // stored before the signals so that slots calling value() see the new one.
    changing = true;
    currentValue = v;
    emit changedValue(v);
    emit changedText(valueText(v));
    // A value outside the list has no position, so value and text are signalled but no index is.
    const int position = allowedValues.indexOf(v);
    if (position >= 0)
        emit changedIndex(position);
    changing = false;
}

// Decodes a device property description: code in bytes 0 and 1, datatype in 2 and 3, writability
// in 4, then default value, current value, form flag and form data. changedEnum() is emitted only
// if writability or the form's contents differ, which spares listeners a refill on repeated
// updates.
void TwPtpCameraProperty::parseDescription(const QByteArray& data)
{
    code = readUInt16(data, 0);
    datatype = readUInt16(data, 2);
    // A zero in byte 4 means that the property can only be read. The camera-wide switch overrides
    // a writable answer.
    const bool newReadOnly = ptpCamera->allPropertiesReadOnly || readUInt8(data, 4) == 0;
    const bool readOnlyChanged = newReadOnly != readOnly;
    if (readOnlyChanged)
        qCDebug(lcCamera) << "changed read only";
    int offset = 5;
    // The default and current values are read only to move the offset past them, as their length
    // depends on the datatype. For UInt16 the form flag is then at 5 + 2 + 2 = 9. The current
    // value is not stored here; that is the task of storeValue().
    readPtpValue(data, datatype, &offset);
    readPtpValue(data, datatype, &offset);
    formFlag = readUInt8(data, offset);
    offset += 1;
    // Form 1 is a range, given as minimum, maximum and step in this order.
    if (formFlag == 1) {
        const QVariant minimum = readPtpValue(data, datatype, &offset);
        const QVariant maximum = readPtpValue(data, datatype, &offset);
        const QVariant step = readPtpValue(data, datatype, &offset);
        if (readOnlyChanged || minimum != rangeMinimum || maximum != rangeMaximum || step != rangeStep) {
            rangeMinimum = minimum;
            rangeMaximum = maximum;
            rangeStep = step;
            // Assigned just before the signal, so that listeners see limits and writability change
            // together.
            readOnly = newReadOnly;
            emit changedEnum();
        }
    } else if (formFlag == 2) {
        const int count = readUInt16(data, offset);
        offset += 2;
        QList<QVariant> values;
        // The least room one value can take. A string needs at least its count byte, so 1 is used
        // instead of the 512 that ptpValueSize() gives as an upper limit. With UInt16, a count of
        // 5 and 6 bytes left, three values are read.
        const int size = datatype == PtpDataType::String ? 1 : ptpValueSize(datatype);
        // Values the description does not hold are not read, whatever the count claims; an
        // undecodable datatype has no values at all.
        for (int i = 0; i < count && size > 0 && offset + size <= data.size(); ++i)
            values.append(readPtpValue(data, datatype, &offset));
        // Has to precede the comparison, because allowedValues went through the same step when it
        // was stored.
        sortValueList(values);
        if (!readOnlyChanged && values == allowedValues)
            return;
        allowedValues = values;
        readOnly = newReadOnly;
        emit changedEnum();
    } else if (readOnlyChanged) {
        // Other forms carry no list or range, so only a change of writability is worth a signal.
        readOnly = newReadOnly;
        emit changedEnum();
    }
}

QString TwPtpCameraPropertyBattery::valueText(QVariant v)
{
    return QStringLiteral("%1%").arg(v.toInt());
}

// The raw value is in hundredths: 560 gives "5.6" and 800 gives "8", as arg() drops trailing zeros
// by default.
QString TwPtpCameraPropertyAperature::valueText(QVariant v)
{
    return QStringLiteral("%1").arg(v.toDouble() / 100.0);
}

// The raw value counts units of 1/10000 s. The switch holds the speeds whose computed fraction
// would differ from the customary marking: 12 would give 10000 / 12 = 833 but is shown as 1/800.
// It also keeps 0 away from the divisions below.
QString TwPtpCameraPropertyShutter::valueText(QVariant v)
{
    const quint32 t = v.toUInt();
    switch (t) {
    case 0: return QStringLiteral("-");
    case 1: return QStringLiteral("1/8000 s");
    case 2: return QStringLiteral("1/4000 s");
    case 3: return QStringLiteral("1/3000 s");
    case 6: return QStringLiteral("1/1500 s");
    case 12: return QStringLiteral("1/800 s");
    case 13: return QStringLiteral("1/750 s");
    case 15: return QStringLiteral("1/600 s");
    case 28: return QStringLiteral("1/350 s");
    case 31: return QStringLiteral("1/320 s");
    case 55: return QStringLiteral("1/180 s");
    case 62: return QStringLiteral("1/160 s");
    // Needs its own case, or the last line would show about 429497 seconds.
    case 0xFFFFFFFF: return QCoreApplication::translate("TwPtpCameraPropertyShutter", "bulb");
    default: break;
    }
    // Up to a tenth of a second the whole-number quotient is enough: 80 gives "1/125 s".
    if (t <= 1000)
        return QStringLiteral("1/%1 s").arg(10000 / t);
    // Longer fractions need a decimal: 4000 gives "1/2.5 s".
    if (t <= 9999)
        return QStringLiteral("1/%1 s").arg(10000.0 / t, 0, 'f', 1);
    // From one second on the time itself is shown, with a decimal below ten seconds: 13000 gives
    // "1.3 s", and 300000 gives "30 s" further down.
    if (t <= 99999)
        return QStringLiteral("%1 s").arg(t / 10000.0, 0, 'f', 1);
    return QStringLiteral("%1 s").arg(t / 10000.0, 0, 'f', 0);
}

namespace {

// Links a raw value to its text and icon path. QT_TRANSLATE_NOOP only marks the text for
// extraction; valueText() translates it on each call, and its context string must match the one
// used in the table.
struct TextIcon {
    int value;
    const char* text;
    const char* icon;
};

// Values from 0x8010 up match only if read as unsigned: 0x8010 is 32784, while a signed 16-bit
// read would give -32752 and find no row.
const TextIcon programModes[] = {
    {1, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "Manual"), ":/images/pm_nikon_manual.png"},
    {2, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "Automatic"), ":/images/pm_nikon_auto.png"},
    {3, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "Aperture Priority"), ":/images/pm_nikon_aperture.png"},
    {4, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "Shutter Priority"), ":/images/pm_nikon_shutter.png"},
    {5, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "Program Creative"), ":/images/pm_nikon_program.png"},
    {6, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "Program Action"), ":/images/pm_nikon_program.png"},
    {7, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "Portrait"), ":/images/pm_nikon_portrait.png"},
    {0x8010, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] AUTO"), ":/images/pm_nikon_auto.png"},
    {0x8011, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] Portrait"), ":/images/pm_nikon_portrait.png"},
    {0x8012, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] Landscape"), ":/images/pm_nikon_landscape.png"},
    {0x8013, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] Close up"), ":/images/pm_nikon_closeup.png"},
    {0x8014, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] Sports"), ":/images/pm_nikon_sports.png"},
    {0x8015, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] Night Portrait"), ":/images/pm_nikon_nightportrait.png"},
    {0x8016, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] Flash prohibition AUTO"), ":/images/pm_nikon_flashoff.png"},
    {0x8017, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] Child"), ":/images/pm_nikon_child.png"},
    {0x8018, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[Scene mode] SCENE"), ":/images/pm_nikon_scene.png"},
    {0x8019, QT_TRANSLATE_NOOP("TwPtpCameraPropertyProgramMode", "[EffectMode] EFFECT"), ":/images/pm_nikon_effect.png"},
};

const TextIcon whiteBalances[] = {
    {1, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Manual"), ":/images/wb_manual.png"},
    {2, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Automatic"), ":/images/wb_auto.png"},
    {3, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "One-push Automatic"), ":/images/wb_auto.png"},
    {4, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Daylight"), ":/images/wb_daylight.png"},
    {5, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Florescent"), ":/images/wb_flourescent.png"},
    {6, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Tungsten"), ":/images/wb_tungsten.png"},
    {7, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Flash"), ":/images/wb_flash.png"},
    {0x8010, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Cloudy"), ":/images/wb_cloudy.png"},
    {0x8011, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Shade"), ":/images/wb_shade.png"},
    {0x8012, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Color temperature setting"), ":/images/wb_temp.png"},
    {0x8013, QT_TRANSLATE_NOOP("TwPtpCameraPropertyWhiteBalance", "Preset manual"), ":/images/wb_custom.png"},
};

// The position is the raw value, so entries must not be reordered or removed: 0 is "JPEG (basic)"
// and 4 is "RAW".
const char* const compressions[] = {
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "JPEG (basic)"),
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "JPEG (normal)"),
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "JPEG (fine)"),
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "TIFF"),
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "RAW"),
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "RAW + JPEG (basic)"),
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "RAW + JPEG (normal)"),
    QT_TRANSLATE_NOOP("TwPtpCameraPropertyCompression", "RAW + JPEG (fine)"),
};

// Returns the row for v or nullptr. A value that cannot be converted becomes 0, which neither
// table lists, so it ends as unknown too.
template <size_t N>
const TextIcon* find(const TextIcon (&table)[N], const QVariant& v)
{
    const int value = v.toInt();
    for (const TextIcon& entry : table)
        if (entry.value == value)
            return &entry;
    return nullptr;
}

// Keeps the raw number visible for values without a row, for example "? 9".
QString unknownText(const QVariant& v)
{
    return QStringLiteral("? %1").arg(v.toString());
}

} // namespace

QString TwPtpCameraPropertyProgramMode::valueText(QVariant v)
{
    const TextIcon* entry = find(programModes, v);
    return entry ? QCoreApplication::translate("TwPtpCameraPropertyProgramMode", entry->text) : unknownText(v);
}

QIcon TwPtpCameraPropertyProgramMode::valueIcon(QVariant v)
{
    const TextIcon* entry = find(programModes, v);
    return resourceIcon(entry ? entry->icon : nullptr);
}

QString TwPtpCameraPropertyWhiteBalance::valueText(QVariant v)
{
    const TextIcon* entry = find(whiteBalances, v);
    return entry ? QCoreApplication::translate("TwPtpCameraPropertyWhiteBalance", entry->text) : unknownText(v);
}

QIcon TwPtpCameraPropertyWhiteBalance::valueIcon(QVariant v)
{
    const TextIcon* entry = find(whiteBalances, v);
    return resourceIcon(entry ? entry->icon : nullptr);
}

// Hundredths of a millimetre: 1850 gives "18.5mm".
QString TwPtpCameraPropertyFocalLength::valueText(QVariant v)
{
    return QStringLiteral("%1mm").arg(v.toDouble() / 100.0);
}

// The raw value counts sixths of an EV: -2 gives "-0.3 EV" and 3 gives "0.5 EV". valueNumber()
// uses the same divisor without rounding, so both must change together.
QString TwPtpCameraPropertyExposureIndicate::valueText(QVariant v)
{
    return QStringLiteral("%1 EV").arg(v.toDouble() / 6.0, 0, 'f', 1);
}

double TwPtpCameraPropertyExposureIndicate::valueNumber(QVariant v)
{
    return v.toDouble() / 6.0;
}

QString TwPtpCameraPropertyCompression::valueText(QVariant v)
{
    const int value = v.toInt();
    // Both bounds are needed before indexing; 8 lies past the last entry and becomes "? 8".
    if (value >= 0 && value < int(sizeof(compressions) / sizeof(compressions[0])))
        return QCoreApplication::translate("TwPtpCameraPropertyCompression", compressions[value]);
    return unknownText(v);
}
