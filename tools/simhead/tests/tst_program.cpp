// The simhead program, run as a script would run it.
#include "tools/simhead/frame.h"

#include "masterport.h"

#include "rowname.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// POSIX declares this in no header, so the program does it itself. posix_spawn() hands it on, and
// the child runs in the test's own environment.
extern char** environ;

namespace simhead {
namespace {

using testing::kDeadlineMs;
using testing::MasterPort;
using testing::MillisecondsLeft;

// A running simhead with its stdout and stderr on pipes; killed and reaped if still running at
// the end.
class Program {
public:
    // Reports no failure by itself: m_pid stays at or returns to -1, and Started() tells.
    explicit Program(std::vector<std::string> args)
    {
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        // Close-on-exec keeps these four descriptors out of the child. The copies that adddup2
        // makes on 1 and 2 lose the flag, so they are what the child writes to.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        args.insert(args.begin(), SIMHEAD_PROGRAM);
        std::vector<char*> argv;
        // argv points into the strings of args, so the program name had to be inserted before this
        // loop and args must stay as it is until the spawn.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, SIMHEAD_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The parent's write ends are closed here too. While one stayed open, a read in Drain()
        // would wait for more instead of seeing the end.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_stdout = out[0];
        m_stderr = err[0];
    }
    ~Program()
    {
        // Wait() sets m_pid to -1 once it has reaped the program, so this meets only one that
        // still runs. SIGKILL cannot be caught, so the blocking waitpid() comes back.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_stdout);
        ::close(m_stderr);
    }

    bool Started() const { return m_pid > 0; }
    // Call it only between a successful start and Wait(): kill() takes a pid of -1 as every
    // process it may signal.
    void Signal(int signal) { ::kill(m_pid, signal); }

    // The first line of stdout, without its newline; empty when none came in time.
    std::string ReadLine()
    {
        // One deadline for the whole line: each poll() gets only what is left of it, so bytes that
        // trickle in cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        std::string line;
        char c = 0;
        for (;;) {
            // One byte at a time, so that nothing behind the newline is taken and the rest stays
            // in the pipe for Drain(). A line cut off by the deadline or the end of the pipe is
            // thrown away.
            pollfd wait{m_stdout, POLLIN, 0};
            if (::poll(&wait, 1, MillisecondsLeft(deadline)) <= 0 || ::read(m_stdout, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
    }

    // Everything on a pipe up to its end; call after the program exited.
    static std::string Drain(int fd)
    {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

    // The exit code, or -1 when the program did not exit normally within the deadline.
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        int status = 0;
        // waitpid() gives 0 while the program runs, so this looks every 10 ms. At the deadline
        // m_pid is kept, which leaves the killing to the destructor. The pipes are not read
        // meanwhile, so the program's output has to fit into them.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (MillisecondsLeft(deadline) == 0)
                return -1;
            ::usleep(10000);
        }
        // The pid is free for reuse once reaped; the destructor must not signal it.
        m_pid = -1;
        m_out = Drain(m_stdout);
        m_err = Drain(m_stderr);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Filled by Wait(), and without the line that ReadLine() has already taken.
    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    std::string m_out;
    std::string m_err;
};

TEST(SimheadProgram, ServesAHeadUntilTerminated)
{
    Program program({"--log", "module on 2"});
    ASSERT_TRUE(program.Started());
    // The first line of stdout is the path of the port, so reading it also waits until the head is
    // up.
    const std::string path = program.ReadLine();
    ASSERT_FALSE(path.empty());

    MasterPort port(path);
    ASSERT_TRUE(port.IsOpen()) << path;
    ASSERT_TRUE(port.Write("\xC2p\r"));
    // The header byte is the kind plus the bus id: 0xC0 + 2 for the command, 0xA0 + 2 for the
    // answer. Six bytes are three of loopback and three of answer.
    EXPECT_EQ(port.Read(6), "\xC2p\r\xA2p\r");

    program.Signal(SIGTERM);
    // A program that simply died of SIGTERM would give -1 here; 0 shows that it ended in order.
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(program.Err().find("<- CMD 2 [p]"), std::string::npos) << program.Err();
    EXPECT_NE(program.Err().find("-> ANS 2 [p]"), std::string::npos) << program.Err();
}

// The turntable set-up: control module on 0, drive on 1, no loopback, the status after "R".
TEST(SimheadProgram, TableReportsTheStatusAfterResetWithoutLoopback)
{
    Program program({"--table"});
    ASSERT_TRUE(program.Started());
    const std::string path = program.ReadLine();
    ASSERT_FALSE(path.empty());

    MasterPort port(path);
    ASSERT_TRUE(port.IsOpen()) << path;
    ASSERT_TRUE(port.Write("\xC0R\r"));
    // Three bytes of echo and four of status, with no loopback before them. The literal is split
    // because b is a hex digit and would otherwise belong to the escape.
    EXPECT_EQ(port.Read(7), "\xA0R\r\xA0" "b0\r");
    ASSERT_TRUE(port.Write("\xC1u\r"));
    EXPECT_EQ(port.Read(10), "\xA1u\r\xA1u4000\r");

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

struct UsageRow {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string stdoutMentions;
    std::string stderrMentions;
};

// The row name, not a byte dump, in test listings and failure messages.
void PrintTo(const UsageRow& row, std::ostream* out) { *out << row.name; }

class SimheadUsage : public ::testing::TestWithParam<UsageRow> {};

TEST_P(SimheadUsage, ExitsWithCodeAndMessage)
{
    const UsageRow& row = GetParam();
    Program program(row.args);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), row.exitCode);
    EXPECT_NE(program.Out().find(row.stdoutMentions), std::string::npos) << program.Out();
    EXPECT_NE(program.Err().find(row.stderrMentions), std::string::npos) << program.Err();
}

// Bus id 32 is the first that does not fit: 0xC0 + 32 is 0xE0, the header of a broadcast. Wrong
// usage exits with 2 and names the offending argument on stderr, while asking for help is a
// success and goes to stdout.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SimheadUsage,
    ::testing::Values(UsageRow{"Help", {"--help"}, 0, "usage: simhead", ""},
                      UsageRow{"BadBusId", {"module on 32"}, 2, "", "bus id \"32\""},
                      UsageRow{"UnknownKind", {"gizmo on 1"}, 2, "", "unknown module kind \"gizmo\""},
                      UsageRow{"NoDescription", {"--pace"}, 2, "", "no head description"},
                      UsageRow{"UnknownOption", {"--bogus", "module on 1"}, 2, "", "unexpected argument \"--bogus\""},
                      UsageRow{"TwoDescriptions", {"module on 1", "module on 2"}, 2, "", "unexpected argument"}),
    testing::RowName());

}  // namespace
}  // namespace simhead
