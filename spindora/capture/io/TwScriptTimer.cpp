/*
 * Passes a script's settings and its start and stop calls on to a QTimer child, whose timeout
 * signal drives the one handler object behind both handler properties.
 */
#include "spindora/capture/io/TwScriptTimer.h"

#include <QScriptEngine>
#include <QTimer>

TwScriptTimer::TwScriptTimer(QObject* parent) : QObject(parent), m_timer(new QTimer(this)), m_ontimeout(m_timer, SIGNAL(timeout())) {}

QScriptValue TwScriptTimer::newScriptTimer(QScriptEngine* engine)
{
    auto* timer = new TwScriptTimer;
    const QScriptValue self = engine->newQObject(timer, QScriptEngine::ScriptOwnership);
    // Has to happen before a script gets the object and sets a handler, since setHandler() passes
    // m_self along with the function.
    timer->setSelf(self);
    return self;
}

bool TwScriptTimer::isSingleShot() const
{
    return m_timer->isSingleShot();
}

void TwScriptTimer::setSingleShot(bool singleShot)
{
    m_timer->setSingleShot(singleShot);
}

int TwScriptTimer::interval() const
{
    return m_timer->interval();
}

void TwScriptTimer::setInterval(int ms)
{
    m_timer->setInterval(ms);
}

void TwScriptTimer::setHandler(const QScriptValue& function)
{
    m_ontimeout.assign(m_self, function);
}

void TwScriptTimer::start(int msec)
{
    m_timer->start(msec);
}

void TwScriptTimer::start()
{
    m_timer->start();
}

void TwScriptTimer::stop()
{
    m_timer->stop();
}
