#include "spindora/ui/outputdialogs/OutputDialogFactory.h"

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/ui/outputdialogs/DialogObjectOutput.h"

DialogObjectOutput* createOutputDialog(QWidget* parent, TwObjectProject* project, RtvConfigObjectOutputItem* item)
{
    Q_UNUSED(parent);
    Q_UNUSED(project);
    Q_UNUSED(item);
    return nullptr;
}

QString outputDefaultSuffix(const RtvConfigObjectOutputItem* item)
{
    if (qobject_cast<const RtvConfigObjectOutputQtvr*>(item))
        return QStringLiteral("mov");
    if (qobject_cast<const RtvConfigObjectOutputFlash*>(item))
        return QStringLiteral("swf");
    if (qobject_cast<const RtvConfigObjectOutputHtmlCss*>(item))
        return QStringLiteral("xml");
    return QString();
}
