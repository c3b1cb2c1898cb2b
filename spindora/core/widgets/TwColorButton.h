// A tool button that shows a colour, including its transparency, and lets the user pick another
// one in a colour dialog.
#pragma once

#include <QColor>
#include <QImage>
#include <QToolButton>

class TwColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit TwColorButton(QWidget* parent = nullptr);
    ~TwColorButton() override;

    // Stores both and redraws the icon; emits nothing.
    void setColor(const QColor& colour, bool isUndetermined = false);
    // The stored colour's alpha becomes 0 (transparent) or 255, then setColor(colour, false).
    void setTransparent(bool transparent);
    // Whether the colour dialog edits the alpha channel too.
    void setAlphaChannelEnabled(bool enabled) { showAlpha = enabled; }

    // The 19 x 19 icon of a colour: nothing when undetermined; a checkerboard when fully
    // transparent; otherwise the colour made opaque on a white frame, with its lower right half
    // showing the colour with its alpha over grey.
    static QImage swatch(const QColor& colour, bool isUndetermined);

    QColor color;
    bool showAlpha = true;
    // The button shows no colour (for instance for a selection whose colours differ).
    bool undetermined = false;

signals:
    void signalColorChanged(QColor colour);

protected slots:
    void changeColorDialog();
};
