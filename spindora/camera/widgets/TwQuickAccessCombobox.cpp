/*
 * Adds drag selection to a combo box. A press left of the arrow records the mouse position and the
 * index, each move computes the index anew from these two, and the release ends the drag; other
 * presses and releases go to QComboBox.
 */
#include "spindora/camera/widgets/TwQuickAccessCombobox.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

TwQuickAccessCombobox::TwQuickAccessCombobox(QWidget* parent) : QComboBox(parent)
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Measured once, with the style in use at construction; press and move both use it to tell the
    // drag area from the arrow.
    arrowWidth = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this).width();
    dragFactor = 1;
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on hovering.
    setMouseTracking(true);
}

void TwQuickAccessCombobox::mousePressEvent(QMouseEvent* event)
{
    if (event->x() < width() - arrowWidth) {
        dragging = true;
        // Global coordinates keep the distance right when the mouse leaves the widget during the
        // drag.
        dragStartX = event->globalX();
        dragStartIndex = currentIndex();
        event->accept();   // no list pops up
        return;
    }
    QComboBox::mousePressEvent(event);
}

void TwQuickAccessCombobox::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) {
        setCursor(event->x() < width() - arrowWidth ? Qt::SizeHorCursor : Qt::ArrowCursor);
        QComboBox::mouseMoveEvent(event);
        return;
    }
    // Whole steps of dragPixels, toward zero.
    const int index = qBound(0, dragStartIndex + (event->globalX() - dragStartX) / dragPixels * dragFactor, count() - 1);
    // The bounds yield 0 for an empty box, so the count is checked before anything is selected.
    if (count() > 0 && index != currentIndex())
        setCurrentIndex(index);
    event->accept();
}

void TwQuickAccessCombobox::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging) {
        dragging = false;
        // QComboBox never saw the press of this drag, so it is not given the release either.
        event->accept();
        return;
    }
    QComboBox::mouseReleaseEvent(event);
}
