// Command lines of the initialisation and the reload, good and bad, and what each writes: the
// switches, the settings file and its overrides, the assembly description, the script, usage
// and version text, and the files that are missing, truncated or hold text where numbers belong.
#include "controltest.h"

#include <cstdio>

namespace {

using namespace controltest;

// The port number handed to the settings and to the simulated head. The verbose reload row expects
// it back as "Port: 42", so the two change together.
constexpr unsigned kCom = 42;

// Two lines make two commands, and the script row of the reloads expects the count 2 in the
// output; a third line here needs that text changed too.
const char* kScript =
    "hmove 45\n"
    "wait 500\n";

class CommandLine : public HeadHomeTest {
protected:
    CommandLine() : HeadHomeTest(kCom) {}
};

// ---- initialisations that fail before the bus is touched ----

struct FailingRow {
    const char* name;
    std::vector<std::wstring> arguments;
    std::function<void(const HeadHome&)> prepare;  // files besides the good ones, or null
    // An empty list is the stricter case: the loop then demands that nothing at all was written,
    // as for "-q" with a bare "-o".
    std::vector<std::string> expected;              // parts of the output, in order
};

// Each row starts from a good head folder, asks for a text or spoils one thing, and expects a null
// context, so there is nothing to deinitialise afterwards. Argument numbers in the messages count
// from 0 over the switches alone: "-x" after "-v" is argument 1, "-H" on its own is argument 0.
TEST_F(CommandLine, InitialisationsThatFail)
{
    const std::string folder = m_home.HeadFolder();
    const FailingRow rows[] = {
        {"usage", {L"-h"}, nullptr, {"VANTORcontrol_init parameters:\n", "-swm             Suppress HAL notification messages\n"}},
        {"usage by question mark", {L"-?"}, nullptr, {"VANTORcontrol_init parameters:\n"}},
        // The output flag comes on with "-v": its own argument's echo is not written.
        {"usage with echo", {L"-v", L"-h"}, nullptr,
         {" - be verbose\n01: -h - print usage information\n", "...end of command line\n",
          "VANTORcontrol_init parameters:\n"}},
        {"version", {L"-V"}, nullptr,
         {"VANTORcontrol library 1.10.0\n", "VANTORsettings library 1.5.0 [OK]\n", "Trelix library 2.2.0 [OK]\n"}},
        {"unknown switch", {L"-v", L"-x"}, nullptr, {"Unknown command line switch \"-x\" (argument 1).\n"}},
        {"switches are case-sensitive", {L"-H"}, nullptr, {"Unknown command line switch \"-H\" (argument 0).\n"}},
        {"settings file without its name", {L"-c"}, nullptr, {"The switch -c needs a value (argument 0).\n"}},
        {"override without its assignment", {L"-q", L"-o"}, nullptr, {}},
        {"a file name that is no text", {L"-c", std::wstring(1, static_cast<wchar_t>(0xD800))}, nullptr,
         {"The settings file name is not a valid file name.\n"}},
        {"named settings file missing", {L"-c", L"elsewhere.cfg"}, nullptr,
         {"Settings file " + folder + "/elsewhere.cfg not found.\n"}},
        {"settings with text where a number belongs", {},
         [](const HeadHome& home) { home.Put("settings.cfg", "comPort = five\n"); },
         {"Settings file " + folder + "/settings.cfg does not load: "}},
        {"assembly missing", {}, [](const HeadHome& home) { std::remove((home.HeadFolder() + "/kelvarhead.asm").c_str()); },
         {"No suitable assembly file found. Please reinstall the application.\n"}},
        {"assembly truncated", {}, [](const HeadHome& home) { home.Put("kelvarhead.asm", "busIdHorizontal = 1\ncalibration 1 {\n  0 0\n"); },
         {"Assembly file " + folder + "/kelvarhead.asm does not load: "}},
        {"edition that is no file name", {L"-o", L"edition=../../secret"}, nullptr,
         {"The edition name \"../../secret\" is no file name.\n"}},
        {"script line that does not parse", {L"-s", L"bad.txt"},
         [](const HeadHome& home) { home.Put("bad.txt", "hmove 10\nthis is no operation\n"); },
         {"Script file " + folder + "/bad.txt does not load: "}},
    };
    for (const FailingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one home, so the good files are put back before prepare runs; otherwise
        // the assembly file removed by one row would still be gone in the next.
        m_home.PutTestHead(kCom);
        // Calling a null std::function throws, so rows without files of their own skip this step.
        if (row.prepare)
            row.prepare(m_home);
        ClearCaptured();
        EXPECT_EQ(InitCaptured(Arguments(row.arguments)), nullptr);
        if (row.expected.empty()) {
            EXPECT_EQ(Captured(), "") << "quiet";
        }
        ExpectInOrder(Captured(), row.expected);
    }
}

TEST_F(CommandLine, QuietInitialisationWritesNothing)
{
    // The log file turns the progress output on; "-q" turns it off again, with the usage.
    WriteFile(m_home.Work() + "/VANTORcontrol.log", "");
    EXPECT_EQ(InitCaptured({L"-q", L"-h"}), nullptr);
    EXPECT_EQ(Captured(), "");
}

// Calls VANTORcontrol_init itself instead of InitCaptured, because here the text has to arrive in
// the log file and on standard output.
TEST_F(CommandLine, TheLogFileReceivesTheTextWithoutARedirection)
{
    const std::string log = m_home.Work() + "/VANTORcontrol.log";
    WriteFile(log, "");
    Arguments arguments{L"-x"};
    // Has to start before the call, and GetCapturedStdout both ends the capture and returns the
    // text; GoogleTest allows one such capture at a time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(VANTORcontrol_init(arguments.argc(), arguments.argv()), nullptr);
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string written = ReadFile(log);
    // Also guards the next check: an empty log would be "found" in any console text, at position
    // 0.
    EXPECT_NE(written.find("Unknown command line switch \"-x\" (argument 0).\n"), std::string::npos) << written;
    EXPECT_NE(console.find(written), std::string::npos) << "the same text on standard output:\n" << console;
}

// Initialises twice with the same arguments. The first call fails because the named settings file
// does not exist yet, but it creates the documents folder; once the files are in place the second
// call succeeds.
TEST_F(CommandLine, TheDocumentsFolderOfTheUserDirsAndNamesOutsideAscii)
{
    HeadOnPort head(kCom);
    ASSERT_TRUE(head.Ok()) << head.Error();
    // A documents folder of another name, as a German desktop has it; made by the library.
    ::mkdir((m_home.Home() + "/.config").c_str(), 0755);
    // The file holds UTF-8, so the o-umlaut is the two bytes C3 B6. The hex escape ends by itself
    // at the "k", which is no hex digit.
    WriteFile(m_home.Home() + "/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/D\xc3\xb6kumente\"\n");
    const std::string folder = m_home.Home() + "/D\xc3\xb6kumente/VANTORmodular";
    Arguments verbose{L"-v", L"-c", L"Einstellungen-\u00e4.cfg"};
    EXPECT_EQ(InitCaptured(verbose), nullptr);
    struct stat made {};
    EXPECT_EQ(::stat((m_home.Home() + "/D\xc3\xb6kumente").c_str(), &made), 0) << "the documents folder was made";

    ::mkdir(folder.c_str(), 0755);
    // On disk the name is UTF-8 (C3 A4), while the argument above is the single wide character
    // U+00E4; the load succeeds only if the library converts between them.
    WriteFile(folder + "/Einstellungen-\xc3\xa4.cfg", SettingsFor(kCom));
    WriteFile(folder + "/kelvarhead.asm", kAssembly);
    ClearCaptured();
    VANTORcontrol_context* context = InitCaptured(verbose);
    ASSERT_NE(context, nullptr) << Captured();
    const std::wstring text = CapturedWide();
    // The home path is widened byte by byte, which is right only while it is plain ASCII; the
    // names with umlauts are therefore spelled out as wide literals.
    const std::wstring expected = L"Loading configuration from " + std::wstring(m_home.Home().begin(), m_home.Home().end()) +
                                  L"/D\u00f6kumente/VANTORmodular/Einstellungen-\u00e4.cfg... OK\n";
    EXPECT_NE(text.find(expected), std::wstring::npos) << "the host gets the names as wide text:\n" << Captured();
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
}

// ---- reloads of a running context ----

struct ReloadRow {
    const char* name;
    std::vector<std::wstring> arguments;
    int result;
    std::vector<std::string> expected;  // parts of the output, in order; none: no output at all
    // Compared as a whole word, so an unexpected extra bit fails the row as well as a missing one.
    uint64_t status;                    // the status word afterwards
};

// All rows reload the same context, one after the other, so their order matters: the "-q" row
// silences the context for the rest, and the last row clears its status. A new row that looks for
// output belongs before those two.
TEST_F(CommandLine, ReloadsOfARunningHead)
{
    HeadOnPort head(kCom);
    ASSERT_TRUE(head.Ok()) << head.Error();
    const std::string folder = m_home.HeadFolder();
    // Sets repetitions to 2 so that the "Repetitions: 3" expected after "-o repetitions=3" shows
    // the override being applied after the file.
    m_home.Put("other.cfg", SettingsFor(kCom) + "repetitions = 2\n");
    // A settings file literally named "-q". It holds text where a number belongs, so the row that
    // passes "-c -q" gets -1 from the load while the switch still takes effect.
    m_home.Put("-q", "repetitions = many\n");
    m_home.Put("script.txt", kScript);
    m_home.Put("bad.cfg", "repetitions = many\n");
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();

    // Rows that fail to load or name an unknown switch expect this same value: a refused reload
    // leaves the running head's status as it was.
    const uint64_t loaded = VANTORCONTROL_STATUS_INITIALISED | VANTORCONTROL_STATUS_LOADED;
    const ReloadRow rows[] = {
        {"no arguments", {}, 0, {}, loaded},
        {"verbose",
         {L"-v"},
         0,
         {" - be verbose\n", "...end of command line\n",
          "Loading configuration from " + folder + "/settings.cfg... OK\n", "Opening assembly file ",
          "Loading assembly data...OK\n", "Edition: \n", "Port: 42\n", "Max. device count: 2\n",
          "Simultaneous: false\n", "Packetrate: infinite\n", "Bracketing: 1\n", "Repetitions: 0\n",
          "Pre-shot time: 0.50s\n", "Exposure time: 1.00s\n", "Recover time: 1.00s\n",
          "Horizontal acceleration: 100.00%\n", "Vertical acceleration: 100.00%\n", "Global acceleration: 100.00%\n\n"},
         loaded},
        {"settings file by name, then overrides in order",
         {L"-v", L"-c", L"other.cfg", L"-o", L"repetitions=3", L"-o", L"noSuchKey=1", L"-o", L"packetRate=600"},
         0,
         {"Parsing command line switches...\n00: -v - be verbose\n01: -c - user defined configuration file other.cfg\n", "Loading configuration from " + folder + "/other.cfg... OK\n",
          "Overwriting configuration parameters by:\n", "repetitions=3   OK\n", "noSuchKey=1   failed\n",
          "packetRate=600   OK\n", "Packetrate: 600 ppm\n", "Repetitions: 3\n"},
         loaded},
        {"script by name, found with .txt", {L"-s", L"script"}, 0, {"2 script commands successfuly loaded.\n"}, loaded},
        {"script that opens nowhere", {L"-v", L"-s", L"nowhere"}, 0,
         {"Opening script file nowhere... failed\n", "Opening script file " + folder + "/nowhere... failed\n",
          "Opening script file " + folder + "/nowhere.txt... failed\n"},
         loaded},
        {"settings that do not load", {L"-c", L"bad.cfg"}, -1, {"bad.cfg does not load: "}, loaded},
        {"unknown switch", {L"-nope"}, -1, {"Unknown command line switch \"-nope\" (argument 0).\n"}, loaded},
        // "-q" names the settings file (which does not load) and makes the context quiet.
        {"a value is compared with the later switches too", {L"-v", L"-c", L"-q"}, -1, {}, loaded},
        // Quiet from the row before on: the usage is not written.
        {"usage clears the status word", {L"-h"}, -1, {}, 0},
    };
    for (const ReloadRow& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCaptured();
        Arguments arguments(row.arguments);
        EXPECT_EQ(VANTORcontrol_reload(context, arguments.argc(), arguments.argv()), row.result);
        if (row.expected.empty()) {
            EXPECT_EQ(Captured(), "");
        }
        ExpectInOrder(Captured(), row.expected);
        // The status is signed, with -1 for a refused handle; as unsigned that is all bits set,
        // which matches no row.
        EXPECT_EQ(static_cast<uint64_t>(VANTORcontrol_status(context)), row.status);
    }
    // Without STATUS_INITIALISED the deinitialisation does not shut the head down.
    EXPECT_EQ(VANTORcontrol_deinit(context), -1);
}

// The script line is written even without "-v", as the reload table shows, so "-q" has to be
// tested against it separately.
TEST_F(CommandLine, QuietReloadKeepsTheScriptCount)
{
    HeadOnPort head(kCom);
    ASSERT_TRUE(head.Ok()) << head.Error();
    m_home.Put("script.txt", kScript);
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    ClearCaptured();
    Arguments quiet{L"-q", L"-s", L"script.txt"};
    EXPECT_EQ(VANTORcontrol_reload(context, quiet.argc(), quiet.argv()), 0);
    EXPECT_EQ(Captured(), "") << "quiet: not even the script count";
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
    // The capture was empty just before the deinitialisation and is not cleared in between, so
    // this line can only come from the shutdown.
    EXPECT_NE(Captured().find("Shutting down device... OK\n"), std::string::npos) << "the shutdown line stays";
}

}  // namespace
