#include "spindora/core/TwTemporarySetting.h"

#include <QDomElement>

TwTemporarySetting::TwTemporarySetting(TwConfigNode* node, const QByteArray& key, const QString& value)
    : m_node(node)
    , m_key(key)
{
    if (!m_node)
        return;
    const QDomElement element = m_node->domNode().firstChildElement(QString::fromLatin1(m_key));
    if (!element.isNull())
        m_original = element.cloneNode(true);
    m_node->setString(m_key, value);
}

TwTemporarySetting::~TwTemporarySetting()
{
    if (!m_node)
        return;
    QDomNode parent = m_node->domNode();
    const QDomElement current = parent.firstChildElement(QString::fromLatin1(m_key));
    if (!m_original.isNull() && !current.isNull())
        parent.replaceChild(m_original, current);
    else if (!current.isNull())
        parent.removeChild(current);
}
