// Windows on a real X server: a test program runs a second process of itself on an X server of
// its own (xvfb-run), which starts a window manager (openbox) before it shows anything. What the
// offscreen platform cannot show is seen there: window frames, focus, key presses and releases
// and clicks that come through the X server (xdotool), the window manager's close box.
#pragma once

#include "AllocationStacks.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace XServerSession {

// What a run of the second process left.
struct Run {
    QString failure;     // empty when it ended normally with exit code 0
    QByteArray output;   // its standard output
    QByteArray messages; // its errors, the X server's and the window manager's
};

// Runs this program with arguments on an X server of screen ("1280x800x24") in a home folder of
// its own, at most timeoutMs. scaleFactor, when not empty, becomes QT_SCALE_FACTOR.
inline Run runOnXServer(const QStringList& arguments, const QString& screen, int timeoutMs,
                        const QString& scaleFactor = QString())
{
    Run result;
    QTemporaryDir home;
    if (!home.isValid()) {
        result.failure = QStringLiteral("no home folder for the run: %1").arg(home.errorString());
        return result;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                             "QT_AUTO_SCREEN_SCALE_FACTOR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The settings, the data folders and openbox's own files stay in a home folder of this run.
    environment.insert(QStringLiteral("HOME"), home.path());
    if (!scaleFactor.isEmpty())
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
    // The live preview's web engine, where it starts, draws without a GPU.
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // The run starts Qt WebEngine's Chromium, whose blocks kept until the end of the process the
    // suppression file names by its library. The fast unwinder's stack of a block made inside the
    // system's libraries may stop after a frame or two, or end in a stale address (of a library
    // unloaded since, reported as whatever lies there at exit), naming nothing of Chromium's. Whole
    // stacks name the library that made the block, so nothing but the system's own blocks is
    // suppressed.
    if (BuildPace::addressSanitized())
        AllocationStacks::recordWholeStacks(&environment, true);

    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::SeparateChannels);
    // In a session of its own: a run past its time is ended whole, X server and window manager too.
    run.start(QStringLiteral("setsid"), QStringList {QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
                                                     QStringLiteral("-screen 0 %1 -nolisten tcp").arg(screen),
                                                     QCoreApplication::applicationFilePath()}
                                            + arguments);
    if (!run.waitForStarted(10000)) {
        result.failure = QStringLiteral("setsid xvfb-run did not start: %1").arg(run.errorString());
    } else if (!run.waitForFinished(timeoutMs)) {
        ::kill(-pid_t(run.processId()), SIGKILL);
        run.waitForFinished(10000);
        result.failure = QStringLiteral("the run did not finish within %1 s").arg(timeoutMs / 1000);
    } else if (run.exitStatus() != QProcess::NormalExit) {
        result.failure = QStringLiteral("the run crashed");
    } else if (run.exitCode() != 0) {
        result.failure = QStringLiteral("the run ended with %1").arg(run.exitCode());
    }
    result.output = run.readAllStandardOutput();
    result.messages = run.readAllStandardError();
    return result;
}

// Starts the window manager on the X server of this process and waits until it manages the screen
// (openbox runs its start-up command then): a window shown before it runs is framed where it
// already lies. False, with the reason on standard error, when it did not start.
inline bool startWindowManager(QProcess& windowManager)
{
    windowManager.setProcessChannelMode(QProcess::SeparateChannels);
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                                    QStringLiteral("echo openbox-is-running")});
    QByteArray said;
    if (windowManager.waitForStarted(10000) && QTest::qWaitFor(
                                                   [&] {
                                                       said += windowManager.readAllStandardOutput();
                                                       return said.contains("openbox-is-running");
                                                   },
                                                   30000))
        return true;
    fprintf(stderr, "openbox did not start: %s\n%s\n", qPrintable(windowManager.errorString()),
            windowManager.readAllStandardError().constData());
    return false;
}

// Runs action from the event loop, as a click of the user's does: what it leaves for deferred
// deletion goes once control is back there, not in a loop that a slot of the window runs.
inline void fromEventLoop(const std::function<void()>& action)
{
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, qApp, [action, done] {
        action();
        *done = true;
    });
    if (!QTest::qWaitFor([done] { return *done; }, 60000))
        fprintf(stderr, "an action did not return within a minute\n");
}

inline void stopWindowManager(QProcess& windowManager)
{
    windowManager.terminate();
    if (!windowManager.waitForFinished(10000))
        windowManager.kill();
}

} // namespace XServerSession
