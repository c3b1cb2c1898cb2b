#include "spindora/output/quicktime/AppleRomanText.h"

#include "spindora/output/quicktime/QuickTimeLogging.h"

#include <QTextCodec>

namespace {

// Null only in a Qt built without its codecs; the texts then pass as Latin-1.
QTextCodec* appleRoman()
{
    static QTextCodec* const codec = [] {
        QTextCodec* found = QTextCodec::codecForName("Apple Roman");
        if (!found)
            qCWarning(lcQuickTime, "This Qt has no \"Apple Roman\" text codec; movie texts are read and written as Latin-1");
        return found;
    }();
    return codec;
}

} // namespace

QByteArray toAppleRoman(const QString& text)
{
    QTextCodec* codec = appleRoman();
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

QString fromAppleRoman(const QByteArray& bytes)
{
    QTextCodec* codec = appleRoman();
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}
