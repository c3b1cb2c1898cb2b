// Head descriptions: which modules a description yields, and what a wrong one is told.
#include "tools/simhead/simulatedhead.h"

#include "rowname.h"

#include <gtest/gtest.h>

namespace simhead {
namespace {

// Feeds head descriptions to ConfigureHead and checks which bus ids are occupied afterwards, or
// what the error text says. BusIds turns a head into a list of its occupied ids, which both the
// accepting and the refusing table compare against. No head is started here, so parsing and adding
// modules are tested without a port or a bus thread.
std::vector<int> BusIds(const SimulatedHead& head)
{
    std::vector<int> ids;
    // The upper bound is itself a legal id. Walking upwards makes the result ascending whatever
    // the order in the description: 7 before 0 still gives {0, 7}.
    for (int id = 0; id <= kMaxBusId; ++id) {
        if (head.FindModule(id))
            ids.push_back(id);
    }
    return ids;
}

struct GoodRow {
    const char* name;
    std::string description;
    // Must be listed in ascending order, since the comparison is element by element.
    std::vector<int> busIds;
};

// The row name, not a byte dump, in test listings and failure messages.
void PrintTo(const GoodRow& row, std::ostream* out) { *out << row.name; }

class GoodDescription : public ::testing::TestWithParam<GoodRow> {};

TEST_P(GoodDescription, AddsItsModules)
{
    SimulatedHead head;
    std::string error;
    ASSERT_TRUE(ConfigureHead(head, GetParam().description, &error)) << error;
    EXPECT_EQ(BusIds(head), GetParam().busIds);
    for (int id : GetParam().busIds)
        EXPECT_EQ(head.FindModule(id)->BusId(), id);
}

// Kinds and "on" match in either case, blanks are free and "007" is read as the number 7. An empty
// or blank description is a valid empty bus, whereas an empty item next to a comma is refused in
// the table further down.
INSTANTIATE_TEST_SUITE_P(
    Heads, GoodDescription,
    ::testing::Values(GoodRow{"TwoModules", "module on 1, module on 2", {1, 2}},
                      GoodRow{"CaseAndBlanks", "  MODULE \t On 7 ,module   on 0  ", {0, 7}},
                      GoodRow{"LowestAndHighestId", "module on 0, module on 31", {0, 31}},
                      GoodRow{"LeadingZeros", "module on 007", {7}},
                      GoodRow{"EmptyBus", "", {}},
                      GoodRow{"BlankBus", "   ", {}}),
    testing::RowName());

struct BadRow {
    const char* name;
    std::string description;
    // A part of the message is enough, so a row pins down only the wording it cares about.
    std::string errorMentions;
};

void PrintTo(const BadRow& row, std::ostream* out) { *out << row.name; }

class BadDescription : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadDescription, IsRefusedWithAReasonAndAddsNothing)
{
    SimulatedHead head;
    std::string error;
    EXPECT_FALSE(ConfigureHead(head, GetParam().description, &error));
    EXPECT_NE(error.find(GetParam().errorMentions), std::string::npos) << error;
    // All or nothing: in "module on 1, turbine on 2" the first item is fine, yet id 1 must stay
    // free as well.
    EXPECT_TRUE(BusIds(head).empty());
    // The error pointer is optional; without it the refusal shows only in the return value.
    EXPECT_FALSE(ConfigureHead(head, GetParam().description, nullptr));
}

// Items are counted from 1 in the messages. Ids are compared as numbers, so "01" collides with
// "1". The unknown-kind row stops after "known kinds: ", which lets the list of kinds grow without
// touching it.
INSTANTIATE_TEST_SUITE_P(
    Heads, BadDescription,
    ::testing::Values(
        BadRow{"IdTooHigh", "module on 32", "bus id \"32\" is not a number from 0 to 31"},
        BadRow{"NegativeId", "module on -1", "bus id \"-1\""},
        BadRow{"IdNotANumber", "module on x", "bus id \"x\""},
        BadRow{"IdWithSign", "module on +1", "bus id \"+1\""},
        BadRow{"MissingOn", "module 1", "expected \"<kind> on <bus id>\""},
        BadRow{"MissingKind", "on 1", "expected \"<kind> on <bus id>\""},
        BadRow{"MissingId", "module on", "expected \"<kind> on <bus id>\""},
        BadRow{"TwoIds", "module on 1 2", "expected \"<kind> on <bus id>\""},
        BadRow{"UnknownKind", "module on 1, turbine on 2", "item 2 \"turbine on 2\": unknown module kind \"turbine\" (known kinds: "},
        BadRow{"DuplicateId", "module on 1, module on 01", "bus id 1 is already taken"},
        BadRow{"TrailingComma", "module on 1,", "item 2 \"\": empty item"},
        BadRow{"LeadingComma", ", module on 1", "item 1 \"\": empty item"},
        BadRow{"DoubleComma", "module on 1,, module on 2", "item 2 \"\": empty item"}),
    testing::RowName());

TEST(HeadDescription, ModulesAddToWhatTheHeadHas)
{
    SimulatedHead head;
    head.AddModule(std::make_unique<Module>(4));
    std::string error;
    ASSERT_TRUE(ConfigureHead(head, "module on 5", &error)) << error;
    EXPECT_EQ(BusIds(head), (std::vector<int>{4, 5}));
}

TEST(HeadDescription, PlainModuleKindIsKnown)
{
    const auto& kinds = ModuleKinds();
    // Checked fatally first, because at() below throws when the key is missing.
    ASSERT_EQ(kinds.count("module"), 1u);
    // Each kind name maps to a factory that takes the bus id and hands over ownership of the new
    // module.
    const std::unique_ptr<Module> module = kinds.at("module")(9);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->BusId(), 9);
    // Called directly, with no head involved: a plain module returns the command itself and adds
    // no value, even for "p".
    EXPECT_EQ(module->OnCommand("p"), std::vector<std::string>{"p"});
}

}  // namespace
}  // namespace simhead
