// The script timer: its properties, the handler with its two names, `this` in the handler, and
// exceptions reaching the engine.
#include "CaptureTestSupport.h"

#include "spindora/capture/io/TwScriptTimer.h"

#include <QPointer>
#include <QScriptEngine>
#include <QTest>
#include <QTimer>

// Drives script timers from JavaScript run in a QScriptEngine and compares the result with the
// QTimer behind them. Each slot builds its own engine, so no script globals pass from one test to
// the next. Ticks arrive only while the Qt event loop runs, so the tests set up handlers and
// counters first, start the timers, and then wait in QTRY macros, which process events until the
// condition holds or ten seconds pass. The scripts count in global variables, and number() reads
// them back.
class TestScriptTimer : public QObject {
    Q_OBJECT

    static int number(QScriptEngine& engine, const char* name) { return engine.globalObject().property(name).toInt32(); }

private slots:
    void properties()
    {
        QScriptEngine engine;
        const QScriptValue timer = TwScriptTimer::newScriptTimer(&engine);
        auto* object = qobject_cast<TwScriptTimer*>(timer.toQObject());
        QVERIFY(object);
        QVERIFY(object->self().strictlyEquals(timer));
        engine.globalObject().setProperty("t", timer);
        QCOMPARE(evaluateScript(engine, "t.singleShot").toBool(), false);
        QCOMPARE(evaluateScript(engine, "t.interval = 500; t.singleShot = true; t.interval").toInt32(), 500);
        QVERIFY(object->timer()->isSingleShot());
        QCOMPARE(object->timer()->interval(), 500);
        QVERIFY(!object->timer()->isActive());
        // start() without an argument keeps the interval of 500 set above, while start(20) below
        // also overwrites the interval property.
        evaluateScript(engine, "t.start()");
        QVERIFY(object->timer()->isActive());
        QCOMPARE(object->timer()->interval(), 500);
        evaluateScript(engine, "t.start(20)");
        QCOMPARE(evaluateScript(engine, "t.interval").toInt32(), 20);
        evaluateScript(engine, "t.stop()");
        QVERIFY(!object->timer()->isActive());
    }

    // A second timer counts the ticks a handler could have had, so that "never called" is waited
    // for as a condition and not as a fixed time.
    void handlerReplacement()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty("t", TwScriptTimer::newScriptTimer(&engine));
        engine.globalObject().setProperty("clock", TwScriptTimer::newScriptTimer(&engine));
        // Both spellings store into one slot: the second assignment replaces the first handler
        // instead of adding to it, so `first` has to stay 0 while `second` counts.
        evaluateScript(engine,
             "var first = 0, second = 0, ticks = 0, selfSeen = false;"
             "clock.onTimeout = function() { ticks++; };"
             "t.ontimeout = function() { first++; };"
             "t.onTimeout = function() { second++; selfSeen = (this === t); };");
        QVERIFY(evaluateScript(engine, "t.ontimeout === t.onTimeout").toBool());
        evaluateScript(engine, "t.start(5); clock.start(5);");
        QTRY_VERIFY_WITH_TIMEOUT(number(engine, "second") >= 3, 10000);
        QCOMPARE(number(engine, "first"), 0);
        QVERIFY(evaluateScript(engine, "selfSeen").toBool());

        // The counters are cleared in the same evaluation that replaces the handler. No event is
        // processed in between, so a tick of the old handler can't be counted after the reset.
        evaluateScript(engine, "t.ontimeout = 'not a function'; second = 0; ticks = 0;");
        QCOMPARE(evaluateScript(engine, "t.onTimeout").toString(), QStringLiteral("not a function"));
        QTRY_VERIFY_WITH_TIMEOUT(number(engine, "ticks") >= 10, 10000);
        QCOMPARE(number(engine, "second"), 0);
        QCOMPARE(number(engine, "first"), 0);
    }

    void singleShotFiresOnce()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty("t", TwScriptTimer::newScriptTimer(&engine));
        engine.globalObject().setProperty("clock", TwScriptTimer::newScriptTimer(&engine));
        evaluateScript(engine,
             "var fired = 0, ticks = 0;"
             "clock.ontimeout = function() { ticks++; };"
             "t.singleShot = true; t.ontimeout = function() { fired++; };"
             "t.start(5); clock.start(5);");
        QTRY_COMPARE_WITH_TIMEOUT(number(engine, "fired"), 1, 10000);
        // Counting restarts after the one shot has been seen, so the ten ticks lie wholly after it
        // and a repeating `t` would raise `fired` above 1.
        evaluateScript(engine, "ticks = 0");
        QTRY_VERIFY_WITH_TIMEOUT(number(engine, "ticks") >= 10, 10000);
        QCOMPARE(number(engine, "fired"), 1);
    }

    void handlerExceptionReachesTheEngine()
    {
        QScriptEngine engine;
        QStringList exceptions;
        connect(&engine, &QScriptEngine::signalHandlerException, this,
                [&exceptions](const QScriptValue& exception) { exceptions.append(exception.toString()); });
        engine.globalObject().setProperty("t", TwScriptTimer::newScriptTimer(&engine));
        // Single shot limits this to one throw per start, which makes the exact count of one
        // exception below a stable condition.
        evaluateScript(engine, "var calls = 0; t.singleShot = true; t.ontimeout = function() { calls++; throw 'bad tick'; }; t.start(1);");
        QTRY_COMPARE_WITH_TIMEOUT(exceptions.count(), 1, 10000);
        QCOMPARE(exceptions.at(0), QStringLiteral("bad tick"));
        // The timer stays usable.
        evaluateScript(engine, "t.start(1)");
        QTRY_COMPARE_WITH_TIMEOUT(number(engine, "calls"), 2, 10000);
    }

    void engineOwnsItsTimers()
    {
        // QPointer turns null when its object is destroyed, so it shows whether the timer died
        // with the engine at the end of the inner block.
        QPointer<QObject> timer;
        {
            QScriptEngine engine;
            timer = TwScriptTimer::newScriptTimer(&engine).toQObject();
            QVERIFY(timer);
        }
        QVERIFY(!timer);
    }
};

QTEST_MAIN(TestScriptTimer)
#include "tst_scripttimer.moc"
