// The timer of a turntable script: a repeating or single-shot QTimer whose handler is a script
// function, called with the timer's own script object as `this`. ontimeout and onTimeout are two
// names for the one handler (TwScriptHandler). Lives on the GUI thread; handlers run from the
// event loop, also nested inside a long script call that processes events.
#pragma once

#include "spindora/capture/io/TwScriptHandler.h"

#include <QObject>
#include <QScriptValue>
#include <QScriptable>

class QScriptEngine;
class QTimer;

class TwScriptTimer : public QObject, protected QScriptable {
    Q_OBJECT
    Q_PROPERTY(bool singleShot READ isSingleShot WRITE setSingleShot)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
    Q_PROPERTY(QScriptValue ontimeout READ handler WRITE setHandler)
    Q_PROPERTY(QScriptValue onTimeout READ handler WRITE setHandler)

public:
    // Stopped, repeating, interval 0.
    explicit TwScriptTimer(QObject* parent = nullptr);

    // A new timer wrapped for the engine, owned by the script, with that script object as its
    // self; returns the object.
    static QScriptValue newScriptTimer(QScriptEngine* engine);

    QTimer* timer() const { return m_timer; }
    // The script object handlers receive as `this`.
    QScriptValue self() const { return m_self; }
    void setSelf(const QScriptValue& self) { m_self = self; }

    bool isSingleShot() const;
    void setSingleShot(bool singleShot);
    int interval() const;
    void setInterval(int ms);
    QScriptValue handler() const { return m_ontimeout.function(); }
    void setHandler(const QScriptValue& function);

public slots:
    void start(int msec);
    void start();
    void stop();

private:
    QTimer* m_timer;
    TwScriptHandler m_ontimeout;
    QScriptValue m_self;
};
