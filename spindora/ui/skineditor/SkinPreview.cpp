#include "spindora/ui/skineditor/SkinPreview.h"

SkinPreview::SkinPreview(const QString& title, Skin* skin, QWidget* parent)
    : QDialog(parent)
    , m_skin(skin)
{
    resize(640, 480);
    setPreviewTitle(title);
}

void SkinPreview::setPreviewTitle(const QString& title)
{
    setWindowTitle(title.isEmpty() ? tr("Live Preview") : tr("Live Preview: %1").arg(title));
}

void SkinPreview::regenerate()
{
    update();
}
