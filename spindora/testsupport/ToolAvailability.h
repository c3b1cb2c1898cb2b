// Finding the outside tools a test needs, shared by every Spindora test program.
//
// A test that needs an outside tool (djpeg, exiftool, gio, python3, ...) finds it with
// ToolTest::find or ToolTest::has and, when it is missing, leaves through SKIP_WITHOUT_TOOL (or
// goes on without that cross-check through WARN_WITHOUT_TOOL). Both fail the test when the
// environment variable CI is set: continuous integration installs every tool a test uses
// (tools/install-deps.sh), so there a missing tool is a broken set-up, never a silent skip.
#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QTest>

namespace ToolTest {

// Whether the tests run in continuous integration: CI is set to anything but "", "0" or "false".
inline bool inContinuousIntegration()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

// The path of a command line tool, empty when it is not installed.
inline QString find(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

inline bool has(const QString& name)
{
    return !find(name).isEmpty();
}

// The failure message for a missing tool in continuous integration.
inline QByteArray missingInCi(const char* message)
{
    return QByteArray(message) + " (CI is set, so every tool must be installed: see tools/install-deps.sh)";
}

} // namespace ToolTest

// Leaves the test function because a tool it needs is missing: a failure in continuous
// integration, a skip elsewhere. message is a const char*.
#define SKIP_WITHOUT_TOOL(message)                                                                                     \
    do {                                                                                                               \
        if (ToolTest::inContinuousIntegration())                                                                       \
            QFAIL(ToolTest::missingInCi(message).constData());                                                         \
        QSKIP(message);                                                                                                \
    } while (false)

// For a cross-check that a test can leave out: a failure in continuous integration, elsewhere a
// warning, and the test goes on.
#define WARN_WITHOUT_TOOL(message)                                                                                     \
    do {                                                                                                               \
        if (ToolTest::inContinuousIntegration())                                                                       \
            QFAIL(ToolTest::missingInCi(message).constData());                                                         \
        qWarning("%s", message);                                                                                       \
    } while (false)
