// The device base: command formatting and queueing, echo and answer matching, the base answer
// parser, constraints, pins and statistics. Most cases drive a device listed on a bus master
// whose bus is closed, handing it packets as the bus threads would; the end-to-end cases run
// over a pseudo-terminal against the simulated head.
#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixEnclosure.h"
#include "devicebus/TrelixPacket.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/devicemodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kCom = 91;
constexpr uint32_t kDeadlineMs = 10000;

// The device base with its protected operations in reach of the tests.
class TestDevice : public CTrelixDevice {
public:
    using CTrelixDevice::CTrelixDevice;
    using CTrelixDevice::AnswerProcessed;
    using CTrelixDevice::ClearBusy;
    using CTrelixDevice::CompressSendQ;
    using CTrelixDevice::GPIO_configure;
    using CTrelixDevice::GPIO_set_function;
    using CTrelixDevice::IsBusyFlag;
    using CTrelixDevice::ProcessInput;
    using CTrelixDevice::SetBusy;
    using CTrelixDevice::SetBusyReference;
    using CTrelixDevice::SetProgress;

    static std::string Text(const TrelixPacket& packet)
    {
        return packet.HasPayload() ? std::string(reinterpret_cast<const char*>(packet.m_Payload.m_pData),
                                                 packet.m_Payload.m_nLength)
                                   : std::string();
    }
    std::vector<std::string> SendQueue() { return Payloads(m_qSend); }
    std::vector<std::string> PendingQueue() { return Payloads(m_qPending); }
    TrelixPacket* SendQueueHead()
    {
        LockQ();
        auto* packet = static_cast<TrelixPacket*>(m_qSend.GetItem(0));
        UnlockQ();
        return packet;
    }

    // What the output thread does with the next packet; its payload, or "" when none is due.
    std::string Transmit()
    {
        LockQ();
        TrelixPacket* packet = GetNextSendPacket();
        std::string text;
        if (packet && packet->m_nTime <= static_cast<int64_t>(platform::TickCount())) {
            text = Text(*packet);
            PacketSent(packet);
        }
        UnlockQ();
        return text;
    }

    // A frame from the module, as the input thread hands it over.
    bool Receive(const std::string& text, int64_t time = static_cast<int64_t>(platform::TickCount()))
    {
        TrelixPacket packet;
        packet.m_nKind = PACKET_KIND_ANSWER;
        packet.m_nBusID = GetStatusDeviceID();
        if (!text.empty())
            packet.m_Payload.Set(text.data(), text.size(), 0);
        packet.m_nTime = time;
        return ProcessPacket(&packet);
    }

private:
    std::vector<std::string> Payloads(CMemoryBlock& queue)
    {
        LockQ();
        std::vector<std::string> texts;
        for (CMemoryItem* item = queue.GetItem(0); item; item = item->GetNextItem())
            texts.push_back(Text(*static_cast<TrelixPacket*>(item)));
        UnlockQ();
        return texts;
    }
};

std::vector<std::pair<uint64_t, int64_t>> StateMessages(platform::QueuedHostWindow& window)
{
    std::vector<std::pair<uint64_t, int64_t>> messages;
    platform::HostMessage message;
    while (window.Take(message, 0)) {
        if (message.message == WM_DEVICE_STATE)
            messages.emplace_back(message.wParam, message.lParam);
    }
    return messages;
}

// A device listed on a bus master whose bus is not open: nothing goes out on its own, so the
// tests play the bus threads' part.
class DeviceOnClosedBus : public testing::Test {
protected:
    void SetUp() override
    {
        bus.m_hNotifyWnd = &window;
        device = new TestDevice;
        ASSERT_TRUE(bus.AddDevice(device, 4));
    }

    platform::QueuedHostWindow window;
    CTrelixEnclosure bus;
    TestDevice* device = nullptr;  // owned by the bus
};

// ---------------------------------------------------------------------------------------------
// Command formatting

struct NumberRow {
    const char* name;
    const char* prefix;
    int64_t value;
    unsigned short digits;
    bool sign;
    const char* expected;  // null: refused
};

