// Texts in the "Apple Roman" code page (Mac OS Roman), the encoding of QuickTime user data texts
// and QuickTime VR strings. Qt carries the code page as a text codec (with ICU as "macintosh");
// characters it cannot hold become "?".
#pragma once

#include <QByteArray>
#include <QString>

QByteArray toAppleRoman(const QString& text);
QString fromAppleRoman(const QByteArray& bytes);
