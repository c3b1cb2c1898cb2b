// Which path stands behind a COM number: default ranges, environment, settings file, registration.
#include "platform/portmap.h"
#include "platform/portprobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Sets or clears an environment variable for one scope and restores what was there.
class ScopedEnv {
public:
    // The old value is copied before anything changes, because getenv returns a pointer into the
    // environment that setenv or unsetenv may invalidate. Passing std::nullopt clears the
    // variable, while an empty string sets it to empty; the port map tests depend on that
    // difference.
    ScopedEnv(const std::string& name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name.c_str()))
            m_old = old;
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // Scopes on the same variable have to end in reverse order of their start. A test's own
    // VANTOR_COM3 scope ends with the test body and leaves the variable cleared again; only then
    // does TearDown bring back the developer's value.
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // A copy would restore the variable a second time, possibly after another scope had already
    // changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    // Empty when the variable was not set at all. A variable set to an empty string is held as an
    // empty string and comes back as such.
    std::optional<std::string> m_old;
};

// Every test starts from a map that neither the developer's settings file nor their environment
// reaches: VANTOR_SERIAL_PORTS names a file in a fresh folder, the VANTOR_COM<n> are cleared.
class PortMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/tst_portmap.XXXXXX";
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        // Only the name is made here. Until a test writes the file, the variable points to a file
        // that does not exist, and lookups fall through to the defaults.
        m_file = m_folder + "/serialports.conf";
        m_settings.emplace("VANTOR_SERIAL_PORTS", m_file);
        // 0 and 100 are included because the tests also look up numbers just outside the accepted
        // range, where a variable set by the developer should play no part either.
        for (unsigned n = 0; n <= 100; ++n)
            m_comVariables.emplace(n, std::make_unique<ScopedEnv>("VANTOR_COM" + std::to_string(n), std::nullopt));
    }

    void TearDown() override
    {
        // Registrations are made through free functions and outlive the fixture object, so one
        // left behind would reach the next test in the same process. The loop covers every number
        // up to 100, whether or not the test registered it.
        for (unsigned n = 0; n <= 100; ++n)
            UnregisterSerialPortPath(n);
        m_comVariables.clear();
        m_settings.reset();
        if (!HasFailure()) {  // kept on failure, to look at
            unlink(m_file.c_str());
            // This folder exists only in the test that creates it. Elsewhere the call fails and
            // the result is ignored. It must come before the parent folder, since rmdir removes
            // only empty folders.
            rmdir((m_folder + "/vantor").c_str());
            rmdir(m_folder.c_str());
        }
    }

    // Truncates, so a second call replaces the earlier text and does not append to it.
    void WriteSettings(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good());
    }

    struct Settings {
        Settings(const std::string& name, const std::string& value) : env(name, value) {}
        ScopedEnv env;
    };

    std::string m_folder;
    std::string m_file;
    // Optional so that a test can give up the named file before its end, as the XDG_CONFIG_HOME
    // test does.
    std::optional<Settings> m_settings;
    std::map<unsigned, std::unique_ptr<ScopedEnv>> m_comVariables;
};

// One lookup and its expected answer. An empty path means that the number leads to no port; the
// name is printed when the row fails.
struct Row {
    const char* name;
    unsigned com;
    const char* path;
};

}  // namespace

