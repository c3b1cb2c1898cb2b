// Numbers as the pages read them from typed text and write them into their fields. Both always
// work in the C locale: QApplication sets the process locale from LANG, and under a German locale
// the C library would read "0,5" as 0.5 and write decimal commas.
#pragma once

#include <QString>

namespace vantormodular {

// The number at the start of the text, read like wcstod: leading blanks are skipped, reading
// stops at the first character that does not fit, a text without a number gives 0. A reading
// that is not finite ("inf", "nan", "1e999") sets *finite to false (when given) and gives 0.
double ReadNumber(const QString& text, bool* finite = nullptr);
// The integer at the start of the text, read like wcstol in base 10, clamped to the range of int.
int ReadInteger(const QString& text);
// printf-style, in the C locale; the format is UTF-8.
QString FormatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// A double turned into an int the way a C cast would for values in range; values beyond the
// range of int (or not finite) are clamped instead of being undefined.
int TruncateToInt(double value);

}  // namespace vantormodular
