// The QuickTime VR object movie output ("qtvr").
#pragma once

#include "spindora/core/RtvConfigObjectOutputPlayer.h"

// Adds one setting to the player output, kept in the "mousedownstate" child element. It reads -1
// when the element is missing or empty, and 0 when its text is not an integer.
class RtvConfigObjectOutputQtvr : public RtvConfigObjectOutputPlayer {
    Q_OBJECT
    Q_PROPERTY(int mouseDownState READ mouseDownState WRITE setMouseDownState SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputQtvr(const QDomNode& node);

    int mouseDownState() const { return getInt("mousedownstate", -1); }
    void setMouseDownState(int value) { setInt("mousedownstate", value); }
};
