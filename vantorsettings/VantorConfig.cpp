// The settings: keys, the settings file, parameters and the head log.
#include "vantorsettings/VantorConfig.h"

#include "vantorsettings/TextFormat.h"

#include "platform/stream.h"

#include <cmath>
#include <limits>

using namespace vantortext;

namespace {

using V = CVantorConfigValues;
// The upper bound of the focus key. It becomes a double in the table, which holds a 32-bit maximum
// exactly, so the range check admits the largest int itself.
constexpr int kIntMax = std::numeric_limits<int>::max();
// The length of the per-bus arrays. It is part of the array member pointer types below, so an
// array of another length does not compile into the table.
constexpr int kBusIds = CVantorConfigValues::kBusIds;

// Tells which member pointer of a Key is set, and so which one storeNumber, storeText and
// valueText may follow.
enum class Kind { Int, Byte, Bool, Real, Text, IntArray, BoolArray, RealArray };

// One key of the settings. The ranges keep out what no page offers and no head can do; a value
// outside them is refused rather than clamped, so that a typing error is seen.
struct Key {
    const char* name;
    Kind kind;
    // makeKey sets one of these eight pointers, the one that matches kind, and the rest stay null.
    // Following a null member pointer is undefined, so an access has to be chosen by kind first.
    int V::*intMember = nullptr;
    unsigned char V::*byteMember = nullptr;
    bool V::*boolMember = nullptr;
    double V::*realMember = nullptr;
    std::string V::*textMember = nullptr;
    int (V::*intArray)[kBusIds] = nullptr;
    bool (V::*boolArray)[kBusIds] = nullptr;
    double (V::*realArray)[kBusIds] = nullptr;
    // Both bounds are inclusive and are kept as doubles for whole-number keys too. Bool and text
    // keys leave them at 0, and storeNumber returns for those before it looks at them.
    double min = 0;
    double max = 0;
};

// A key whose value lives in the member that slot names; min and max bound the numeric ones.
template <typename M>
Key makeKey(const char* name, Kind kind, M V::*Key::*slot, M V::*member, double min = 0, double max = 0)
{
    // Sets name and kind; the pointers and bounds take their default initialisers.
    Key key{name, kind};
    // slot is itself a pointer to one of Key's pointer members, so key.*slot is, say,
    // key.intMember, which then receives the address of the setting within V.
    key.*slot = member;
    key.min = min;
    key.max = max;
    return key;
}

// This and the wrappers after it tie a kind to its slot. A table row cannot pair them wrongly, and
// a setting of another type is refused by the compiler.
Key intKey(const char* name, int V::*member, double min, double max)
{
    return makeKey(name, Kind::Int, &Key::intMember, member, min, max);
}

Key byteKey(const char* name, unsigned char V::*member, double min, double max)
{
    return makeKey(name, Kind::Byte, &Key::byteMember, member, min, max);
}

Key boolKey(const char* name, bool V::*member)
{
    return makeKey(name, Kind::Bool, &Key::boolMember, member);
}

Key realKey(const char* name, double V::*member, double min, double max)
{
    return makeKey(name, Kind::Real, &Key::realMember, member, min, max);
}

Key textKey(const char* name, std::string V::*member)
{
    return makeKey(name, Kind::Text, &Key::textMember, member);
}

Key intArrayKey(const char* name, int (V::*member)[kBusIds], double min, double max)
{
    return makeKey(name, Kind::IntArray, &Key::intArray, member, min, max);
}

Key boolArrayKey(const char* name, bool (V::*member)[kBusIds])
{
    return makeKey(name, Kind::BoolArray, &Key::boolArray, member);
}

Key realArrayKey(const char* name, double (V::*member)[kBusIds], double min, double max)
{
    return makeKey(name, Kind::RealArray, &Key::realArray, member, min, max);
}

// The one list behind loading, saving, comparing and the named parameters: a setting without a row
// here takes part in none of them. Row order is the order in which Save writes the lines.
const std::vector<Key>& keys()
{
    // Built on the first call and constant from then on, so the Key pointers that findKey hands
    // out stay valid.
    static const std::vector<Key> table = {
        intKey("comPort", &V::comPort, -1, 255),
        byteKey("maxDeviceId", &V::maxDeviceId, 0, 31),
        boolKey("simultaneous", &V::simultaneous),
        intKey("packetRate", &V::packetRate, 0, 1000000),
        intKey("logLevel", &V::logLevel, -3, 3),
        textKey("logFile", &V::logFile),
        textKey("edition", &V::edition),
        textKey("hibernationFile", &V::hibernationFile),
        boolKey("hibernated", &V::hibernated),
        textKey("lensName", &V::lensName),
        boolKey("showStepMessages", &V::showStepMessages),

        realKey("horizontalField", &V::horizontalField, 0, 360),
        intKey("horizontalStops", &V::horizontalStops, 1, 1000),
        realKey("twistLimit", &V::twistLimit, -1, 3600),
        realKey("twistLowerLimit", &V::twistLowerLimit, -3600, 3600),
        boolKey("optimizeImageCount", &V::optimizeImageCount),
        boolKey("quickShot", &V::quickShot),
        realKey("quickShotPattern", &V::quickShotPattern, 0, 1),

        realKey("verticalUpperLimit", &V::verticalUpperLimit, -360, 360),
        realKey("verticalLowerLimit", &V::verticalLowerLimit, -360, 360),
        intKey("verticalStops", &V::verticalStops, 1, 1000),
        boolKey("twisterMode", &V::twisterMode),

        intKey("bracketing", &V::bracketing, 0, 99),
        intKey("bracketingOrder", &V::bracketingOrder, 1, 4),
        intKey("bracketingStep", &V::bracketingStep, 0, 6),
        intKey("repetitions", &V::repetitions, 0, 99),
        realKey("aperture", &V::aperture, 0, 256),
        intKey("focus", &V::focus, -1, kIntMax),
        realKey("preShotTime", &V::preShotTime, 0, 86400),
        realKey("exposureTime", &V::exposureTime, -1, 86400),
        realKey("recoverTime", &V::recoverTime, -1, 86400),

        realKey("globalSpeed", &V::globalSpeed, 0.001, 10),
        realKey("horizontalSpeed", &V::horizontalSpeed, 0.001, 10),
        realKey("verticalSpeed", &V::verticalSpeed, 0.001, 10),
        realKey("xSpeed", &V::xSpeed, 0.001, 10),
        realKey("ySpeed", &V::ySpeed, 0.001, 10),
        realKey("zSpeed", &V::zSpeed, 0.001, 10),
        realKey("driveSpeed", &V::driveSpeed, 0.001, 10),

        realKey("batteryEmpty", &V::batteryEmpty, 0, 1000),
        realKey("batteryFull", &V::batteryFull, 0, 1000),

        intArrayKey("accelerationTime", &V::accelerationTime, 0, 60000),
        intArrayKey("workPower", &V::workPower, 0, 100),
        intArrayKey("sleepPower", &V::sleepPower, 0, 100),
        boolArrayKey("parkEnabled", &V::parkEnabled),
        realArrayKey("parkPosition", &V::parkPosition, -3600, 3600),
    };
    return table;
}

// An array key needs an index from 0 to kBusIds - 1 and any other key carries index -1. findKey
// enforces this pairing, and the store and format functions rely on it without checking again.
bool isArray(Kind kind)
{
    return kind == Kind::IntArray || kind == Kind::BoolArray || kind == Kind::RealArray;
}

// Finds "name" or "name[index]". False with error set when there is no such key.
bool findKey(std::string_view text, const Key*& found, int& index, std::string& error)
{
    text = trim(text);
    std::string_view name = text;
    index = -1;
    const size_t open = text.find('[');
    if (open != std::string_view::npos) {
        name = trim(text.substr(0, open));
        // text holds at least the '[' here, so back() has a character to read. Both "workPower[3"
        // and "workPower[3]x" end here.
        if (text.back() != ']') {
            error = "'" + std::string(text) + "': the bus id must be written as name[id]";
            return false;
        }
        int32_t id = 0;
        // Takes what stands between the brackets. In "workPower[12]" open is 9 and the size 13, so
        // 13 - 9 - 2 = 2 characters from position 10 give "12". The last character is ']' and not
        // the '[' at open, so the length cannot drop below 0.
        if (!parseInt(text.substr(open + 1, text.size() - open - 2), id) || id < 0 || id >= kBusIds) {
            error = "'" + std::string(text) + "': the bus id in brackets must be 0 to 31";
            return false;
        }
        index = id;
    }
    // The comparison is exact, including upper and lower case.
    for (const Key& key : keys()) {
        if (name != key.name)
            continue;
        // Without this an array key would go on with index -1, and the callers would reach in
        // front of the array.
        if (isArray(key.kind) && index < 0) {
            error = "'" + std::string(name) + "' is set per bus id: " + key.name + "[1] = ...";
            return false;
        }
        if (!isArray(key.kind) && index >= 0) {
            error = "'" + std::string(name) + "' takes no bus id";
            return false;
        }
        // found is assigned on success alone, while index may have changed on a failure too.
        // Callers use neither after false.
        found = &key;
        return true;
    }
    error = "unknown key '" + std::string(name) + "'";
    return false;
}

// findKey for a parameter name given by a caller, which may give none.
bool findNamedKey(const char* name, const Key*& found, int& index, std::string& error)
{
    // The check has to come before findKey, because building a string_view from a null pointer is
    // undefined.
    if (!name) {
        error = "no parameter name given";
        return false;
    }
    return findKey(name, found, index, error);
}

// The uniform spelling of a key: "workPower [3]" and "workPower[3]" both come out as the latter.
// PushParameter and PopParameter use it as the map key, so both spellings share one stack.
std::string keyName(const Key& key, int index)
{
    return index < 0 ? std::string(key.name) : std::string(key.name) + "[" + formatInt(index) + "]";
}

std::string rangeText(const Key& key)
{
    return " is outside " + formatReal(key.min) + " to " + formatReal(key.max);
}

// Stores a number into a numeric key after the range check.
bool storeNumber(V& values, const Key& key, int index, double number, std::string& error)
{
    const std::string name = keyName(key, index);
    switch (key.kind) {
    case Kind::Bool:
        // Any number other than 0 counts as true, and there is no range to check.
        values.*key.boolMember = number != 0;
        return true;
    case Kind::BoolArray:
        (values.*key.boolArray)[index] = number != 0;
        return true;
    case Kind::Text:
        error = "'" + name + "' is a text";
        return false;
    default:
        break;
    }
    // NaN compares false with both bounds and would slip through them, so it is caught by
    // isfinite. The check also has to precede the casts below, since converting a double outside
    // the target type's range is undefined.
    if (!std::isfinite(number) || number < key.min || number > key.max) {
        error = "'" + name + "': " + formatReal(number) + rangeText(key);
        return false;
    }
    switch (key.kind) {
    // The cast drops any fraction. storeText passes parsed integers and SetReal truncates
    // beforehand, so nothing is lost at this point.
    case Kind::Int: values.*key.intMember = static_cast<int>(number); break;
    case Kind::Byte: values.*key.byteMember = static_cast<unsigned char>(number); break;
    case Kind::Real: values.*key.realMember = number; break;
    case Kind::IntArray: (values.*key.intArray)[index] = static_cast<int>(number); break;
    case Kind::RealArray: (values.*key.realArray)[index] = number; break;
    default: break;
    }
    return true;
}

// Stores a value given as text (a settings file line, an override).
bool storeText(V& values, const Key& key, int index, const std::string& text, bool quoted, std::string& error)
{
    const std::string name = keyName(key, index);
    switch (key.kind) {
    case Kind::Text: {
        // Measures the whole line as Save would write it, with name, equals sign and quoted form,
        // not just the bare text. A text accepted here therefore passes the same test in Save.
        const std::string why = tooLongToSave((name + " = " + quote(text)).size());
        if (!why.empty()) {
            error = "'" + name + "': " + why;
            return false;
        }
        values.*key.textMember = text;
        return true;
    }
    case Kind::Bool:
    case Kind::BoolArray: {
        bool b = false;
        if (quoted || !parseBool(text, b)) {
            // For an empty value the words of describe stand alone, since "is not true or false"
            // would not fit them. The number cases below do the same.
            error = "'" + name + "': " + describe(text) + (text.empty() ? "" : " is not true or false");
            return false;
        }
        return storeNumber(values, key, index, b ? 1 : 0, error);
    }
    case Kind::Int:
    case Kind::Byte:
    case Kind::IntArray: {
        int32_t i = 0;
        if (quoted || !parseInt(text, i)) {
            error = "'" + name + "': " + describe(text) + (text.empty() ? "" : " is not a whole number");
            return false;
        }
        // A 32-bit integer fits a double exactly, so the detour through storeNumber does not
        // change it.
        return storeNumber(values, key, index, i, error);
    }
    case Kind::Real:
    case Kind::RealArray: {
        double d = 0;
        if (quoted || !parseReal(text, d)) {
            error = "'" + name + "': " + describe(text) + (text.empty() ? "" : " is not a number");
            return false;
        }
        return storeNumber(values, key, index, d, error);
    }
    }
    return false;
}

// The value of a key as the settings file writes it (texts quoted when quoteText).
std::string valueText(const V& values, const Key& key, int index, bool quoteText)
{
    switch (key.kind) {
    case Kind::Int: return formatInt(values.*key.intMember);
    case Kind::Byte: return formatInt(values.*key.byteMember);
    case Kind::Bool: return values.*key.boolMember ? "true" : "false";
    case Kind::Real: return formatReal(values.*key.realMember);
    case Kind::Text: return quoteText ? quote(values.*key.textMember) : values.*key.textMember;
    case Kind::IntArray: return formatInt((values.*key.intArray)[index]);
    case Kind::BoolArray: return (values.*key.boolArray)[index] ? "true" : "false";
    case Kind::RealArray: return formatReal((values.*key.realArray)[index]);
    }
    return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------

CVantorConfigValues::CVantorConfigValues()
{
    // Power defaults for each bus id. Save compares with an object built here, so a bus id with 80
    // and 20 and its other array values at their defaults gets no lines in the file.
    for (int i = 0; i < kBusIds; ++i) {
        workPower[i] = 80;
        sleepPower[i] = 20;
    }
}

// Compares the settings as text, in the form a file would hold: two reals are equal when
// formatReal writes them alike. Members without a key are not compared.
bool CVantorConfigValues::operator==(const CVantorConfigValues& other) const
{
    for (const Key& key : keys()) {
        const int count = isArray(key.kind) ? kBusIds : 1;
        for (int i = 0; i < count; ++i) {
            // Array keys are compared element by element; a single value is compared once with
            // index -1.
            const int index = isArray(key.kind) ? i : -1;
            if (valueText(*this, key, index, false) != valueText(other, key, index, false))
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// CVantorConfig
// ---------------------------------------------------------------------------------------------

CVantorConfig::CVantorConfig() = default;

CVantorConfig::~CVantorConfig()
{
    CloseLogStream();
}

// All or nothing: the lines go into a copy, which replaces the settings after the whole file has
// been read without error.
bool CVantorConfig::Load(DynStream* stream)
{
    // The copy starts from the current settings, so a key that the file leaves out keeps the value
    // it had before the call.
    CVantorConfigValues values = *this;
    StructuredHandlers handlers;
    handlers.onAssignment = [&values](const std::string& name, const std::string& value, bool quoted, std::string& message) {
        const Key* key = nullptr;
        int index = -1;
        // The order matters: storeText needs the key and index that findKey sets, and && skips it
        // when the name is refused. Whichever of the two fails fills message.
        return findKey(name, key, index, message) && storeText(values, *key, index, value, quoted, message);
    };
    handlers.onBlock = [](const std::vector<std::string>& header, const std::vector<std::vector<std::string>>&,
                          std::string& message) {
        message = "a settings file holds no tables (\"" + header[0] + " {\")";
        return false;
    };
    std::string error;
    if (!readStructured(stream, handlers, error)) {
        m_lastError = stream ? error : "no settings file to read from";
        return false;
    }
    // Assigns the values part alone; what CVantorConfig adds to it is not replaced by a load.
    static_cast<CVantorConfigValues&>(*this) = values;
    m_lastError.clear();
    return true;
}

// Builds the complete text first and writes it last, so a value that cannot be saved is reported
// before the stream is touched. The stream is left open for the caller.
bool CVantorConfig::Save(DynStream* stream) const
{
    m_lastError.clear();
    if (!stream) {
        m_lastError = "no settings file to write to";
        return false;
    }
    static const CVantorConfigValues defaults;
    std::string text = "# VANTORmodular settings\n";
    for (const Key& key : keys()) {
        const int count = isArray(key.kind) ? kBusIds : 1;
        for (int i = 0; i < count; ++i) {
            const bool real = key.kind == Kind::Real || key.kind == Kind::RealArray;
            // Kinds that are not real get 0.0, which passes the check. The members can be set
            // directly, past storeNumber, so infinities and NaN have to be caught again here.
            // Array elements are checked even where no line will be written for them.
            const double value = key.kind == Kind::Real ? this->*key.realMember
                                 : key.kind == Kind::RealArray ? (this->*key.realArray)[i] : 0.0;
            if (real && !std::isfinite(value)) {
                m_lastError = "'" + keyName(key, isArray(key.kind) ? i : -1) + "' is not a number";
                return false;
            }
        }
        if (isArray(key.kind))
            continue;
        const std::string line = std::string(key.name) + " = " + valueText(*this, key, -1, true);
        // Repeats the length test of storeText for texts that were put into the members directly.
        const std::string why = tooLongToSave(line.size());
        if (!why.empty()) {
            m_lastError = "'" + std::string(key.name) + "': " + why;
            return false;
        }
        text += line + "\n";
    }
    // Per bus id only what differs from the defaults; a missing line keeps the default.
    for (int id = 0; id < kBusIds; ++id) {
        // The lines of a bus id are written together or not at all. With workPower[3] = 60 and all
        // else at its default, id 3 gets its five lines, from accelerationTime to parkPosition,
        // and the other ids get none.
        std::string lines;
        bool differs = false;
        for (const Key& key : keys()) {
            if (!isArray(key.kind))
                continue;
            lines += keyName(key, id) + " = " + valueText(*this, key, id, true) + "\n";
            differs = differs || valueText(*this, key, id, false) != valueText(defaults, key, id, false);
        }
        if (differs)
            text += "\n# bus id " + formatInt(id) + "\n" + lines;
    }
    // A buffered stream may report a failed write as late as the flush, so success needs both.
    if (!write(stream, text) || dyn_fflush(stream) != 0) {
        m_lastError = "the settings file cannot be written";
        return false;
    }
    return true;
}

// Takes one line in the syntax of the settings file, such as "workPower[3] = 60", and puts it
// through the same checks as Load does.
bool CVantorConfig::SetParameter(const char* text)
{
    m_lastError.clear();
    if (!text) {
        m_lastError = "no parameter given";
        return false;
    }
    const std::string_view line(text);
    if (line.size() > kMaxLineLength) {
        m_lastError = "the parameter is too long";
        return false;
    }
    std::string name;
    std::string value;
    bool quoted = false;
    const Key* key = nullptr;
    int index = -1;
    CVantorConfigValues values = *this;
    // Each step needs the result of the one before: the name, then the key and index, then the
    // value. The first to fail leaves its message in m_lastError and the settings unchanged.
    if (!splitAssignment(line, name, value, quoted, m_lastError) || !findKey(name, key, index, m_lastError) ||
        !storeText(values, *key, index, value, quoted, m_lastError))
        return false;
    static_cast<CVantorConfigValues&>(*this) = values;
    return true;
}

// An int passes through a double unchanged, so the checks of SetReal serve both. A bool key can be
// set this way as well, with 0 for false.
bool CVantorConfig::SetInt(const char* name, int value)
{
    return SetReal(name, value);
}

bool CVantorConfig::SetReal(const char* name, double value)
{
    m_lastError.clear();
    const Key* key = nullptr;
    int index = -1;
    if (!findNamedKey(name, key, index, m_lastError))
        return false;
    // A whole-number key takes the value truncated toward zero.
    const bool whole = key->kind == Kind::Int || key->kind == Kind::Byte || key->kind == Kind::IntArray;
    // Truncation comes before the range check: -1.5 for focus becomes -1 and is accepted, while
    // 0.9 for horizontalStops becomes 0 and is refused. Bool keys are left out of it, so 0.5 still
    // counts as true. A value that is not finite goes on as it is, for storeNumber to refuse.
    return storeNumber(*this, *key, index, whole && std::isfinite(value) ? std::trunc(value) : value, m_lastError);
}

// Remembers the current value on a stack of its own for each key and bus id, and leaves the
// setting as it is.
bool CVantorConfig::PushParameter(const char* name)
{
    m_lastError.clear();
    const Key* key = nullptr;
    int index = -1;
    if (!findNamedKey(name, key, index, m_lastError))
        return false;
    // Kept without quotes, because storeText refuses a quoted number and PopParameter puts a text
    // back as it stands.
    m_pushed[keyName(*key, index)].push_back(valueText(*this, *key, index, false));
    return true;
}

// Restores the value pushed last. Push at 80, set 60, push again, set 40: the first pop gives 60,
// the second 80, and a third fails.
bool CVantorConfig::PopParameter(const char* name)
{
    m_lastError.clear();
    const Key* key = nullptr;
    int index = -1;
    if (!findNamedKey(name, key, index, m_lastError))
        return false;
    const auto found = m_pushed.find(keyName(*key, index));
    if (found == m_pushed.end() || found->second.empty()) {
        m_lastError = "'" + keyName(*key, index) + "' was not pushed";
        return false;
    }
    // This has to be a copy: pop_back and erase destroy the string that back() refers to.
    const std::string value = found->second.back();
    found->second.pop_back();
    if (found->second.empty())
        m_pushed.erase(found);
    // The text came from valueText, so it always stores again; a text goes back as it was, even
    // one too long to be saved that a host put in directly.
    if (key->kind == Kind::Text) {
        this->*key->textMember = value;
        return true;
    }
    return storeText(*this, *key, index, value, false, m_lastError);
}

// Texts come back without quotes. On failure value keeps what the caller had in it.
bool CVantorConfig::GetParameter(const char* name, std::string& value) const
{
    m_lastError.clear();
    const Key* key = nullptr;
    int index = -1;
    if (!findNamedKey(name, key, index, m_lastError))
        return false;
    value = valueText(*this, *key, index, false);
    return true;
}

// Reads into a local lens first, so a failed load leaves the three lens members as they were.
bool CVantorConfig::LoadLens(DynStream* stream)
{
    CVantorLens lens;
    if (!lens.Load(stream)) {
        // The message is copied into m_lastError because lens ends with this call.
        m_lastError = lens.LastError();
        return false;
    }
    lensText1 = lens.text1;
    lensText2 = lens.text2;
    zoomDrive = lens.zoomDrive;
    m_lastError.clear();
    return true;
}

// Closes a log opened by an earlier call before anything else, so repeated calls do not pile up
// open files. An empty logFile means no log and counts as success.
bool CVantorConfig::OpenLogStream()
{
    CloseLogStream();
    m_lastError.clear();
    if (logFile.empty())
        return true;
    // Opened for appending, so what an existing log holds is kept.
    DynStream* stream = dyn_fopen(logFile.c_str(), "a");
    if (!stream) {
        m_lastError = "the log file \"" + logFile + "\" cannot be opened";
        return false;
    }
    logStream = stream;
    // Marks the stream as opened here, which is what lets CloseLogStream close it.
    ownsLogStream = true;
    return true;
}

// Closes a stream that OpenLogStream opened. One that was set from elsewhere stays open and in
// place, since ownsLogStream is false for it. A second call finds the flag cleared and does
// nothing.
void CVantorConfig::CloseLogStream()
{
    if (ownsLogStream && logStream)
        dyn_fclose(logStream);
    if (ownsLogStream)
        logStream = nullptr;
    ownsLogStream = false;
}

// The pointer is not null, but it goes stale when a later call changes m_lastError, so a caller
// that needs the text for longer must copy it.
const char* CVantorConfig::LastError() const
{
    return m_lastError.c_str();
}
