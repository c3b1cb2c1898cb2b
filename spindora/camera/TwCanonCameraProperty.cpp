/*
 * Connects one camera setting to the Canon SDK and turns the SDK's numeric codes into texts and
 * icons. The base class here reads, writes and lists codes by property id through the camera's sdk
 * and cameraRef, and hands failures to the camera's reportSdkError(). A user's choice enters at
 * changeIndex(), which picks a code from the allowedValues that update() last stored, writes it
 * and signals the result. The subclasses mostly differ only in display: they look the code up in a
 * constant table and fall back to a "?" text with the number.
 */
#include "spindora/camera/TwCanonCameraProperty.h"

#include "spindora/camera/TwCameraControlCanon.h"

#include <QCoreApplication>
#include <algorithm>

// The new object enters itself in the camera's properties map, so constructing a second one for
// the same id deletes the first, and pointers kept to the first dangle.
TwCanonCameraProperty::TwCanonCameraProperty(TwCameraControlCanon* camera, int propertyId)
    : TwCameraProperty(camera)
    , camera(camera)
    , propertyId(propertyId)
{
    // operator[] inserts a null pointer for an id not yet in the map, and the reference lets the
    // assignment below write straight into the map.
    TwCanonCameraProperty*& slot = camera->properties[propertyId];
    // Whatever held the id before is the camera's to delete no longer: this one replaces it.
    if (slot && slot != this)
        delete slot;
    slot = this;
}

// Asks the SDK on every call and caches nothing. A failed read gives an invalid QVariant, not code
// 0, which is a real entry in several tables below.
QVariant TwCanonCameraProperty::value()
{
    quint32 code = 0;
    const CanonSdk::Error error = camera->sdk->getPropertyData(camera->cameraRef, quint32(propertyId), 0, sizeof code, &code);
    if (error != CanonSdk::ok) {
        camera->reportSdkError(error);
        return QVariant();
    }
    // Wrapped as uint just as update() wraps the allowed codes, so the current value can be found
    // in allowedValues.
    return QVariant(uint(code));
}

// True means only that the SDK accepted the code. No signal is sent and allowedValues is not
// consulted; changeIndex() does both.
bool TwCanonCameraProperty::setValue(QVariant v)
{
    const quint32 code = v.toUInt();
    const CanonSdk::Error error = camera->sdk->setPropertyData(camera->cameraRef, quint32(propertyId), 0, sizeof code, &code);
    if (error != CanonSdk::ok) {
        camera->reportSdkError(error);
        return false;
    }
    return true;
}

// Fetches the codes the camera offers now. After a failed call the list stays empty, so the
// setting turns read-only and loses its former choices.
void TwCanonCameraProperty::update()
{
    CanonSdk::PropertyDescription description;
    // Starts the record at zero, so that its count and values are defined before the SDK fills it.
    std::fill(reinterpret_cast<char*>(&description), reinterpret_cast<char*>(&description) + sizeof description, 0);
    QList<QVariant> values;
    const CanonSdk::Error error = camera->sdk->getPropertyDescription(camera->cameraRef, quint32(propertyId), &description);
    if (error != CanonSdk::ok) {
        camera->reportSdkError(error);
    } else {
        // The record holds no more values than its array, whatever the count says.
        const int count = std::min(std::max(description.count, 0), CanonSdk::maxAllowedValues);
        // A negative count has become 0 above, so nothing is appended and the setting ends up
        // read-only.
        for (int i = 0; i < count; ++i)
            values.append(QVariant(uint(quint32(description.values[i]))));
    }
    // Sorting comes before the comparison with allowedValues, which is order-sensitive and holds
    // the list as sorted last time.
    sortValueList(values);
    readOnly = values.isEmpty();
    if (values == allowedValues)
        return;
    // Stored before the signal, so that a slot reading allowedValues sees the new choices.
    allowedValues = values;
    emit changedEnum();
}

