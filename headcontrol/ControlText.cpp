#include "headcontrol/ControlText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <vector>

namespace headcontrol {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsCharacter(char32_t cp)
{
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Code point of one wchar_t (UTF-32 here; a 16-bit wchar_t would need surrogate pairs, which
// this platform does not have).
static_assert(sizeof(wchar_t) == 4, "wide strings are UTF-32 on this platform");

// Decodes one UTF-8 sequence at text[i]; advances i. False for an invalid sequence (i then
// steps over one byte).
bool DecodeUtf8(const std::string& text, size_t& i, char32_t& cp)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (i + length > text.size()) {
        ++i;
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || !IsCharacter(value)) {
        ++i;
        return false;
    }
    cp = value;
    i += length;
    return true;
}

// The C locale, for numbers that read the same whatever locale the host has set.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Puts the calling thread into the C locale for its lifetime.
class CLocaleScope {
public:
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
    out.reserve(text.size());
    for (wchar_t c : text) {
        const auto cp = static_cast<char32_t>(c);
        AppendUtf8(out, IsCharacter(cp) ? cp : kReplacement);
    }
    return out;
}

std::string Utf8(const wchar_t* text)
{
    return text ? Utf8(std::wstring(text)) : std::string();
}

bool Utf8Path(const std::wstring& text, std::string& out)
{
    std::string path;
    for (wchar_t c : text) {
        const auto cp = static_cast<char32_t>(c);
        if (!IsCharacter(cp))
            return false;
        AppendUtf8(path, cp);
    }
    out = std::move(path);
    return true;
}

bool WideOfUtf8(const std::string& text, std::wstring& out)
{
    std::wstring wide;
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!DecodeUtf8(text, i, cp))
            return false;
        wide += static_cast<wchar_t>(cp);
    }
    out = std::move(wide);
    return true;
}

std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        wide += static_cast<wchar_t>(DecodeUtf8(text, i, cp) ? cp : kReplacement);
    }
    return wide;
}

std::string Format(const char* format, ...)
{
    const CLocaleScope numbers;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (length < 0) {
        va_end(copy);
        return text;
    }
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
