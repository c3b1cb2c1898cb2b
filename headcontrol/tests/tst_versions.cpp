// The version gate: the control library works with the settings library 1.5.x and the bus
// library 2.2.x only. This program stands in for both libraries' version functions (its own
// definitions come first when the dynamic linker binds the control library's calls), so that
// it can claim any version.
#include "controltest.h"

namespace {

int g_settingsVersion[3] = {1, 5, 0};
int g_trelixVersion[3] = {2, 2, 0};

void Answer(const int (&version)[3], int* major, int* minor, int* build)
{
    if (major)
        *major = version[0];
    if (minor)
        *minor = version[1];
    if (build)
        *build = version[2];
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) void VANTORsettings_version(int* major, int* minor, int* build)
{
    Answer(g_settingsVersion, major, minor, build);
}
__attribute__((visibility("default"))) void Trelix_version(int* major, int* minor, int* build)
{
    Answer(g_trelixVersion, major, minor, build);
}
}

namespace {

using namespace controltest;

struct Row {
    const char* name;
    int settings[3];
    int trelix[3];
    bool fits;
    std::vector<std::string> expected;
};

TEST(Versions, OnlyTheVersionsThisLibraryWasMadeForAreAccepted)
{
    HeadHome home;
    ASSERT_TRUE(home.Ok());
    // No assembly description: an initialisation that passes the gate fails right after it.
    const Row rows[] = {
        {"as made", {1, 5, 0}, {2, 2, 0}, true, {}},
        {"later builds", {1, 5, 9}, {2, 2, 7}, true, {}},
        {"settings 1.6",
         {1, 6, 0},
         {2, 2, 0},
         false,
         {"Library dependency fault...\n", "VANTORcontrol library 1.10.0\n", "VANTORsettings library 1.6.0 [!!]\n",
          "Trelix library 2.2.0 [OK]\n"}},
        {"settings 2.5", {2, 5, 0}, {2, 2, 0}, false, {"VANTORsettings library 2.5.0 [!!]\n"}},
        {"bus library 2.3", {1, 5, 0}, {2, 3, 1}, false, {"Trelix library 2.3.1 [!!]\n"}},
        {"bus library 3.2", {1, 5, 0}, {3, 2, 0}, false, {"Trelix library 3.2.0 [!!]\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::copy(std::begin(row.settings), std::end(row.settings), g_settingsVersion);
        std::copy(std::begin(row.trelix), std::end(row.trelix), g_trelixVersion);
        ClearCaptured();
        Arguments none{};
        EXPECT_EQ(VANTORcontrol_init_redirect(none.argc(), none.argv(), CaptureOutput), nullptr);
        const std::string output = Captured();
        EXPECT_EQ(output.find("Library dependency fault...\n") == std::string::npos, row.fits) << output;
        if (row.fits) {
            EXPECT_NE(output.find("No suitable assembly file found."), std::string::npos) << output;
        }
        ExpectInOrder(output, row.expected);

        // "-V" prints the same lines, and "[OK]" for versions that fit.
        ClearCaptured();
        Arguments version{L"-V"};
        EXPECT_EQ(VANTORcontrol_init_redirect(version.argc(), version.argv(), CaptureOutput), nullptr);
        const std::string expectedLine = "VANTORsettings library " + std::to_string(row.settings[0]) + "." +
                                         std::to_string(row.settings[1]) + "." + std::to_string(row.settings[2]) +
                                         (row.settings[0] == 1 && row.settings[1] == 5 ? " [OK]\n" : " [!!]\n");
        EXPECT_NE(Captured().find(expectedLine), std::string::npos) << Captured();
    }
}

}  // namespace
