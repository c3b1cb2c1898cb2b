// Reading the number in a module's answer; shared by the drivers, not part of the library's
// interface.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace trelix_detail {

// The signed decimal number after an answer's letter, blanks before it allowed; false when
// there is none or it does not fit.
inline bool AnswerNumber(const char* text, int64_t& value)
{
    if (!text || !*text)
        return false;
    const char* begin = text + 1;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return false;
    value = number;
    return true;
}

}  // namespace trelix_detail
