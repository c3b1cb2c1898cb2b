// The outputs of a project ("output"): one item per "flash", "qtvr" or "htmlcss" child.
#pragma once

#include "spindora/core/RtvConfigObjectOutputFlash.h"
#include "spindora/core/RtvConfigObjectOutputHtmlCss.h"
#include "spindora/core/RtvConfigObjectOutputItem.h"
#include "spindora/core/RtvConfigObjectOutputPlayer.h"
#include "spindora/core/RtvConfigObjectOutputQtvr.h"
#include "spindora/core/TwConfigNode.h"

#include <QList>

class RtvConfigObjectOutput : public TwConfigNode {
    Q_OBJECT
public:
    // One item per "flash", "qtvr" or "htmlcss" child, in document order; other children are
    // skipped and stay in the document.
    explicit RtvConfigObjectOutput(const QDomNode& node);
    ~RtvConfigObjectOutput() override;

    // The output items, without QObject parent; this node owns them and deletes them. Whoever adds
    // an item creates its element through ownerDocument, appends it with appendChild and appends
    // the item here.
    QList<RtvConfigObjectOutputItem*> items;
};
