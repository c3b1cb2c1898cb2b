#include "spindora/ui/imageprocessing/AddGuideWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

AddGuideWidget::AddGuideWidget(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Add Guide."));
    setAccessibleName(tr("Add Guide"));
    setFixedSize(17, 17);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(this);
    label->setPixmap(QPixmap(QStringLiteral(":/images/add_ruler.png")));
    layout->addWidget(label);
}

void AddGuideWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    emit pressed();
}