TEST_F(PortMapTest, DefaultRanges)
{
    // Each range holds 32 numbers and counts its devices from zero: COM33 gives 33 - 33 = 0, so
    // ttyUSB0, and COM96 gives 96 - 65 = 31, so ttyACM31. The rows sit on both sides of each
    // border, where an off-by-one would show. 4000000000 fits an unsigned int but would turn
    // negative in a signed one.
    const Row rows[] = {
        {"first platform port", 1, "/dev/ttyS0"},
        {"second platform port", 2, "/dev/ttyS1"},
        {"last platform port", 32, "/dev/ttyS31"},
        {"first USB adapter", 33, "/dev/ttyUSB0"},
        {"last USB adapter", 64, "/dev/ttyUSB31"},
        {"first CDC-ACM device", 65, "/dev/ttyACM0"},
        {"last CDC-ACM device", 96, "/dev/ttyACM31"},
        {"no default above 96", 97, ""},
        {"COM99 has no default", 99, ""},
        {"COM0 is no port", 0, ""},
        {"COM100 is no port", 100, ""},
        {"far out of range", 4000000000u, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SerialPortPath(row.com), row.path) << row.name;
}

TEST_F(PortMapTest, EnvironmentOverridesTheDefault)
{
    ScopedEnv com3("VANTOR_COM3", std::string("/dev/ttyUSB0"));
    ScopedEnv com97("VANTOR_COM97", std::string("/dev/rfcomm0"));
    ScopedEnv com5("VANTOR_COM5", std::string(""));
    // COM100 gets a usable path here, so an empty answer shows that the range limit also holds for
    // the environment.
    ScopedEnv com100("VANTOR_COM100", std::string("/dev/ttyS9"));
    const Row rows[] = {
        {"overridden", 3, "/dev/ttyUSB0"},
        {"a number without default gets one", 97, "/dev/rfcomm0"},
        {"empty value disables the number", 5, ""},
        {"neighbours keep their default", 4, "/dev/ttyS3"},
        {"out of range stays nothing", 100, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SerialPortPath(row.com), row.path) << row.name;
}

TEST_F(PortMapTest, SettingsFileOverridesTheDefault)
{
    // A line that is not a valid entry is skipped and its number keeps the default, which differs
    // from a valid entry with an empty value: "COM11 /dev/no-equals-sign" leaves COM11 at
    // /dev/ttyS10, while "COM8=" leaves COM8 with no path. The keys "COM13x" and "COM-14" check
    // that the whole key must be digits after COM, since a lenient number parser would read 13
    // from the first and accept the sign in the second.
    WriteSettings(m_file,
                  "# serial ports of the head\n"
                  "\n"
                  "COM1=/dev/ttyUSB3\n"
                  "   COM2 =  /dev/serial/by-id/usb-FTDI_head-if00-port0   \r\n"
                  "com7=/dev/ttyACM2\n"
                  "COM8=\n"
                  "COM9=/dev/ttyS20 # the spare adapter\n"
                  "#COM10=/dev/commented-out\n"
                  "COM98=/dev/pts/7\n"
                  "COM11 /dev/no-equals-sign\n"
                  "PORT12=/dev/not-a-com-key\n"
                  "COM=/dev/no-number\n"
                  "COM0=/dev/zero-is-no-port\n"
                  "COM100=/dev/too-high\n"
                  "COM13x=/dev/trailing-garbage\n"
                  "COM-14=/dev/negative\n"
                  "COM15=/dev/first\n"
                  "COM15=/dev/second\n");
    const Row rows[] = {
        {"plain entry", 1, "/dev/ttyUSB3"},
        {"whitespace and CR around", 2, "/dev/serial/by-id/usb-FTDI_head-if00-port0"},
        {"lower-case key", 7, "/dev/ttyACM2"},
        {"empty value disables the number", 8, ""},
        {"comment after the entry", 9, "/dev/ttyS20"},
        {"commented-out line", 10, "/dev/ttyS9"},
        {"number without default", 98, "/dev/pts/7"},
        {"no equals sign", 11, "/dev/ttyS10"},
        {"not a COM key", 12, "/dev/ttyS11"},
        {"trailing garbage in the key", 13, "/dev/ttyS12"},
        {"negative number", 14, "/dev/ttyS13"},
        {"the last entry wins", 15, "/dev/second"},
        {"untouched number", 40, "/dev/ttyUSB7"},
        {"COM100 stays nothing", 100, ""},
        {"COM0 stays nothing", 0, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SerialPortPath(row.com), row.path) << row.name;
}

TEST_F(PortMapTest, SettingsFileEditsTakeEffectAtOnce)
{
    // The lookups alternate with changes to the file, so an answer remembered from an earlier
    // lookup fails the test. The two versions of the file have the same length and are written
    // moments apart, so comparing size and a coarse time stamp would not be enough to notice the
    // edit.
    EXPECT_EQ(SerialPortPath(3), "/dev/ttyS2") << "no file yet";
    WriteSettings(m_file, "COM3=/dev/ttyUSB9\n");
    EXPECT_EQ(SerialPortPath(3), "/dev/ttyUSB9");
    WriteSettings(m_file, "COM3=/dev/ttyACM9\n");
    EXPECT_EQ(SerialPortPath(3), "/dev/ttyACM9");
    unlink(m_file.c_str());
    EXPECT_EQ(SerialPortPath(3), "/dev/ttyS2");
}

TEST_F(PortMapTest, SettingsFileFromXdgConfigHomeOrHome)
{
    // The reset has to come first. It puts back the developer's value, which the next line then
    // clears; in the other order the reset would bring that value back in the middle of the test.
    m_settings.reset();
    ScopedEnv noNamedFile("VANTOR_SERIAL_PORTS", std::nullopt);
    ASSERT_EQ(mkdir((m_folder + "/vantor").c_str(), 0700), 0);
    const std::string conf = m_folder + "/vantor/serialports.conf";
    WriteSettings(conf, "COM4=/dev/from-config-home\n");
    {
        ScopedEnv config("XDG_CONFIG_HOME", m_folder);
        EXPECT_EQ(SerialPortPath(4), "/dev/from-config-home");
    }
    {
        // Without XDG_CONFIG_HOME: $HOME/.config/vantor/serialports.conf.
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        // The home folder does not exist yet, so the first lookup finds no file and gives the
        // default. The same lookup after the file is written then proves that the answer comes
        // from there.
        ScopedEnv home("HOME", m_folder + "/home");
        EXPECT_EQ(SerialPortPath(4), "/dev/ttyS3") << "nothing under that home";
        const std::string dir = m_folder + "/home/.config/vantor";
        // mkdir makes one level at a time, hence three calls from the outside in. The removal
        // below runs from the inside out, and it is done here because TearDown does not know about
        // this subfolder.
        ASSERT_EQ(mkdir((m_folder + "/home").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((m_folder + "/home/.config").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        WriteSettings(dir + "/serialports.conf", "COM4=/dev/from-home\n");
        EXPECT_EQ(SerialPortPath(4), "/dev/from-home");
        unlink((dir + "/serialports.conf").c_str());
        rmdir(dir.c_str());
        rmdir((m_folder + "/home/.config").c_str());
        rmdir((m_folder + "/home").c_str());
    }
    // TearDown removes the vantor folder with rmdir, which works only once this file is gone.
    unlink(conf.c_str());
}

TEST_F(PortMapTest, EnvironmentBeatsSettingsFile)
{
    // Both numbers have a file entry. COM6 shows that a variable's path wins, COM7 that an empty
    // variable ends the search and does not fall through to the file.
    WriteSettings(m_file, "COM6=/dev/from-file\nCOM7=/dev/from-file-too\n");
    ScopedEnv com6("VANTOR_COM6", std::string("/dev/from-env"));
    ScopedEnv com7("VANTOR_COM7", std::string(""));
    EXPECT_EQ(SerialPortPath(6), "/dev/from-env");
    EXPECT_EQ(SerialPortPath(7), "") << "an empty variable disables even a file entry";
}

TEST_F(PortMapTest, RegistrationBeatsEverything)
{
    WriteSettings(m_file, "COM20=/dev/from-file\n");
    ScopedEnv com20("VANTOR_COM20", std::string("/dev/from-env"));
    // COM20 now has an answer at every level: registration, environment, file and default.
    // Registrations for 0 and 100 are ignored, and an empty one for 21 hides its default
    // /dev/ttyS20.
    RegisterSerialPortPath(20, "/dev/pts/3");
    RegisterSerialPortPath(99, "/dev/pts/4");
    RegisterSerialPortPath(21, "");
    RegisterSerialPortPath(0, "/dev/pts/5");
    RegisterSerialPortPath(100, "/dev/pts/6");
    const Row rows[] = {
        {"beats file and environment", 20, "/dev/pts/3"},
        {"a number without default", 99, "/dev/pts/4"},
        {"an empty registration disables", 21, ""},
        {"COM0 cannot be registered", 0, ""},
        {"COM100 cannot be registered", 100, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SerialPortPath(row.com), row.path) << row.name;

    // Registrations do not stack: after two for COM20, a single unregister uncovers the
    // environment's path, not the first registration.
    RegisterSerialPortPath(20, "/dev/pts/8");
    EXPECT_EQ(SerialPortPath(20), "/dev/pts/8") << "registering again replaces";
    UnregisterSerialPortPath(20);
    EXPECT_EQ(SerialPortPath(20), "/dev/from-env") << "unregistered: the next level answers";
    UnregisterSerialPortPath(21);
    EXPECT_EQ(SerialPortPath(21), "/dev/ttyS20");
}

TEST_F(PortMapTest, RegistrationIsThreadSafe)
{
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                // The threads start 20 numbers apart and make 200 steps each, so their ranges
                // overlap and wrap: thread 3 at step 199 gets 1 + 259 % 96 = 68. Different threads
                // therefore register, read and remove the same numbers.
                const unsigned n = 1 + (t * 20 + unsigned(i)) % 96;  // all with a default
                RegisterSerialPortPath(n, "/dev/pts/" + std::to_string(n));
                // Another thread may have removed the registration already, so either the
                // registered path or the default is a right answer. Both begin with /dev/, which
                // is what rfind with position 0 checks.
                EXPECT_EQ(SerialPortPath(n).rfind("/dev/", 0), 0u);
                UnregisterSerialPortPath(n);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
}

// The port search: its wait ends only when every probe has ended, however quickly the first ones
// end while the rest are still being started. Every number maps to nothing but the last, a
// pseudo-terminal, whose probe is started last. The search and its probes share one processor,
// as on a loaded machine, where a probe runs to its end before the next one is started.
TEST_F(PortMapTest, ProbeWaitsForEveryPort)
{
    int master = -1, port = -1;
    char name[256] = {};
    // Both ends stay open until all rounds are done, so the name keeps leading to a live terminal.
    ASSERT_EQ(openpty(&master, &port, name, nullptr, nullptr), 0);
    for (unsigned n = kFirstComNumber; n < kLastComNumber; ++n)
        RegisterSerialPortPath(n, "");
    RegisterSerialPortPath(kLastComNumber, name);
    cpu_set_t all;
    // Saved before pinning, so that later tests in this process are not confined to one processor.
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // sched_getcpu returns -1 on failure, and max turns that into processor 0. On Linux new
    // threads inherit the mask of the thread that creates them. If pinning fails, the rounds still
    // run, only without the forced order.
    CPU_SET(std::max(sched_getcpu(), 0), &one);
    const bool pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    // The outcome depends on scheduling, so a fresh search is made 20 times. A wait that returned
    // too early would show as a search still running or as a result without the last number.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ComPortProbe probe;
        probe.Wait(10000);
        EXPECT_FALSE(probe.Running());
        EXPECT_EQ(probe.Opened(), std::vector<unsigned>{kLastComNumber});
    }
    if (pinned)
        pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    close(port);
    close(master);
}

TEST_F(PortMapTest, ExplicitEntriesLeaveOutDefaultsAndEmptyOnes)
{
    WriteSettings(m_file, "COM4=/dev/from-file\nCOM5=/dev/hidden-by-env\nCOM40=\n");
    ScopedEnv com5("VANTOR_COM5", std::string(""));
    ScopedEnv com7("VANTOR_COM7", std::string(" /dev/from-env "));
    RegisterSerialPortPath(98, "/dev/pts/9");
    RegisterSerialPortPath(2, "");
    // In ascending order of number, whichever level an entry came from. COM5 drops out because its
    // empty variable hides the file entry, COM40 because its file entry is empty, and COM2 because
    // its registration is. The path for COM7 has lost the spaces around it.
    const std::vector<std::pair<unsigned, std::string>> expected = {
        {4, "/dev/from-file"}, {7, "/dev/from-env"}, {98, "/dev/pts/9"}};
    EXPECT_EQ(ExplicitSerialPortPaths(), expected);
}
