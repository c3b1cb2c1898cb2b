// Helpers shared by the files of the HTML5 skin generator (SkinHtml5Generator*.cpp); not for
// other users.
#pragma once

#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinKeywords.h"

#include <QString>
#include <QStringList>

namespace SkinHtml5Code {

// The template with %1 .. %9 filled in one pass, so a value that holds "%1" stays as it is.
inline QString fill(const QString& pattern, const QStringList& args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

inline QString num(int value)
{
    return QString::number(value);
}

inline QString typeKeyword(const SkinElement* element)
{
    return skinKeyword(skinElementTypeNames, element->type());
}

inline QString imageExtension(int imageFormat)
{
    return imageFormat == 1 ? QStringLiteral(".jpg") : QStringLiteral(".png");
}

} // namespace SkinHtml5Code
