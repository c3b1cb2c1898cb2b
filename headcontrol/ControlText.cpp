/*
 * Converts text between wide strings and UTF-8 through the platform layer, and formats
 * printf-style text with C-locale numbers. The lenient conversions return whatever text results;
 * the strict ones return false and leave the caller's string as it was. Formatting switches the
 * locale of the calling thread only and puts it back on return.
 */
#include "headcontrol/ControlText.h"

#include "platform/utf8.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <vector>

namespace headcontrol {

namespace {

// The C locale, for numbers that read the same whatever locale the host has set.
locale_t CLocale()
{
    // Created once, on first use, and never freed; null if newlocale fails.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Puts the calling thread into the C locale for its lifetime.
class CLocaleScope {
public:
    // Null when there is no C locale, and the destructor then restores nothing. A thread without a
    // locale of its own yields LC_GLOBAL_LOCALE, which is not null and so is restored.
    CLocaleScope() : m_previous(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

}  // namespace

std::string Utf8(const std::wstring& text)
{
    std::string out;
    platform::WideToUtf8(text.data(), text.size(), out, false);
    return out;
}

std::string Utf8(const wchar_t* text)
{
    return text ? Utf8(std::wstring(text)) : std::string();
}

bool Utf8Path(const std::wstring& text, std::string& out)
{
    std::string path;
    if (!platform::WideToUtf8(text.data(), text.size(), path, true))
        return false;
    out = std::move(path);
    return true;
}

bool WideOfUtf8(const std::string& text, std::wstring& out)
{
    std::wstring wide;
    if (!platform::Utf8ToWide(text.data(), text.size(), wide, true))
        return false;
    out = std::move(wide);
    return true;
}

std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    platform::Utf8ToWide(text.data(), text.size(), wide, false);
    return wide;
}

std::string Format(const char* format, ...)
{
    const CLocaleScope numbers;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    // A formatting error gives an empty string.
    if (length < 0) {
        va_end(copy);
        return text;
    }
    // length leaves out the terminating 0: 255 characters still fit in small, 256 take the second
    // pass.
    if (static_cast<size_t>(length) < sizeof small) {
        text.assign(small, static_cast<size_t>(length));
    } else {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, copy);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(copy);
    return text;
}

}  // namespace headcontrol
