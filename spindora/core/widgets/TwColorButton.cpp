/*
 * Paints a colour into a small icon for a tool button and lets a click replace that colour through
 * a modal dialog. Both setTransparent and the dialog go through setColor, which stores the colour
 * and the undetermined flag before it redraws the icon from them. Of these paths, the dialog's
 * alone emits signalColorChanged, after the new colour is stored.
 */
#include "spindora/core/widgets/TwColorButton.h"

#include <QColorDialog>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygon>

namespace {

constexpr int kIconSize = 19;

} // namespace

TwColorButton::TwColorButton(QWidget* parent)
    : QToolButton(parent)
{
    setIconSize(QSize(kIconSize, kIconSize));
    connect(this, &QToolButton::clicked, this, &TwColorButton::changeColorDialog);
}

TwColorButton::~TwColorButton() = default;

QImage TwColorButton::swatch(const QColor& colour, bool isUndetermined)
{
    QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    if (isUndetermined)
        return icon;

    QPainter painter(&icon);
    if (colour.alpha() != 0) {
        icon.fill(Qt::white);
        QColor opaque = colour;
        opaque.setAlpha(255);
        // A QRect made from two points includes both corners, so this fills 15 x 15 pixels, 2 to
        // 16 on each axis.
        painter.fillRect(QRect(QPoint(2, 2), QPoint(16, 16)), opaque);
        const QPolygon lowerRight({QPoint(17, 2), QPoint(17, 17), QPoint(2, 17)});
        painter.setPen(Qt::NoPen);
        // The grey goes down first so that the second pass can blend over it: an alpha of 255
        // hides it, a low alpha leaves it mostly visible.
        painter.setBrush(QColor(128, 128, 128));
        painter.drawPolygon(lowerRight);
        painter.setBrush(colour);
        painter.drawPolygon(lowerRight);
    } else {
        // 19 is odd, so the second column and row take the remaining 10 pixels and the squares
        // meet without a gap.
        const int half = 9;
        painter.fillRect(0, 0, half, half, Qt::white);
        painter.fillRect(half, 0, kIconSize - half, half, Qt::lightGray);
        painter.fillRect(0, half, half, kIconSize - half, Qt::lightGray);
        painter.fillRect(half, half, kIconSize - half, kIconSize - half, Qt::white);
    }
    return icon;
}

void TwColorButton::setColor(const QColor& colour, bool isUndetermined)
{
    color = colour;
    undetermined = isUndetermined;
    setIcon(QIcon(QPixmap::fromImage(swatch(color, undetermined))));
    update();
}

void TwColorButton::setTransparent(bool transparent)
{
    QColor colour = color;
    // Red, green and blue survive a switch to transparent and back; a partial alpha such as 128
    // does not.
    colour.setAlpha(transparent ? 0 : 255);
    setColor(colour, false);
}

void TwColorButton::changeColorDialog()
{
    // The dialog and this button may be destroyed while the dialog runs (its parent window
    // closes): look at neither afterwards unless both are still there.
    QPointer<TwColorButton> self(this);
    QPointer<QColorDialog> dialog = new QColorDialog(this);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setOption(QColorDialog::ShowAlphaChannel, showAlpha);
    dialog->setCurrentColor(color);
    const int result = dialog->exec();
    if (!self || !dialog)
        return;
    QColor chosen = dialog->selectedColor();
    delete dialog;
    if (result != QDialog::Accepted)
        return;
    if (showAlpha)
        chosen = QColor::fromRgba(chosen.rgba());
    setColor(chosen, false);
    emit signalColorChanged(chosen);
}
