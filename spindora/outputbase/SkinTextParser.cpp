#include "spindora/outputbase/SkinTextParser.h"

SkinTextParser::~SkinTextParser() = default;

QString SkinTextParser::parse(const QString& text)
{
    return text;
}
