/*
 * Forwards the configuration node to the player output's constructor and adds nothing.
 */
#include "spindora/core/RtvConfigObjectOutputQtvr.h"

RtvConfigObjectOutputQtvr::RtvConfigObjectOutputQtvr(const QDomNode& node)
    : RtvConfigObjectOutputPlayer(node)
{
}
