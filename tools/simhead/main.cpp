// simhead: a simulated head on a pseudo-terminal, for trying the bus master by hand or from a
// script. Prints the port path on the first line of stdout and runs until SIGINT or SIGTERM.
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <csignal>
#include <pthread.h>
#include <signal.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The stream is a parameter because --help prints to stdout and exits with 0, while usage errors
// print to stderr and exit with 2.
void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: simhead [--pace] [--no-loopback] [--status-after-reset] [--log]\n"
                 "               \"<kind> on <bus id>, ...\"\n"
                 "       simhead --table [--pace] [--log]\n"
                 "Simulates the modules of a head on a pseudo-terminal and prints its path on the\n"
                 "first line; runs until SIGINT or SIGTERM.\n"
                 "  --pace         send at the speed of the wire (19200 baud 8N1)\n"
                 "  --no-loopback  do not send the master's own bytes back to it\n"
                 "  --status-after-reset  modules report their status after the echo of \"R\"\n"
                 "                 (drives also after \"N\")\n"
                 "  --table        a turntable: \"%s\", no loopback, status after\n"
                 "                 reset (the description may be left out)\n"
                 "  --log          print every frame seen and sent on stderr\n"
                 "  --help         this text\n"
                 "Module kinds: %s. Bus ids 0 to 31. Example: simhead \"module on 1, module on 2\"\n",
                 simhead::kTurntableDescription, simhead::ModuleKindNames().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    bool pace = false;
    bool loopback = true;
    bool log = false;
    bool statusAfterReset = false;
    bool table = false;
    const char* description = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == "--pace") {
            pace = true;
        } else if (arg == "--no-loopback") {
            loopback = false;
        } else if (arg == "--log") {
            log = true;
        } else if (arg == "--status-after-reset") {
            statusAfterReset = true;
        } else if (arg == "--table") {
            table = true;
        } else if (arg.rfind("-", 0) == 0 || description) {
            // Reached by an unknown option and by a second description, so a list of several
            // modules must be quoted as one argument.
            std::fprintf(stderr, "simhead: unexpected argument \"%s\"\n", argv[i]);
            PrintUsage(stderr);
            return 2;
        } else {
            description = argv[i];
        }
    }
    // Applied after all arguments are read, so --table has the same effect wherever it stands. A
    // description given with it replaces the default turntable, but loopback stays off and the
    // status reports stay on.
    if (table) {
        loopback = false;
        statusAfterReset = true;
        if (!description)
            description = simhead::kTurntableDescription;
    }
    if (!description) {
        std::fprintf(stderr, "simhead: no head description given\n");
        PrintUsage(stderr);
        return 2;
    }

    simhead::SimulatedHead head;
    std::string error;
    // A description that cannot be used exits with 2, like other usage errors; a head that fails
    // to start exits with 1.
    if (!simhead::ConfigureHead(head, description, &error)) {
        std::fprintf(stderr, "simhead: %s\n", error.c_str());
        return 2;
    }
    if (statusAfterReset)
        simhead::ReportStatusAfterReset(head);
    head.SetWirePacing(pace);
    head.SetLoopback(loopback);
    // The trace goes to stderr, so a script reading stdout still finds the port path on the first
    // line.
    if (log)
        head.SetTrace([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    // Blocked before the bus thread exists, so that it inherits the mask and only sigwait
    // below takes the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A signal that arrives between here and sigwait stays pending instead of ending the process,
    // so an early Ctrl-C still leads to the Stop call below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!head.Start(&error)) {
        std::fprintf(stderr, "simhead: %s\n", error.c_str());
        return 1;
    }
    // Printed only once Start has succeeded, so a script that gets this line knows the head is
    // running; on failure stdout stays empty.
    std::printf("%s\n", head.PortPath().c_str());
    // Into a pipe, stdout is normally fully buffered, and a waiting script would not see the path
    // until the program ended.
    std::fflush(stdout);

    int received = 0;
    // The main thread sleeps here while the bus thread does the work. Since sigwait takes the
    // signal without running a handler, the code after it is ordinary code and may print and call
    // Stop, which a handler could not freely do.
    sigwait(&signals, &received);
    if (log)
        std::fprintf(stderr, "simhead: %s, stopping\n", strsignal(received));
    head.Stop();
    return 0;
}
