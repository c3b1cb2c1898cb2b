// One frame of the head's bus as bytes: a header byte (kind in bits 7..5, bus id in bits 4..0),
// a payload of bytes below 0x80, and CR. No length field, no checksum.
#pragma once

#include <cstddef>
#include <string>

namespace simhead {

constexpr unsigned char kKindMask = 0xE0;
constexpr unsigned char kBusIdMask = 0x1F;
constexpr unsigned char kKindAnswer = 0xA0;     // from a module to the master
constexpr unsigned char kKindCommand = 0xC0;    // from the master to one module
constexpr unsigned char kKindBroadcast = 0xE0;  // from the master to every module
constexpr unsigned char kFrameEnd = 0x0D;       // CR
constexpr int kMaxBusId = 31;

// What a garbled answer carries instead of its header: a payload-range byte, so the receiver
// finds no header before the CR and drops the frame as broken.
constexpr char kGarbledHeader = '?';

// header, payload, CR.
std::string MakeFrame(unsigned char header, const std::string& payload);

// A readable line for logs and test messages, e.g. "CMD 2 [p]": the kind ("ANS", "CMD", "BRC",
// "UDF" for any other), the bus id, the payload in brackets with bytes outside 0x20..0x7E as \xNN.
std::string DescribeFrame(unsigned char header, const std::string& payload);

// "a1 78 0d", at most `limit` bytes, then " ..." when there are more.
std::string HexBytes(const std::string& bytes, std::size_t limit = 32);

}  // namespace simhead
