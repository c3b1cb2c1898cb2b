// An undo macro that opens with the first command pushed through it and closes when it goes,
// so that an edit that finds nothing to do leaves no empty step on the stack.
#pragma once

#include <QString>
#include <QUndoStack>

class MacroScope {
public:
    MacroScope(QUndoStack* stack, const QString& text)
        : m_stack(stack)
        , m_text(text)
    {
    }
    ~MacroScope()
    {
        if (m_open)
            m_stack->endMacro();
    }
    MacroScope(const MacroScope&) = delete;
    MacroScope& operator=(const MacroScope&) = delete;

    void push(QUndoCommand* command)
    {
        if (!m_open) {
            m_stack->beginMacro(m_text);
            m_open = true;
        }
        m_stack->push(command);
    }

private:
    QUndoStack* m_stack;
    QString m_text;
    bool m_open = false;
};