void PrintTo(const NumberRow& row, std::ostream* os) { *os << row.name; }

class NumberCommand : public DeviceOnClosedBus, public testing::WithParamInterface<NumberRow> {};

TEST_P(NumberCommand, FormatsTheFieldOrRefusesIt)
{
    const NumberRow& row = GetParam();
    const bool queued = device->SendCommand(row.prefix, row.value, row.digits, row.sign, false, false, false);
    if (row.expected) {
        EXPECT_TRUE(queued);
        EXPECT_EQ(device->SendQueue(), std::vector<std::string>{row.expected});
    } else {
        EXPECT_FALSE(queued);
        EXPECT_TRUE(device->SendQueue().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Device, NumberCommand,
    testing::Values(NumberRow{"signed_negative", "S", -1234, 8, true, "S-0001234"},
                    NumberRow{"unsigned_padded", "F", 5000, 5, false, "F05000"},
                    NumberRow{"signed_zero", "S", 0, 8, true, "S+0000000"},
                    NumberRow{"largest_that_fits", "F", 99999, 5, false, "F99999"},
                    NumberRow{"smallest_signed_that_fits", "S", -9999999, 8, true, "S-9999999"},
                    NumberRow{"unsigned_takes_the_absolute_value", "F", -5, 5, false, "F00005"},
                    NumberRow{"pin_number", "P", 21, 2, false, "P21"},
                    NumberRow{"beyond_32_bits_sent_exactly", "X", 4294967301LL, 10, false, "X4294967301"},
                    NumberRow{"int64_min", "X", INT64_MIN, 20, true, "X-9223372036854775808"},
                    NumberRow{"too_long_unsigned_refused", "F", 100000, 5, false, nullptr},
                    NumberRow{"too_long_signed_refused", "S", 10000000, 8, true, nullptr},
                    NumberRow{"too_long_negative_refused", "S", -10000000, 8, true, nullptr},
                    NumberRow{"sign_without_room_refused", "S", 0, 0, true, nullptr},
                    NumberRow{"cr_in_prefix_refused", "S\r", 1, 2, false, nullptr}),
    [](const testing::TestParamInfo<NumberRow>& row) { return std::string(row.param.name); });

struct TextRow {
    const char* name;
    const char* text;
    bool accepted;
};

void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }

class TextCommand : public DeviceOnClosedBus, public testing::WithParamInterface<TextRow> {};

TEST_P(TextCommand, OnlyPrintableTextGoesOut)
{
    const TextRow& row = GetParam();
    EXPECT_EQ(device->SendCommand(row.text, false, false, false), row.accepted);
    EXPECT_EQ(device->SendQueue().size(), row.accepted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Device, TextCommand,
                         testing::Values(TextRow{"plain", "G0", true}, TextRow{"blank_and_tilde", "L1 ~", true},
                                         TextRow{"null", nullptr, false}, TextRow{"empty", "", false},
                                         TextRow{"carriage_return", "G0\rp", false},
                                         TextRow{"control_byte", "a\x1f", false},
                                         TextRow{"header_byte", "p\xC3p", false}),
                         [](const testing::TestParamInfo<TextRow>& row) { return std::string(row.param.name); });

TEST_F(DeviceOnClosedBus, CommandsCarryTheEchoAndStopAndWaitFlags)
{
    ASSERT_TRUE(device->SendCommand("p", false, true, true));
    TrelixPacket* packet = device->SendQueueHead();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->m_nKind, PACKET_KIND_COMMAND);
    EXPECT_EQ(packet->m_nBusID, 4);
    EXPECT_TRUE(packet->m_bEcho);
    EXPECT_TRUE(packet->m_bStopAndWait);  // the simultaneous flag is off
    EXPECT_TRUE(packet->m_bImmediate);
    EXPECT_TRUE(packet->m_bWaitData);
    EXPECT_FALSE(packet->m_bBusyMaking);
}

// ---------------------------------------------------------------------------------------------
// Queues

TEST_F(DeviceOnClosedBus, EqualNeighboursCollapseToTheFirst)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(device->SendCommand("p", false, false, true));
    EXPECT_EQ(device->SendQueue(), std::vector<std::string>{"p"});

    ASSERT_TRUE(device->SendCommand("p", false, true, true));  // flag I differs
    EXPECT_EQ(device->SendQueue(), (std::vector<std::string>{"p", "p"}));
}

