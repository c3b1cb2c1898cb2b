/*
 * Builds the bytes of a bus frame and renders frames as text for people to read. The functions
 * keep no state, and payloads are not checked or escaped when a frame is built.
 */
#include "tools/simhead/frame.h"

#include <cstdio>

namespace simhead {

std::string MakeFrame(unsigned char header, const std::string& payload)
{
    std::string frame;
    frame.reserve(payload.size() + 2);
    frame += static_cast<char>(header);
    frame += payload;
    frame += static_cast<char>(kFrameEnd);
    return frame;
}

std::string DescribeFrame(unsigned char header, const std::string& payload)
{
    const char* kind = "UDF";
    // The header splits by mask: 0xC2 has kind 0xC0 and bus id 2, which reads "CMD 2".
    switch (header & kKindMask) {
    case kKindAnswer: kind = "ANS"; break;
    case kKindCommand: kind = "CMD"; break;
    case kKindBroadcast: kind = "BRC"; break;
    default: break;
    }
    std::string text = std::string(kind) + " " + std::to_string(header & kBusIdMask) + " [";
    for (char c : payload) {
        // Plain char may be signed, and a byte such as 0xA1 would then be negative and print as
        // more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text + "]";
}

std::string HexBytes(const std::string& bytes, std::size_t limit)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0)
            text += ' ';
        text += hex;
    }
    // Exactly `limit` bytes get no dots, since nothing was left out.
    if (bytes.size() > limit)
        text += " ...";
    return text;
}

}  // namespace simhead
