#include "spindora/ui/skineditor/TextBoxEdit.h"

#include <QKeyEvent>

TextBoxEdit::TextBoxEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TextBoxEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    emit closeEdit();
}

bool TextBoxEdit::event(QEvent* event)
{
    // Escape is the editor's own key while it is open, not the window's shortcut to close.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void TextBoxEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit cancelEdit();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
