/*
 * Moves one signal's connection from script function to script function; the stored function and
 * receiver must stay the pair last connected, because the disconnect names both.
 */
#include "spindora/capture/io/TwScriptHandler.h"

#include "spindora/capture/io/CaptureLogging.h"

#include <QObject>
#include <QScriptEngine>

TwScriptHandler::TwScriptHandler(QObject* sender, const char* signal) : m_sender(sender), m_signal(signal) {}

void TwScriptHandler::assign(const QScriptValue& self, const QScriptValue& value)
{
    if (m_sender && m_function.isFunction())
        qScriptDisconnect(m_sender, m_signal, m_receiver, m_function);
    m_function = value;
    m_receiver = self;
    // SIGNAL() puts a digit before the signature, which + 1 skips.
    if (m_sender && value.isFunction() && !qScriptConnect(m_sender, m_signal, self, value))
        qCWarning(lcCapture) << "Script handler could not be connected to" << m_signal + 1;
}
