// The text conventions that the settings, assembly, lens and script files share: numbers in the C
// locale whatever the process's locale, double-quoted texts with backslash escapes, "key = value"
// lines with '#' comments, and a line reader over a shared stream that counts lines for the
// messages. Internal to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct DynStream;

namespace vantortext {

// Longest line the files may hold; anything longer is not a settings file.
constexpr size_t kMaxLineLength = 4096;

std::string_view trim(std::string_view text);

// A finite decimal number ("45", "-0.5", "+1e3"); the whole text must be the number.
bool parseReal(std::string_view text, double& value);
// A whole number in the 32-bit range, decimal or hexadecimal with "0x" (a sign allowed before
// either); the whole text must be the number. A hexadecimal number up to 0xFFFFFFFF is taken as
// its 32-bit pattern, so operation codes such as 0x80000002 parse.
bool parseInt(std::string_view text, int32_t& value);
// "true", "false", "yes", "no", "on", "off", "1", "0", any case.
bool parseBool(std::string_view text, bool& value);

// The shortest text that reads back as the same double ("45", "0.1", "-1").
std::string formatReal(double value);
std::string formatInt(int64_t value);

// The text in double quotes with '"', '\\' and control characters escaped.
std::string quote(std::string_view text);
// Reads a quoted text at the start of text (which must begin with '"'); consumed is the length
// of the quoted part. False for an unclosed quote or an unknown escape.
bool unquote(std::string_view text, std::string& value, size_t& consumed);

// Why a text is not acceptable as a value of a kind, for messages: "\"abc\" is not a number".
std::string describe(std::string_view text);

// Why a line of that length cannot be saved, or empty when it can. Texts are saved quoted, where
// escapes make them up to four times as long; a line longer than the reader takes is neither
// written nor accepted on the way in, since it could not be read back.
std::string tooLongToSave(size_t lineLength);

// Splits "key = value   # comment" into key and value. A value in double quotes is unquoted (and
// quoted is set); otherwise it runs up to a '#' and is trimmed. False (error set) when there is
// no '=', no key, or a bad quoted text.
bool splitAssignment(std::string_view line, std::string& key, std::string& value, bool& quoted,
                     std::string& error);

// True for a line that holds nothing but blanks or a comment.
bool isBlankOrComment(std::string_view line);

// Reads a stream line by line, counting lines.
class LineReader {
public:
    explicit LineReader(DynStream* stream) : m_stream(stream) {}
    // 1 a line, 0 the end, -1 an error (error() says what).
    int next(std::string& line);
    int lineNumber() const { return m_line; }
    const std::string& error() const { return m_error; }

private:
    DynStream* m_stream;
    int m_line = 0;
    std::string m_error;
};

// Reads a file of "key = value" lines and table blocks:
//
//     key = value
//     calibration 1 {
//         0 0
//         1000 1003
//     }
//
// onAssignment gets each key and value; onBlock the words before '{' (name and arguments) and
// the rows of numbers (as texts) inside it. Each callback answers false with error set to stop
// the read. A block left open at the end of the file is an error (the file was cut short).
struct StructuredHandlers {
    std::function<bool(const std::string& key, const std::string& value, bool quoted, std::string& error)> onAssignment;
    std::function<bool(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                       std::string& error)> onBlock;
};
bool readStructured(DynStream* stream, const StructuredHandlers& handlers, std::string& error);

// Writes text (not a format) to the stream; false on a failure.
bool write(DynStream* stream, std::string_view text);

// "line 12: " prefix for messages.
std::string at(int line);

}  // namespace vantortext