TEST_F(DeviceOnClosedBus, BusyDeviceHoldsCommandsUntilItIsIdle)
{
    device->SetBusy();
    ASSERT_TRUE(device->SendCommand("S+0000100", false, false, false));
    ASSERT_TRUE(device->SendCommand("G0", true, false, false));
    ASSERT_TRUE(device->SendCommand("F01000", false, false, false));
    ASSERT_TRUE(device->SendCommand("b", false, true, false));  // immediate: at once
    EXPECT_EQ(device->SendQueue(), std::vector<std::string>{"b"});
    EXPECT_EQ(device->PendingQueue(), (std::vector<std::string>{"S+0000100", "G0", "F01000"}));

    // Idle again: the pending commands go out in order until the busy-making one.
    device->ClearBusy();
    EXPECT_EQ(device->SendQueue(), (std::vector<std::string>{"b", "S+0000100", "G0"}));
    EXPECT_EQ(device->PendingQueue(), std::vector<std::string>{"F01000"});
    EXPECT_TRUE(device->GetStatusBusy());

    // A busy-making command still queued keeps the device busy.
    device->ClearBusy();
    EXPECT_TRUE(device->GetStatusBusy());
    EXPECT_EQ(device->PendingQueue(), std::vector<std::string>{"F01000"});
}

TEST_F(DeviceOnClosedBus, StatusBusyCountsRequestsPinsAndBusyMakingCommands)
{
    EXPECT_FALSE(device->GetStatusBusy());
    ASSERT_TRUE(device->SendCommand("Q101", false, true, false));
    EXPECT_TRUE(device->GetStatusBusy());
    EXPECT_TRUE(device->Purge());  // clears both queues, then aborts with "R"
    EXPECT_EQ(device->SendQueue(), std::vector<std::string>{"R"});
    EXPECT_FALSE(device->SendQueueHead()->m_bEcho);  // the reset goes out without echo
    EXPECT_FALSE(device->GetStatusBusy());
    EXPECT_TRUE(device->UpdateStatusBusy());
    EXPECT_TRUE(device->UpdateStatusBusy());
    EXPECT_EQ(device->SendQueue(), (std::vector<std::string>{"R", "b"}));
}

// ---------------------------------------------------------------------------------------------
// Echoes and answers

TEST_F(DeviceOnClosedBus, EchoRemovesACommandAndSetsTheBusyReference)
{
    ASSERT_TRUE(device->SendCommand("G0", true, false, false));
    EXPECT_TRUE(device->GetStatusBusy());
    EXPECT_EQ(device->GetBusyReference(), 0u);  // status answers are ignored until the echo
    ASSERT_EQ(device->Transmit(), "G0");

    // A "b0" before the echo is ignored.
    device->Receive("b0");
    EXPECT_TRUE(device->GetStatusBusy());

    const int64_t echoTime = static_cast<int64_t>(platform::TickCount());
    EXPECT_TRUE(device->Receive("G0", echoTime));
    EXPECT_TRUE(device->SendQueue().empty());
    EXPECT_EQ(device->GetBusyReference(), static_cast<uint64_t>(echoTime));
    EXPECT_EQ(device->GetRoundTripCount(), 1u);

    device->Receive("b0", echoTime - 1);  // older than the echo
    EXPECT_TRUE(device->GetStatusBusy());
    device->Receive("b0", echoTime + 5);
    EXPECT_FALSE(device->GetStatusBusy());
}

