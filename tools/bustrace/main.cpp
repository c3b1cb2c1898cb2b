// Talks to a head's bus through the bus library and prints the bus trace: every frame sent
// ("<==") and received ("==>"). Without --com it starts a simulated head of its own.
#include "devicebus/TrelixPacket.h"
#include "devicebus/TrelixPort.h"
#include "platform/portmap.h"
#include "platform/stream.h"
#include "platform/sync.h"
#include "tools/simhead/simulatedhead.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kSimulatedCom = 99;  // has no default device, so it is free for us
// Applies to each command separately: with two silent modules and three commands each, the run
// takes about 6 x 2000 ms = 12 s before it reports.
constexpr uint32_t kAnswerWaitMs = 2000;

void Usage(FILE* to)
{
    std::fprintf(to,
                 "usage: bustrace [HEAD]            simulated head, default \"module on 1, module on 2\"\n"
                 "       bustrace --com N [ID ...]  a real head on COM N, modules ID (default 1 2)\n");
}

// Accepts text only if all of it is a decimal number from 0 to 31; id is written on success alone.
bool ParseBusId(const char* text, int& id)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Empty text needs the first test, because strtol then stops at the terminator and *end is 0
    // as for a good number. "7x" fails on *end, and "32" on the range.
    if (!*text || *end || value < 0 || value > 31)
        return false;
    id = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string description = "module on 1, module on 2";
    int com = -1;
    std::vector<int> ids;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return 0;
        }
        // As the last argument, --com has no number to take and falls through to the branches
        // below, which end with status 2.
        if (arg == "--com" && i + 1 < argc) {
            char* end = nullptr;
            com = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end || com < 1 || com > 99) {
                std::fprintf(stderr, "bustrace: COM number must be 1 to 99\n");
                return 2;
            }
        } else if (com > 0) {
            // Once --com has been read, each further plain argument is a bus id; before it, the
            // same text would be taken as the head's description.
            int id = 0;
            if (!ParseBusId(argv[i], id)) {
                std::fprintf(stderr, "bustrace: bus id must be 0 to 31: %s\n", argv[i]);
                return 2;
            }
            ids.push_back(id);
        } else if (!arg.empty() && arg[0] == '-') {
            Usage(stderr);
            return 2;
        } else {
            description = arg;
        }
    }

    // Declared before port, so it is destroyed after it and the simulated line outlives its user.
    // Stays null with a real head.
    std::unique_ptr<simhead::SimulatedHead> head;
    if (com < 0) {
        head = std::make_unique<simhead::SimulatedHead>();
        head->SetWirePacing(true);  // answers arrive as fast as a real line carries them
        std::string error;
        if (!head->Start(&error) || !simhead::ConfigureHead(*head, description, &error)) {
            std::fprintf(stderr, "bustrace: simulated head: %s\n", error.c_str());
            return 1;
        }
        // The description decides which modules exist, so the ids to ask are found by probing the
        // whole bus range, in ascending order.
        for (int id = 0; id <= 31; ++id)
            if (head->FindModule(id))
                ids.push_back(id);
        // Must come before port.Init, which is given only the COM number and not the path.
        platform::RegisterSerialPortPath(kSimulatedCom, head->PortPath());
        com = kSimulatedCom;
        std::printf("simulated head \"%s\" on %s as COM%d\n", description.c_str(), head->PortPath().c_str(), com);
    } else if (ids.empty()) {
        ids = {1, 2};
    }

    CTrelixPort port;
    if (!port.Init(static_cast<unsigned char>(com))) {
        std::fprintf(stderr, "bustrace: cannot open COM%d: %s\n", com, port.LastError().c_str());
        return 1;
    }
    DynStream* trace = dyn_fattach(stdout);

    // Ask every module for its version, identity and position; each answers at least its echo.
    int answered = 0;
    int asked = 0;
    for (int id : ids) {
        for (const char* text : {"v", "w", "p"}) {
            TrelixPacket command;
            command.m_nKind = PACKET_KIND_COMMAND;
            command.m_nBusID = static_cast<uint8_t>(id);
            command.m_Payload.Set(text, std::strlen(text), 0);
            command.m_bEcho = true;
            command.m_bStopAndWait = true;
            // Logged before it is queued, so the "<==" line stands above any answer to it.
            dyn_fprintf(trace, "<==\t");
            command.LogToStream(trace);
            command.m_nSendCount = 1;
            command.SetTimestamp();
            // The send count and timestamp are set before the packet goes into the queue, and the
            // wake event is set only once it is there to be sent.
            command.StreamOut(&port.TransmitQueue());
            port.TransmitWakeEvent().Set();
            ++asked;

            bool echoed = false;
            const uint64_t deadline = platform::TickCount() + kAnswerWaitMs;
            while (!echoed && platform::TickCount() < deadline) {
                TrelixPacket received;
                if (!received.StreamIn(&port.ReceiveQueue())) {
                    // Nothing complete to read yet: waits briefly, then looks at the queue and the
                    // deadline again.
                    port.CRReceivedEvent().Wait(100);
                    continue;
                }
                // Printed before it is judged, so packets that are not the awaited echo show too.
                // The loop ends at the echo; what arrives after it is read and printed while the
                // next command waits.
                dyn_fprintf(trace, "==>\t");
                received.LogToStream(trace);
                if (received.m_nKind == PACKET_KIND_ANSWER && received.m_nBusID == id && received == command)
                    echoed = true;
            }
            if (echoed)
                ++answered;
            else
                dyn_fprintf(trace, "=== TIMEOUT: Device ID%02d did not respond in forseen time ! ===\r\n", id);
        }
    }
    dyn_fflush(trace);
    port.DeInit();
    dyn_fclose(trace);
    std::printf("%d of %d commands echoed\n", answered, asked);
    // One missing echo is enough for status 1: with the default two modules, 5 of 6 fails.
    return answered == asked ? 0 : 1;
}
