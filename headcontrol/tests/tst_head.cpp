// Initialisation and deinitialisation end to end against the simulated head: the bus start with
// its reference moves, the port search, the parking moves of the shutdown and what "-n", "-p"
// and "-nr" change, the bounded waits for an idle bus, and a failed initialisation that leaves
// nothing behind. The simulated modules' received commands show what went over the wire.
#include "controltest.h"

#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace controltest;

// Drives the library's public init, status and deinit calls against a simulated head and judges
// them by return values, captured output and the state and command lists of the simulated modules.
// A test puts a head on the port first, then initialises, and where it needs a known position
// waits for both drives to be referenced before setting a counter by hand. Command counts noted
// just before the shutdown separate its commands from those of the start. The port number ties the
// fixture's settings, the simulated head and the expected "COM42" lines together, so these must
// change as one.
constexpr unsigned kCom = 42;

class HeadControl : public HeadHomeTest {
protected:
    HeadControl() : HeadHomeTest(kCom) {}
};

TEST_F(HeadControl, StartsTheBusWithReferenceMovesAndParksOnShutdown)
{
    HeadOnPort head(kCom);
    ASSERT_TRUE(head.Ok()) << head.Error();
    auto* horizontal = head.Head().FindModuleAs<simhead::DriveModule>(1);
    auto* vertical = head.Head().FindModuleAs<simhead::DriveModule>(2);
    auto* control = head.Head().FindModuleAs<simhead::ControlModule>(0);
    ASSERT_TRUE(horizontal && vertical && control);

    // The override of 60 is checked further down, where the drive must hold a work power of 6.
    VANTORcontrol_context* context = InitCaptured({L"-o", L"workPower[1]=60"});
    ASSERT_NE(context, nullptr) << Captured();
    EXPECT_EQ(VANTORcontrol_status(context), static_cast<int64_t>(VANTORCONTROL_STATUS_INITIALISED));
    EXPECT_NE(Captured().find("Initializing device on COM42... OK\n"), std::string::npos) << Captured();
    // Initialisation can return while the reference moves still run. They end by zeroing the
    // counter, so a counter set before that would be lost.
    ASSERT_TRUE(Eventually([&] { return Referenced(horizontal) && Referenced(vertical); }));

    // Turned by hand to 90 degrees; the shutdown brings it back to 0 and parks the vertical drive.
    horizontal->SetCounter(-1000);
    // Counted after the start has settled, so that the commands of the start cannot satisfy the
    // checks on the shutdown.
    const size_t controlBefore = control->CommandCount();
    const size_t horizontalBefore = horizontal->CommandCount();
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
    EXPECT_NE(Captured().find("Shutting down device... OK\n"), std::string::npos) << Captured();

    const std::vector<std::string> controlAfter = CommandsSince(*control, controlBefore);
    const auto preTrigger = std::find(controlAfter.begin(), controlAfter.end(), "L00");
    const auto trigger = std::find(controlAfter.begin(), controlAfter.end(), "L10");
    // Both searches need their own check against end(): with "L10" missing, trigger would be end()
    // and the order comparison alone would still hold.
    EXPECT_TRUE(preTrigger != controlAfter.end() && trigger != controlAfter.end() && preTrigger < trigger)
        << "pre-trigger relay 0, then trigger relay 1 switched off";
    EXPECT_TRUE(Has(CommandsSince(*horizontal, horizontalBefore), "G0"));
    // Read straight after the call without waiting, so deinitialisation itself must have waited
    // for the move to finish.
    EXPECT_FALSE(horizontal->IsMoving());
    EXPECT_EQ(horizontal->Counter(), 0) << "horizontal drive at 0 degrees";
    EXPECT_EQ(horizontal->WorkPower(), 6) << "the work power of the settings went to the drive";
    // 4000 steps make a turn and the counter runs against the angle: -20 degrees is 4000 * 20 /
    // 360 = 222.2 steps, positive. The tolerance of one step allows for whole counts.
    EXPECT_NEAR(static_cast<double>(vertical->Counter()), 4000 * 20 / 360.0, 1.0)
        << "vertical drive at its parking angle of -20 degrees";
    EXPECT_EQ(VANTORcontrol_status(context), -1) << "a handle after deinitialisation fails";
    EXPECT_EQ(VANTORcontrol_deinit(context), -1);
}