TEST_F(DeviceOnClosedBus, WaitDataCommandStaysUntilItsAnswer)
{
    ASSERT_TRUE(device->SendCommand("v", false, false, true));
    ASSERT_TRUE(device->SendCommand("b", false, false, false));
    ASSERT_EQ(device->Transmit(), "v");
    device->Receive("v");  // its echo
    TrelixPacket* head = device->SendQueueHead();
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(head->m_bEcho);
    EXPECT_EQ(head->m_nSendCount, 1u);
    // Nothing else goes to the module before the answer (the request is not due again yet).
    EXPECT_EQ(device->Transmit(), "");

    device->Receive("v03.12");
    EXPECT_EQ(device->GetStatusVersion(), 780);
    EXPECT_EQ(device->SendQueue(), std::vector<std::string>{"b"});
}

TEST_F(DeviceOnClosedBus, UnansweredWaitDataCommandIsSentAgainWhenDue)
{
    ASSERT_TRUE(device->SendCommand("w", false, false, true));
    ASSERT_EQ(device->Transmit(), "w");
    device->Receive("w");
    TrelixPacket* head = device->SendQueueHead();
    ASSERT_NE(head, nullptr);
    head->m_nTime = static_cast<int64_t>(platform::TickCount()) - 1;  // its due time has passed
    EXPECT_EQ(device->Transmit(), "w");
    EXPECT_EQ(head->m_nSendCount, 2u);
    device->Receive("w");  // the echo of the repetition leaves the count alone
    EXPECT_EQ(head->m_nSendCount, 2u);
    device->Receive("w61.740-1000");
    EXPECT_TRUE(device->SendQueue().empty());
    EXPECT_STREQ(reinterpret_cast<const char*>(device->GetStatusDeviceAlias()), "61.740-1000");
}

TEST_F(DeviceOnClosedBus, AnswerOnlyAcknowledgesARequestThatWentOut)
{
    ASSERT_TRUE(device->SendCommand("m", false, false, true));
    device->Receive("mHALDOR");
    EXPECT_EQ(device->SendQueue(), std::vector<std::string>{"m"});
    EXPECT_STREQ(reinterpret_cast<const char*>(device->GetStatusManufacturer()), "HALDOR");
}

struct AnswerRow {
    const char* name;
    std::function<void(TestDevice&)> setUp;
    std::string answer;
    std::function<void(TestDevice&)> check;
    std::vector<int64_t> states;  // the WM_DEVICE_STATE lParams it posts
};

void PrintTo(const AnswerRow& row, std::ostream* os) { *os << row.name; }

class BaseAnswer : public DeviceOnClosedBus, public testing::WithParamInterface<AnswerRow> {};

TEST_P(BaseAnswer, IsParsed)
{
    const AnswerRow& row = GetParam();
    device->SetBusyReference(1);
    if (row.setUp)
        row.setUp(*device);
    StateMessages(window);
    device->Receive(row.answer);
    row.check(*device);
    std::vector<int64_t> states;
    for (const auto& message : StateMessages(window)) {
        EXPECT_EQ(message.first, 4u);
        states.push_back(message.second);
    }
    EXPECT_EQ(states, row.states);
}

const char* Alias(TestDevice& d)
{
    return reinterpret_cast<const char*>(d.GetStatusDeviceAlias());
}

