// UTF-8 and wide strings (UTF-32, or UTF-16 where wchar_t has 16 bits), converted without the C
// locale, so the result never depends on what locale a host has set.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <string>

namespace platform {

// UTF-8 of length wide characters. Code points that are no characters (surrogates outside a
// pair, values beyond U+10FFFF) become U+FFFD, or make the conversion fail when strict is true.
PLATFORM_EXPORT bool WideToUtf8(const wchar_t* text, size_t length, std::string& out, bool strict);
// Wide string of UTF-8 bytes. Every byte that does not start a well-formed sequence becomes
// U+FFFD, or makes the conversion fail when strict is true.
PLATFORM_EXPORT bool Utf8ToWide(const char* text, size_t length, std::wstring& out, bool strict);

}  // namespace platform
