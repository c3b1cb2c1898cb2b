// A host program as a child process, talked to through a pipe to its standard input and one from
// its standard output and error: the C hosts of the control library's tests.
#pragma once

#include "controltest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace controltest {

class HostProcess {
public:
    HostProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        // A host that has gone makes a write fail instead of ending the test program.
        ::signal(SIGPIPE, SIG_IGN);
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
        std::vector<std::string> all = {program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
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

    // Writes the text to the host's standard input; whether all of it went.
    bool Say(const std::string& text)
    {
        return m_stdin >= 0 && ::write(m_stdin, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Sends one command line and reads until the answer has come after it.
    bool Ask(const std::string& command, const std::string& answer)
    {
        const size_t from = m_output.size();
        return Say(command + "\n") && WaitForOutput(answer, from);
    }
    // Reads the host's output until it holds the text at `from` or after, or the time is up.
    bool WaitForOutput(const std::string& text, size_t from = 0, uint32_t timeoutMs = kDeadlineMs)
    {
        const uint64_t deadline = platform::TickCount() + timeoutMs;
        while (m_output.find(text, from) == std::string::npos) {
            const uint64_t now = platform::TickCount();
            if (now >= deadline || !ReadSome(static_cast<int>(deadline - now)))
                return m_output.find(text, from) != std::string::npos;
        }
        return true;
    }
    // The exit code, or -1 when the host did not end in time.
    int Wait(uint32_t timeoutMs = 60000)
    {
        if (!Started())
            return -1;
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
        if (m_stdout < 0)
            return false;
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

}  // namespace controltest
