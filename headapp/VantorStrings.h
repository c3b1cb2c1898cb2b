// The numbered texts 201 to 247 of VANTORmodular, in the language of the desktop (the installed
// translator). Formats among them are printf formats, filled in the C locale (NumberText.h).
#pragma once

#include <QString>

namespace vantormodular {

constexpr int kFirstString = 201;
constexpr int kLastString = 247;

// The text of a number, translated; an empty string for a number outside 201 to 247.
QString VantorString(int id);
// The English text of a number, untranslated.
const char* VantorSourceString(int id);
// A format text for FormatText: the translation when it holds the same conversions as the
// English text, else the English text, so that a faulty translation never mismatches arguments.
QByteArray VantorFormat(int id);

}  // namespace vantormodular
