// How values are written into the player configuration document, shared by its writers. Every
// form is independent of the user's locale: the players read a decimal point only.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class TwConfigNode;

namespace PlayerXml {

// printf's %.16g: 2 gives "2", 0.5 "0.5", the single-precision 0.4 "0.4000000059604645".
QString doubleText(double value);
// Six significant digits (g form), for the single-precision hotspot positions.
QString floatText(float value);
// "1" or "0".
QString flagText(bool value);
// "0x" and the lower-case rrggbb of the colour; the alpha is written separately where wanted.
QString colorText(const QColor& color);
// An unknown keyword of a setting reads as its default; this notes it on the debug channel
// (the setting's key and text), without failing the export. Missing and empty settings are not
// unknown.
void noteUnknownKeyword(const TwConfigNode* node, const char* key, const QStringList& keywords);

} // namespace PlayerXml
