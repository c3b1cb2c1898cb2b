#include "spindora/core/widgets/TwFileLabel.h"

#include "spindora/core/TwSystem.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>

TwFileLabel::TwFileLabel(QWidget* parent)
    : QLabel(parent)
{
}

TwFileLabel::~TwFileLabel() = default;

void TwFileLabel::setFileName(const QString& name)
{
    fileName = name;
    setToolTip(name);
}

void TwFileLabel::openInFinder()
{
    if (!fileName.isEmpty())
        showInExplorer(this, fileName);
}

void TwFileLabel::contextMenuEvent(QContextMenuEvent* event)
{
    if (fileName.isEmpty()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    QAction* show = menu.addAction(QCoreApplication::translate("System", "Show in Explorer"));
    connect(show, &QAction::triggered, this, &TwFileLabel::openInFinder);
    menu.exec(event->globalPos());
}
