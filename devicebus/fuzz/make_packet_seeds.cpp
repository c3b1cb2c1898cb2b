// Writes the seed corpus of the frame parser's fuzzer: frames as the bus writes them.
#include "devicebus/TrelixPacket.h"

#include <cstdio>
#include <string>
#include <vector>

// Turns each list of frames into one file, seed0 onwards, in the folder named by the sole
// argument, which must already exist because fopen creates no directories. TrelixPacket serialises
// a list's frames back to back into a queue, whose bytes then follow one leading byte that the
// fuzzer strips off. The first file that cannot be written ends the run with 1, leaving earlier
// seeds in place.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_packet_seeds <folder>\n");
        return 2;
    }
    struct Frame {
        uint8_t kind;
        uint8_t busId;
        const char* payload;
    };
    const std::vector<std::vector<Frame>> seeds = {
        {{PACKET_KIND_COMMAND, 2, "p"}},
        {{PACKET_KIND_COMMAND, 1, "S+0001234"}, {PACKET_KIND_ANSWER, 1, "S+0001234"}},
        {{PACKET_KIND_ANSWER, 3, "w61.740-1000/2"}, {PACKET_KIND_ANSWER, 3, "v03.12"}, {PACKET_KIND_ANSWER, 3, "b0"}},
        {{PACKET_KIND_BROADCAST, 0, "R"}},
        {{PACKET_KIND_ANSWER, 31, "mDr. Haldor"}, {PACKET_KIND_COMMAND, 31, "F05000"}},
    };
    int index = 0;
    for (const auto& frames : seeds) {
        // A fresh queue per seed keeps one seed's frames out of the next file.
        DynamicQueue queue;
        for (const Frame& f : frames) {
            TrelixPacket packet;
            packet.m_nKind = f.kind;
            packet.m_nBusID = f.busId;
            packet.m_Payload.Set(f.payload, std::string(f.payload).size(), 0);
            packet.StreamOut(&queue);
        }
        std::string bytes(queue.GetLength() + 1, '\0');
        // Seeds 0 to 4 give 0, 3, 6, 9 and 12, which the fuzzer, adding 1 to the low four bits,
        // reads as pieces of 1, 4, 7, 10 and 13 bytes.
        bytes[0] = static_cast<char>(index * 3);  // how the fuzzer splits the input
        queue.GetAt(&bytes[1], 0, bytes.size() - 1);
        // The index advances only here, after the leading byte was derived from it.
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::fprintf(stderr, "make_packet_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(file);
    }
    return 0;
}
