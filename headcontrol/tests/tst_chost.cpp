// The C host program (c_host.c, linked against nothing but the control library) runs a simulated
// head: it initialises it from a command line, the drives take their reference runs, it reads
// the status word and deinitialises with parking; with "-n" the shutdown moves nothing. The
// simulated modules' received commands show what was sent. The host finds the head's port
// through the environment (VANTOR_COM42), as a program started by a user would.
#include "controltest.h"

#include "tools/simhead/drivemodule.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace {

using namespace controltest;

constexpr unsigned kCom = 42;

// The C host as a child process with a pipe to its standard input and one from its output.
class HostProcess {
public:
    explicit HostProcess(const std::vector<std::string>& arguments)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        std::vector<std::string> all = {C_HOST_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, C_HOST_PATH, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    ~HostProcess()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_stdout >= 0)
            ::close(m_stdout);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    const std::string& Output() const { return m_output; }

    // Reads the host's output until it holds the text or the time is up.
    bool WaitForOutput(const std::string& text, uint32_t timeoutMs = kDeadlineMs)
    {
        const uint64_t deadline = platform::TickCount() + timeoutMs;
        while (m_output.find(text) == std::string::npos) {
            const uint64_t now = platform::TickCount();
            if (now >= deadline || !ReadSome(static_cast<int>(deadline - now)))
                return m_output.find(text) != std::string::npos;
        }
        return true;
    }
    void Say(const std::string& line)
    {
        if (::write(m_stdin, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ADD_FAILURE() << "the host does not listen";
    }
    // The exit code, or -1 when the host did not end in time.
    int Wait(uint32_t timeoutMs = 60000)
    {
        const uint64_t deadline = platform::TickCount() + timeoutMs;
        while (platform::TickCount() < deadline) {
            ReadSome(10);
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                while (ReadSome(100)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

private:
    bool ReadSome(int timeoutMs)
    {
        pollfd wait{m_stdout, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(m_stdout, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_output.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    bool m_exited = false;
    std::string m_output;
};

bool Has(const std::vector<std::string>& commands, const std::string& command)
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The drive took a reference run since command `from`, was zeroed after it and stands still.
bool Referenced(simhead::DriveModule* drive, size_t from)
{
    const std::vector<std::string> commands = drive->Commands();
    const auto reference = std::find(commands.begin() + static_cast<std::ptrdiff_t>(std::min(from, commands.size())),
                                     commands.end(), "Y");
    return reference != commands.end() && std::find(reference, commands.end(), "N") != commands.end() &&
           !drive->IsMoving();
}

class CHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Ok());
        ASSERT_TRUE(m_head.Ok()) << m_head.Error();
        m_home.Put("settings.cfg", SettingsFor(kCom));
        m_home.Put("kelvarhead.asm", kAssembly);
        // The child finds the port through the environment; the other ports stay out of reach.
        setenv(("VANTOR_COM" + std::to_string(kCom)).c_str(), m_head.Head().PortPath().c_str(), 1);
    }

    HeadHome m_home;
    HeadOnPort m_head{kCom};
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
        HostProcess host(row.switches);
        ASSERT_TRUE(host.Started());
        ASSERT_TRUE(host.WaitForOutput("initialised, status 2000000000000000\n")) << host.Output();
        EXPECT_NE(host.Output().find("Initializing device on COM42... OK\n"), std::string::npos) << host.Output();
        ASSERT_TRUE(Eventually([&] { return Referenced(horizontal, horizontalBefore) && Referenced(vertical, verticalBefore); }));
        // Turned by hand after the reference runs.
        horizontal->SetCounter(-1000);
        const size_t afterReference = horizontal->CommandCount();
        host.Say("go\n");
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
    HostProcess host({"--expect-failure", "-V"});
    ASSERT_TRUE(host.Started());
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    EXPECT_NE(host.Output().find("VANTORcontrol library 1.10.0\n"), std::string::npos) << host.Output();
    EXPECT_NE(host.Output().find("initialisation failed as expected; 0 wrong answers"), std::string::npos)
        << host.Output();
}

}  // namespace
