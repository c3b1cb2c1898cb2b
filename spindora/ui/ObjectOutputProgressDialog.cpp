/*
 * Gathers distinct failure messages in m_errors until takeErrors hands them over, and builds the
 * user's text for one failed output.
 */
#include "spindora/ui/ObjectOutputProgressDialog.h"

#include <QDir>

ObjectOutputProgressDialog::ObjectOutputProgressDialog(QWidget* parent) : TwProgressDialog(parent) {}

ObjectOutputProgressDialog::~ObjectOutputProgressDialog() = default;

void ObjectOutputProgressDialog::showError(const QString& message)
{
    if (!message.isEmpty() && !m_errors.contains(message))
        m_errors.append(message);
}

QStringList ObjectOutputProgressDialog::takeErrors()
{
    QStringList errors;
    // The swap leaves m_errors empty, so the same message can be kept again for a later output.
    errors.swap(m_errors);
    return errors;
}

QString ObjectOutputProgressDialog::failureText(const QString& output, QStringList messages,
                                                const QString& errorString)
{
    // The list is a by-value copy, so appending leaves the caller's list unchanged.
    if (!errorString.isEmpty() && !messages.contains(errorString))
        messages.append(errorString);
    if (messages.isEmpty())
        messages.append(tr("The reason is unknown."));
    return QDir::toNativeSeparators(output) + QLatin1Char('\n') + messages.join(QLatin1Char('\n'));
}

QString ObjectOutputProgressDialog::exportRunningText()
{
    return tr("An export of this project is still running; its progress window may be hidden. Try again once it has "
              "ended.");
}
