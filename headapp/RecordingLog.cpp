/*
 * Formats the recording's log lines and writes them to the settings' stream, choosing by log
 * level. Message and Position test for different levels, so at one setting at most one of them
 * writes. Without settings or an open stream both return silently.
 */
#include "headapp/RecordingLog.h"

#include "devicebus/TrelixEnclosure.h"
#include "platform/stream.h"
#include "vantorsettings/VantorConfig.h"

#include <QDateTime>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace vantormodular {

namespace {

std::mutex g_clockMutex;  // guards g_clock, set by tests while no recording runs
RecordingLog::ClockSource g_clock;

RecordingLog::Clock LocalClock()
{
    {
        // The source runs with this lock held and must not call SetClockForTesting, since the
        // mutex is not recursive.
        std::lock_guard<std::mutex> lock(g_clockMutex);
        if (g_clock)
            return g_clock();
    }
    // Date and time come from one reading, so a line written at midnight cannot mix two days.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()};
}

int LevelOf(const CVantorConfig* config)
{
    // Without settings the level is 0, at which neither writer goes on to use m_config.
    return config ? std::abs(config->logLevel) : 0;
}

}  // namespace

void RecordingLog::Message(const QString& text) const
{
    const int level = LevelOf(m_config);
    if ((level != 2 && level != 3) || !m_config->logStream)
        return;
    const QByteArray line = text.toUtf8();
    // Under the bus's log lock: the bus library writes its trace into the same stream.
    std::optional<platform::CriticalSectionLock> lock;
    // The lock is held to the end of the function and so covers the flush too; without an
    // enclosure none is taken.
    if (m_enclosure)
        lock.emplace(m_enclosure->m_csLog);
    dyn_fprintf(m_config->logStream, "MSG: %s\r\n", line.constData());
    dyn_fflush(m_config->logStream);
}

void RecordingLog::Position(const QString& text) const
{
    if (LevelOf(m_config) != 1 || !m_config->logStream)
        return;
    const Clock now = LocalClock();
    const QByteArray line = text.toUtf8();
    // Five seconds and 42 milliseconds are written as "05.042".
    dyn_fprintf(m_config->logStream, "%04d\t%02d\t%02d\t%02d\t%02d\t%02d.%03d\t%s\r\n", now.year, now.month, now.day,
                now.hour, now.minute, now.second, now.millisecond, line.constData());
}

void RecordingLog::SetClockForTesting(ClockSource source)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock = std::move(source);
}

}  // namespace vantormodular
