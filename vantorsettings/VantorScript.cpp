// Recording scripts: the operation list and its text form.
//
// A line is an operation name (or its numeric code) followed by its operands, in the order of the
// form table below; operations that carry no text of their own may end with an optional quoted
// text. Any operation, known or not, can also be written in the general form
// "op <code> <busId> <value1> <value2> <value3> <value4> ["text"]", which Save uses for records
// that the short form cannot hold.
#include "vantorsettings/VantorScript.h"

#include "vantorsettings/TextFormat.h"

#include "platform/stream.h"

#include <cmath>
#include <limits>

using namespace vantortext;

namespace {

// What one operand of a form is.
enum class Arg {
    BusId,      // busId, a whole number
    Real,       // a value, real view
    Int,        // a value, integer view
    Wait,       // value1: milliseconds or "idle" (-1)
    Name,       // text: one word (parameter name)
    Text,       // text: the rest of the line
};

// BusId, Name and Text go to fixed members of the record, so their rows carry field 0, which
// valueField must not be asked for.
struct Operand {
    Arg kind;
    int field;  // value number 1 to 4 for Real, Int and Wait
};

// Reading and writing share these rows: parseFields consumes operands in this order and OpToString
// emits them in the same order, so changing a row changes both directions at once.
struct Form {
    int32_t code;
    const char* name;
    Operand operands[4];
    int count;
    // Only resume uses this for real operands: with 0, "resume" alone is accepted, but "resume 10"
    // fails because the second angle is then required.
    int optionalFrom;  // operands from this index on may be left out together (count = none)
};

// Both lookups take the first match, so codes and names must stay distinct. The word "op" is
// handled before the table and cannot serve as a name here. Where an operand skips a value, as
// quickshot starts at value2, a record with value1 set cannot use the short form.
constexpr Form kForms[] = {
    {CVantorScript::OpHorizontalMove, "hmove", {{Arg::Real, 1}}, 1, 1},
    {CVantorScript::OpVerticalMove, "vmove", {{Arg::Real, 1}}, 1, 1},
    {CVantorScript::OpWait, "wait", {{Arg::Wait, 1}}, 1, 1},
    {CVantorScript::OpWaitCamera, "waitcamera", {{Arg::Int, 1}}, 1, 1},
    {CVantorScript::OpPreShot, "preshot", {}, 0, 0},
    {CVantorScript::OpShot, "shot", {}, 0, 0},
    {CVantorScript::OpRelease, "release", {}, 0, 0},
    {CVantorScript::OpMessage, "message", {{Arg::Text, 0}}, 1, 1},
    {CVantorScript::OpInterruption, "interrupt", {}, 0, 0},
    {CVantorScript::OpResumePoint, "resume", {{Arg::Real, 1}, {Arg::Real, 2}}, 2, 0},
    {CVantorScript::OpResumePointPassed, "resumed", {{Arg::Real, 1}, {Arg::Real, 2}}, 2, 2},
    {CVantorScript::OpZoomMove, "zoom", {{Arg::Real, 1}}, 1, 1},
    {CVantorScript::OpAperture, "aperture", {{Arg::Real, 1}}, 1, 1},
    {CVantorScript::OpFocus, "focus", {{Arg::Int, 1}}, 1, 1},
    {CVantorScript::OpSyncPreShot, "syncpreshot", {{Arg::Int, 1}, {Arg::Int, 2}, {Arg::Int, 3}, {Arg::Int, 4}}, 4, 4},
    {CVantorScript::OpSyncShot, "syncshot", {{Arg::Int, 1}, {Arg::Int, 2}, {Arg::Int, 3}, {Arg::Int, 4}}, 4, 4},
    {CVantorScript::OpHSync, "hsync", {{Arg::Int, 1}}, 1, 1},
    {CVantorScript::OpQuickShot, "quickshot", {{Arg::Int, 2}, {Arg::Real, 3}}, 2, 2},
    {CVantorScript::OpTwister, "twister", {{Arg::Int, 2}, {Arg::Int, 3}, {Arg::Real, 4}}, 3, 3},
    {CVantorScript::OpDriveMove, "drive", {{Arg::BusId, 0}, {Arg::Real, 1}}, 2, 2},
    {CVantorScript::OpSetInt, "setint", {{Arg::Name, 0}, {Arg::Int, 1}}, 2, 2},
    {CVantorScript::OpSetReal, "setreal", {{Arg::Name, 0}, {Arg::Real, 1}}, 2, 2},
    {CVantorScript::OpPushParameter, "push", {{Arg::Name, 0}}, 1, 1},
    {CVantorScript::OpPopParameter, "pop", {{Arg::Name, 0}}, 1, 1},
    {CVantorScript::OpRawCommand, "raw", {{Arg::BusId, 0}, {Arg::Text, 0}}, 2, 2},
};

// Null for a code outside the table. The parser reports that as an error, while OpToString answers
// it with the general form.
const Form* formOfCode(int32_t code)
{
    for (const Form& form : kForms) {
        if (form.code == code)
            return &form;
    }
    return nullptr;
}

// Folds ASCII letters only, independent of the locale; bytes of multi-byte UTF-8 characters must
// match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "HMove" finds hmove; the record keeps only the code, so a save writes the table's spelling.
const Form* formOfName(std::string_view name)
{
    for (const Form& form : kForms) {
        if (equalsIgnoringCase(form.name, name))
            return &form;
    }
    return nullptr;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Walks the operands of a line.
class Cursor {
public:
    // Keeps a view, not a copy, so the line must outlive the cursor and the words taken from it.
    explicit Cursor(std::string_view text) : m_text(text) {}

    void skipBlanks()
    {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    bool atQuote()
    {
        skipBlanks();
        return m_pos < m_text.size() && m_text[m_pos] == '"';
    }
    // Answers an empty word at the end of the line, which the operand parsers turn into an error.
    // Only blanks end a word: in 5"note" the quote is part of the word, so a number and a
    // following text need a blank between them.
    std::string_view word()
    {
        skipBlanks();
        const size_t start = m_pos;
        while (m_pos < m_text.size() && !isBlank(m_text[m_pos]))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }
    // Moves to the end of the line, so a later atEnd is true after an unquoted text.
    std::string_view rest()
    {
        skipBlanks();
        std::string_view r = trim(m_text.substr(m_pos));
        m_pos = m_text.size();
        return r;
    }
    // The position moves only on success; after a failure the cursor still stands at the opening
    // quote.
    bool quoted(std::string& value)
    {
        skipBlanks();
        size_t consumed = 0;
        if (!unquote(m_text.substr(m_pos), value, consumed))
            return false;
        m_pos += consumed;
        return true;
    }

private:
    std::string_view m_text;
    // Never beyond the size of m_text, which substr requires; equal to it at the end of the line.
    size_t m_pos = 0;
};

// The default branch answers value4 for any number but 1 to 3, so callers pass only the fields of
// Real, Int and Wait operands or a loop from 1 to 4.
CVantorScript::Value& valueField(CVantorScript::op& operation, int field)
{
    switch (field) {
    case 1: return operation.value1;
    case 2: return operation.value2;
    case 3: return operation.value3;
    default: return operation.value4;
    }
}

// The cast only lets both overloads share one switch; the result is const again and nothing is
// written through it.
const CVantorScript::Value& valueField(const CVantorScript::op& operation, int field)
{
    return valueField(const_cast<CVantorScript::op&>(operation), field);
}

// Used on reading and again in fitsForm, so a name the parser would refuse is never written in a
// short form. A name such as "my pin", with a blank inside, goes to the general form, where it is
// quoted.
bool isName(std::string_view word)
{
    if (word.empty() || word.front() == '"' || word.front() == '#')
        return false;
    for (char c : word) {
        // The cast keeps UTF-8 bytes from 0x80 up out of the control range where char is signed.
        if (isBlank(c) || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

// A text that reads back as itself when it is written unquoted at the end of a line.
std::string textOperand(const std::string& text)
{
    // Each test matches something the parser would change: a leading quote would start a quoted
    // text, and outer blanks would be trimmed by rest(). A quote further inside is harmless, so
    // say "hi" is written as it stands.
    if (text.empty() || text.front() == '"' || trim(text) != text || text.find_first_of("\r\n\t") != std::string::npos)
        return quote(text);
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return quote(text);
    }
    return text;
}

// Messages leave out the operation's name, which parseFields puts in front. A failure can leave
// the record partly filled, so callers must drop it.
bool parseOperand(Cursor& cursor, const Operand& operand, CVantorScript::op& operation, std::string& error)
{
    switch (operand.kind) {
    case Arg::Text: {
        if (cursor.atQuote()) {
            std::string text;
            if (!cursor.quoted(text)) {
                error = "the quoted text is not closed or holds a bad escape";
                return false;
            }
            // A quoted text must end the line; the parser does not fall back to reading the line
            // as unquoted text.
            if (!cursor.atEnd()) {
                error = "unexpected text after the closing quote";
                return false;
            }
            operation.text = text;
        } else {
            operation.text = std::string(cursor.rest());
        }
        // Catches both a bare "message" and one followed by an empty pair of quotes.
        if (operation.text.empty()) {
            error = "the text is missing";
            return false;
        }
        return true;
    }
    case Arg::Name: {
        const std::string_view word = cursor.word();
        if (!isName(word)) {
            error = "the parameter name is missing";
            return false;
        }
        operation.text = std::string(word);
        return true;
    }
    case Arg::BusId: {
        const std::string_view word = cursor.word();
        int32_t id = 0;
        if (!parseInt(word, id)) {
            error = "bus id: " + describe(word) + (word.empty() ? "" : " is not a whole number");
            return false;
        }
        operation.busId = id;
        return true;
    }
    case Arg::Wait: {
        const std::string_view word = cursor.word();
        // "idle" and -1 give the same record, and operandText writes both as "idle".
        if (equalsIgnoringCase(word, "idle")) {
            operation.value1.SetInt(-1);
            return true;
        }
        int32_t ms = 0;
        if (!parseInt(word, ms)) {
            error = describe(word) + (word.empty() ? " (milliseconds or \"idle\")" : " is not a time in milliseconds or \"idle\"");
            return false;
        }
        operation.value1.SetInt(ms);
        return true;
    }
    case Arg::Int: {
        const std::string_view word = cursor.word();
        int32_t v = 0;
        if (!parseInt(word, v)) {
            error = describe(word) + (word.empty() ? "" : " is not a whole number");
            return false;
        }
        // Sets both views to the same number, which fitsForm later needs to write the operand in
        // the short form.
        valueField(operation, operand.field).SetInt(v);
        return true;
    }
    case Arg::Real: {
        const std::string_view word = cursor.word();
        double v = 0;
        if (!parseReal(word, v)) {
            error = describe(word) + (word.empty() ? "" : " is not a number");
            return false;
        }
        valueField(operation, operand.field).SetReal(v);
        return true;
    }
    }
    return false;
}

// A record has a single text member, so a form that fills it with a name or a text cannot also
// take the optional quoted text at the end.
bool hasOwnText(const Form& form)
{
    for (int i = 0; i < form.count; ++i) {
        if (form.operands[i].kind == Arg::Text || form.operands[i].kind == Arg::Name)
            return true;
    }
    return false;
}

// Parses the fields of one line. empty is set for blank and comment lines (nothing to add).
bool parseFields(std::string_view line, CVantorScript::op& operation, bool& empty, std::string& error)
{
    empty = false;
    // Returns before the record is touched; callers must look at empty before using the operation.
    if (isBlankOrComment(line)) {
        empty = true;
        return true;
    }
    Cursor cursor(line);
    const std::string_view head = cursor.word();
    // Starts from the defaults, so operands left out and values the form does not name read as 0
    // and the bus id as -1.
    operation = CVantorScript::op();

    if (equalsIgnoringCase(head, "op")) {
        int32_t code = 0;
        const std::string_view codeWord = cursor.word();
        if (!parseInt(codeWord, code)) {
            error = codeWord.empty() ? "op: the operation code is missing"
                                     : "op: the operation code " + describe(codeWord) + " is not a whole number";
            return false;
        }
        operation.code = code;
        if (!parseOperand(cursor, {Arg::BusId, 0}, operation, error)) {
            error = "op: " + error;
            return false;
        }
        // All four values are required here, unlike in the short forms. They are read as reals and
        // SetReal derives the integer view, so 2.7 gives integer 2.
        for (int field = 1; field <= 4; ++field) {
            if (!parseOperand(cursor, {Arg::Real, field}, operation, error)) {
                error = "op: value" + formatInt(field) + ": " + error;
                return false;
            }
        }
    } else {
        // Names are tried before numbers. With a numeric code the operands still follow that
        // code's form: "4 500" is the same as "wait 500", and is saved as the latter.
        const Form* form = formOfName(head);
        int32_t code = 0;
        if (!form && parseInt(head, code)) {
            form = formOfCode(code);
            if (!form) {
                error = "unknown operation code " + std::string(head) +
                        " (the general form is \"op <code> <busId> <value1> <value2> <value3> <value4>\")";
                return false;
            }
        }
        if (!form) {
            error = "unknown operation " + describe(head);
            return false;
        }
        operation.code = form->code;
        for (int i = 0; i < form->count; ++i) {
            // Tested only at the first optional operand, so the optional ones are present together
            // or absent together. Where optionalFrom equals count the loop never gets here with
            // that index, and a missing operand is reported by parseOperand.
            if (i >= form->optionalFrom && i == form->optionalFrom && (cursor.atEnd() || cursor.atQuote()))
                break;
            if (!parseOperand(cursor, form->operands[i], operation, error)) {
                error = std::string(form->name) + ": " + error;
                return false;
            }
        }
        // For names this check catches leftovers, as the 6 in "setint a 5 6". After a Text operand
        // the cursor is already at the end.
        if (hasOwnText(*form)) {
            if (!cursor.atEnd()) {
                error = std::string(form->name) + ": unexpected " + describe(cursor.rest());
                return false;
            }
            return true;
        }
    }
    // The optional text of an operation that has none of its own.
    if (cursor.atQuote()) {
        if (!cursor.quoted(operation.text)) {
            error = "the quoted text is not closed or holds a bad escape";
            return false;
        }
    }
    // Reached by the general form and by forms without a text of their own: "shot first" fails
    // here, while the same word in double quotes would have been stored as the text.
    if (!cursor.atEnd()) {
        error = "unexpected " + describe(cursor.rest()) + " (a text must be in double quotes)";
        return false;
    }
    return true;
}

// Parses one line into an operation that Save can write again. empty is set for blank and
// comment lines (nothing to add).
bool parseLine(std::string_view line, CVantorScript::op& operation, bool& empty, std::string& error)
{
    if (!parseFields(line, operation, empty, error))
        return false;
    if (empty)
        return true;
    // Measures the line that would be written, not the one that was read: escapes, or a change to
    // the general form, can make it longer.
    const std::string written = CVantorScript::OpToString(operation);
    const std::string why = tooLongToSave(written.size());
    if (!why.empty()) {
        error = written.substr(0, written.find(' ')) + ": " + why;
        return false;
    }
    return true;
}

// -0 counts as 0: both are written "0", so telling them apart here would make the record's line
// change from one save to the next.
bool isZero(const CVantorScript::Value& value)
{
    return value.real == 0.0 && value.integer == 0;
}

// True when the short form of the operation's code holds everything the record holds.
bool fitsForm(const Form& form, const CVantorScript::op& operation)
{
    bool usesBusId = false;
    // Indexed by value number, 1 to 4; slot 0 stays unused.
    bool usesValue[5] = {};
    for (int i = 0; i < form.count; ++i) {
        const Operand& operand = form.operands[i];
        switch (operand.kind) {
        case Arg::BusId: usesBusId = true; break;
        case Arg::Real: usesValue[operand.field] = true; break;
        case Arg::Int:
        case Arg::Wait: {
            // Written as its integer view, which reads back with the real view equal to it; a real
            // view that holds more (a fraction or a number beyond 32 bits, as the general form can
            // give) needs the general form.
            const CVantorScript::Value& value = valueField(operation, operand.field);
            // A wait with real 1.5 and integer 1 would be written "wait 1" and lose the half. NaN
            // also fails this comparison.
            if (value.real != static_cast<double>(value.integer))
                return false;
            usesValue[operand.field] = true;
            break;
        }
        case Arg::Name:
            if (!isName(operation.text))
                return false;
            break;
        case Arg::Text:
            if (operation.text.empty())
                return false;
            break;
        }
    }
    // The short line would read back with bus id -1, so an hmove with bus id 7 takes the general
    // form.
    if (!usesBusId && operation.busId != -1)
        return false;
    for (int field = 1; field <= 4; ++field) {
        const CVantorScript::Value& value = valueField(operation, field);
        // A value the form does not mention would be lost, for instance a value3 of 5 on a zoom
        // move.
        if (!usesValue[field] && !isZero(value))
            return false;
        // Save refuses such records before it builds their line; this covers OpToString being
        // called directly.
        if (usesValue[field] && !std::isfinite(value.real))
            return false;
    }
    return true;
}

// The counterpart of parseOperand. Call it only after fitsForm has accepted the record: Int and
// Wait operands write the integer view alone, which loses nothing only because that check found
// both views equal.
std::string operandText(const Operand& operand, const CVantorScript::op& operation)
{
    switch (operand.kind) {
    case Arg::BusId: return formatInt(operation.busId);
    case Arg::Real: return formatReal(valueField(operation, operand.field).real);
    case Arg::Int: return formatInt(valueField(operation, operand.field).integer);
    case Arg::Wait:
        return operation.value1.integer == -1 ? std::string("idle") : formatInt(operation.value1.integer);
    case Arg::Name: return operation.text;
    case Arg::Text: return textOperand(operation.text);
    }
    return std::string();
}

std::string codeText(int32_t code)
{
    // Codes from 0 to 4095 are written in decimal, others as eight hex digits: 2048 stays "2048",
    // 8192 becomes "0x00002000" and -1 becomes "0xFFFFFFFF".
    if (code < 0 || code >= 0x1000) {
        static const char hex[] = "0123456789ABCDEF";
        // Shifting the unsigned copy brings in zeros from the left, also for negative codes.
        const auto u = static_cast<uint32_t>(code);
        std::string out = "0x";
        for (int shift = 28; shift >= 0; shift -= 4)
            out += hex[(u >> shift) & 15];
        return out;
    }
    return formatInt(code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value and op
// ---------------------------------------------------------------------------------------------

void CVantorScript::Value::SetReal(double value)
{
    real = value;
    // The cast at the end is undefined for numbers outside the 32-bit range, so those are sorted
    // out first. -2.7 gives -2, 3e9 gives 2147483647, and NaN or an infinity gives 0 while real
    // keeps it.
    if (!std::isfinite(value))
        integer = 0;
    else if (value >= 2147483647.0)
        integer = std::numeric_limits<int32_t>::max();
    else if (value <= -2147483648.0)
        integer = std::numeric_limits<int32_t>::min();
    else
        integer = static_cast<int32_t>(value);
}

// A double holds every 32-bit integer exactly, so the two views are equal afterwards.
void CVantorScript::Value::SetInt(int32_t value)
{
    integer = value;
    real = value;
}

// Two NaN count as equal, so a record always equals its own copy.
bool CVantorScript::Value::operator==(const Value& other) const
{
    return integer == other.integer &&
           (real == other.real || (std::isnan(real) && std::isnan(other.real)));
}

// Leaves next out because equal records in two scripts sit at different addresses and so link to
// different ones.
bool CVantorScript::op::operator==(const op& other) const
{
    return code == other.code && busId == other.busId && value1 == other.value1 && value2 == other.value2 &&
           value3 == other.value3 && value4 == other.value4 && text == other.text;
}

// ---------------------------------------------------------------------------------------------
// CVantorScript
// ---------------------------------------------------------------------------------------------

CVantorScript::CVantorScript() = default;

CVantorScript::CVantorScript(const CVantorScript& other)
{
    *this = other;
}

CVantorScript& CVantorScript::operator=(const CVantorScript& other)
{
    if (this == &other)
        return *this;
    // The copies are built aside and swapped in, so an allocation that fails here leaves the old
    // list as it was.
    std::vector<std::unique_ptr<op>> copy;
    copy.reserve(other.m_ops.size());
    for (const auto& operation : other.m_ops)
        copy.push_back(std::make_unique<op>(*operation));
    m_ops.swap(copy);
    // The copied records still carry next pointers into the other script, which would dangle once
    // that script goes away.
    relink();
    m_lastError = other.m_lastError;
    return *this;
}

CVantorScript::CVantorScript(CVantorScript&& other) noexcept
    : m_ops(std::move(other.m_ops)), m_lastError(std::move(other.m_lastError))
{
    // Moving the vector keeps the records at their heap addresses, so their next links stay right
    // without relink. Clearing makes the source surely empty.
    other.m_ops.clear();
}

CVantorScript& CVantorScript::operator=(CVantorScript&& other) noexcept
{
    // Without this test a self-move would clear the script's own list.
    if (this != &other) {
        m_ops = std::move(other.m_ops);
        other.m_ops.clear();
        m_lastError = std::move(other.m_lastError);
    }
    return *this;
}

CVantorScript::~CVantorScript() = default;

// Rebuilds every next from the order in m_ops, which owns the records; next is only a view of that
// order. Needed after any change to the list except the append in AddOp, which links by itself.
void CVantorScript::relink()
{
    for (size_t i = 0; i < m_ops.size(); ++i)
        m_ops[i]->next = i + 1 < m_ops.size() ? m_ops[i + 1].get() : nullptr;
}

bool CVantorScript::Load(DynStream* stream)
{
    m_lastError.clear();
    if (!stream) {
        m_lastError = "no script file to read from";
        return false;
    }
    // Parsed records wait here until the whole stream has been read, so a bad line near the end
    // leaves the script untouched.
    std::vector<std::unique_ptr<op>> loaded;
    LineReader reader(stream);
    std::string line;
    for (;;) {
        const int rc = reader.next(line);
        if (rc == 0)
            break;
        if (rc < 0) {
            m_lastError = reader.error();
            return false;
        }
        auto operation = std::make_unique<op>();
        bool empty = false;
        std::string error;
        if (!parseLine(line, *operation, empty, error)) {
            m_lastError = at(reader.lineNumber()) + error;
            return false;
        }
        if (!empty)
            loaded.push_back(std::move(operation));
    }
    // Growing the vector moves the owning pointers, not the records, so addresses handed out
    // earlier stay good. relink then joins the old last record to the first new one.
    for (auto& operation : loaded)
        m_ops.push_back(std::move(operation));
    relink();
    return true;
}

bool CVantorScript::Save(DynStream* stream) const
{
    m_lastError.clear();
    if (!stream) {
        m_lastError = "no script file to write to";
        return false;
    }
    // The whole file is built in memory before anything is written, so a bad record found late
    // leaves the stream untouched. The leading # makes this line a comment when it is loaded.
    std::string text = "# VANTORmodular recording script: one operation per line\n";
    for (size_t i = 0; i < m_ops.size(); ++i) {
        // A value that is not a number has no text that reads back; refuse rather than write a
        // file that cannot be loaded.
        const op& operation = *m_ops[i];
        // Checks all four values, including those the operation does not use.
        for (const Value* value : {&operation.value1, &operation.value2, &operation.value3, &operation.value4}) {
            if (!std::isfinite(value->real)) {
                m_lastError = "operation " + formatInt(static_cast<int64_t>(i) + 1) + " holds a value that is not a number";
                return false;
            }
        }
        const std::string line = OpToString(operation);
        // Records can come from AddOp or be changed in place, without passing parseLine, so the
        // length is checked here too.
        const std::string why = tooLongToSave(line.size());
        if (!why.empty()) {
            m_lastError = "operation " + formatInt(static_cast<int64_t>(i) + 1) + ": " + why;
            return false;
        }
        text += line;
        text += '\n';
    }
    // Flushing brings out a failure of buffered data while it can still be reported. The stream
    // stays open for the caller.
    if (!write(stream, text) || dyn_fflush(stream) != 0) {
        m_lastError = "the script file cannot be written";
        return false;
    }
    return true;
}

void CVantorScript::ClearOps()
{
    // Destroys the records, so pointers from AddOp, GetOp and next must not be used afterwards.
    m_ops.clear();
}

bool CVantorScript::AddOpFromString(const char* line)
{
    m_lastError.clear();
    if (!line) {
        m_lastError = "no line given";
        return false;
    }
    const std::string_view text(line);
    // Limits the line as given; parseLine separately limits the line that would be saved, so
    // either can refuse.
    if (text.size() > kMaxLineLength) {
        m_lastError = "the line is longer than " + formatInt(static_cast<int64_t>(kMaxLineLength)) + " characters";
        return false;
    }
    op operation;
    bool empty = false;
    if (!parseLine(text, operation, empty, m_lastError))
        return false;
    if (!empty)
        AddOp(operation);
    return true;
}

CVantorScript::op* CVantorScript::AddOp(const op& operation)
{
    // Copied before the list changes, so the argument may be a record of this same script.
    auto copy = std::make_unique<op>(operation);
    copy->next = nullptr;
    op* added = copy.get();
    m_ops.push_back(std::move(copy));
    // Only the former last record needs a new link; the rest of the chain is unchanged.
    if (m_ops.size() > 1)
        m_ops[m_ops.size() - 2]->next = added;
    return added;
}

unsigned long CVantorScript::GetOpCnt() const
{
    return static_cast<unsigned long>(m_ops.size());
}

// The record can be changed even through a const script.
CVantorScript::op* CVantorScript::GetOp(unsigned long index) const
{
    return index < m_ops.size() ? m_ops[index].get() : nullptr;
}

std::string CVantorScript::OpToString(const op& operation)
{
    const Form* form = formOfCode(operation.code);
    // The short form is used only when it loses nothing; otherwise the record falls through to the
    // general form below.
    if (form && fitsForm(*form, operation)) {
        std::string line = form->name;
        // A resume point whose angles were never filled in is written bare.
        const bool bare = form->optionalFrom == 0 && isZero(operation.value1) && isZero(operation.value2);
        // A bare resume can still get its quoted text below, and parseFields accepts a quote in
        // place of the angles. For forms without operands bare makes no difference.
        for (int i = 0; i < form->count && !bare; ++i) {
            line += ' ';
            line += operandText(form->operands[i], operation);
        }
        if (!hasOwnText(*form) && !operation.text.empty()) {
            line += ' ';
            line += quote(operation.text);
        }
        return line;
    }
    // Writes the real views only; on reading, SetReal derives the integer views again. The zeros
    // are written too, because the parser requires all four values.
    std::string line = "op " + codeText(operation.code) + ' ' + formatInt(operation.busId);
    for (int field = 1; field <= 4; ++field) {
        line += ' ';
        line += formatReal(valueField(operation, field).real);
    }
    if (!operation.text.empty()) {
        line += ' ';
        line += quote(operation.text);
    }
    return line;
}

// Compares records by position and ignores the last error.
bool CVantorScript::operator==(const CVantorScript& other) const
{
    if (m_ops.size() != other.m_ops.size())
        return false;
    for (size_t i = 0; i < m_ops.size(); ++i) {
        if (*m_ops[i] != *other.m_ops[i])
            return false;
    }
    return true;
}

const char* CVantorScript::LastError() const
{
    // The pointer holds only until the message changes, which Load, Save and AddOpFromString do at
    // their start, even when they succeed.
    return m_lastError.c_str();
}
