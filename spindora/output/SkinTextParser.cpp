/*
 * Parsing hands the text back unchanged, with no markup interpreted.
 */
#include "spindora/output/SkinTextParser.h"

SkinTextParser::~SkinTextParser() = default;

QString SkinTextParser::parse(const QString& text)
{
    return text;
}
