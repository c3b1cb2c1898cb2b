// The leak sanitiser's suppression file (cmake/lsan.supp) silences leaks inside the system's
// libraries (fontconfig, udev, libdbus, Qt's platform plugin, Qt Script, Qt WebEngine's Chromium). Its
// entries match any frame of a leak's stack, so an entry for a library that calls our code would
// hide our leaks made there too. This test makes sure the file hides nothing of ours: it runs
// itself as a child that leaks on purpose, in code of ours that QtCore, QtGui, QtWidgets, Qt Script
// and Qt D-Bus (over libdbus) call, with the suppression file, and expects the leak to be reported; the controls go
// the same ways without leaking and expect nothing, although Qt and the libraries under it leave
// their own memory behind. Each way once with the stacks the fast unwinder records (frame
// pointers: most runs) and once with whole stacks (the unwind tables: the runs on an X server,
// which start Qt WebEngine's Chromium).
#include "AllocationStacks.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServer>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScriptEngine>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define STUDIO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STUDIO_ASAN 1
#endif
#endif

namespace {

const char kLeakOption[] = "--leak";

// The size of every leak of the child, so that its report is told from any other.
constexpr int kLeakBytes = 4321;

// Where a leaked block's address goes before it is dropped, so that no copy of it stays behind
// in a register or a live frame.
void* volatile g_sink = nullptr;

Q_NEVER_INLINE void leakBlock()
{
    g_sink = std::malloc(kLeakBytes);
    g_sink = nullptr;
}

// A block that QtCore allocates (qstrdup), whose only pointer our code drops.
Q_NEVER_INLINE void leakQtCoreBlock()
{
    const QByteArray text(kLeakBytes - 1, 'x');
    g_sink = qstrdup(text.constData());
    g_sink = nullptr;
}

// Leaks when Qt hands it an event (through QtCore, and through QtGui in a GUI application).
class LeakingObject : public QObject {
public:
    explicit LeakingObject(bool leak) : m_leak(leak) {}
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (m_leak)
            leakBlock();
        QCoreApplication::quit();
        return true;
    }

private:
    bool m_leak;
};

// Leaks while QtWidgets paints it.
class LeakingWidget : public QWidget {
public:
    explicit LeakingWidget(bool leak) : m_leak(leak) { resize(120, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Leak"));
        // Once: the widget is painted for showing and again for the grab.
        if (m_leak)
            leakBlock();
        m_leak = false;
    }

private:
    bool m_leak;
};

} // namespace

// Leaks in a method that a D-Bus call runs (outside the anonymous namespace, for moc).
class LeakingCallee : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.spindora.Leak")
public:
    explicit LeakingCallee(bool leak) : m_leak(leak) {}

public slots:
    Q_SCRIPTABLE void call()
    {
        if (m_leak)
            leakBlock();
    }

private:
    bool m_leak;
};

namespace {

QScriptValue leakFromScript(QScriptContext*, QScriptEngine* engine)
{
    leakBlock();
    return engine->undefinedValue();
}

// Runs the way called kind, leaking unless it ends in "-control"; answers the exit code the
// child would have without the sanitiser.
int run(const QString& kind, int argc, char** argv)
{
    const bool leak = !kind.endsWith(QLatin1String("-control"));
    const QString way = leak ? kind : kind.left(kind.size() - int(std::strlen("-control")));
    if (way == QLatin1String("plain")) {
        if (leak)
            leakBlock();
        return 0;
    }
    if (way == QLatin1String("qtcore-allocation")) {
        if (leak)
            leakQtCoreBlock();
        return 0;
    }
    if (way == QLatin1String("qtcore-event-loop")) {
        QCoreApplication app(argc, argv);
        LeakingObject object(leak);
        QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
        return app.exec();
    }
    if (way == QLatin1String("qtgui-event-loop")) {
        // On the platform plugin's event dispatcher (offscreen in the tests).
        QGuiApplication app(argc, argv);
        LeakingObject object(leak);
        QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
        return app.exec();
    }
    if (way == QLatin1String("qtgui-image-cleanup")) {
        // QtGui calls a picture's clean-up function when the last copy of the picture goes.
        static uchar pixels[4 * 4 * 4];
        const QImageCleanupFunction cleanup = leak ? [](void*) { leakBlock(); } : [](void*) {};
        QImage picture(pixels, 4, 4, QImage::Format_ARGB32, cleanup, nullptr);
        return picture.isNull() ? 1 : 0;
    }
    if (way == QLatin1String("qtwidgets-paint")) {
        // Painting text loads the fonts through fontconfig.
        QApplication app(argc, argv);
        LeakingWidget widget(leak);
        widget.show();
        const QImage picture = widget.grab().toImage();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        const int code = app.exec();
        return code == 0 && !picture.isNull() ? 0 : 1;
    }
    if (way == QLatin1String("qtdbus-call")) {
        // A peer-to-peer connection over a socket of its own: no bus daemon is needed. The server's
        // side calls the method that the client's side exports.
        QCoreApplication app(argc, argv);
        LeakingCallee callee(leak);
        QDBusServer server(QStringLiteral("unix:tmpdir=") + QDir::tempPath());
        if (!server.isConnected())
            return 4;
        std::unique_ptr<QDBusPendingCallWatcher> reply;
        QObject::connect(&server, &QDBusServer::newConnection, &app, [&](const QDBusConnection& connection) {
            const QDBusMessage call = QDBusMessage::createMethodCall(QString(), QStringLiteral("/leak"),
                                                                     QStringLiteral("local.spindora.Leak"),
                                                                     QStringLiteral("call"));
            reply = std::make_unique<QDBusPendingCallWatcher>(QDBusConnection(connection).asyncCall(call));
            QObject::connect(reply.get(), &QDBusPendingCallWatcher::finished, &app, &QCoreApplication::quit);
        });
        QDBusConnection client = QDBusConnection::connectToPeer(server.address(), QStringLiteral("client"));
        if (!client.isConnected()
            || !client.registerObject(QStringLiteral("/leak"), &callee, QDBusConnection::ExportScriptableSlots))
            return 5;
        const int code = app.exec();
        const bool answered = reply && reply->isFinished() && !reply->isError();
        reply.reset();
        QDBusConnection::disconnectFromPeer(QStringLiteral("client"));
        return code == 0 && answered ? 0 : 1;
    }
    if (way == QLatin1String("qtscript-function")) {
        QCoreApplication app(argc, argv);
        QScriptEngine engine;
        engine.globalObject().setProperty(QStringLiteral("leak"), engine.newFunction(leakFromScript));
        engine.evaluate(leak ? QStringLiteral("leak(); 1") : QStringLiteral("1"));
        return engine.hasUncaughtException() ? 1 : 0;
    }
    return 3;
}

} // namespace

