// What the control library's tests share: a home folder of their own with the head software's
// files, a simulated head on a COM number, what its modules received, the text the library
// writes, and command lines.
#pragma once

#include "VANTORcontrol.h"

#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/simulatedhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace controltest {

// Generous: the tests must pass on a loaded two-core machine.
constexpr uint32_t kDeadlineMs = 20000;

inline bool Eventually(const std::function<bool()>& condition, uint32_t timeoutMs = kDeadlineMs)
{
    const uint64_t deadline = platform::TickCount() + timeoutMs;
    while (!condition()) {
        if (platform::TickCount() > deadline)
            return false;
        platform::SleepMs(10);
    }
    return true;
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

inline std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Every part stands in the output, each after the one before.
inline void ExpectInOrder(const std::string& output, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = output.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing \"" << part << "\" in:\n" << output;
        if (found != std::string::npos)
            at = found + part.size();
    }
}

// The threads of this process.
inline int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// How many descriptors of this process are open on the path.
inline int OpenDescriptors(const std::string& path)
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent* entry = readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)) == path)
            ++count;
    }
    closedir(dir);
    return count;
}

// ---- what the library writes through VANTORcontrol_init_redirect ----

inline std::mutex& CapturedMutex()
{
    static std::mutex mutex;
    return mutex;
}
inline std::wstring& CapturedText()
{
    static std::wstring text;
    return text;
}
inline int& CapturedCalls()
{
    static int calls = 0;
    return calls;
}

// The host's output function: records every call's text.
inline int CaptureOutput(const wchar_t* format, ...)
{
    std::vector<wchar_t> buffer(4096);
    for (;;) {
        va_list args;
        va_start(args, format);
        const int length = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (length >= 0) {
            std::lock_guard<std::mutex> lock(CapturedMutex());
            CapturedText().append(buffer.data(), static_cast<size_t>(length));
            ++CapturedCalls();
            return length;
        }
        if (buffer.size() > (1u << 22))
            return -1;
        buffer.resize(buffer.size() * 4);
    }
}

inline std::wstring CapturedWide()
{
    std::lock_guard<std::mutex> lock(CapturedMutex());
    return CapturedText();
}

// The captured text with every character outside ASCII shown as '?'.
inline std::string Captured()
{
    std::lock_guard<std::mutex> lock(CapturedMutex());
    return Narrow(CapturedText());
}

inline void ClearCaptured()
{
    std::lock_guard<std::mutex> lock(CapturedMutex());
    CapturedText().clear();
    CapturedCalls() = 0;
}

// ---- what the simulated modules received ----