INSTANTIATE_TEST_SUITE_P(
    Device, BaseAnswer,
    testing::Values(
        AnswerRow{"b0_clears_busy_and_error",
                  [](TestDevice& d) {
                      d.SetBusy();
                      d.Receive("b9");
                  },
                  "b0",
                  [](TestDevice& d) {
                      EXPECT_FALSE(d.GetStatusBusy());
                      EXPECT_FALSE(d.GetStatusError());
                  },
                  {DEVICE_STATE_BUSY}},
        AnswerRow{"b1_sets_busy", nullptr, "b1",
                  [](TestDevice& d) {
                      EXPECT_TRUE(d.GetStatusBusy());
                      EXPECT_FALSE(d.GetStatusError());
                  },
                  {DEVICE_STATE_BUSY}},
        AnswerRow{"b9_sets_the_error", [](TestDevice& d) { d.SetBusy(); }, "b9",
                  [](TestDevice& d) {
                      EXPECT_FALSE(d.GetStatusBusy());
                      EXPECT_TRUE(d.GetStatusError());
                  },
                  {DEVICE_STATE_BUSY}},
        AnswerRow{"status_ignored_without_reference", [](TestDevice& d) { d.SetBusyReference(0); }, "b1",
                  [](TestDevice& d) { EXPECT_FALSE(d.GetStatusBusy()); }, {}},
        AnswerRow{"status_older_than_reference_ignored",
                  [](TestDevice& d) { d.SetBusyReference(platform::TickCount() + 60000); }, "b1",
                  [](TestDevice& d) { EXPECT_FALSE(d.GetStatusBusy()); }, {}},
        AnswerRow{"unknown_status_ignored", nullptr, "b5", [](TestDevice& d) { EXPECT_FALSE(d.GetStatusBusy()); },
                  {}},
        AnswerRow{"e0_clears_the_echo", nullptr, "e0", [](TestDevice& d) { EXPECT_FALSE(d.GetEchoFlag()); },
                  {DEVICE_STATE_CHANGED}},
        AnswerRow{"e1_sets_the_echo", [](TestDevice& d) { d.Receive("e0"); }, "e1",
                  [](TestDevice& d) { EXPECT_TRUE(d.GetEchoFlag()); }, {DEVICE_STATE_CHANGED}},
        AnswerRow{"longer_e_ignored", nullptr, "e01", [](TestDevice& d) { EXPECT_TRUE(d.GetEchoFlag()); }, {}},
        AnswerRow{"manufacturer", nullptr, "mACME Optics",
                  [](TestDevice& d) {
                      EXPECT_STREQ(reinterpret_cast<const char*>(d.GetStatusManufacturer()), "ACME Optics");
                  },
                  {DEVICE_STATE_CHANGED}},
        AnswerRow{"empty_manufacturer", [](TestDevice& d) { d.Receive("mX"); }, "m",
                  [](TestDevice& d) { EXPECT_EQ(d.GetStatusManufacturer(), nullptr); }, {DEVICE_STATE_CHANGED}},
        AnswerRow{"version_3_12", nullptr, "v03.12", [](TestDevice& d) { EXPECT_EQ(d.GetStatusVersion(), 780); },
                  {DEVICE_STATE_CHANGED}},
        AnswerRow{"version_2_05", nullptr, "v02.05", [](TestDevice& d) { EXPECT_EQ(d.GetStatusVersion(), 517); },
                  {DEVICE_STATE_CHANGED}},
        AnswerRow{"short_version_acknowledged_but_kept",
                  [](TestDevice& d) {
                      d.Receive("v03.12");
                      ASSERT_TRUE(d.SendCommand("v", false, false, true));
                      d.Transmit();
                      d.Receive("v");
                  },
                  "v2.5",
                  [](TestDevice& d) {
                      EXPECT_EQ(d.GetStatusVersion(), 780);
                      EXPECT_TRUE(d.SendQueue().empty());
                  },
                  {}},
        AnswerRow{"identity", nullptr, "w61.740-1000", [](TestDevice& d) { EXPECT_STREQ(Alias(d), "61.740-1000"); },
                  {DEVICE_STATE_CHANGED}},
        AnswerRow{"empty_identity_clears_the_alias", [](TestDevice& d) { d.Receive("w61.740-1000"); }, "w",
                  [](TestDevice& d) { EXPECT_EQ(Alias(d), nullptr); }, {DEVICE_STATE_CHANGED}},
        AnswerRow{"unknown_answer_ignored", nullptr, "x12", [](TestDevice& d) { EXPECT_FALSE(d.GetStatusBusy()); },
                  {}},
        AnswerRow{"empty_frame_ignored", nullptr, "", [](TestDevice& d) { EXPECT_FALSE(d.GetStatusBusy()); }, {}}),
    [](const testing::TestParamInfo<AnswerRow>& row) { return std::string(row.param.name); });

TEST_F(DeviceOnClosedBus, ReplacedTextStaysReadableForItsReader)
{
    device->Receive("w61.740-1000");
    const unsigned char* before = device->GetStatusDeviceAlias();
    device->Receive("w61.740-0100");
    EXPECT_STREQ(reinterpret_cast<const char*>(before), "61.740-1000");
    EXPECT_STREQ(Alias(*device), "61.740-0100");
}

