// Shared output streams (the "crossfeed" services).
//
// A DynStream wraps a FILE, a mutex and whether the stream owns the FILE. Every call holds the
// mutex for the whole write, so the text of one call never interleaves with another call's.
//
// Orientation: the streams are narrow (byte) streams holding UTF-8 text. dyn_fwprintf formats its
// wide text in memory and writes it as UTF-8 bytes, so narrow and wide calls can be mixed on one
// stream. Only a FILE that was already wide-oriented when it was attached (someone called
// fwprintf on it) is written wide: dyn_fwprintf then uses vfwprintf, and dyn_fprintf decodes its
// UTF-8 text and writes wide characters.
#include "platform/stream.h"

#include "platform/utf8.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>

struct DynStream {
    FILE* file = nullptr;
    bool owns = false;
    std::mutex mutex;
};

namespace {

// ---------------------------------------------------------------------------------------------
// Format rewriting: the length modifiers "I64" (as "ll") and "I32" (as none) of the other system
// ---------------------------------------------------------------------------------------------

template <typename C>
bool isSpecChar(C c)
{
    // Positional argument ("1$"), flags, field width, precision, '*'.
    switch (c) {
    case C('-'): case C('+'): case C(' '): case C('#'): case C('\''):
    case C('0'): case C('1'): case C('2'): case C('3'): case C('4'):
    case C('5'): case C('6'): case C('7'): case C('8'): case C('9'):
    case C('.'): case C('*'): case C('$'):
        return true;
    default:
        return false;
    }
}

// Rewrites the format into out when it holds an "I64" or "I32" length modifier inside a
// conversion directive; false (out untouched) when the format can be used as it is.
template <typename C>
bool rewriteFormat(const C* format, std::basic_string<C>& out)
{
    bool any = false;
    for (const C* p = format; *p; ++p) {
        if (*p == C('I')) {
            any = true;
            break;
        }
    }
    if (!any)
        return false;

    std::basic_string<C> result;
    bool changed = false;
    const C* p = format;
    while (*p) {
        if (*p != C('%')) {
            result += *p++;
            continue;
        }
        result += *p++;  // '%'
        if (*p == C('%')) {  // "%%": literal percent sign
            result += *p++;
            continue;
        }
        while (*p && isSpecChar(*p))
            result += *p++;
        if (p[0] == C('I') && p[1] == C('6') && p[2] == C('4')) {
            result += C('l');
            result += C('l');
            p += 3;
            changed = true;
        } else if (p[0] == C('I') && p[1] == C('3') && p[2] == C('2')) {
            p += 3;
            changed = true;
        }
        // The next character (length modifier or conversion) belongs to the directive; copy
        // it here so that a '%' conversion ("%5%") is not taken for the start of another one.
        if (*p)
            result += *p++;
    }
    if (!changed)
        return false;
    out.swap(result);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Formatting into memory
// ---------------------------------------------------------------------------------------------

// vsnprintf into out; false on a formatting error.
bool formatNarrow(std::string& out, const char* format, va_list args)
{
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return false;
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
        return true;
    }
    out.assign(static_cast<size_t>(n) + 1, '\0');
    va_copy(copy, args);
    const int m = std::vsnprintf(&out[0], out.size(), format, copy);
    va_end(copy);
    if (m < 0)
        return false;
    out.resize(static_cast<size_t>(m));
    return true;
}

// vswprintf into out, growing the buffer until the text fits. vswprintf does not tell a buffer
// that is too small from a conversion error, so the buffer stops growing at a generous bound.
bool formatWide(std::wstring& out, const wchar_t* format, va_list args)
{
    constexpr size_t kMaxChars = size_t(1) << 24;
    size_t size = 512;
    for (;;) {
        out.assign(size, L'\0');
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(&out[0], size, format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < size) {
            out.resize(static_cast<size_t>(n));
            return true;
        }
        if (size >= kMaxChars)
            return false;
        size *= 2;
    }
}

void trimCarriageReturn(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

int normalise(int rc)
{
    return rc < 0 ? -1 : rc;
}

DynStream* wrap(FILE* file, bool owns)
{
    DynStream* stream = new (std::nothrow) DynStream;
    if (!stream) {
        if (owns)
            std::fclose(file);
        return nullptr;
    }
    stream->file = file;
    stream->owns = owns;
    return stream;
}

// Writes narrow (UTF-8) text held in memory to the stream, honouring its orientation. The caller
// holds the stream's mutex.
bool writeNarrowText(FILE* file, const std::string& text)
{
    if (std::fwide(file, 0) > 0) {
        std::wstring wide;
        platform::Utf8ToWide(text.data(), text.size(), wide, false);
        return std::fputws(wide.c_str(), file) >= 0;
    }
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

DynStream* dyn_fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    FILE* file = std::fopen(path, mode);
    if (!file)
        return nullptr;
    return wrap(file, true);
}

DynStream* dyn_wfopen(const wchar_t* path, const wchar_t* mode)
{
    if (!path || !mode)
        return nullptr;
    std::string narrowPath;
    std::string narrowMode;
    try {
        if (!platform::WideToUtf8(path, std::wcslen(path), narrowPath, true) ||
            !platform::WideToUtf8(mode, std::wcslen(mode), narrowMode, true))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return dyn_fopen(narrowPath.c_str(), narrowMode.c_str());
}

DynStream* dyn_fattach(FILE* file)
{
    if (!file)
        return nullptr;
    return wrap(file, false);
}

int dyn_fclose(DynStream* stream)
{
    if (!stream)
        return -1;
    int rc;
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        rc = stream->owns ? std::fclose(stream->file) : std::fflush(stream->file);
        stream->file = nullptr;
    }
    delete stream;
    return rc == 0 ? 0 : -1;
}

int dyn_fflush(DynStream* stream)
{
    if (!stream)
        return -1;
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (!stream->file)
        return -1;
    return std::fflush(stream->file) == 0 ? 0 : -1;
}

namespace {

int vprintNarrow(DynStream* stream, const char* format, va_list args)
{
    try {
        std::string rewritten;
        const char* fmt = rewriteFormat(format, rewritten) ? rewritten.c_str() : format;

        std::lock_guard<std::mutex> lock(stream->mutex);
        if (!stream->file)
            return -1;
        if (std::fwide(stream->file, 0) > 0) {
            // A wide-oriented FILE: format in memory, write as wide characters.
            std::string text;
            if (!formatNarrow(text, fmt, args) || !writeNarrowText(stream->file, text))
                return -1;
            return static_cast<int>(text.size());
        }
        va_list copy;
        va_copy(copy, args);
        const int rc = std::vfprintf(stream->file, fmt, copy);
        va_end(copy);
        return normalise(rc);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int vprintWide(DynStream* stream, const wchar_t* format, va_list args)
{
    try {
        std::wstring rewritten;
        const wchar_t* fmt = rewriteFormat(format, rewritten) ? rewritten.c_str() : format;

        std::lock_guard<std::mutex> lock(stream->mutex);
        if (!stream->file)
            return -1;
        if (std::fwide(stream->file, 0) > 0) {
            va_list copy;
            va_copy(copy, args);
            const int rc = std::vfwprintf(stream->file, fmt, copy);
            va_end(copy);
            return normalise(rc);
        }
        // Narrow or not yet oriented: write the text as UTF-8 bytes, which keeps (or makes) the
        // stream narrow so that dyn_fprintf goes on working.
        std::wstring wide;
        if (!formatWide(wide, fmt, args))
            return -1;
        std::string text;
        platform::WideToUtf8(wide.data(), wide.size(), text, false);
        if (!writeNarrowText(stream->file, text))
            return -1;
        return static_cast<int>(wide.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

int dyn_fprintf(DynStream* stream, const char* format, ...)
{
    if (!stream || !format)
        return -1;
    va_list args;
    va_start(args, format);
    const int rc = vprintNarrow(stream, format, args);
    va_end(args);
    return rc;
}

int dyn_fwprintf(DynStream* stream, const wchar_t* format, ...)
{
    if (!stream || !format)
        return -1;
    va_list args;
    va_start(args, format);
    const int rc = vprintWide(stream, format, args);
    va_end(args);
    return rc;
}

int dyn_freadline(DynStream* stream, std::string& line, size_t maxLength)
{
    line.clear();
    if (!stream)
        return -1;
    try {
        std::lock_guard<std::mutex> lock(stream->mutex);
        FILE* file = stream->file;
        if (!file)
            return -1;
        const bool wide = std::fwide(file, 0) > 0;
        bool any = false;
        bool tooLong = false;
        for (;;) {
            std::string bytes;
            if (wide) {
                const wint_t c = std::fgetwc(file);
                if (c == WEOF)
                    break;
                any = true;
                if (c == L'\n')
                    return tooLong ? -2 : (trimCarriageReturn(line), 1);
                const wchar_t character = static_cast<wchar_t>(c);
                platform::WideToUtf8(&character, 1, bytes, false);
            } else {
                const int c = std::getc(file);
                if (c == EOF)
                    break;
                any = true;
                if (c == '\n')
                    return tooLong ? -2 : (trimCarriageReturn(line), 1);
                bytes += static_cast<char>(c);
            }
            if (line.size() + bytes.size() > maxLength)
                tooLong = true;
            else
                line += bytes;
        }
        if (std::ferror(file))
            return -1;
        if (tooLong)
            return -2;
        trimCarriageReturn(line);
        return any ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
