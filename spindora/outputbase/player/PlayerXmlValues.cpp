#include "spindora/outputbase/player/PlayerXmlValues.h"

#include "spindora/core/TwConfigNode.h"
#include "spindora/outputbase/OutputLogging.h"

namespace PlayerXml {

QString doubleText(double value)
{
    return QString::number(value, 'g', 16);
}

QString floatText(float value)
{
    return QString::number(double(value), 'g', 6);
}

QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString colorText(const QColor& color)
{
    // name() is "#rrggbb" in lower case.
    return QStringLiteral("0x") + color.name(QColor::HexRgb).mid(1);
}

void noteUnknownKeyword(const TwConfigNode* node, const char* key, const QStringList& keywords)
{
    const QString text = node->getString(key);
    if (!text.isEmpty() && !keywords.contains(text))
        qCDebug(lcOutput).noquote()
            << QStringLiteral("The setting \"%1\" holds the unknown value \"%2\"; its default is used")
                   .arg(QString::fromLatin1(key), text);
}

} // namespace PlayerXml
