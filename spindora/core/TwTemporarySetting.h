// One setting of a configuration node changed for a while: the node's element for the key is
// put back exactly as it was (the same element, or none) when the object goes, unless keep() was
// called. The input window borrows the typed base path for Test Pattern this way, and a save
// that has to name the base path anew gives it back when the file could not be written.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QByteArray>
#include <QDomNode>
#include <QString>

class TwTemporarySetting {
public:
    // Sets key to value on node; a null node does nothing.
    TwTemporarySetting(TwConfigNode* node, const QByteArray& key, const QString& value);
    ~TwTemporarySetting();
    TwTemporarySetting(const TwTemporarySetting&) = delete;
    TwTemporarySetting& operator=(const TwTemporarySetting&) = delete;

    // The new value stays.
    void keep() { m_node = nullptr; }

private:
    TwConfigNode* m_node;
    QByteArray m_key;
    QDomNode m_original;
};
