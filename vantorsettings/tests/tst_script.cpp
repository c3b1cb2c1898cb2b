// Recording script lines: what each line becomes, that every record is written as a line that
// reads back the same, and lines that must be refused.
#include "TestFiles.h"

#include "vantorsettings/VantorScript.h"

#include <cmath>

namespace {

using Op = CVantorScript::op;

// Builds the record a test expects. The defaults, bus id -1 and empty text, are what the parser
// must leave when a line gives neither, and the operands keep the values a new Op has.
Op makeOp(int32_t code, int32_t busId = -1, const char* text = "")
{
    Op op;
    op.code = code;
    op.busId = busId;
    op.text = text;
    return op;
}

// Takes the record by value and returns the changed copy, so calls can be nested to fill several
// operands. Any field number other than 1, 2 or 3 selects value4.
Op withReal(Op op, int field, double v)
{
    (field == 1 ? op.value1 : field == 2 ? op.value2 : field == 3 ? op.value3 : op.value4).SetReal(v);
    return op;
}

// Selects the operand as withReal does but stores a whole number. Rows for operations with
// whole-number operands, such as wait, build their expected records with it.
Op withInt(Op op, int field, int32_t v)
{
    (field == 1 ? op.value1 : field == 2 ? op.value2 : field == 3 ? op.value3 : op.value4).SetInt(v);
    return op;
}

// Serves failure messages only. It adds the raw fields to the written line, with value1 shown both
// as real and as integer. std::to_string prints six decimals, so a tiny operand such as -1e-300
// appears as zero here.
std::string describeOp(const Op& op)
{
    return CVantorScript::OpToString(op) + " {code " + std::to_string(op.code) + ", bus " + std::to_string(op.busId) +
           ", " + std::to_string(op.value1.real) + "/" + std::to_string(op.value1.integer) + ", " +
           std::to_string(op.value2.real) + ", " + std::to_string(op.value3.real) + ", " +
           std::to_string(op.value4.real) + ", text '" + op.text + "'}";
}

}  // namespace

