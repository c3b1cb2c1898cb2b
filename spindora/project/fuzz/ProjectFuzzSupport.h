// Shared by the project model's fuzz harnesses and seed generators: the process set-up (an
// application object, for the script engine's watchdog and the template resource) and file
// helpers.
#pragma once

#include "spindora/image/fuzz/TwFuzzSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace ProjectFuzz {

// Aborts, which the fuzzer reports with the input, when a property does not hold.
inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder for the files of one harness process.
inline const QTemporaryDir& workFolder()
{
    static const QTemporaryDir folder;
    return folder;
}

} // namespace ProjectFuzz

// Qt Script keeps two one-time allocations of its engine start-up that it never frees (as
// cmake/lsan.supp notes for the tests); they are not leaks of ours. Included once per program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script.so\n";
}

// Once per process, before the first input (outside any namespace, as Q_INIT_RESOURCE requires):
// the application object that a pattern's watchdog needs to process its timer, the embedded new
// project template, and the harness settings of the image engine.
inline void projectFuzzSetUp(int* argc, char*** argv)
{
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    (void)application;
    Q_INIT_RESOURCE(core);
    TwFuzz::setUpHarness();
}
