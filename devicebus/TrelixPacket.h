// One frame of the head's serial bus: a command the bus master sends to a module, or an answer
// a module sends back.
//
// Wire form (no length field, no checksum):
//   header   kind (bits 7-5) OR bus id (bits 4-0)
//   payload  printable ASCII, every byte below 0x80
//   0x0D     terminator
// A command to module 2 asking for its position is 0xC2 'p' 0x0D.
#pragma once

#include "devicebus/TrelixExport.h"
#include "platform/memory.h"

#include <cstdint>

struct DynStream;

enum : uint8_t {
    PACKET_KIND_ANSWER = 0xA0,     // from a module
    PACKET_KIND_COMMAND = 0xC0,    // from the bus master
    PACKET_KIND_BROADCAST = 0xE0,  // to every module
};

constexpr uint8_t kPacketTerminator = 0x0D;
constexpr uint16_t kPacketFormat = 256;

class TRELIX_EXPORT TrelixPacket : public CMemoryItem {
public:
    TrelixPacket();
    TrelixPacket(const TrelixPacket& other);
    TrelixPacket& operator=(const TrelixPacket& other);
    ~TrelixPacket() override;

    // Equal payload bytes; kind, bus id and flags are not compared. False when either packet has
    // no payload.
    virtual bool operator==(const TrelixPacket& other) const;
    // Pushes header, payload and CR in one Push; false, writing nothing, without a payload.
    virtual bool StreamOut(DynamicQueue* queue);
    // Takes exactly one frame out of a queue of received bytes. Bytes before the frame's header
    // are dropped, and so is a CR with no header before it; a frame without its CR yet stays in
    // the queue untouched. False when the queue holds no complete frame.
    virtual bool StreamIn(DynamicQueue* queue);
    // Writes the packet's trace line; false without a stream.
    virtual bool LogToStream(DynStream* stream);
    // Due time of a command just sent: now + 1000 + 10 x bus id, so that answers from modules
    // further down the chain are given a little longer.
    virtual void SetTimestamp();

    static uint64_t GetCurrentTimestamp();

    // Whether the payload exists (a received frame of only header and CR has none).
    bool HasPayload() const { return m_Payload.m_pData != nullptr; }

    uint16_t m_wFormat = kPacketFormat;
    uint8_t m_nKind = 0;
    uint8_t m_nBusID = 0;
    MemBlockDesc m_Payload;
    bool m_bEcho = false;        // E: stays queued until its echo arrives, re-sent when due
    bool m_bBusyMaking = false;  // D: queuing it, and its echo, mark the device busy
    bool m_bImmediate = false;   // I: bypasses a busy device's pending queue
    bool m_bStopAndWait = false; // S: the bus waits for its echo or answer before anything else
    bool m_bWaitData = false;    // W: after its echo it waits at the queue's head for its answer
    int64_t m_nTime = 0;         // sent command: its due time; received frame: when it arrived
    uint64_t m_nSendCount = 0;   // transmissions so far
};

// Item factory of the device queues: a new packet with every field at its default.
TRELIX_EXPORT CMemoryItem* createPacketItem();
