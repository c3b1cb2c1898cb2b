#include "spindora/ui/skineditor/SkinProperties.h"

#include "spindora/ui/skineditor/SkinModel2.h"

SkinProperties::SkinProperties(SkinModel2* model, QWidget* window)
    : m_model(model)
    , m_editorWindow(window)
{
}

void SkinProperties::slotUpdateProperties()
{
    update();
}

void SkinProperties::setSoloMode(bool on)
{
    if (m_soloMode == on)
        return;
    m_soloMode = on;
    emit signalToggleSoloMode(on);
}

void SkinProperties::slotShowActions()
{
}

void SkinProperties::slotShowModifiers()
{
}
