/*
 * Translates the control type between its number and its stored keyword through controlTypeKeys,
 * reading with "grabber" and 0 as defaults.
 */
#include "spindora/core/RtvConfigObjectControl.h"

#include "spindora/core/ProjectEnums.h"

RtvConfigObjectControl::RtvConfigObjectControl(const QDomNode& node)
    : TwConfigNode(node)
{
}

int RtvConfigObjectControl::controlType() const
{
    return getEnum("type", controlTypeKeys, QStringLiteral("grabber"), 0);
}

void RtvConfigObjectControl::setControlType(int value)
{
    setEnum("type", controlTypeKeys, value);
}
