// Shared output streams: opened by one module and written by all. Each call is atomic with
// respect to the others (it holds the stream's lock for the whole write, so the text of one call
// never interleaves with another's); callers that need several calls to stay together take a
// lock of their own.
//
// A stream is a narrow (byte) stream holding UTF-8 text. dyn_fwprintf formats its wide text in
// memory and writes it as UTF-8 bytes, so narrow and wide calls may be mixed on one stream. Only a
// FILE that is already wide-oriented when attached (someone called fwprintf on it) is written
// wide; dyn_fprintf then decodes its UTF-8 text and writes wide characters.
//
// Every function returns -1 (null for the openers) on a null stream or a failure; none crashes.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdio>
#include <string>

struct DynStream;

// Opens path with an fopen mode; null when that fails.
PLATFORM_EXPORT DynStream* dyn_fopen(const char* path, const char* mode);
// As dyn_fopen; path and mode are converted to UTF-8 (no dependency on the C locale). Null when
// either holds an invalid code point.
PLATFORM_EXPORT DynStream* dyn_wfopen(const wchar_t* path, const wchar_t* mode);
// Wraps an open FILE (stdout, a test's temporary file); dyn_fclose flushes it but leaves it open.
PLATFORM_EXPORT DynStream* dyn_fattach(FILE* file);
// Closes (or, for an attached FILE, flushes) and frees the stream: 0, or -1 on failure.
PLATFORM_EXPORT int dyn_fclose(DynStream* stream);
// 0, or -1 on failure.
PLATFORM_EXPORT int dyn_fflush(DynStream* stream);
// printf-style. Besides the standard conversions it takes the length modifier "I64"
// ("%I64d", "%I64x") of formats written for the other system, as "ll", and "I32" as no modifier;
// "%%I64d" stays literal text. Returns the number of bytes written, or -1.
PLATFORM_EXPORT int dyn_fprintf(DynStream* stream, const char* format, ...);
// wprintf-style, with the same "I64" and "I32" modifiers. A "%s" argument is converted by the
// C library under the current locale; "%ls" is not. Returns the number of wide characters
// formatted (written as their UTF-8 bytes on a narrow stream), or -1.
PLATFORM_EXPORT int dyn_fwprintf(DynStream* stream, const wchar_t* format, ...);

// Reads the next line of a stream opened for reading into line, without its "\n" and without a
// "\r" right before it (files written on the other system end their lines with both). Answers 1
// when a line was read (the last line of a stream may lack its "\n"), 0 at the end of the stream
// (line empty), -1 on a null stream or a read error, -2 when the line holds more than maxLength
// bytes (line holds its first maxLength bytes; the rest of that line is skipped, so the next call
// reads the line after it). The bytes are passed on as they are, UTF-8 or not.
PLATFORM_EXPORT int dyn_freadline(DynStream* stream, std::string& line, size_t maxLength);
