// tryvantor: runs VANTORmodular against a simulated head, for trying the program without one.
//
// It starts a simulated head (a control module with the camera's relays on 0, the horizontal and
// vertical drives on 1 and 2, a zoom drive on 3, a metric module on 4) on a pseudo-terminal that
// the program reaches as COM98, gives it a throwaway home folder whose Documents folder holds a
// matching settings.cfg and assembly, and runs vantormodular there: on the desktop when there is
// one, else under xvfb-run. The head lives as long as the program; the folder is removed at the
// end unless --keep is given.
//
// Ctrl+C, SIGTERM and SIGHUP (a closed terminal) end a run alike: the program, which runs in a
// process group of its own (with xvfb-run and its X server), gets SIGINT as from Ctrl+C; once that
// group is gone the head stops and the folder goes, and tryvantor ends by the signal it got. The
// program starts with SIGINT at its default even where tryvantor was started with it ignored (a
// background job of a script), and a program still running 10 s after the SIGINT is killed.
#include "tools/headsandbox/headsandbox.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef VANTORMODULAR_PROGRAM
#define VANTORMODULAR_PROGRAM "vantormodular"
#endif

namespace {

constexpr unsigned kCom = headsandbox::kLastFreeCom - 1;
constexpr const char* kHead = "control module on 0, drive on 1, drive on 2, drive on 3, metric on 4";

const std::string kSettings = "comPort = " + std::to_string(kCom) + "\n"
                              "maxDeviceId = 4\n"
                              "edition = \"simhead\"\n"
                              "horizontalStops = 6\n"
                              "verticalStops = 3\n"
                              "verticalUpperLimit = 45\n"
                              "verticalLowerLimit = -45\n"
                              "preShotTime = 0.2\n"
                              "exposureTime = 0.3\n"
                              "recoverTime = 0.2\n";

// Relays 0 (pre-shot) and 1 (shot) of the control module, which also gives the head's supply.
const std::string kAssembly = "name = \"Simulated head\"\n"
                              "deviceType = 1\n"
                              "busIdHorizontal = 1\n"
                              "busIdVertical = 2\n"
                              "busIdZoom = 3\n"
                              "busIdLaser = 4\n"
                              "busIdAperture = 4\n"
                              "busIdControl = 0\n"
                              "busIdSupply = 0\n"
                              "busIdTrigger = 0\n"
                              "relayTrigger = 1\n"
                              "busIdPreTrigger = 0\n"
                              "relayPreTrigger = 0\n";

void Usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: tryvantor [--keep] [-- command ...]\n"
                 "Runs VANTORmodular on a simulated head (COM%u) in a throwaway home folder.\n"
                 "  --keep      keep the home folder afterwards (its path is printed)\n"
                 "  -- command  run this command in the sandbox instead of the program\n"
                 "Without a desktop (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) the program runs\n"
                 "under xvfb-run (Debian package xvfb). Ctrl+C, SIGTERM and SIGHUP close the program and\n"
                 "end the run as it ends when the program closes.\n",
                 kCom);
}

bool HasDesktop()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// The path of a program found in PATH, or "".
std::string FindInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::string();
}

// The signals tryvantor waits for: the interrupting ones (Ctrl+C, SIGTERM, SIGHUP; one that was
// ignored when tryvantor started, as under nohup, stays ignored) and SIGCHLD. They are blocked in
// every thread (the simulated head's too) and taken by the main thread as it waits for the
// program, so no handler runs at an arbitrary point.
struct Signals {
    sigset_t waited;
    sigset_t original;  // the mask tryvantor started with, which the program gets back
};

Signals BlockSignals()
{
    Signals signals {};
    sigemptyset(&signals.waited);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&signals.waited, signal);
    }
    sigaddset(&signals.waited, SIGCHLD);
    ::pthread_sigmask(SIG_BLOCK, &signals.waited, &signals.original);
    return signals;
}

// The next interrupting signal within timeoutMs, or 0; a SIGCHLD taken meanwhile is dropped (the
// caller asks waitpid).
int TakeInterrupt(const Signals& signals, long timeoutMs)
{
    const timespec timeout {timeoutMs / 1000, (timeoutMs % 1000) * 1000000};
    siginfo_t info {};
    const int signal = ::sigtimedwait(&signals.waited, &info, &timeout);
    return signal > 0 && signal != SIGCHLD ? signal : 0;
}