// The commands a module received from index `from` on.
inline std::vector<std::string> CommandsSince(const simhead::Module& module, size_t from)
{
    const std::vector<std::string> all = module.Commands();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

inline bool Has(const std::vector<std::string>& commands, const std::string& command)
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The drive took a reference run ("Y") since its command `from`, its counter was zeroed after it
// ("N"), and it stands still.
inline bool Referenced(const simhead::DriveModule* drive, size_t from = 0)
{
    const std::vector<std::string> commands = CommandsSince(*drive, from);
    const auto reference = std::find(commands.begin(), commands.end(), "Y");
    return reference != commands.end() && std::find(reference, commands.end(), "N") != commands.end() &&
           !drive->IsMoving();
}

// How many commands each module of the head has received so far, by bus id.
inline std::map<int, size_t> CommandCounts(const simhead::SimulatedHead& head)
{
    std::map<int, size_t> counts;
    for (int id = 0; id <= simhead::kMaxBusId; ++id) {
        if (const simhead::Module* module = head.FindModule(id))
            counts[id] = module->CommandCount();
    }
    return counts;
}

// Commands that changed something in any module since `counts`, as "id:command": everything but
// the one-letter requests the bus master's polls keep sending.
inline std::vector<std::string> ChangesSince(const simhead::SimulatedHead& head, const std::map<int, size_t>& counts)
{
    std::vector<std::string> changes;
    for (const auto& [id, count] : counts) {
        for (const std::string& command : CommandsSince(*head.FindModule(id), count)) {
            const bool request = command.size() == 1 && command[0] >= 'a' && command[0] <= 'z';
            if (!request)
                changes.push_back(std::to_string(id) + ":" + command);
        }
    }
    return changes;
}

// A command line as the C interface takes it.
class Arguments {
public:
    Arguments(std::initializer_list<std::wstring> arguments) : m_strings(arguments) { Build(); }
    explicit Arguments(std::vector<std::wstring> arguments) : m_strings(std::move(arguments)) { Build(); }
    Arguments(const Arguments& other) : m_strings(other.m_strings) { Build(); }
    Arguments& operator=(const Arguments&) = delete;

    int argc() const { return static_cast<int>(m_strings.size()); }
    wchar_t** argv() { return m_pointers.data(); }

private:
    void Build()
    {
        m_pointers.clear();
        for (std::wstring& argument : m_strings)
            m_pointers.push_back(argument.data());
        m_pointers.push_back(nullptr);
    }

    std::vector<std::wstring> m_strings;
    std::vector<wchar_t*> m_pointers;
};

// A context initialised with the command line; its text goes to CaptureOutput.
inline VANTORcontrol_context* InitCaptured(Arguments arguments)
{
    return VANTORcontrol_init_redirect(arguments.argc(), arguments.argv(), CaptureOutput);
}

// ---- a home of the test's own, with the head software's files ----

// The assembly of the head the tests simulate: control module on 0 (camera relays 1 and 0),
// horizontal drive on 1, vertical drive on 2.
inline const char* kAssembly =
    "name = \"Test head\"\n"
    "busIdHorizontal = 1\n"
    "busIdVertical = 2\n"
    "busIdControl = 0\n"
    "busIdTrigger = 0\n"
    "relayTrigger = 1\n"
    "busIdPreTrigger = 0\n"
    "relayPreTrigger = 0\n";
inline const char* kSimulatedHead = "control module on 0, drive on 1, drive on 2";

// The lines of a settings file or an assembly description: `key = value` for each key, with the
// changes applied; an empty value leaves its key out.
using Keys = std::map<std::string, std::string>;
inline std::string KeyLines(Keys keys, const Keys& changes = {})
{
    for (const auto& [key, value] : changes)
        keys[key] = value;
    std::string text;
    for (const auto& [key, value] : keys) {
        if (!value.empty())
            text += key + " = " + value + "\n";
    }
    return text;
}

// Settings for that head on a COM number; the vertical drive parks at -20 degrees.
inline std::string SettingsFor(int comPort)
{
    return "comPort = " + std::to_string(comPort) +
           "\n"
           "maxDeviceId = 2\n"
           "edition = \"\"\n"
           "verticalUpperLimit = 90\n"
           "verticalLowerLimit = -90\n"
           "parkEnabled[2] = true\n"
           "parkPosition[2] = -20\n";
}

class HeadHome {
public:
    HeadHome()
    {
        char pattern[] = "/tmp/vantorcontrol-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_root = made ? made : "";
        m_home = m_root + "/home";
        m_work = m_root + "/work";
        ::mkdir(m_home.c_str(), 0755);
        ::mkdir(m_work.c_str(), 0755);
        ::mkdir((m_home + "/Documents").c_str(), 0755);
        ::mkdir(HeadFolder().c_str(), 0755);
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        if (chdir(m_work.c_str()) != 0)
            m_root.clear();
    }
    ~HeadHome()
    {
        // Kept when the test failed, as evidence.
        if (!m_root.empty() && !::testing::Test::HasFailure()) {
            const std::string command = "rm -rf '" + m_root + "'";
            if (std::system(command.c_str()) != 0)
                return;
        }
    }
    HeadHome(const HeadHome&) = delete;
    HeadHome& operator=(const HeadHome&) = delete;

    bool Ok() const { return !m_root.empty(); }
    const std::string& Root() const { return m_root; }
    const std::string& Home() const { return m_home; }
    // The current directory of the test (where VANTORcontrol.log would be).
    const std::string& Work() const { return m_work; }
    // Documents/VANTORmodular.
    std::string HeadFolder() const { return m_home + "/Documents/VANTORmodular"; }
    void Put(const std::string& name, const std::string& text) const { WriteFile(HeadFolder() + "/" + name, text); }
    // The settings for the test head (kAssembly) on a COM number, and its assembly description.
    void PutTestHead(unsigned com) const
    {
        Put("settings.cfg", SettingsFor(static_cast<int>(com)));
        Put("kelvarhead.asm", kAssembly);
    }

private:
    std::string m_root;
    std::string m_home;
    std::string m_work;
};

// No serial port in reach for as long as it lives: every COM number maps to nothing but the
// simulated heads (HeadOnPort) made after it.
class PortsOutOfReach {
public:
    PortsOutOfReach()
    {
        for (unsigned com = platform::kFirstComNumber; com <= platform::kLastComNumber; ++com)
            platform::RegisterSerialPortPath(com, "");
    }
    ~PortsOutOfReach()
    {
        for (unsigned com = platform::kFirstComNumber; com <= platform::kLastComNumber; ++com)
            platform::UnregisterSerialPortPath(com);
    }
    PortsOutOfReach(const PortsOutOfReach&) = delete;
    PortsOutOfReach& operator=(const PortsOutOfReach&) = delete;
};

// A simulated head reachable as a COM number.
class HeadOnPort {
public:
    explicit HeadOnPort(unsigned com, const char* description = kSimulatedHead) : m_com(com)
    {
        std::string error;
        m_ok = simhead::ConfigureHead(m_head, description, &error) && m_head.Start(&error);
        m_error = error;
        if (m_ok)
            platform::RegisterSerialPortPath(com, m_head.PortPath());
    }
    ~HeadOnPort() { platform::UnregisterSerialPortPath(m_com); }
    HeadOnPort(const HeadOnPort&) = delete;
    HeadOnPort& operator=(const HeadOnPort&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    simhead::SimulatedHead& Head() { return m_head; }
    unsigned Com() const { return m_com; }

private:
    simhead::SimulatedHead m_head;
    unsigned m_com;
    bool m_ok = false;
    std::string m_error;
};

// ---- fixtures ----

// A test with a home of its own that holds the test head's files (kAssembly, and settings for a
// COM number), the captured text cleared, and no serial port in reach but the simulated heads
// it makes.
class HeadHomeTest : public testing::Test {
protected:
    explicit HeadHomeTest(unsigned com) : m_com(com) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_home.Ok());
        m_home.PutTestHead(m_com);
        ClearCaptured();
    }

    PortsOutOfReach m_ports;
    HeadHome m_home;

private:
    unsigned m_com;
};

// The same with the simulated test head (kSimulatedHead) on that COM number.
class SimulatedHeadTest : public HeadHomeTest {
protected:
    explicit SimulatedHeadTest(unsigned com) : HeadHomeTest(com), m_head(com) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_head.Ok()) << m_head.Error();
        HeadHomeTest::SetUp();
    }

    HeadOnPort m_head;
};

}  // namespace controltest
