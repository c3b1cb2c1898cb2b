// The program's one exception type: a message text, thrown by value. The template engine throws
// it when a template script fails; the code that runs templates shows the message to the user.
#pragma once

#include <QString>

class TwException {
public:
    explicit TwException(const QString& message)
        : m_message(message)
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};