// ---------------------------------------------------------------------------------------------
// Operations, constraints, pins, progress

TEST_F(DeviceOnClosedBus, ResetInitAndEcho)
{
    EXPECT_FALSE(device->Reset());  // asks for the identity and answers false, as hosts expect
    EXPECT_TRUE(device->GetStatusBusy());
    EXPECT_EQ(device->SendQueue(), std::vector<std::string>{"w"});

    EXPECT_TRUE(device->Init());
    EXPECT_FALSE(device->IsBusyFlag());
    EXPECT_EQ(device->SendQueue(), (std::vector<std::string>{"m", "w", "v"}));

    EXPECT_TRUE(device->DisableEcho());
    EXPECT_FALSE(device->GetEchoFlag());
    EXPECT_TRUE(device->DisableEcho());  // already off: nothing more
    EXPECT_TRUE(device->EnableEcho());
    EXPECT_EQ(device->SendQueue(), (std::vector<std::string>{"m", "w", "v", "E0", "E1"}));
}

struct ConstraintRow {
    const char* name;
    std::function<bool(TestDevice&)> act;
    bool result;
    double lowerLimit;  // what GetConstraint reads afterwards; NaN: none
    bool endless;
};

void PrintTo(const ConstraintRow& row, std::ostream* os) { *os << row.name; }

class Constraints : public DeviceOnClosedBus, public testing::WithParamInterface<ConstraintRow> {};

TEST_P(Constraints, SetGetClear)
{
    const ConstraintRow& row = GetParam();
    const double old = -90.0;
    ASSERT_TRUE(device->SetConstraint(CONSTRAINT_LOWER_LIMIT, &old, sizeof old));
    EXPECT_EQ(row.act(*device), row.result);
    double value = 0;
    const bool hasLimit = device->GetConstraint(CONSTRAINT_LOWER_LIMIT, &value, sizeof value);
    if (std::isnan(row.lowerLimit)) {
        EXPECT_FALSE(hasLimit);
    } else {
        ASSERT_TRUE(hasLimit);
        EXPECT_EQ(value, row.lowerLimit);
    }
    EXPECT_EQ(device->GetConstraint(CONSTRAINT_ENDLESS, nullptr, 0), row.endless);
}

const double kNoLimit = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Device, Constraints,
    testing::Values(
        ConstraintRow{"replace",
                      [](TestDevice& d) {
                          const double v = -45.5;
                          return d.SetConstraint(CONSTRAINT_LOWER_LIMIT, &v, sizeof v);
                      },
                      true, -45.5, false},
        ConstraintRow{"null_value_refused_old_kept",
                      [](TestDevice& d) { return d.SetConstraint(CONSTRAINT_LOWER_LIMIT, nullptr, 8); }, false, -90.0,
                      false},
        ConstraintRow{"clear", [](TestDevice& d) { return d.ClearConstraint(CONSTRAINT_LOWER_LIMIT); }, true, kNoLimit,
                      false},
        ConstraintRow{"clear_absent", [](TestDevice& d) { return d.ClearConstraint(CONSTRAINT_UPPER_LIMIT); }, false,
                      -90.0, false},
        ConstraintRow{"endless_without_value",
                      [](TestDevice& d) { return d.SetConstraint(CONSTRAINT_ENDLESS, nullptr, 0); }, true, -90.0,
                      true},
        ConstraintRow{"wrong_length_not_read",
                      [](TestDevice& d) {
                          float f = 0;
                          return d.GetConstraint(CONSTRAINT_LOWER_LIMIT, &f, sizeof f);
                      },
                      false, -90.0, false}),
    [](const testing::TestParamInfo<ConstraintRow>& row) { return std::string(row.param.name); });

struct PinRow {
    const char* name;
    std::function<bool(TestDevice&)> act;
    bool result;
    std::vector<std::string> commands;
    GPIO_function pin2;
};

void PrintTo(const PinRow& row, std::ostream* os) { *os << row.name; }

class Pins : public DeviceOnClosedBus, public testing::WithParamInterface<PinRow> {};

