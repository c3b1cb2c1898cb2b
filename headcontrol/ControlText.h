// Text of the control library: wide strings of the host and the UTF-8 that the file system,
// the log and standard output get, and printf-style formatting into a string.
//
// Host text only ever travels as an argument: nothing here uses a host's string as a format.
#pragma once

#include <string>

namespace headcontrol {

// UTF-8 of a wide string. Code points that are no characters (surrogates, beyond U+10FFFF)
// become U+FFFD, so the text can always be shown.
std::string Utf8(const std::wstring& text);
std::string Utf8(const wchar_t* text);
// UTF-8 of a wide string for the file system: false (out untouched) when the text holds a code
// point that is no character, which no file name can hold.
bool Utf8Path(const std::wstring& text, std::string& out);
// The wide string of UTF-8 bytes; false when they are not valid UTF-8.
bool WideOfUtf8(const std::string& text, std::wstring& out);
// The wide string of UTF-8 text, invalid bytes shown as U+FFFD.
std::wstring Wide(const std::string& text);

// printf-style formatting of our own formats (never host text) into a string; numbers in the
// C locale whatever locale the host has set.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace headcontrol
