// The simulated turntable of tools/simhead (control module on 0, drive on 1) for the tests that
// drive it through a turntable script, and the test's own settings file for the scripts.
#pragma once

#include "platform/portmap.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace SimulatedTable {

// The scripts' settings (QSettings' user scope) in a file of folder, not the user's.
inline void useSettingsIn(const QString& folder)
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder + QStringLiteral("/settings"));
}

// The table with a drive of stepsPerRound steps and at most maxFrequency steps a second, its
// control module and drive at hand. start() starts it and names its line COM<comNumber> in this
// process's port map; the name goes with the table.
class Table {
public:
    Table(int64_t stepsPerRound, int64_t maxFrequency)
    {
        m_configured = simhead::ConfigureTurntable(m_head, &m_error);
        control = m_head.FindModuleAs<simhead::ControlModule>(0);
        drive = m_head.FindModuleAs<simhead::DriveModule>(1);
        if (drive) {
            drive->SetStepsPerRound(stepsPerRound);
            drive->SetMaxFrequency(maxFrequency);
        }
    }
    ~Table()
    {
        if (m_comNumber)
            platform::UnregisterSerialPortPath(m_comNumber);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Starts the table; false with error() when it was not made or does not start.
    bool start(unsigned comNumber)
    {
        if (!m_configured || !control || !drive || !m_head.Start(&m_error))
            return false;
        platform::RegisterSerialPortPath(comNumber, m_head.PortPath());
        m_comNumber = comNumber;
        return true;
    }
    const char* error() const { return m_error.c_str(); }
    simhead::SimulatedHead& head() { return m_head; }

    simhead::ControlModule* control = nullptr;
    simhead::DriveModule* drive = nullptr;

private:
    simhead::SimulatedHead m_head;
    std::string m_error;
    bool m_configured = false;
    unsigned m_comNumber = 0;
};

} // namespace SimulatedTable
