/*
 * Builds the HTML5 output node; the base constructors make its fixed children.
 */
#include "spindora/core/RtvConfigObjectOutputHtmlCss.h"

RtvConfigObjectOutputHtmlCss::RtvConfigObjectOutputHtmlCss(const QDomNode& node)
    : RtvConfigObjectOutputPlayer(node)
{
}