// After an interrupt: waits until the program's process group is empty, reaping what xvfb-run
// leaves behind (tryvantor is their subreaper). Further interrupts are passed on; a group still
// there after a grace period is killed, since its home folder is about to go.
void AwaitProgramGroup(pid_t group, const Signals& signals)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    bool killed = false;
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (::kill(-group, 0) < 0 && errno == ESRCH)
            return;
        if (!killed && Clock::now() > deadline) {
            std::fprintf(stderr, "tryvantor: the program did not end; killing it\n");
            ::kill(-group, SIGKILL);
            killed = true;
        }
        if (TakeInterrupt(signals, 20))
            ::kill(-group, SIGINT);
    }
}

// Runs the command in a process group of its own and answers its exit status (128 + signal when
// a signal ended it). An interrupting signal is passed on to the group as SIGINT, as Ctrl+C
// would send it, and noted in *interrupt.
int RunChild(const std::vector<std::string>& command, const Signals& signals, int* interrupt)
{
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // Interrupted before the program started: it does not start.
    if ((*interrupt = TakeInterrupt(signals, 0)))
        return 128 + *interrupt;
    // Descendants that xvfb-run leaves when it ends come to tryvantor, which reaps them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("tryvantor: fork");
        return 1;
    }
    if (child == 0) {
        // The program gets the signal mask tryvantor started with, and SIGINT and SIGQUIT at their
        // defaults: a shell starts a background job with both ignored, an ignored signal stays
        // ignored across exec, and the program would outlive the SIGINT that ends a run.
        ::setpgid(0, 0);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(SIGINT, &byDefault, nullptr);
        ::sigaction(SIGQUIT, &byDefault, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &signals.original, nullptr);
        ::execvp(arguments[0], arguments.data());
        std::fprintf(stderr, "tryvantor: cannot run %s\n", arguments[0]);
        ::_exit(127);
    }
    // Set on both sides of the fork, so that the group exists whichever runs first.
    ::setpgid(child, child);
    int status = 0;
    // SIGCHLD ends a wait early; the timeout covers one merged with another child's.
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (const int signal = TakeInterrupt(signals, 1000)) {
            *interrupt = signal;
            ::kill(-child, SIGINT);
            // A command that ignores SIGINT itself is killed once the grace period is over.
            AwaitProgramGroup(child, signals);
            return 128 + signal;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

// The run in its sandbox: the simulated head, the home folder and the program. Both go before
// this returns.
int RunInSandbox(bool keep, const std::vector<std::string>& command, const Signals& signals, int* interrupt)
{
    simhead::SimulatedHead head;
    head.SetWirePacing(true);  // answers arrive as fast as a real line carries them
    std::string error;
    if (!simhead::ConfigureHead(head, kHead, &error) || !head.Start(&error)) {
        std::fprintf(stderr, "tryvantor: simulated head: %s\n", error.c_str());
        return 1;
    }
    headsandbox::ThrowawayHome home("tryvantor", {{"settings.cfg", kSettings}, {"simhead.asm", kAssembly}});
    if (!home.Ok()) {
        std::fprintf(stderr, "tryvantor: cannot make a home folder\n");
        return 1;
    }
    if (keep)
        home.Keep();
    headsandbox::MapComNumber(kCom, head.PortPath());
    std::printf("tryvantor: simulated head \"%s\" on %s as COM%u; home folder %s\n", kHead, head.PortPath().c_str(),
                kCom, home.Root().c_str());
    std::fflush(stdout);
    return RunChild(command, signals, interrupt);
}

}  // namespace

int main(int argc, char** argv)
{
    bool keep = false;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            Usage(stdout);
            return 0;
        }
        if (argument == "--keep") {
            keep = true;
        } else if (argument == "--") {
            command.assign(argv + i + 1, argv + argc);
            break;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    if (command.empty()) {
        command.push_back(VANTORMODULAR_PROGRAM);
        if (!HasDesktop()) {
            const std::string xvfb = FindInPath("xvfb-run");
            if (xvfb.empty()) {
                std::fprintf(stderr, "tryvantor: no desktop and no xvfb-run; install the package xvfb, or set "
                                     "QT_QPA_PLATFORM=offscreen\n");
                return 1;
            }
            command.insert(command.begin(), {xvfb, "-a"});
        }
    }

    // Before the simulated head starts its threads, which inherit the mask.
    const Signals signals = BlockSignals();
    int interrupt = 0;
    const int status = RunInSandbox(keep, command, signals, &interrupt);
    if (interrupt) {
        // Ended as the signal asked, after the cleaning up it would have prevented.
        std::fprintf(stderr, "tryvantor: interrupted (%s)\n", strsignal(interrupt));
        std::signal(interrupt, SIG_DFL);
        ::pthread_sigmask(SIG_SETMASK, &signals.original, nullptr);
        std::raise(interrupt);
    }
    return status;
}