// What a line becomes, and the line Save writes for it.
TEST(Script, Lines)
{
    // The saved text is the normal form and often differs from the input: "1 45.5" is written back
    // as "hmove 45.5", and "4 -1" as "wait idle".
    struct Row {
        const char* line;
        Op expected;
        const char* saved;
    };
    using S = CVantorScript;
    // A line may start with a name or with a code, and codes with the top bit set are taken as
    // 32-bit patterns, so 0xFFFFFFFF means the same as -1. Operands do not always start at value1:
    // quickshot fills value2 and value3, and drive puts its first number in the bus id. The
    // general form lists code, bus id, four values and text. It is kept when the short form would
    // lose something, such as bus id 5 on a horizontal move.
    const Row rows[] = {
        {"hmove 45", withReal(makeOp(S::OpHorizontalMove), 1, 45), "hmove 45"},
        {"1 45.5", withReal(makeOp(S::OpHorizontalMove), 1, 45.5), "hmove 45.5"},
        {"  HMove\t-0.25  ", withReal(makeOp(S::OpHorizontalMove), 1, -0.25), "hmove -0.25"},
        {"vmove 60 \"row 1\"", withReal(makeOp(S::OpVerticalMove, -1, "row 1"), 1, 60), "vmove 60 \"row 1\""},
        {"wait 1500", withInt(makeOp(S::OpWait), 1, 1500), "wait 1500"},
        {"wait idle", withInt(makeOp(S::OpWait), 1, -1), "wait idle"},
        {"4 -1", withInt(makeOp(S::OpWait), 1, -1), "wait idle"},
        {"waitcamera 2000", withInt(makeOp(S::OpWaitCamera), 1, 2000), "waitcamera 2000"},
        {"16", makeOp(S::OpPreShot), "preshot"},
        {"shot", makeOp(S::OpShot), "shot"},
        {"release", makeOp(S::OpRelease), "release"},
        {"message Row 1 # done", makeOp(S::OpMessage, -1, "Row 1 # done"), "message Row 1 # done"},
        {"message \"  padded \"", makeOp(S::OpMessage, -1, "  padded "), "message \"  padded \""},
        {"128 \"two\\nlines\"", makeOp(S::OpMessage, -1, "two\nlines"), "message \"two\\nlines\""},
        {"interrupt", makeOp(S::OpInterruption), "interrupt"},
        {"resume", makeOp(S::OpResumePoint), "resume"},
        {"resume 30 -15", withReal(withReal(makeOp(S::OpResumePoint), 1, 30), 2, -15), "resume 30 -15"},
        {"resumed 30 0", withReal(makeOp(S::OpResumePointPassed), 1, 30), "resumed 30 0"},
        {"zoom 12.5", withReal(makeOp(S::OpZoomMove), 1, 12.5), "zoom 12.5"},
        {"aperture 5.6", withReal(makeOp(S::OpAperture), 1, 5.6), "aperture 5.6"},
        {"0x4000 1200", withInt(makeOp(S::OpFocus), 1, 1200), "focus 1200"},
        {"syncpreshot 2 10 1000 250",
         withInt(withInt(withInt(withInt(makeOp(S::OpSyncPreShot), 1, 2), 2, 10), 3, 1000), 4, 250),
         "syncpreshot 2 10 1000 250"},
        {"syncshot 3 1 2 3", withInt(withInt(withInt(withInt(makeOp(S::OpSyncShot), 1, 3), 2, 1), 3, 2), 4, 3),
         "syncshot 3 1 2 3"},
        {"hsync 1", withInt(makeOp(S::OpHSync), 1, 1), "hsync 1"},
        {"quickshot 10 360", withReal(withInt(makeOp(S::OpQuickShot), 2, 10), 3, 360), "quickshot 10 360"},
        {"twister 2 12 90", withReal(withInt(withInt(makeOp(S::OpTwister), 2, 2), 3, 12), 4, 90),
         "twister 2 12 90"},
        {"drive 4 90", withReal(makeOp(S::OpDriveMove, 4), 1, 90), "drive 4 90"},
        {"0x80000000 4 90", withReal(makeOp(S::OpDriveMove, 4), 1, 90), "drive 4 90"},
        {"setint horizontalStops 8", withInt(makeOp(S::OpSetInt, -1, "horizontalStops"), 1, 8),
         "setint horizontalStops 8"},
        {"setreal exposureTime 0.5", withReal(makeOp(S::OpSetReal, -1, "exposureTime"), 1, 0.5),
         "setreal exposureTime 0.5"},
        {"push exposureTime", makeOp(S::OpPushParameter, -1, "exposureTime"), "push exposureTime"},
        {"0x80000005 exposureTime", makeOp(S::OpPopParameter, -1, "exposureTime"), "pop exposureTime"},
        {"raw 3 G100", makeOp(S::OpRawCommand, 3, "G100"), "raw 3 G100"},
        {"-1 3 S 1 2", makeOp(S::OpRawCommand, 3, "S 1 2"), "raw 3 S 1 2"},
        {"0xFFFFFFFF 3 X", makeOp(S::OpRawCommand, 3, "X"), "raw 3 X"},
        {"op 0x7000 2 1.5 2 3 4 \"note\"",
         withReal(withReal(withReal(withReal(makeOp(0x7000, 2, "note"), 1, 1.5), 2, 2), 3, 3), 4, 4),
         "op 0x00007000 2 1.5 2 3 4 \"note\""},
        {"op 1 5 45 0 0 0", withReal(makeOp(S::OpHorizontalMove, 5), 1, 45), "op 1 5 45 0 0 0"},
        // A whole-number operand whose value the short form cannot hold keeps the general form.
        {"op 8 -1 2500.5 0 0 0", withReal(makeOp(S::OpWaitCamera), 1, 2500.5), "op 8 -1 2500.5 0 0 0"},
        {"op 4 -1 -1.5 0 0 0", withReal(makeOp(S::OpWait), 1, -1.5), "op 4 -1 -1.5 0 0 0"},
        {"op 0x4000 -1 3e9 0 0 0", withReal(makeOp(S::OpFocus), 1, 3e9), "op 0x00004000 -1 3e+09 0 0 0"},
        {"op 0x13000001 -1 0 12.5 360 0", withReal(withReal(makeOp(S::OpQuickShot), 2, 12.5), 3, 360),
         "op 0x13000001 -1 0 12.5 360 0"},
        {"op 0x10000002 -1 1 2 3 4", withInt(withInt(withInt(withInt(makeOp(S::OpSyncShot), 1, 1), 2, 2), 3, 3), 4, 4),
         "syncshot 1 2 3 4"},
        // A zero with a sign is a zero: no text tells the two apart.
        {"op 4 -1 1500 -0 0 0", withReal(withInt(makeOp(S::OpWait), 1, 1500), 2, -0.0), "wait 1500"},
        {"resume -0 0", makeOp(S::OpResumePoint), "resume"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        CVantorScript script;
        // The fatal checks here and on the next line guard the dereference of GetOp(0), which
        // needs exactly one parsed record.
        ASSERT_TRUE(script.AddOpFromString(row.line)) << script.LastError();
        ASSERT_EQ(script.GetOpCnt(), 1u);
        const Op& op = *script.GetOp(0);
        // Compares the parsed record with the expected one. Signed zeros compare as equal, so the
        // "-0" rows pass.
        EXPECT_EQ(op, row.expected) << describeOp(op) << "\nexpected " << describeOp(row.expected);
        EXPECT_EQ(CVantorScript::OpToString(op), row.saved);
    }
}

// Every line here must be refused, leave the script empty and explain itself in LastError.
TEST(Script, BadLines)
{
    struct Row {
        const char* line;
        const char* message;
    };
    // The messages name the first thing that fails. In "op 1 2 3" the numbers fill the code, the
    // bus id and value1, so value2 is reported missing. A resume takes either no numbers or both,
    // so "resume 10" is refused although a bare "resume" is valid. A wait must be a whole number
    // that fits 32 bits, which rules out both 1.5 and 99999999999.
    const Row rows[] = {
        {"hmove", "hmove: the value is missing"},
        {"hmove left", "hmove: \"left\" is not a number"},
        {"hmove 45 50", "unexpected \"50\""},
        {"hmove 45 \"open", "not closed"},
        {"hmove 1,5", "is not a number"},
        {"wait soon", "is not a time in milliseconds"},
        {"wait 1.5", "is not a time in milliseconds"},
        {"wait 99999999999", "is not a time in milliseconds"},
        {"fly 3", "unknown operation \"fly\""},
        {"999 1", "unknown operation code 999"},
        {"message", "the text is missing"},
        {"raw 3", "the text is missing"},
        {"raw x G1", "bus id: \"x\" is not a whole number"},
        {"setint", "the parameter name is missing"},
        {"setint name", "the value is missing"},
        {"setint name 1 2", "unexpected"},
        {"resume 10", "resume: the value is missing"},
        {"op 1 2 3", "op: value2: the value is missing"},
        {"op", "op: the operation code"},
        {"shot \"a\" \"b\"", "unexpected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        CVantorScript script;
        EXPECT_FALSE(script.AddOpFromString(row.line));
        EXPECT_EQ(script.GetOpCnt(), 0u);
        // Searches for a fragment, so the wording around it can change without breaking the row.
        EXPECT_NE(std::string(script.LastError()).find(row.message), std::string::npos) << script.LastError();
    }
    CVantorScript script;
    EXPECT_FALSE(script.AddOpFromString(nullptr));
    // Empty and comment-only lines succeed without adding a record. A true result therefore does
    // not mean that GetOpCnt has grown, and callers must not assume a new last record.
    EXPECT_TRUE(script.AddOpFromString(""));
    EXPECT_TRUE(script.AddOpFromString("   # a comment"));
    EXPECT_EQ(script.GetOpCnt(), 0u);
}

// Every record survives OpToString and AddOpFromString, and a whole script survives Save and
// Load, including records no short form can hold.
TEST(Script, RoundTrip)
{
    using S = CVantorScript;
    CVantorScript script;
    // One third has no finite decimal form, so it compares equal only if enough digits are
    // written. The text holds the characters that need escaping: a tab, a quote and a backslash.
    script.AddOp(withReal(makeOp(S::OpHorizontalMove, -1, "tab\tquote\"backslash\\"), 1, 1.0 / 3.0));
    script.AddOp(withReal(makeOp(S::OpVerticalMove), 1, -1e-300));
    script.AddOp(withInt(makeOp(S::OpWait), 1, -1));
    script.AddOp(withInt(makeOp(S::OpWait), 1, -5));  // a negative time other than idle
    script.AddOp(makeOp(S::OpMessage, -1, "\xc3\xa4 \xe2\x82\xac umlaut"));
    // Message text may be written without quotes, so a text that itself begins with a quote must
    // be escaped or it would be read as the start of a quoted string.
    script.AddOp(makeOp(S::OpMessage, -1, "\"starts with a quote"));
    script.AddOp(makeOp(S::OpMessage, -1, "bell\x07"));
    script.AddOp(withReal(withReal(makeOp(S::OpResumePointPassed), 1, 359.99), 2, -89.5));
    script.AddOp(withInt(makeOp(S::OpFocus, -1, "focus note"), 1, 2147483647));
    script.AddOp(withReal(withInt(makeOp(S::OpQuickShot), 2, 10), 3, 360));
    // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
    // int, so negating that literal would not give an int expression.
    script.AddOp(withInt(makeOp(S::OpSetInt, -1, "horizontalStops"), 1, -2147483647 - 1));
    // In a raw command the # belongs to the text, so neither writing nor reading may cut the line
    // there.
    script.AddOp(makeOp(S::OpRawCommand, 31, "G 100 # not a comment"));
    script.AddOp(makeOp(S::OpRawCommand, 3, ""));                          // no text: general form
    script.AddOp(withReal(makeOp(S::OpSetReal, -1, "two words"), 1, 2));   // name with a blank
    script.AddOp(withReal(makeOp(S::OpShot, 7), 2, 1.25));                 // unused fields set
    script.AddOp(withReal(makeOp(0x12345678, 4, "unknown"), 4, -7.5));
    // As a signed code this is -2, right next to the raw command's -1. It checks that an unknown
    // code with the top bit set is not mistaken for a known one.
    script.AddOp(makeOp(static_cast<int32_t>(0xFFFFFFFEu)));
    script.AddOp(withReal(withInt(makeOp(S::OpWait), 1, 1500), 3, -0.0));  // saved as a plain zero

    // First pass: each record is written and parsed alone, so a failure points to one line. The
    // records in the script are linked through next while the parsed one stands alone, so the
    // equality below cannot take next into account.
    for (unsigned long i = 0; i < script.GetOpCnt(); ++i) {
        const Op& op = *script.GetOp(i);
        const std::string line = CVantorScript::OpToString(op);
        SCOPED_TRACE(line);
        CVantorScript single;
        ASSERT_TRUE(single.AddOpFromString(line.c_str())) << single.LastError();
        ASSERT_EQ(single.GetOpCnt(), 1u);
        EXPECT_EQ(*single.GetOp(0), op) << describeOp(*single.GetOp(0)) << "\nexpected " << describeOp(op);
    }

    TempFolder folder;
    // Second pass: the whole script goes through a file. Saving the loaded copy again must give
    // identical contents, which shows that the written form is stable after one round.
    ASSERT_TRUE(saveTo(folder.file("a.txt"), [&](DynStream* s) { return script.Save(s); }));
    CVantorScript loaded;
    ASSERT_TRUE(loadFrom(folder.file("a.txt"), [&](DynStream* s) { return loaded.Load(s); })) << loaded.LastError();
    EXPECT_EQ(loaded, script);
    ASSERT_TRUE(saveTo(folder.file("b.txt"), [&](DynStream* s) { return loaded.Save(s); }));
    EXPECT_EQ(readFile(folder.file("a.txt")), readFile(folder.file("b.txt")));
}

TEST(Script, ChainAndLoadAppends)
{
    TempFolder folder;
    // The content mixes a comment, an empty line, both kinds of line ending and a last line
    // without one. Only hmove, shot and release become records, which makes four with the preshot
    // added first.
    writeFile(folder.file("s.txt"), "# profile\nhmove 0\n\nshot\r\nrelease");
    CVantorScript script;
    ASSERT_TRUE(script.AddOpFromString("preshot"));
    ASSERT_TRUE(loadFrom(folder.file("s.txt"), [&](DynStream* s) { return script.Load(s); })) << script.LastError();
    ASSERT_EQ(script.GetOpCnt(), 4u);  // the load appends
    EXPECT_EQ(script.GetOp(0)->code, CVantorScript::OpPreShot);
    EXPECT_EQ(script.GetOp(3)->code, CVantorScript::OpRelease);
    EXPECT_EQ(script.GetOp(4), nullptr);
    // Written as i + 1 < count because the count is unsigned, and count - 1 would wrap to a huge
    // number for an empty script.
    for (unsigned long i = 0; i + 1 < script.GetOpCnt(); ++i)
        EXPECT_EQ(script.GetOp(i)->next, script.GetOp(i + 1));
    // The last record ends the chain with null, so a walk along next visits the same records as
    // the index does.
    EXPECT_EQ(script.GetOp(3)->next, nullptr);

    // A copy has its own chain; changing a record in place changes only that script.
    CVantorScript copy = script;
    // The scripts are equal although their next pointers lead to different records, so equality is
    // about content and not addresses.
    EXPECT_EQ(copy, script);
    EXPECT_NE(copy.GetOp(0), script.GetOp(0));
    // Copying the pointers as they are would leave the copy's chain running into the source
    // script, so they have to be rebuilt for the copy.
    EXPECT_EQ(copy.GetOp(0)->next, copy.GetOp(1));
    copy.GetOp(0)->code = CVantorScript::OpResumePointPassed;
    EXPECT_NE(copy, script);

    // Records keep their address while operations are appended.
    Op* first = script.GetOp(0);
    for (int i = 0; i < 1000; ++i)
        script.AddOpFromString("wait 10");
    EXPECT_EQ(script.GetOp(0), first);
    // Record 3 was the last one and had a null next. Appending must link it to the new record 4.
    EXPECT_EQ(script.GetOp(3)->next, script.GetOp(4));

    // Clearing leaves a script that answers like a new one: a count of 0, and null for index 0.
    script.ClearOps();
    EXPECT_EQ(script.GetOpCnt(), 0u);
    EXPECT_EQ(script.GetOp(0), nullptr);
}
