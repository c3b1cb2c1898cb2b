/*
 * Converts between wide strings and UTF-8 one code point at a time: a decoding loop reads and
 * checks a code point, then hands it to the append helper of the other encoding. The helpers check
 * nothing, so the loops must replace surrogates and values out of range first. A strict failure
 * leaves the part converted so far in out.
 */
#include "platform/utf8.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a checked code point. The lead byte tells the length and each later byte carries six
// bits: 0x20AC becomes E2 82 AC.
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

// Makes a surrogate pair where wchar_t has 16 bits: 0x1F600 less 0x10000 is 0xF600, which gives
// 0xD83D and 0xDE00.
void AppendWide(std::wstring& out, char32_t cp)
{
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

}  // namespace

bool WideToUtf8(const wchar_t* text, size_t length, std::string& out, bool strict)
{
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        if (sizeof(wchar_t) == 2) {
            // A signed 16-bit wchar_t would extend its sign in the cast and miss the ranges below.
            cp &= 0xFFFF;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length) {
                const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Catches halves left unpaired above; with a 32-bit wchar_t two surrogates in a row are
        // not joined and both end here.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            if (strict)
                return false;
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

bool Utf8ToWide(const char* text, size_t length, std::wstring& out, bool strict)
{
    out.clear();
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        size_t need = 0;
        char32_t cp = 0;
        // Smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is refused as
        // overlong.
        char32_t min = 0;
        if (b < 0x80) {
            AppendWide(out, b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            need = 1; cp = b & 0x1F; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            need = 2; cp = b & 0x0F; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            need = 3; cp = b & 0x07; min = 0x10000;
        } else {
            if (strict)
                return false;
            AppendWide(out, kReplacement);
            ++i;
            continue;
        }
        // The lead byte counts too, so a sequence cut off by the end is not read past length.
        bool ok = length - i > need;
        for (size_t k = 1; ok && k <= need; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (strict)
                return false;
            AppendWide(out, kReplacement);
            // Steps over one byte only, as the next may start a sequence: E2 82 41 gives two
            // U+FFFD and then A.
            ++i;
            continue;
        }
        AppendWide(out, cp);
        i += need + 1;
    }
    return true;
}

}  // namespace platform