TEST_F(HeadControl, ShutdownSwitchesDecideTheMoves)
{
    struct Row {
        const wchar_t* flag;
        bool horizontalMoves;
        const char* verticalCommand;  // the vertical drive's move command at shutdown, or null
    };
    const Row rows[] = {
        {L"-n", false, nullptr},  // stays: nothing moves
        {L"-p", true, "Y"},       // no parking: the vertical drive takes its reference run
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.flag));
        // A new head for each row, gone at the end of the pass, so counters and command lists
        // start afresh.
        HeadOnPort head(kCom);
        ASSERT_TRUE(head.Ok()) << head.Error();
        auto* horizontal = head.Head().FindModuleAs<simhead::DriveModule>(1);
        auto* vertical = head.Head().FindModuleAs<simhead::DriveModule>(2);
        VANTORcontrol_context* context = InitCaptured({row.flag});
        ASSERT_NE(context, nullptr) << Captured();
        ASSERT_TRUE(Eventually([&] { return Referenced(horizontal) && Referenced(vertical); }));
        horizontal->SetCounter(-1000);
        const size_t horizontalBefore = horizontal->CommandCount();
        // Needed for the "-p" row: the reference run at the start also sends "Y", which would
        // otherwise pass for the one expected at shutdown.
        const size_t verticalBefore = vertical->CommandCount();
        EXPECT_EQ(VANTORcontrol_deinit(context), 0);
        const std::vector<std::string> h = CommandsSince(*horizontal, horizontalBefore);
        const std::vector<std::string> v = CommandsSince(*vertical, verticalBefore);
        EXPECT_EQ(Has(h, "G0"), row.horizontalMoves);
        // With "-n" the counter must still show the -1000 set by hand; with "-p" only the vertical
        // drive's parking is dropped and the horizontal drive still returns to 0.
        EXPECT_EQ(horizontal->Counter(), row.horizontalMoves ? 0 : -1000);
        EXPECT_FALSE(Has(v, "G0")) << "the vertical drive does not go to its parking angle";
        if (row.verticalCommand) {
            EXPECT_TRUE(Has(v, row.verticalCommand));
        } else {
            EXPECT_FALSE(Has(v, "Y"));
        }
        ClearCaptured();
    }
}