TEST_P(Pins, FunctionsAndTheirCommands)
{
    const PinRow& row = GetParam();
    EXPECT_EQ(row.act(*device), row.result);
    EXPECT_EQ(device->SendQueue(), row.commands);
    EXPECT_EQ(device->GetGPIOFunction(2), row.pin2);
}

INSTANTIATE_TEST_SUITE_P(
    Device, Pins,
    testing::Values(
        PinRow{"output_function",
               [](TestDevice& d) { return d.GPIO_set_function(2, GPIO_FUNCTION_OUTPUT_1); }, true,
               {"P21", "Q201"}, GPIO_FUNCTION_OUTPUT_1},
        PinRow{"function_of_a_subclass_refused", [](TestDevice& d) { return d.GPIO_set_function(2, 10); }, false, {},
               GPIO_FUNCTION_NONE},
        PinRow{"pin_beyond_3_refused", [](TestDevice& d) { return d.GPIO_set_function(4, 1); }, false, {},
               GPIO_FUNCTION_NONE},
        PinRow{"input", [](TestDevice& d) { return d.GPIO_configure(3, false); }, true, {"P30"},
               GPIO_FUNCTION_NONE},
        PinRow{"clear",
               [](TestDevice& d) {
                   d.GPIO_set_function(2, GPIO_FUNCTION_OUTPUT_2);
                   return d.GPIO_clear_function(2);
               },
               true, {"P21", "Q202", "P20", "Q200"}, GPIO_FUNCTION_NONE},
        PinRow{"clear_an_unused_pin", [](TestDevice& d) { return d.GPIO_clear_function(1); }, true, {},
               GPIO_FUNCTION_NONE},
        PinRow{"clear_beyond_3", [](TestDevice& d) { return d.GPIO_clear_function(7); }, false, {},
               GPIO_FUNCTION_NONE}),
    [](const testing::TestParamInfo<PinRow>& row) { return std::string(row.param.name); });

TEST_F(DeviceOnClosedBus, ProgressKeepsPerMilleOrNone)
{
    StateMessages(window);
    const struct {
        unsigned long value;
        long stored;
    } rows[] = {{0, 0}, {500, 500}, {1000, 1000}, {1001, -1}, {static_cast<unsigned long>(-1), -1}};
    for (const auto& row : rows) {
        device->SetProgress(row.value);
        EXPECT_EQ(device->GetProgress(), row.stored) << row.value;
    }
    EXPECT_EQ(StateMessages(window).size(), 5u);
}

TEST(Device, UnregisteredDeviceRefusesEverything)
{
    TestDevice device(reinterpret_cast<const unsigned char*>("61.740-1000"));
    EXPECT_STREQ(reinterpret_cast<const char*>(device.GetStatusDeviceAlias()), "61.740-1000");
    EXPECT_FALSE(device.IsReady());
    EXPECT_FALSE(device.SendCommand("p", false, false, true));
    EXPECT_FALSE(device.UpdateProperties());
    EXPECT_FALSE(device.IsPresent(10));
    EXPECT_EQ(device.GetDriverId(), DRIVER_ID_GENERIC);
    EXPECT_FALSE(CTrelixDevice::CompatibleDevice(reinterpret_cast<const unsigned char*>("61.740-1000")));

    auto* packet = new TrelixPacket;
    packet->m_Payload.Set("p", 1, 0);
    EXPECT_FALSE(device.SendCommand(packet));  // destroyed, not leaked (the sanitizers check)
}

TEST(Device, ConstraintItemsCopyTheirValue)
{
    CMemoryItem* item = createConstraintItem();
    auto* constraint = static_cast<CConstraint*>(item);
    EXPECT_EQ(constraint->m_nID, 0u);
    EXPECT_EQ(constraint->m_Value.m_nLength, 0u);
    constraint->m_nID = CONSTRAINT_UPPER_LIMIT;
    const double v = 12.5;
    constraint->m_Value.Set(&v, sizeof v, 0);
    CConstraint copy(*constraint);
    delete item;
    ASSERT_EQ(copy.m_Value.m_nLength, sizeof v);
    double read = 0;
    std::memcpy(&read, copy.m_Value.m_pData, sizeof read);
    EXPECT_EQ(read, 12.5);
    EXPECT_EQ(copy.m_nID, CONSTRAINT_UPPER_LIMIT);
}

