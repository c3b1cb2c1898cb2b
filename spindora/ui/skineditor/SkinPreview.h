// The live preview of a skin: the skin as the HTML5 player shows it, written again whenever the
// skin changes. One per editor window, its child.
//
// So far the window stands empty under its title; the player joins it with the live preview
// itself. The calls below are those the editor window already makes.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

class Skin;

class SkinPreview : public QDialog {
    Q_OBJECT
public:
    // title: the skin file's name, empty for a new skin.
    SkinPreview(const QString& title, Skin* skin, QWidget* parent);

    void setPreviewTitle(const QString& title);
    // Writes the preview again from the skin.
    void regenerate();

    Skin* skin() const { return m_skin; }

private:
    Skin* m_skin;
};
