// The settings a capturerun test gives the program, shared by its test programs: the program's
// own settings go to the test's folder, never to the user's, and the head control library under
// the turntable scripts finds the simulated table's assembly description and settings there.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

namespace CaptureRunHome {

// The environment of a capturerun started by a test whose folder is base.
inline QProcessEnvironment environment(const QString& base)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
    return environment;
}

// Puts the settings into base; a failure fails the test function that calls it.
inline void prepare(const QString& base)
{
    // The head control library under the "vantor" script reads the simulated table's assembly
    // description and its settings from the documents folder that user-dirs.dirs names.
    const QString documents = base + QStringLiteral("/Documents");
    const QString head = documents + QStringLiteral("/VANTORmodular");
    QVERIFY(QDir().mkpath(base + QStringLiteral("/config")) && QDir().mkpath(head));
    QFile dirs(base + QStringLiteral("/config/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    QVERIFY(dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n") > 0 && dirs.flush());
    QFile settings(head + QStringLiteral("/settings.cfg"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QVERIFY(settings.write("maxDeviceId = 1\npreShotTime = 0.05\nexposureTime = 0.1\nrecoverTime = 0\n") > 0 && settings.flush());
    QVERIFY(QFile::copy(QStringLiteral(SIMHEAD_TURNTABLE_ASM), head + QStringLiteral("/kelvarhead.asm")));
}

} // namespace CaptureRunHome
