// tryvantor: runs VANTORmodular against a simulated head, for trying the program without one.
//
// It starts a simulated head (a control module with the camera's relays on 0, the horizontal and
// vertical drives on 1 and 2, a zoom drive on 3, a metric module on 4) on a pseudo-terminal that
// the program reaches as COM98, gives it a throwaway home folder whose Documents folder holds a
// matching settings.cfg and assembly, and runs vantormodular there: on the desktop when there is
// one, else under xvfb-run. The head lives as long as the program; the folder is removed at the
// end unless --keep is given.
#include "tools/headsandbox/headsandbox.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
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
                 "under xvfb-run (Debian package xvfb).\n",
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

// Runs the command and answers its exit status (128 + signal when a signal ended it).
int RunChild(const std::vector<std::string>& command)
{
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("tryvantor: fork");
        return 1;
    }
    if (child == 0) {
        ::execvp(arguments[0], arguments.data());
        std::fprintf(stderr, "tryvantor: cannot run %s\n", arguments[0]);
        ::_exit(127);
    }
    // Ctrl+C reaches the program, which closes as it does on the desktop; the head stays up
    // until it has.
    std::signal(SIGINT, SIG_IGN);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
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
    return RunChild(command);
}
