// The canvas's in-place text editor: a plain-text editor laid over a text element while the
// user types into it (SkinEditor2::openTextBoxEdit).
//
// It announces its end and never ends itself: closeEdit() whenever it loses the keyboard focus
// (a click on the canvas, another widget or another window), cancelEdit() for Escape, which it
// keeps from the window (a dialog would close on it). The canvas deletes it later, after the
// event that ended it has been handled. GUI thread only.
#pragma once

#include <QTextEdit>

class TextBoxEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TextBoxEdit(QWidget* parent = nullptr);

signals:
    void closeEdit();
    void cancelEdit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};
