// What the device tests on the bus share: the bus master opened over a pseudo-terminal on a
// simulated head, and waiting for a condition with a deadline.
#pragma once

#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/simulatedhead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace bustest {

constexpr uint32_t kDeadlineMs = 10000;  // generous: a loaded two-core machine

// Polls the condition until it holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs = kDeadlineMs)
{
    const uint64_t deadline = platform::TickCount() + timeoutMs;
    while (!condition()) {
        if (platform::TickCount() >= deadline)
            return false;
        platform::SleepMs(10);
    }
    return true;
}

// Polls the condition every `pollMs` until it holds; false once the deadline has passed.
inline bool Eventually(const std::function<bool()>& condition, uint32_t timeoutMs, uint32_t pollMs)
{
    const uint64_t deadline = platform::TickCount() + timeoutMs;
    while (!condition()) {
        if (platform::TickCount() > deadline)
            return false;
        platform::SleepMs(pollMs);
    }
    return true;
}

inline const unsigned char* Text(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

// A simulated head and the bus master opened on its line under a port number. The fixture's
// SetUp configures the head (ConfigureHead), looks up and adjusts its modules, then calls
// OpenBus; both under ASSERT_NO_FATAL_FAILURE.
class HeadOnBus : public testing::Test {
protected:
    explicit HeadOnBus(unsigned char com) : m_com(com) {}

    void ConfigureHead(const std::string& description)
    {
        std::string error;
        ASSERT_TRUE(simhead::ConfigureHead(m_head, description, &error)) << error;
    }

    // Starts the head and opens the bus on its line.
    void OpenBus()
    {
        std::string error;
        ASSERT_TRUE(m_head.Start(&error)) << error;
        platform::RegisterSerialPortPath(m_com, m_head.PortPath());
        m_enclosure.m_hNotifyWnd = &m_window;
        ASSERT_TRUE(m_enclosure.Open(m_com)) << m_enclosure.Port().LastError();
    }

    void TearDown() override
    {
        m_enclosure.DeInit();
        platform::UnregisterSerialPortPath(m_com);
    }

    // Lists the device at a bus id; when the bus refuses it, deletes it, fails the test and
    // returns null.
    template <class Device>
    Device* List(Device* device, unsigned char busId)
    {
        if (!m_enclosure.AddDevice(device, busId)) {
            delete device;
            ADD_FAILURE() << "AddDevice failed";
            return nullptr;
        }
        return device;
    }

    const unsigned char m_com;
    // Members in this order, so that the bus closes before the head goes and the window stays
    // until both have finished.
    simhead::SimulatedHead m_head;
    platform::QueuedHostWindow m_window;
    CTrelixEnclosure m_enclosure;
};

}  // namespace bustest
