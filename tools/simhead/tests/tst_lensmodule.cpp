// The simulated lens module and its lens adapter seen from the master's side of the line: real
// bytes through the pseudo-terminal, plain POSIX I/O.
#include "tools/simhead/lensmodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "moduletest.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace simhead {
namespace {

using testing::ModuleTest;

constexpr int kBusId = 7;

class LensModuleTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartHead("lens on 7"));
        lens = head.FindModuleAs<LensModule>(kBusId);
        ASSERT_NE(lens, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenPort());
    }

    // Sends one command and returns the payloads of the `answers` frames the module sends back
    // (its echo included), after the command's own loopback.
    std::vector<std::string> Exchange(const std::string& command, size_t answers)
    {
        return ModuleTest::Exchange(kBusId, command, answers);
    }

    // The adapter in the mode in which it repeats and ends every command.
    void ResponseModeOne()
    {
        EXPECT_EQ(Exchange("Crm1,1", 1), std::vector<std::string>{"Crm1,1"});
        EXPECT_EQ(lens->ResponseMode(), 1);
    }

    LensModule* lens = nullptr;
};

struct AdapterCase {
    const char* name;
    bool attached;
    std::vector<std::string> before;  // adapter commands sent first, their answers not checked
    const char* command;
    std::vector<std::string> answers;  // module echo first
};

void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

class LensAdapter : public LensModuleTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(LensAdapter, Replies)
{
    const AdapterCase& c = GetParam();
    if (!c.attached)
        lens->DetachLens();
    ResponseModeOne();
    for (const std::string& command : c.before)
        Exchange(command, 1);
    const std::string command = c.command;
    // Every answer but the module's echo is the adapter's, repeated command first.
    EXPECT_EQ(Exchange(command, c.answers.size()), c.answers);
}

const AdapterCase kAdapterCases[] = {
    {"status_aperture_not_initialised", true, {}, "Cgs", {"Cgs", "cgs", "c#: 1", "cDONE"}},
    {"status_after_initialising", true, {"Cin"}, "Cgs", {"Cgs", "cgs", "c#: 11", "cDONE"}},
    {"status_without_lens", false, {}, "Cgs", {"Cgs", "cgs", "c#: 0", "cDONE"}},
    {"lens_report", true, {}, "Cls", {"Cls", "cls", "c@: 100,40,24,320", "cDONE"}},
    {"no_lens_report", false, {}, "Cls", {"Cls", "cls", "c@: 65535,0,0,0", "cDONE"}},
    {"reports_on_report_the_lens", true, {}, "Csr1", {"Csr1", "csr1", "c@: 100,40,24,320", "cDONE"}},
    {"setting", true, {}, "Csm24", {"Csm24", "csm24", "cDONE"}},
    {"learn_focus_range", true, {}, "Cla", {"Cla", "cla", "cfmin:0 fmax:1023", "cDONE"}},
    {"focus_position", true, {"Cfa512"}, "Cfp", {"Cfp", "cfp", "cfmin:0 fmax:1023 current:512", "cDONE"}},
    {"focus_clamped_to_range", true, {"Cfa5000"}, "Cfp", {"Cfp", "cfp", "cfmin:0 fmax:1023 current:1023", "cDONE"}},
    {"initialise_aperture", true, {}, "Cin", {"Cin", "cin", "c&: 0", "cDONE"}},
    {"aperture_in_sixteenths_hex", true, {}, "Cma12", {"Cma12", "cma12", "c&: 18", "cDONE"}},
    {"aperture_clamped_to_steps", true, {}, "Cma99", {"Cma99", "cma99", "c&: 30", "cDONE"}},
    {"focus_move", true, {}, "Cfa300", {"Cfa300", "cfa300", "cDONE"}},
    {"lens_command_without_lens", false, {}, "Cma4", {"Cma4", "cma4", "cERR 3"}},
    {"unknown_command", true, {}, "Cxy", {"Cxy", "cxy", "cERR 1"}},
    {"other_commands_as_any_module", true, {}, "w", {"w", "w61.740-7000"}},
};

INSTANTIATE_TEST_SUITE_P(LensModule, LensAdapter, ::testing::ValuesIn(kAdapterCases), testing::RowName());

TEST_F(LensModuleTest, ModeZeroSendsOnlyDataReplies)
{
    // At power-up the adapter neither repeats nor ends commands; the mode changes after the reply.
    EXPECT_EQ(lens->ResponseMode(), 0);
    EXPECT_EQ(Exchange("Csr1", 2), (std::vector<std::string>{"Csr1", "c@: 100,40,24,320"}));
    EXPECT_TRUE(lens->ReportsOn());
    EXPECT_EQ(Exchange("Crm1,1", 1), std::vector<std::string>{"Crm1,1"});
    EXPECT_EQ(Exchange("Crm1,1", 3), (std::vector<std::string>{"Crm1,1", "crm1,1", "cDONE"}));
}

TEST_F(LensModuleTest, KnobsShapeTheLens)
{
    ResponseModeOne();
    LensModule::Lens wide;
    wide.focalLength = 24;
    wide.apertureMinTenths = 28;
    wide.apertureSteps = 56;
    wide.apertureMaxTenths = 220;
    wide.focusMin = 100;
    wide.focusMax = 900;
    lens->AttachLens(wide);
    EXPECT_EQ(lens->LensReport(), "@: 24,28,56,220");
    EXPECT_EQ(Exchange("Cls", 4)[2], "c@: 24,28,56,220");
    EXPECT_EQ(Exchange("Cfp", 4)[2], "cfmin:100 fmax:900 current:100");

    lens->SetFocusPosition(400);
    EXPECT_EQ(Exchange("Cfp", 4)[2], "cfmin:100 fmax:900 current:400");
    Exchange("Cfa2", 3);
    EXPECT_EQ(lens->FocusPosition(), 100);

    lens->FailNextAdapterCommand(21);
    EXPECT_EQ(Exchange("Cgs", 3), (std::vector<std::string>{"Cgs", "cgs", "cERR 21"}));
    EXPECT_EQ(Exchange("Cgs", 4).back(), "cDONE");

    const std::vector<std::string> expected = {"rm1,1", "ls", "fp", "fp", "fa2", "gs", "gs"};
    EXPECT_EQ(lens->AdapterCommands(), expected);
}

TEST_F(LensModuleTest, WithoutEchoOnlyTheAdapterAnswers)
{
    ResponseModeOne();
    EXPECT_TRUE(Exchange("E0", 0).empty());
    EXPECT_EQ(Exchange("Cin", 3), (std::vector<std::string>{"cin", "c&: 0", "cDONE"}));
    EXPECT_EQ(lens->ApertureStep(), 0);
}

}  // namespace
}  // namespace simhead
