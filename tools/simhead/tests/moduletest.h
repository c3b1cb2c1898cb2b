// The fixture the module tests share: a started simulated head and the master's end of its line,
// with a request/answer exchange over real bytes through the pseudo-terminal.
#pragma once

#include "tools/simhead/drivemodule.h"
#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "masterport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace simhead::testing {

// Polls the module until its motion has ended.
inline bool WaitUntilStill(DriveModule* module)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (module->IsMoving()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class ModuleTest : public ::testing::Test {
protected:
    // What Exchange does once the expected answers have come.
    enum class AfterAnswers {
        Stop,            // return them; bytes left over fail the test
        ListenForExtra,  // go on until the line has been quiet for a moment, so extra answers show
    };

    // Configures the head after `description` and starts it. Call under ASSERT_NO_FATAL_FAILURE.
    void StartHead(const std::string& description)
    {
        std::string error;
        ASSERT_TRUE(ConfigureHead(head, description, &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
    }

    // Opens the master's end of the started head's line. Call under ASSERT_NO_FATAL_FAILURE.
    void OpenPort()
    {
        port = std::make_unique<MasterPort>(head.PortPath());
        ASSERT_TRUE(port->IsOpen()) << head.PortPath();
    }

    // Sends one command to a bus id and returns the payloads of the `answers` frames that come
    // back (the echo included), after the command's own loopback.
    std::vector<std::string> Exchange(int busId, const std::string& command, size_t answers,
                                      AfterAnswers after = AfterAnswers::Stop)
    {
        const auto commandHeader = static_cast<unsigned char>(kKindCommand | busId);
        EXPECT_TRUE(port->Write(MakeFrame(commandHeader, command)));
        std::vector<std::string> payloads;
        std::string pending;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        bool loopbackSeen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool complete = loopbackSeen && payloads.size() >= answers;
            if (complete && after == AfterAnswers::Stop)
                break;
            const std::string bytes = port->ReadOnce(complete ? 100 : MillisecondsLeft(deadline));
            if (bytes.empty() && complete)
                break;
            pending += bytes;
            for (size_t end; (end = pending.find(char(kFrameEnd))) != std::string::npos;) {
                const std::string one = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (one.empty())
                    continue;
                const auto header = static_cast<unsigned char>(one[0]);
                if (!loopbackSeen && header == commandHeader) {
                    loopbackSeen = true;
                    continue;
                }
                EXPECT_EQ(header, kKindAnswer | busId) << DescribeFrame(header, one.substr(1));
                payloads.push_back(one.substr(1));
            }
        }
        if (after == AfterAnswers::Stop) {
            EXPECT_TRUE(pending.empty()) << pending;
        }
        return payloads;
    }

    SimulatedHead head;
    std::unique_ptr<MasterPort> port;
};

}  // namespace simhead::testing
