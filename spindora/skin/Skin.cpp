/*
 * Owns the in-memory skin: canvas settings, element tree, sounds and text parser. The constructor
 * fills the keyword tables and then uses clear to set defaults and build an empty root, which
 * prepareCodeIds relies on when it names the elements.
 */
#include "spindora/skin/Skin.h"

#include "spindora/outputbase/SkinTextParser.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinKeywords.h"

#include <QSet>

Skin::Skin()
{
    // Every reader and writer of a skin needs the keyword tables.
    initSkinKeywordTables();
    clear();
}

Skin::~Skin()
{
    delete m_rootElement;
    delete m_textParser;
    deleteSounds();
}

// Pointers to earlier elements and sounds dangle afterwards; the text parser is kept.
void Skin::clear()
{
    m_grid = 1;
    m_width = 640;
    m_height = 480;
    delete m_rootElement;
    m_rootElement = new SkinElement(this);
    deleteSounds();
}

void Skin::deleteSounds()
{
    qDeleteAll(m_sounds);
    m_sounds.clear();
}

void Skin::setTextParser(SkinTextParser* parser)
{
    // Without this test, setting the current parser again would delete it and keep a dangling
    // pointer.
    if (parser == m_textParser)
        return;
    delete m_textParser;
    m_textParser = parser;
}

void Skin::insertSound(int index, SkinSound* sound)
{
    if (!sound)
        return;
    sound->setSkin(this);
    m_sounds.insert(qBound(0, index, m_sounds.size()), sound);
}

void Skin::appendSound(SkinSound* sound)
{
    insertSound(m_sounds.size(), sound);
}

SkinSound* Skin::takeSound(int index)
{
    if (index < 0 || index >= m_sounds.size())
        return nullptr;
    return m_sounds.takeAt(index);
}

void Skin::prepareCodeIds()
{
    QVector<SkinElement*> stack {m_rootElement};
    QSet<QString> used;
    while (!stack.isEmpty()) {
        SkinElement* element = stack.takeLast();
        if (element != m_rootElement) {
            const QString base = identifierFromId(element->id().toLower());
            QString name = base;
            // The stack visits the last sibling first: if two siblings both yield "button", the
            // later one gets "button" and the earlier one "button0".
            for (int i = 0; used.contains(name); ++i)
                name = base + QString::number(i);
            used.insert(name);
            element->setCodeName(name);
        }
        for (SkinElement* child : element->children())
            stack.append(child);
    }
}
