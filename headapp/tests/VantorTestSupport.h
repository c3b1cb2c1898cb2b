// What VANTORmodular's tests share: a home folder of the test's own, files in it, loading a script
// file, a platform tick that the tests' sleeps advance, waiting for the bus to know its modules, and
// what a simulated head's module received.
#pragma once

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/stream.h"
#include "tools/simhead/simulatedhead.h"
#include "vantorsettings/VantorScript.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace vantortest {

// HOME becomes <root>/home and XDG_CONFIG_HOME <root>/config, for this process and the program
// runs it makes: nothing touches the user's own files.
inline void UseHomeIn(const QTemporaryDir& root)
{
    qputenv("HOME", root.filePath("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
}

// Writes the whole content; a failure fails the test.
inline void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// The file's bytes; "<missing>" for a file that cannot be read, so that a comparison shows it.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool LoadScript(const QString& path, CVantorScript& script)
{
    DynStream* stream = dyn_fopen(path.toUtf8().constData(), "r");
    if (!stream)
        return false;
    const bool loaded = script.Load(stream);
    dyn_fclose(stream);
    return loaded;
}

// A platform tick (platform::SetTickSourceForTesting) that runs with the real clock plus what the
// test's sleeps skipped: a sleep hook adds its milliseconds to g_skipped instead of waiting.
inline std::atomic<uint64_t> g_skipped{0};
inline uint64_t SkippingTick()
{
    static const auto start = std::chrono::steady_clock::now();
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return 1000000 + static_cast<uint64_t>(real.count()) + g_skipped.load();
}

// The bus knows each of the modules by its kind (none is left to the generic driver) and is ready.
inline bool KnowsModules(CTrelixEnclosure& enclosure, std::initializer_list<int> busIds)
{
    for (int id : busIds) {
        CTrelixDevice* device = enclosure.GetDeviceByBusID(static_cast<unsigned long>(id), false);
        if (!device || device->GetDriverId() == DRIVER_ID_GENERIC)
            return false;
    }
    return enclosure.IsReady();
}

// The module on busId received the command at or after its `from`th command.
inline bool Received(simhead::SimulatedHead& head, int busId, const std::string& command, size_t from)
{
    const auto commands = head.FindModule(busId)->Commands();
    return std::find(commands.begin() + static_cast<long>(std::min(from, commands.size())), commands.end(), command)
        != commands.end();
}

}  // namespace vantortest