// ---------------------------------------------------------------------------------------------
// Over the line

class DeviceOverPty : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simhead::ConfigureHead(head, "device on 2", &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
        platform::RegisterSerialPortPath(kCom, head.PortPath());
        bus.m_hNotifyWnd = &window;
        ASSERT_TRUE(bus.SetSimultaneousFlag(true));
        ASSERT_TRUE(bus.Open(kCom)) << bus.Port().LastError();
        device = new TestDevice;
        ASSERT_TRUE(bus.AddDevice(device, 2));
    }
    void TearDown() override
    {
        bus.DeInit();
        platform::UnregisterSerialPortPath(kCom);
    }

    // Polls with a deadline until the condition holds.
    static bool Eventually(const std::function<bool()>& condition, uint32_t timeoutMs = kDeadlineMs)
    {
        return bustest::Eventually(condition, timeoutMs, 5);
    }

    simhead::SimulatedHead head;
    platform::QueuedHostWindow window;
    CTrelixEnclosure bus;
    TestDevice* device = nullptr;
};

TEST_F(DeviceOverPty, PropertiesComeBackFromTheModule)
{
    auto* module = head.FindModuleAs<simhead::DeviceModule>(2);
    // An identity no driver class takes, so the device stays the one under test.
    module->SetIdentity("12.345-6789");
    module->SetManufacturer("ACME");
    module->SetVersion(3, 12);
    ASSERT_TRUE(device->UpdateProperties());
    ASSERT_TRUE(Eventually([&] { return device->SendQueueCount() == 0; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(device->GetStatusDeviceAlias()), "12.345-6789");
    EXPECT_STREQ(reinterpret_cast<const char*>(device->GetStatusManufacturer()), "ACME");
    EXPECT_EQ(device->GetStatusVersion(), 780);
    EXPECT_EQ(module->Commands(), (std::vector<std::string>{"m", "w", "v"}));

    // Round trips of the three echoes: plausible and ordered.
    EXPECT_EQ(device->GetRoundTripCount(), 3u);
    EXPECT_LE(device->GetRoundTripMin(), device->GetRoundTripAverage());
    EXPECT_LE(device->GetRoundTripAverage(), device->GetRoundTripMax());
    EXPECT_LT(device->GetRoundTripMax(), 1000u);
}

TEST_F(DeviceOverPty, BusyMakingCommandEndsWithTheModulesStatus)
{
    auto* module = head.FindModuleAs<simhead::DeviceModule>(2);
    module->SetBusy(true);
    ASSERT_TRUE(device->SendCommand("G0", true, false, false));
    ASSERT_TRUE(Eventually([&] { return device->SendQueueCount() == 0; }));  // echoed
    EXPECT_TRUE(device->GetStatusBusy());
    ASSERT_TRUE(device->UpdateStatusBusy());
    // The answer to a request sent after it comes after the "b1": once it is in, a wrong
    // "b1" -> not busy would show.
    ASSERT_TRUE(device->SendCommand("v", false, true, true));
    ASSERT_TRUE(Eventually([&] { return module->CommandCount() >= 3 && device->SendQueueCount() == 0; }));
    EXPECT_EQ(module->Commands(), (std::vector<std::string>{"G0", "b", "v"}));
    EXPECT_TRUE(device->GetStatusBusy());

    module->SetBusy(false);
    ASSERT_TRUE(device->UpdateStatusBusy());
    EXPECT_TRUE(Eventually([&] { return !device->GetStatusBusy(); }));
}

TEST_F(DeviceOverPty, PresenceProbeAnswersWhetherTheModuleIsThere)
{
    EXPECT_TRUE(device->IsPresent(1000));
    head.FindModule(2)->SetSilent(true);
    const uint64_t start = platform::TickCount();
    EXPECT_FALSE(device->IsPresent(300));
    EXPECT_GE(platform::TickCount() - start, 290u);
}

}  // namespace
