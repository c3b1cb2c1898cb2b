#include "spindora/core/widgets/TwLayoutUtils.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->close();
        else if (QLayout* nested = item->layout())
            clearLayout(nested);
        delete item;
    }
}

void setLayoutEnabled(QLayout* layout, bool enabled)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            widget->setEnabled(enabled);
        else if (QLayout* nested = item->layout())
            setLayoutEnabled(nested, enabled);
    }
}
