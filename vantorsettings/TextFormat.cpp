#include "vantorsettings/TextFormat.h"

#include "platform/stream.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vantortext {

std::string_view trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool parseReal(std::string_view text, double& value)
{
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == '-')
            return false;
    }
    if (text.empty())
        return false;
    // from_chars reads the same everywhere: no locale, no hexadecimal floats in general format.
    double parsed = 0.0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseInt(std::string_view text, int32_t& value)
{
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, magnitude, base);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    int64_t signedValue;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull)
            return false;
        // The 32-bit pattern: 0xFFFFFFFF is -1, 0x80000002 the operation code.
        signedValue = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        if (negative)
            signedValue = -signedValue;
    } else {
        if (magnitude > 0x80000000ull)
            return false;
        signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    }
    if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

bool parseBool(std::string_view text, bool& value)
{
    text = trim(text);
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "true" || lower == "yes" || lower == "on" || lower == "1") {
        value = true;
        return true;
    }
    if (lower == "false" || lower == "no" || lower == "off" || lower == "0") {
        value = false;
        return true;
    }
    return false;
}

std::string formatReal(double value)
{
    if (value == 0.0)
        return "0";  // also for -0, which would read back as 0 anyway
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatInt(int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string quote(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\x";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

bool unquote(std::string_view text, std::string& value, size_t& consumed)
{
    value.clear();
    if (text.empty() || text.front() != '"')
        return false;
    const auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            consumed = i + 1;
            return true;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '"': value += '"'; break;
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'x': {
            if (i + 2 >= text.size())
                return false;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return false;  // a 0 byte would cut the text short for every C caller
            value += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

std::string describe(std::string_view text)
{
    text = trim(text);
    if (text.empty())
        return "the value is missing";
    std::string shown(text.substr(0, 40));
    if (text.size() > 40)
        shown += "...";
    return quote(shown);
}

std::string tooLongToSave(size_t lineLength)
{
    if (lineLength <= kMaxLineLength)
        return std::string();
    return "the text is too long to be saved (its line would hold " + formatInt(static_cast<int64_t>(lineLength)) +
           " characters with its escapes, at most " + formatInt(static_cast<int64_t>(kMaxLineLength)) + ")";
}

bool splitAssignment(std::string_view line, std::string& key, std::string& value, bool& quoted,
                     std::string& error)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        error = "expected \"key = value\", found " + describe(line);
        return false;
    }
    key = std::string(trim(line.substr(0, equals)));
    if (key.empty()) {
        error = "the key before '=' is missing";
        return false;
    }
    std::string_view rest = trim(line.substr(equals + 1));
    quoted = false;
    if (!rest.empty() && rest.front() == '"') {
        size_t consumed = 0;
        if (!unquote(rest, value, consumed)) {
            error = "'" + key + "': the quoted text is not closed or holds a bad escape";
            return false;
        }
        const std::string_view after = trim(rest.substr(consumed));
        if (!after.empty() && after.front() != '#') {
            error = "'" + key + "': unexpected text after the closing quote";
            return false;
        }
        quoted = true;
        return true;
    }
    const size_t hash = rest.find('#');
    value = std::string(trim(rest.substr(0, hash)));
    return true;
}

bool isBlankOrComment(std::string_view line)
{
    line = trim(line);
    return line.empty() || line.front() == '#';
}

int LineReader::next(std::string& line)
{
    const int rc = dyn_freadline(m_stream, line, kMaxLineLength);
    if (rc == 0)
        return 0;
    ++m_line;
    if (rc == -2) {
        m_error = at(m_line) + "the line is longer than " + formatInt(static_cast<int64_t>(kMaxLineLength)) +
                  " characters (not a text file?)";
        return -1;
    }
    if (rc < 0) {
        m_error = m_stream ? at(m_line) + "the file cannot be read" : "no file to read from";
        return -1;
    }
    if (line.find('\0') != std::string::npos) {
        m_error = at(m_line) + "the line holds a zero byte (not a text file?)";
        return -1;
    }
    return 1;
}

namespace {

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace

bool readStructured(DynStream* stream, const StructuredHandlers& handlers, std::string& error)
{
    if (!stream) {
        error = "no file to read from";
        return false;
    }
    LineReader reader(stream);
    std::string line;
    bool inBlock = false;
    int blockLine = 0;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    for (;;) {
        const int rc = reader.next(line);
        if (rc < 0) {
            error = reader.error();
            return false;
        }
        if (rc == 0)
            break;
        if (isBlankOrComment(line))
            continue;
        std::string_view text = trim(line);
        const size_t hash = text.find('#');
        if (inBlock) {
            // Rows hold numbers only, so a '#' always starts a comment there.
            text = trim(text.substr(0, hash));
            if (text == "}") {
                inBlock = false;
                std::string message;
                if (!handlers.onBlock(header, rows, message)) {
                    error = at(blockLine) + message;
                    return false;
                }
                continue;
            }
            if (text.find_first_of("{}=") != std::string_view::npos) {
                error = at(reader.lineNumber()) + "expected a row of numbers or '}' closing the table \"" +
                        header.front() + "\" of line " + formatInt(blockLine);
                return false;
            }
            rows.push_back(words(text));
            continue;
        }
        const size_t equals = text.find('=');
        const size_t brace = text.find('{');
        if (brace != std::string_view::npos && (equals == std::string_view::npos || brace < equals)) {
            const std::string_view before = trim(text.substr(0, brace));
            const std::string_view after = trim(text.substr(brace + 1));
            if (before.empty() || (!after.empty() && after.front() != '#')) {
                error = at(reader.lineNumber()) + "a table starts with its name and ends its line with '{'";
                return false;
            }
            header = words(before);
            rows.clear();
            inBlock = true;
            blockLine = reader.lineNumber();
            continue;
        }
        std::string key;
        std::string value;
        bool quoted = false;
        std::string message;
        if (!splitAssignment(text, key, value, quoted, message) || !handlers.onAssignment(key, value, quoted, message)) {
            error = at(reader.lineNumber()) + message;
            return false;
        }
    }
    if (inBlock) {
        error = at(blockLine) + "the table \"" + header.front() + "\" is not closed by '}' (is the file cut short?)";
        return false;
    }
    return true;
}

bool write(DynStream* stream, std::string_view text)
{
    if (!stream)
        return false;
    const std::string copy(text);
    return dyn_fprintf(stream, "%s", copy.c_str()) >= 0;
}

std::string at(int line)
{
    return "line " + formatInt(line) + ": ";
}

}  // namespace vantortext
