// The canvas's in-place text editing: a double click on a text element opens a TextBoxEdit over
// it; every change of its text is one text edit of the selected elements (merging into one undo
// step), Escape takes the first text back, and losing the focus closes it.
#include "spindora/ui/skineditor/SkinEditor2.h"

#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinModel2.h"
#include "spindora/ui/skineditor/TextBoxEdit.h"

#include <QMouseEvent>
#include <QTextCursor>

SkinEditor2::~SkinEditor2()
{
    // The editor, a child, goes with the widget part of the canvas: its last focus-out must not
    // reach the canvas's slots once this part is gone.
    if (textBoxEdit)
        disconnect(textBoxEdit, nullptr, this, nullptr);
}

void SkinEditor2::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || tool != SelectTool)
        return;
    if (auto* text = dynamic_cast<SkinElementText*>(elementAt(toSkin(event->pos()))))
        openTextBoxEdit(text);
}

void SkinEditor2::openTextBoxEdit(SkinElementText* element)
{
    closeTextBoxEdit();
    auto* editor = new TextBoxEdit(this);
    textBoxEdit = editor;
    editor->setGeometry(int(element->absoluteX() * zoom), int(element->absoluteY() * zoom),
                        int(element->width() * zoom), int(element->height() * zoom));
    QPalette palette = editor->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, element->backgroundColor());
        palette.setColor(group, QPalette::Text, element->textColor());
    }
    editor->setPalette(palette);
    QFont editorFont = font();
    editorFont.setPointSizeF(10.5 * zoom);
    editor->setFont(editorFont);
    editor->setWordWrapMode(element->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    editor->setLineWrapMode(element->wordWrap() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);

    Qt::Alignment alignment;
    switch (element->textAlign()) {
    case 0:
        alignment = Qt::AlignLeft;
        break;
    case 1:
        alignment = Qt::AlignHCenter;
        break;
    case 2:
        alignment = Qt::AlignRight;
        break;
    case 3:
        alignment = Qt::AlignJustify;
        break;
    default:
        break;
    }
    // Line by line, empty lines kept, each with the element's alignment.
    const QStringList lines = element->text().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (alignment)
            editor->setAlignment(alignment);
        editor->insertPlainText(i == 0 ? lines.at(i) : QLatin1Char('\n') + lines.at(i));
        editor->moveCursor(QTextCursor::End);
    }
    editor->setCursorWidth(int(zoom));
    m_textBoxOriginal = element->text();
    m_textBoxEdited = false;

    // Connected only now: loading the text sends nothing.
    connect(editor, &QTextEdit::textChanged, this, &SkinEditor2::textBoxEditChanged);
    connect(editor, &TextBoxEdit::closeEdit, this, &SkinEditor2::closeTextBoxEdit);
    connect(editor, &TextBoxEdit::cancelEdit, this, &SkinEditor2::cancelTextBoxEdit);
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
    setCursor(Qt::ArrowCursor);
}

void SkinEditor2::textBoxEditChanged()
{
    if (!textBoxEdit)
        return;
    // The window's command takes the template and gives its text to the selected elements.
    auto* templateText = new SkinElementText(m_model);
    templateText->setText(textBoxEdit->toPlainText());
    m_textBoxEdited = true;
    emit signalModifySelectedElements(templateText, SkinProperties::PropText);
}

void SkinEditor2::closeTextBoxEdit()
{
    TextBoxEdit* editor = textBoxEdit;
    if (!editor)
        return;
    textBoxEdit = nullptr;
    disconnect(editor, nullptr, this, nullptr);
    // The editor may be inside its own focus-out or key event: it goes once that is over.
    editor->hide();
    editor->deleteLater();
}

void SkinEditor2::cancelTextBoxEdit()
{
    if (!textBoxEdit)
        return;
    if (m_textBoxEdited) {
        // The same edit with the first text: it merges into the session's step, which then
        // changes nothing and leaves the history.
        auto* templateText = new SkinElementText(m_model);
        templateText->setText(m_textBoxOriginal);
        emit signalModifySelectedElements(templateText, SkinProperties::PropText);
    }
    closeTextBoxEdit();
    setFocus(Qt::OtherFocusReason);
}
