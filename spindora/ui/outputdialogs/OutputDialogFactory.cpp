#include "spindora/ui/outputdialogs/OutputDialogFactory.h"

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/ui/outputdialogs/DialogObjectOutput.h"
#include "spindora/ui/outputdialogs/DialogObjectOutputFlash.h"
#include "spindora/ui/outputdialogs/DialogObjectOutputHtml.h"
#include "spindora/ui/outputdialogs/DialogObjectOutputQtvr.h"

DialogObjectOutput* createOutputDialog(QWidget* parent, TwObjectProject* project, RtvConfigObjectOutputItem* item)
{
    if (qobject_cast<RtvConfigObjectOutputQtvr*>(item))
        return new DialogObjectOutputQtvr(parent, project, item);
    if (qobject_cast<RtvConfigObjectOutputFlash*>(item))
        return new DialogObjectOutputFlash(parent, project, item);
    if (qobject_cast<RtvConfigObjectOutputHtmlCss*>(item))
        return new DialogObjectOutputHtml(parent, project, item);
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
