/*
 * Answers with a null element, whatever element it is given.
 */
#include "spindora/output/player/TwXmlVrObject.h"

QDomElement TwXmlVrObject::addHotspots(QDomElement)
{
    return QDomElement();
}
