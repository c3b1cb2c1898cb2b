// The HTML5 output ("htmlcss").
#pragma once

#include "spindora/core/RtvConfigObjectOutputPlayer.h"

class RtvConfigObjectOutputHtmlCss : public RtvConfigObjectOutputPlayer {
    Q_OBJECT
    Q_PROPERTY(QString skinFile READ skinFile WRITE setSkinFile SCRIPTABLE true STORED true)
    // Folder of the skin's images.
    Q_PROPERTY(QString skinImagePath READ skinImagePath WRITE setSkinImagePath SCRIPTABLE true STORED true)
    // Vector images of the skin are converted to PNG; stored under the mixed-case key "skinSvgToPng".
    Q_PROPERTY(bool skinSvgToPng READ skinSvgToPng WRITE setSkinSvgToPng SCRIPTABLE true STORED true)
    Q_PROPERTY(QString customMenuText READ customMenuText WRITE setCustomMenuText SCRIPTABLE true STORED true)
    Q_PROPERTY(QString customMenuLink READ customMenuLink WRITE setCustomMenuLink SCRIPTABLE true STORED true)
    Q_PROPERTY(bool hideAboutBox READ hideAboutBox WRITE setHideAboutBox SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputHtmlCss(const QDomNode& node);

    QString skinFile() const { return getString("skinfile"); }
    void setSkinFile(const QString& value) { setString("skinfile", value); }
    QString skinImagePath() const { return getString("skinimagepath", QStringLiteral("images")); }
    void setSkinImagePath(const QString& value) { setString("skinimagepath", value); }
    bool skinSvgToPng() const { return getInt("skinSvgToPng", 0) != 0; }
    void setSkinSvgToPng(bool value) { setInt("skinSvgToPng", value ? 1 : 0); }
    QString customMenuText() const { return getString("custommenutext"); }
    void setCustomMenuText(const QString& value) { setString("custommenutext", value); }
    QString customMenuLink() const { return getString("custommenulink"); }
    void setCustomMenuLink(const QString& value) { setString("custommenulink", value); }
    bool hideAboutBox() const { return getInt("hideaboutbox", 0) != 0; }
    void setHideAboutBox(bool value) { setInt("hideaboutbox", value ? 1 : 0); }

    // An HTML5 output has no fixed children of its own, and rebuilding it leaves those of its
    // bases as they are.
    void deleteChildren() override {}
    void createChildren() override {}
};
