// How the viewer of the outputs reacts to the user ("control").
#pragma once

#include "spindora/core/TwConfigNode.h"

// Holds no members of its own: each accessor goes straight to the node's stored values, so there
// is no cached copy to keep in step. The names passed to getInt and setInt are the stored ones and
// must stay as they are for saved projects to keep their settings.
class RtvConfigObjectControl : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool wrapHorizontal READ wrapHorizontal WRITE setWrapHorizontal SCRIPTABLE true STORED true)
    Q_PROPERTY(bool wrapVertical READ wrapVertical WRITE setWrapVertical SCRIPTABLE true STORED true)
    Q_PROPERTY(bool reverseHorizontal READ reverseHorizontal WRITE setReverseHorizontal SCRIPTABLE true STORED true)
    Q_PROPERTY(bool reverseVertical READ reverseVertical WRITE setReverseVertical SCRIPTABLE true STORED true)
    Q_PROPERTY(bool swapVerticalHorizontal READ swapVerticalHorizontal WRITE setSwapVerticalHorizontal
                   SCRIPTABLE true STORED true)
    Q_PROPERTY(int startColumn READ startColumn WRITE setStartColumn SCRIPTABLE true STORED true)
    Q_PROPERTY(int startRow READ startRow WRITE setStartRow SCRIPTABLE true STORED true)
    Q_PROPERTY(int startState READ startState WRITE setStartState SCRIPTABLE true STORED true)
    // 0 grabber or scroller, 1 absolute, 2 joystick; stored as a keyword of controlTypeKeys.
    Q_PROPERTY(int controlType READ controlType WRITE setControlType SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectControl(const QDomNode& node);

    // Flags are stored as integers. Any nonzero number reads as true and writing gives 1 or 0, so
    // a stored 2 reads as true and becomes 1 once true is set. This flag defaults to on, while the
    // other flags default to off.
    bool wrapHorizontal() const { return getInt("wraphorizontal", 1) != 0; }
    void setWrapHorizontal(bool value) { setInt("wraphorizontal", value ? 1 : 0); }
    bool wrapVertical() const { return getInt("wrapvertical", 0) != 0; }
    void setWrapVertical(bool value) { setInt("wrapvertical", value ? 1 : 0); }
    bool reverseHorizontal() const { return getInt("reversehorizontal", 0) != 0; }
    void setReverseHorizontal(bool value) { setInt("reversehorizontal", value ? 1 : 0); }
    bool reverseVertical() const { return getInt("reversevertical", 0) != 0; }
    void setReverseVertical(bool value) { setInt("reversevertical", value ? 1 : 0); }
    bool swapVerticalHorizontal() const { return getInt("swapverticalhorizontal", 0) != 0; }
    void setSwapVerticalHorizontal(bool value) { setInt("swapverticalhorizontal", value ? 1 : 0); }
    // Start column, row and state are passed through without a check against the grid, so code
    // that uses them as indexes has to check the range itself.
    int startColumn() const { return getInt("startcolumn", 0); }
    void setStartColumn(int value) { setInt("startcolumn", value); }
    int startRow() const { return getInt("startrow", 0); }
    void setStartRow(int value) { setInt("startrow", value); }
    int startState() const { return getInt("startstate", 0); }
    void setStartState(int value) { setInt("startstate", value); }
    int controlType() const;
    void setControlType(int value);
};
