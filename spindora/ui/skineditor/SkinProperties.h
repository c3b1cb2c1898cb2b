// The skin editor's properties panel: the fields of the selected elements, of the selected sound
// or of the skin itself, and the actions and modifiers tables. It never changes the skin: each
// edit leaves it as a signal that the window turns into an undo command.
//
// So far the panel is an empty page with its solo mode; the fields join it with the properties
// panel itself. The signals and the property numbers below are those the window and the commands
// already use.
//
// GUI thread only.
#pragma once

#include <QWidget>

class SkinElement;
class SkinElementAction;
class SkinElementModifier;
class SkinModel2;
class SkinSound;

class SkinProperties : public QWidget {
    Q_OBJECT
public:
    // The one property of an element or a sound that one edit changes; also the merge id of the
    // modify commands.
    enum PropertiesElements {
        PropId = 0,
        PropX,
        PropY,
        PropAnchor,
        PropWidth,
        PropHeight,
        PropScaleX,
        PropScaleY,
        PropCenter,
        PropAngle,
        PropVisible,
        PropAlpha,
        PropHandCursor,
        PropContainerMask,
        PropHotspotProxy,
        PropNoFlash,
        PropNoHtml5,
        PropBackgroundEnabled,
        PropBackgroundColor,
        PropBorderWidth,
        PropBorderRadius,
        PropBorderColor,
        PropText,
        PropTextColor,
        PropTextAlign,
        PropWordWrap,
        PropAutoSize,
        PropScrollBar,
        PropEvaluate,
        PropImage,
        PropImageFirstFrame,
        PropImageFormat,
        PropImageQuality,
        PropButtonOverImage,
        PropButtonActiveImage,
        PropSvgNormal,
        PropSvgOver,
        PropSvgActive,
        PropSvgFirstFrame,
        PropSwfFirstFrame,
        PropSwfData,
        PropSwfUnloadOnHide,
        PropExternalUrl,
        PropExternalUnloadOnHide,
        PropHotspotDistortion,
        PropHotspotDistance,
        PropMarkerNodeId,
        PropMarkerNormalClone,
        PropMarkerActiveClone,
        PropSoundId,
        PropSoundLevel,
        PropSoundLoop,
        PropSoundFirstFrame,
    };
    Q_ENUM(PropertiesElements)
    // The skin setting of a canvas edit.
    enum CanvasProperties {
        CanvasWidth = 0,
        CanvasHeight,
        CanvasGrid,
        CanvasMarginTop,
        CanvasMarginBottom,
        CanvasMarginLeft,
        CanvasMarginRight,
    };
    Q_ENUM(CanvasProperties)

    SkinProperties(SkinModel2* model, QWidget* window);

    bool soloMode() const { return m_soloMode; }
    SkinModel2* model() const { return m_model; }
    QWidget* editorWindow() const { return m_editorWindow; }

signals:
    void signalModifySelectedElements(SkinElement* modifiedElement, SkinProperties::PropertiesElements modifiedProperty);
    void signalModifySound(SkinSound* sound, SkinSound* modifySound, SkinProperties::PropertiesElements modifiedProperty);
    void signalCreateAction(SkinElement* element, SkinElementAction* action);
    void signalModifyAction(SkinElement* element, SkinElementAction* action, SkinElementAction* newValues);
    void signalRearrangeAction(SkinElement* element, SkinElementAction* action, int index);
    void signalDeleteAction(SkinElement* element, SkinElementAction* action);
    void signalCreateModifier(SkinElement* element, SkinElementModifier* modifier);
    void signalModifyModifier(SkinElement* element, SkinElementModifier* modifier, SkinElementModifier* newValues);
    void signalRearrangeModifier(SkinElement* element, SkinElementModifier* modifier, int index);
    void signalDeleteModifier(SkinElement* element, SkinElementModifier* modifier);
    void signalConvertSelectedToButton();
    void signalCutCopy(bool cut);
    void signalPaste();
    void signalDeleteActionsModifiers(bool actions);
    void signalToggleSoloMode(bool on);
    void signalSkinSettingsChanged(int value, SkinProperties::CanvasProperties property);

public slots:
    // Reloads the fields from the model.
    void slotUpdateProperties();
    // One section open at a time.
    void setSoloMode(bool on);
    void slotShowActions();
    void slotShowModifiers();

private:
    SkinModel2* m_model;
    QWidget* m_editorWindow;
    bool m_soloMode = false;
};
