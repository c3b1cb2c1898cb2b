/*
 * Converts typed text to numbers and numbers to text through the C library, with the calling
 * thread's locale switched only around the library calls. FormatText passes its arguments on to
 * FormatArguments, which sizes the output.
 */
#include "headapp/NumberText.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <string>
#include <vector>

namespace vantormodular {

namespace {

// Switches the calling thread to the C locale for the lifetime of the object.
class CLocaleScope {
public:
    // uselocale affects just this thread, where setlocale would change the whole process. The
    // locale object is created once and shared by later scopes. If creating it fails, m_previous
    // stays null and the destructor restores nothing.
    CLocaleScope()
    {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (cLocale)
            m_previous = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    // A copy would restore the previous locale a second time, possibly in the middle of another
    // scope.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

QString FormatArguments(const char* format, va_list arguments)
{
    CLocaleScope scope;
    // vsnprintf uses up the list it is given; the copy keeps the original usable for a second
    // pass.
    va_list copy;
    va_copy(copy, arguments);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return QString();
    // The length leaves out the terminating null: 255 characters fit into small, 256 need the
    // vector of 257.
    if (static_cast<size_t>(length) < sizeof small)
        return QString::fromUtf8(small, length);
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, arguments);
    return QString::fromUtf8(large.data(), length);
}

}  // namespace

double ReadNumber(const QString& text, bool* finite)
{
    const std::wstring wide = text.toStdWString();
    double value = 0.0;
    {
        CLocaleScope scope;
        value = std::wcstod(wide.c_str(), nullptr);
    }
    const bool isFinite = std::isfinite(value);
    if (finite)
        *finite = isFinite;
    return isFinite ? value : 0.0;
}

int ReadInteger(const QString& text)
{
    const std::wstring wide = text.toStdWString();
    long value = 0;
    {
        CLocaleScope scope;
        value = std::wcstol(wide.c_str(), nullptr, 10);
    }
    // Where long has 64 bits, "3000000000" is read in full and cut to 2147483647 here. Beyond
    // long, wcstol itself returns its limit, which ends in the same clamp.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

QString FormatText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const QString text = FormatArguments(format, arguments);
    va_end(arguments);
    return text;
}

int TruncateToInt(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    // The cast cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(value);
}

}  // namespace vantormodular
