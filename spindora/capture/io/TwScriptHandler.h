// A script function bound to one signal of a Qt object: the handler properties of the script
// timer and of the panel widgets (ontimeout, onclick, onchange ...). Assigning a value first
// disconnects the function stored before, stores the value, and connects it when it is a function,
// with the script object `self` as `this`. So assigning something that is not a function only
// removes the old handler, and a property with two names (onclick and onClick) that share one
// TwScriptHandler has one handler. An exception the function throws reaches the engine's
// signalHandlerException signal.
#pragma once

#include <QObject>
#include <QPointer>
#include <QScriptValue>

class TwScriptHandler {
public:
    // signal as SIGNAL() gives it. A sender deleted first (a widget that went with its window)
    // leaves nothing to connect: assigning then only stores the value.
    TwScriptHandler(QObject* sender, const char* signal);

    QScriptValue function() const { return m_function; }
    void assign(const QScriptValue& self, const QScriptValue& value);

private:
    QPointer<QObject> m_sender;
    const char* m_signal;
    QScriptValue m_function;
    QScriptValue m_receiver;
};
