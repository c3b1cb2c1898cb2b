/*
 * Clearing passes a null string through each setter, so existing elements stay in the document
 * while missing ones stay missing.
 */
#include "spindora/core/RtvConfigObjectUserdata.h"

RtvConfigObjectUserdata::RtvConfigObjectUserdata(const QDomNode& node)
    : TwConfigNode(node)
{
}

void RtvConfigObjectUserdata::clear()
{
    setAuthor(QString());
    setCopyright(QString());
    setComment(QString());
    setDateTime(QString());
    setTitle(QString());
    setSource(QString());
    setDescription(QString());
    setInformation(QString());
}