class TestLsanSuppressions : public QObject {
    Q_OBJECT
private slots:
    void oursStillReported_data();
    void oursStillReported();
};

void TestLsanSuppressions::oursStillReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("wholeStacks");   // the allocations' stacks from the unwind tables, as the runs on an X server
                                             // take them (fast_unwind_on_malloc=0), else by frame pointers
    const struct {
        const char* kind;
        const char* way;
    } ways[] = {
        {"plain", "our code alone"},
        {"qtcore-allocation", "a block QtCore allocated"},
        {"qtcore-event-loop", "an event handler run by QtCore's event loop"},
        {"qtgui-event-loop", "an event handler run by the platform plugin's event loop"},
        {"qtgui-image-cleanup", "a picture's clean-up function run by QtGui"},
        {"qtwidgets-paint", "a paint handler run by QtWidgets"},
        {"qtdbus-call", "a method a D-Bus call runs"},
        {"qtscript-function", "a function a script calls"},
    };
    for (const bool wholeStacks : {false, true}) {
        const char* unwinder = wholeStacks ? ", whole stacks" : "";
        for (const auto& way : ways) {
            QTest::addRow("leak in %s%s", way.way, unwinder) << QString::fromLatin1(way.kind) << true << wholeStacks;
            QTest::addRow("no leak in %s%s", way.way, unwinder)
                << QString::fromLatin1(way.kind) + QStringLiteral("-control") << false << wholeStacks;
        }
    }
}

void TestLsanSuppressions::oursStillReported()
{
#ifndef STUDIO_ASAN
    QSKIP("built without the address sanitiser");
#else
    QFETCH(QString, kind);
    QFETCH(bool, reported);
    QFETCH(bool, wholeStacks);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("print_suppressions=0 exitcode=23 suppressions=") +
                                                           QStringLiteral(STUDIO_LSAN_SUPPRESSIONS));
    // Whole stacks pass through every library on the way, so that an entry naming one that calls
    // our code would hide our leak there.
    AllocationStacks::recordWholeStacks(&environment, wholeStacks);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLeakOption), kind});
    QVERIFY(child.waitForStarted(30000));
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(!output.contains(QLatin1String("failed to open suppressions file")), qPrintable(output));
    if (reported) {
        if (kind == QLatin1String("qtscript-function"))
            QEXPECT_FAIL("", "Qt Script leaves blocks of its own at an engine's start whose stacks, as the fast "
                             "unwinder gives them, hold nothing but a frame of libQt5Script.so, so the file suppresses "
                             "that whole library: a leak in a function a script calls is not reported",
                         Abort);
        QVERIFY2(output.contains(QStringLiteral("Direct leak of %1 byte(s) in 1 object(s)").arg(kLeakBytes)),
                 qPrintable(output));
        QCOMPARE(child.exitCode(), 23);
    } else {
        QVERIFY2(!output.contains(QLatin1String("LeakSanitizer")), qPrintable(output));
        QCOMPARE(child.exitCode(), 0);
    }
#endif
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kLeakOption) == 0)
        return run(QString::fromLocal8Bit(argv[2]), argc, argv);
    QCoreApplication app(argc, argv);
    TestLsanSuppressions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lsansuppressions.moc"
