// The C host program (c_host.c, linked against nothing but the control library) runs a simulated
// head: it initialises it from a command line, the drives take their reference runs, it reads
// the status word and deinitialises with parking; with "-n" the shutdown moves nothing. The
// simulated modules' received commands show what was sent. The host finds the head's port
// through the environment (VANTOR_COM42), as a program started by a user would.
#include "controltest.h"
#include "hostprocess.h"

#include "tools/simhead/drivemodule.h"

#include <algorithm>

namespace {

using namespace controltest;

constexpr unsigned kCom = 42;

class CHost : public SimulatedHeadTest {
protected:
    CHost() : SimulatedHeadTest(kCom) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SimulatedHeadTest::SetUp());
        // The child finds the port through the environment; the other ports stay out of reach.
        setenv(("VANTOR_COM" + std::to_string(kCom)).c_str(), m_head.Head().PortPath().c_str(), 1);
    }
};

TEST_F(CHost, InitialisesWaitsForTheReferenceMovesAndParks)
{
    struct Row {
        const char* name;
        std::vector<std::string> switches;
        bool parks;
    };
    const Row rows[] = {
        {"parks", {}, true},
        {"stays", {"-n"}, false},
    };
    auto* horizontal = m_head.Head().FindModuleAs<simhead::DriveModule>(1);
    auto* vertical = m_head.Head().FindModuleAs<simhead::DriveModule>(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        horizontal->SetCounter(-500);
        vertical->SetCounter(700);
        const size_t horizontalBefore = horizontal->CommandCount();
        const size_t verticalBefore = vertical->CommandCount();
        HostProcess host(C_HOST_PATH, row.switches);
        ASSERT_TRUE(host.Started());
        ASSERT_TRUE(host.WaitForOutput("initialised, status 2000000000000000\n")) << host.Output();
        EXPECT_NE(host.Output().find("Initializing device on COM42... OK\n"), std::string::npos) << host.Output();
        ASSERT_TRUE(Eventually([&] { return Referenced(horizontal, horizontalBefore) && Referenced(vertical, verticalBefore); }));
        // Turned by hand after the reference runs.
        horizontal->SetCounter(-1000);
        const size_t afterReference = horizontal->CommandCount();
        EXPECT_TRUE(host.Say("go\n")) << "the host does not listen";
        EXPECT_EQ(host.Wait(), 0) << host.Output();
        EXPECT_NE(host.Output().find("Shutting down device... OK\n"), std::string::npos) << host.Output();
        EXPECT_NE(host.Output().find("deinitialised 0, status afterwards -1\n"), std::string::npos) << host.Output();

        const std::vector<std::string> all = horizontal->Commands();
        const std::vector<std::string> atStart(all.begin() + static_cast<std::ptrdiff_t>(horizontalBefore),
                                               all.begin() + static_cast<std::ptrdiff_t>(afterReference));
        const std::vector<std::string> atShutdown(all.begin() + static_cast<std::ptrdiff_t>(afterReference), all.end());
        EXPECT_TRUE(Has(atStart, "Y")) << "the reference run at the start";
        EXPECT_EQ(Has(atShutdown, "G0"), row.parks);
        EXPECT_FALSE(Has(atShutdown, "Y"));
        if (row.parks) {
            EXPECT_EQ(horizontal->Counter(), 0);
            EXPECT_NEAR(static_cast<double>(vertical->Counter()), 4000 * 20 / 360.0, 1.0);
        } else {
            EXPECT_EQ(horizontal->Counter(), -1000);
            EXPECT_EQ(vertical->Counter(), 0);
        }
    }
}

TEST_F(CHost, AFailedInitialisationAndANullContext)
{
    HostProcess host(C_HOST_PATH, {"--expect-failure", "-V"});
    ASSERT_TRUE(host.Started());
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    EXPECT_NE(host.Output().find("VANTORcontrol library 1.10.0\n"), std::string::npos) << host.Output();
    EXPECT_NE(host.Output().find("initialisation failed as expected; 0 wrong answers"), std::string::npos)
        << host.Output();
}

}  // namespace