TEST_F(HeadControl, NoReferenceSwitchSkipsTheReferenceMoves)
{
    HeadOnPort head(kCom);
    ASSERT_TRUE(head.Ok()) << head.Error();
    auto* horizontal = head.Head().FindModuleAs<simhead::DriveModule>(1);
    VANTORcontrol_context* context = InitCaptured({L"-nr", L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    // Searches the whole command list from the start of the head, not a part of it. The same check
    // after the shutdown also catches a reference move that was merely late.
    EXPECT_FALSE(Has(horizontal->Commands(), "Y"));
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
    EXPECT_FALSE(Has(horizontal->Commands(), "Y"));
}

TEST_F(HeadControl, SearchesThePortsWhenTheSettingsNameNone)
{
    HeadOnPort head(kCom);
    ASSERT_TRUE(head.Ok()) << head.Error();
    // Must be written before initialisation, which reads it; -1 stands for no port, so the output
    // has a "Probing" line in place of "Initializing".
    m_home.Put("settings.cfg", SettingsFor(-1));
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    EXPECT_NE(Captured().find("Probing device on COM42... OK\n"), std::string::npos) << Captured();
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
}

TEST_F(HeadControl, StartUpGoesOnWhenTheBusStaysBusy)
{
    // A module of an identity no driver takes, which answers "busy" whenever it is asked.
    HeadOnPort head(kCom, "control module on 0, drive on 1, drive on 2, device on 3");
    ASSERT_TRUE(head.Ok()) << head.Error();
    auto* stuck = head.Head().FindModuleAs<simhead::DeviceModule>(3);
    ASSERT_NE(stuck, nullptr);
    stuck->SetBusy(true);
    // The limit of 3 takes in the bus id of the stuck module.
    m_home.Put("settings.cfg", SettingsFor(kCom) + "maxDeviceId = 3\n");
    const uint64_t start = platform::TickCount();
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    // Only a lower bound: the full 15 s must have been spent waiting, and initialisation must
    // still hand out a context.
    EXPECT_GE(platform::TickCount() - start, 15000u);
    EXPECT_NE(Captured().find("waiting for an idle bus failed (still busy after 15 s), going on... OK\n"),
              std::string::npos)
        << Captured();
    auto* horizontal = head.Head().FindModuleAs<simhead::DriveModule>(1);
    EXPECT_TRUE(Eventually([&] { return Referenced(horizontal); })) << "the reference moves still start";
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
}

TEST_F(HeadControl, ShutdownGoesOnWhenTheParkingMovesDoNotEnd)
{
    HeadOnPort head(kCom);
    ASSERT_TRUE(head.Ok()) << head.Error();
    auto* horizontal = head.Head().FindModuleAs<simhead::DriveModule>(1);
    auto* vertical = head.Head().FindModuleAs<simhead::DriveModule>(2);
    // A crawling horizontal drive: half a turn takes minutes.
    VANTORcontrol_context* context = InitCaptured({L"-o", L"horizontalSpeed=0.001"});
    ASSERT_NE(context, nullptr) << Captured();
    ASSERT_TRUE(Eventually([&] { return Referenced(horizontal) && Referenced(vertical); }));
    // 2000 of 4000 steps is 180 degrees away from 0, the goal of the shutdown.
    horizontal->SetCounter(-2000);
    const uint64_t start = platform::TickCount();
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
    const uint64_t took = platform::TickCount() - start;
    EXPECT_GE(took, 30000u);
    // The 15 s above the limit leave room for the rest of the shutdown, yet a second full wait, 60
    // s in all, would fail.
    EXPECT_LT(took, 45000u);
    EXPECT_NE(Captured().find("Shutting down device... waiting for an idle bus failed (still busy after 30 s)... OK\n"),
              std::string::npos)
        << Captured();
    EXPECT_TRUE(horizontal->IsMoving()) << "the drive goes on to its goal on its own";
}

TEST_F(HeadControl, FailedInitialisationLeavesNoThreadOrPortBehind)
{
    struct Row {
        const char* name;
        const char* head;       // simulated head, or null for none
        std::string settings;
        const char* assembly;
        const char* expected;   // in the output
    };
    const Row rows[] = {
        {"assembly that does not load", kSimulatedHead, SettingsFor(kCom), "busIdHorizontal = one\n",
         "does not load"},
        {"port that maps to nothing", nullptr, SettingsFor(kCom + 1), kAssembly, "Initializing device on COM43... failed\n"},
        {"no module answers", "drive on 7", SettingsFor(kCom), kAssembly, "Initializing device on COM42... failed\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stays null in the row without a simulated head; otherwise the head lives until the end
        // of the pass, so its port can still be inspected after the failure.
        std::unique_ptr<HeadOnPort> head;
        if (row.head) {
            head = std::make_unique<HeadOnPort>(kCom, row.head);
            ASSERT_TRUE(head->Ok()) << head->Error();
        }
        m_home.Put("settings.cfg", row.settings);
        // Both files are written in each pass, because the unloadable assembly of the first row
        // would otherwise make the later rows fail for the wrong reason.
        m_home.Put("kelvarhead.asm", row.assembly);
        // Taken once the simulated head is up, so that whatever threads and descriptors it holds
        // itself belong to the baseline.
        const int threadsBefore = ThreadCount();
        const int portBefore = head ? OpenDescriptors(head->Head().PortPath()) : 0;
        EXPECT_EQ(InitCaptured({}), nullptr);
        EXPECT_NE(Captured().find(row.expected), std::string::npos) << Captured();
        // Polled, since a thread may take a moment to disappear from the count.
        EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threadsBefore; }))
            << ThreadCount() << " threads, " << threadsBefore << " before";
        if (head) {
            EXPECT_EQ(OpenDescriptors(head->Head().PortPath()), portBefore) << "the bus closed its port";
        }
        ClearCaptured();
    }
}

}  // namespace
