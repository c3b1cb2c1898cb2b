#include "spindora/core/TwProductInfo.h"

QString productNameAndVersion()
{
    // A name and a version number: nothing to translate.
    return QStringLiteral("%1 %2").arg(QStringLiteral("VANTOR Spindora"), QStringLiteral("1.3.0"));
}