// The updating flag belongs to the camera, not to this setting: while one change is running,
// changeIndex() on any Canon setting of the same camera returns at once. This also stops a widget
// that answers the signals below by calling back in.
void TwCanonCameraProperty::changeIndex(int ind)
{
    if (ind < 0 || camera->updating)
        return;
    camera->updating = true;
    const QVariant current = value();
    emit camera->debugLog(QStringLiteral("change idx: %1").arg(ind));
    // With allowed codes 0x48, 0x4B, 0x50 and the camera at 0x4B, index 1 writes nothing as it is
    // already set, index 2 writes 0x50, and index 3 is past the end and ignored.
    if (ind != allowedValues.indexOf(current) && ind < allowedValues.size()) {
        const QVariant chosen = allowedValues.at(ind);
        // Listeners hear of the choice only after the SDK has accepted it.
        if (setValue(chosen)) {
            emit changedValue(chosen);
            emit changedText(valueText(chosen));
            emit changedIndex(ind);
        }
    }
    // Cleared only after the signals, so calls made from directly connected slots still find it
    // set.
    camera->updating = false;
}

namespace {

// The text is either shown as it stands or serves as the source text for a translation, depending
// on the method that reads the table.
struct Label {
    quint32 code;
    const char* text;
};

// A null icon marks a code that has a text but no picture.
struct LabelIcon {
    quint32 code;
    const char* text;
    const char* icon;
};

// Linear search that returns a pointer into the table, or null for an unknown code, which callers
// must check. The tables need no order; with a repeated code the first entry would win.
template <typename Entry, size_t N>
const Entry* find(const Entry (&table)[N], quint32 code)
{
    for (const Entry& entry : table)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// Eight codes make one full stop: 0x10 is 1.4, 0x18 is 2, 0x20 is 2.8. Neighbouring codes can
// share a text, as 0x0C and 0x0D do with 1.2, so a text cannot be turned back into its code.
const Label apertures[] = {
    {0x00, "-"}, {0x08, "1"}, {0x0B, "1.1"}, {0x0C, "1.2"}, {0x0D, "1.2"}, {0x10, "1.4"}, {0x13, "1.6"},
    {0x14, "1.8"}, {0x15, "1.8"}, {0x18, "2"}, {0x1B, "2.2"}, {0x1C, "2.5"}, {0x1D, "2.5"}, {0x20, "2.8"},
    {0x23, "3.2"}, {0x24, "3.5"}, {0x25, "3.5"}, {0x28, "4"}, {0x2B, "4.5"}, {0x2C, "4.5"}, {0x2D, "5.0"},
    {0x30, "5.6"}, {0x33, "6.3"}, {0x34, "6.7"}, {0x35, "7.1"}, {0x38, "8"}, {0x3B, "9"}, {0x3C, "9.5"},
    {0x3D, "10"}, {0x40, "11"}, {0x43, "13"}, {0x44, "13"}, {0x45, "14"}, {0x48, "16"}, {0x4B, "18"},
    {0x4C, "19"}, {0x4D, "20"}, {0x50, "22"}, {0x53, "25"}, {0x54, "27"}, {0x55, "29"}, {0x58, "32"},
    {0x5B, "36"}, {0x5C, "38"}, {0x5D, "40"}, {0x60, "45"}, {0x63, "51"}, {0x64, "54"}, {0x65, "57"},
    {0x68, "64"}, {0x6B, "72"}, {0x6C, "76"}, {0x6D, "80"}, {0x70, "91"},
};

// Only "Bulb" is a word; the times are the same in every language.
const Label shutterSpeeds[] = {
    {0x00, "-"}, {0x0C, QT_TRANSLATE_NOOP("TwCanonCameraPropertyShutter", "Bulb")}, {0x10, "30 s"}, {0x13, "25 s"},
    {0x14, "20 s"}, {0x15, "20 s"}, {0x18, "15 s"}, {0x1B, "13 s"}, {0x1C, "10 s"}, {0x1D, "10 s"}, {0x20, "8 s"},
    {0x23, "6 s"}, {0x24, "6 s"}, {0x25, "5 s"}, {0x28, "4 s"}, {0x2B, "3.2 s"}, {0x2C, "3 s"}, {0x2D, "2.5 s"},
    {0x30, "2 s"}, {0x33, "1.6 s"}, {0x34, "1.5 s"}, {0x35, "1.3 s"}, {0x38, "1 s"}, {0x3B, "0.8 s"},
    {0x3C, "0.7 s"}, {0x3D, "0.6 s"}, {0x40, "0.5 s"}, {0x43, "0.4 s"}, {0x44, "0.3 s"}, {0x45, "0.3 s"},
    {0x48, "1/4 s"}, {0x4B, "1/5 s"}, {0x4C, "1/6 s"}, {0x4D, "1/6 s"}, {0x50, "1/8 s"}, {0x53, "1/10 s"},
    {0x54, "1/10 s"}, {0x55, "1/13 s"}, {0x58, "1/15 s"}, {0x5B, "1/20 s"}, {0x5C, "1/20 s"}, {0x5D, "1/25 s"},
    {0x60, "1/30 s"}, {0x63, "1/40 s"}, {0x64, "1/45 s"}, {0x65, "1/50 s"}, {0x68, "1/60 s"}, {0x6B, "1/80 s"},
    {0x6C, "1/90 s"}, {0x6D, "1/100 s"}, {0x70, "1/125 s"}, {0x73, "1/160 s"}, {0x74, "1/180 s"},
    {0x75, "1/200 s"}, {0x78, "1/250 s"}, {0x7B, "1/320 s"}, {0x7C, "1/350 s"}, {0x7D, "1/400 s"},
    {0x80, "1/500 s"}, {0x83, "1/640 s"}, {0x84, "1/750 s"}, {0x85, "1/800 s"}, {0x88, "1/1000 s"},
    {0x8B, "1/1250 s"}, {0x8C, "1/1500 s"}, {0x8D, "1/1600 s"}, {0x90, "1/2000 s"}, {0x93, "1/2500 s"},
    {0x94, "1/3000 s"}, {0x95, "1/3200 s"}, {0x98, "1/4000 s"}, {0x9B, "1/5000 s"}, {0x9C, "1/6000 s"},
    {0x9D, "1/6400 s"}, {0xA0, "1/8000 s"},
};

// A step of 8 doubles the speed: 0x48 is 100, 0x50 is 200, 0x58 is 400.
const Label isoSpeeds[] = {
    {0x00, QT_TRANSLATE_NOOP("TwCanonCameraPropertyIso", "Auto")}, {0x28, "6"}, {0x30, "12"}, {0x38, "25"},
    {0x40, "50"}, {0x48, "100"}, {0x4B, "125"}, {0x4D, "160"}, {0x50, "200"}, {0x53, "250"}, {0x55, "320"},
    {0x58, "400"}, {0x5B, "500"}, {0x5D, "640"}, {0x60, "800"}, {0x63, "1000"}, {0x65, "1250"}, {0x68, "1600"},
    {0x6B, "2000"}, {0x6D, "2500"}, {0x70, "3200"}, {0x73, "4000"}, {0x75, "5000"}, {0x78, "6400"},
    {0x80, "12800"}, {0x88, "25600"}, {0x90, "51200"}, {0x98, "102400"},
};

// The macro yields just the literal, so the table stays constant and the lookup of a translation
// waits until valueText() runs. The context must equal the one passed to translate() there.
#define MODE(text) QT_TRANSLATE_NOOP("TwCanonCameraPropertyProgramMode", text)
const LabelIcon shootingModes[] = {
    {0, MODE("Program"), ":/images/pm_canon_program.png"},
    {1, MODE("Shutter Priority"), ":/images/pm_canon_shutter.png"},
    {2, MODE("Aperture Priority"), ":/images/pm_canon_aperture.png"},
    {3, MODE("Manual"), ":/images/pm_canon_manual.png"},
    {4, MODE("Bulb"), nullptr},
    {5, MODE("Auto Depth-of-Field"), ":/images/pm_canon_adep.png"},
    {6, MODE("Depth-of-Field"), ":/images/pm_canon_adep.png"},
    {7, MODE("Camera settings registered"), nullptr},
    {8, MODE("Lock"), nullptr},
    {9, MODE("Auto"), ":/images/pm_canon_auto.png"},
    {10, MODE("Night Scene Portrait"), ":/images/pm_canon_nightportrait.png"},
    {11, MODE("Sports"), ":/images/pm_canon_sports.png"},
    {12, MODE("Portrait"), ":/images/pm_canon_portrait.png"},
    {13, MODE("Landscape"), ":/images/pm_canon_landscape.png"},
    {14, MODE("Close-Up"), ":/images/pm_canon_closeup.png"},
    {15, MODE("Flash Off"), ":/images/pm_canon_flashoff.png"},
    {19, MODE("Creative Auto"), ":/images/pm_canon_creativeauto.png"},
    {20, MODE("Movie"), ":/images/pm_canon_movie.png"},
    {21, MODE("Photo In Movie"), ":/images/pm_canon_movie.png"},
};
#undef MODE

// Same scheme as MODE, with the context that the white balance valueText() passes to translate().
#define WB(text) QT_TRANSLATE_NOOP("TwCanonCameraPropertyWB", text)
const LabelIcon whiteBalances[] = {
    {0, WB("Auto"), ":/images/wb_auto.png"},
    {1, WB("Daylight"), ":/images/wb_daylight.png"},
    {2, WB("Cloudy"), ":/images/wb_cloudy.png"},
    {3, WB("Tungsten"), ":/images/wb_tungsten.png"},
    {4, WB("Fluorescent"), ":/images/wb_flourescent.png"},
    {5, WB("Flash"), ":/images/wb_flash.png"},
    {6, WB("Manual"), ":/images/wb_manual.png"},
    {8, WB("Shade"), ":/images/wb_shade.png"},
    {9, WB("Color temperature"), ":/images/wb_temp.png"},
    {10, WB("Custom PC-1"), ":/images/wb_custom.png"},
    {11, WB("Custom PC-2"), ":/images/wb_custom.png"},
};
#undef WB

// Serves both size fields of an image format code; the second is four bits wide, so it can reach
// 15 (S2) but not 16 (S3).
const Label imageSizes[] = {
    {0, "L"}, {1, "M"}, {2, "S"}, {5, "M1"}, {6, "M2"}, {14, "S1"}, {15, "S2"}, {16, "S3"},
};

const Label imageTypes[] = {
    {0, QT_TRANSLATE_NOOP("TwCanonCameraPropertyImageFormat", "Unknown")}, {1, "JPEG"}, {2, "CRW"}, {6, "CR2"},
};

const Label compressions[] = {
    {2, QT_TRANSLATE_NOOP("TwCanonCameraPropertyImageFormat", "normal")},
    {3, QT_TRANSLATE_NOOP("TwCanonCameraPropertyImageFormat", "fine")},
    {4, QT_TRANSLATE_NOOP("TwCanonCameraPropertyImageFormat", "lossless")},
    {5, QT_TRANSLATE_NOOP("TwCanonCameraPropertyImageFormat", "superfine")},
};

// Code 74 becomes "? 74".
QString decimalFallback(quint32 code)
{
    return QStringLiteral("? %1").arg(code);
}

// Code 0x1F becomes "? 0x1f", with lower-case digits.
QString hexFallback(quint32 code)
{
    return QStringLiteral("? 0x%1").arg(code, 0, 16);
}

// The table's text untranslated (numbers), or the fallback for codes it does not hold.
template <typename Entry, size_t N>
QString plainLabel(const Entry (&table)[N], quint32 code, const QString& fallback)
{
    const Entry* entry = find(table, code);
    return entry ? QString::fromLatin1(entry->text) : fallback;
}

// Null covers both an unknown code and an entry without a picture; resourceIcon() makes an empty
// icon of either.
template <size_t N>
const char* iconPath(const LabelIcon (&table)[N], quint32 code)
{
    const LabelIcon* entry = find(table, code);
    return entry ? entry->icon : nullptr;
}

} // namespace

// All bits set is a marker, not a level, and must be tested before the percent text is built. A
// level of 75 gives "75%".
QString TwCanonCameraPropertyBattery::valueText(QVariant v)
{
    const quint32 level = v.toUInt();
    if (level == 0xFFFFFFFFu)
        return tr("AC");
    return QStringLiteral("%1%").arg(level);
}

QString TwCanonCameraPropertyAperature::valueText(QVariant v)
{
    const quint32 code = v.toUInt();
    return plainLabel(apertures, code, hexFallback(code));
}

// Refuses codes up to 0x0F without calling the SDK, which covers "-" (0x00) and "Bulb" (0x0C);
// 0x10, 30 s, is the first that is sent. As the result is false, changeIndex() signals nothing for
// them.
bool TwCanonCameraPropertyShutter::setValue(QVariant v)
{
    if (v.toUInt() <= 0x0F)
        return false;
    return TwCanonCameraProperty::setValue(v);
}

// Every entry goes through translate(), which returns the source text when it has no translation:
// 0x68 stays "1/60 s". The unlisted 0x11 shows as "? 0x11".
QString TwCanonCameraPropertyShutter::valueText(QVariant v)
{
    const quint32 code = v.toUInt();
    const Label* entry = find(shutterSpeeds, code);
    return entry ? QCoreApplication::translate("TwCanonCameraPropertyShutter", entry->text) : hexFallback(code);
}

QString TwCanonCameraPropertyIso::valueText(QVariant v)
{
    const quint32 code = v.toUInt();
    const Label* entry = find(isoSpeeds, code);
    return entry ? QCoreApplication::translate("TwCanonCameraPropertyIso", entry->text) : decimalFallback(code);
}

// Code 3 gives "Manual"; 16 to 18 have no entry, so 16 shows as "? 16".
QString TwCanonCameraPropertyProgramMode::valueText(QVariant v)
{
    const quint32 code = v.toUInt();
    const LabelIcon* entry = find(shootingModes, code);
    return entry ? QCoreApplication::translate("TwCanonCameraPropertyProgramMode", entry->text) : decimalFallback(code);
}

QIcon TwCanonCameraPropertyProgramMode::valueIcon(QVariant v)
{
    return resourceIcon(iconPath(shootingModes, v.toUInt()));
}

// Code 7 is absent from the table and shows as "? 7".
QString TwCanonCameraPropertyWB::valueText(QVariant v)
{
    const quint32 code = v.toUInt();
    const LabelIcon* entry = find(whiteBalances, code);
    return entry ? QCoreApplication::translate("TwCanonCameraPropertyWB", entry->text) : decimalFallback(code);
}

QIcon TwCanonCameraPropertyWB::valueIcon(QVariant v)
{
    return resourceIcon(iconPath(whiteBalances, v.toUInt()));
}

// Builds the text from packed fields, for one picture or for two. 0x00640113 has size 0 (L), type
// 6 (CR2) and compression 4 (lossless), then second size 1 (M) and second type 1 (JPEG), giving
// "L, CR2 lossless & M, JPEG". Bits 0 to 3 and 12 to 15 are not shown.
QString TwCanonCameraPropertyImageFormat::valueText(QVariant v)
{
    // Bit fields of a signed value: a code with bit 31 set has a size field no table holds.
    const qint32 code = qint32(v.toUInt());
    // For 0x80000000 the signed shift by 24 gives -128, which the 0xFFF mask turns into 3968,
    // shown as "? 3968".
    auto size = [](qint32 field) { return plainLabel(imageSizes, quint32(field), decimalFallback(quint32(field))); };
    auto type = [](qint32 field) {
        const Label* entry = find(imageTypes, quint32(field));
        return entry ? QCoreApplication::translate("TwCanonCameraPropertyImageFormat", entry->text)
                     : decimalFallback(quint32(field));
    };
    // A compression without a label keeps its number: 1 adds " ?1" after the type.
    const qint32 compression = (code >> 16) & 0xF;
    const Label* compressionLabel = find(compressions, quint32(compression));
    QString text = size((code >> 24) & 0xFFF) + QStringLiteral(", ") + type((code >> 20) & 0xF)
        + (compressionLabel
               ? QLatin1Char(' ') + QCoreApplication::translate("TwCanonCameraPropertyImageFormat", compressionLabel->text)
               : QStringLiteral(" ?%1").arg(compression));
    // A second type of 0 means there is no second picture, whatever its size field holds:
    // 0x00130000 is just "L, JPEG fine".
    if ((code >> 4) & 0xF)
        text += QStringLiteral(" & ") + size((code >> 8) & 0xF) + QStringLiteral(", ") + type((code >> 4) & 0xF);
    return text;
}
