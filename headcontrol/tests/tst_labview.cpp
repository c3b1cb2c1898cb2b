// LabVIEW string arrays as command lines: the handle layout of the header, arrays that behave
// like the same wide command line, and arrays that are refused (negative or too large counts and
// lengths, bytes that are not UTF-8).
#include "controltest.h"

#include "tools/simhead/drivemodule.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace {

using namespace controltest;

// Builds LabVIEW string arrays in memory and passes them to the library's LabVIEW entry points, to
// check which ones work as a command line and which are refused. LabViewArray lays out the blocks
// from a list of entries, and its handle goes to VANTORcontrol_init_LabView or
// VANTORcontrol_reload_LabView. The tests then judge the return value, the captured output and the
// status word of the context. An array object must outlive the call that uses its handle, because
// the handle points into the object.
constexpr unsigned kCom = 42;

// A LabVIEW string array as LabVIEW lays it out: handles to blocks, the count and lengths as
// given (so that a test can lie about them).
class LabViewArray {
public:
    struct Entry {
        std::string bytes;
        int32_t length;  // what the string block claims
        bool null = false;  // a null string handle
    };

    // Neither the count nor a length is checked against the real data, so an array can claim far
    // more than its blocks hold. Such rows rely on the library refusing the claim before it reads
    // the strings.
    LabViewArray(const std::vector<Entry>& entries, int32_t count)
    {
        for (const Entry& entry : entries) {
            if (entry.null)
                continue;
            // The block is sized by the real bytes, not by the claimed length: "-v" takes 4 + 2 +
            // 1 = 7 bytes. The extra byte stays zero, as make_unique clears the block.
            auto block = std::make_unique<unsigned char[]>(offsetof(VANTORcontrol_LStr, str) + entry.bytes.size() + 1);
            auto* string = reinterpret_cast<VANTORcontrol_LStr*>(block.get());
            string->cnt = entry.length;
            std::memcpy(block.get() + offsetof(VANTORcontrol_LStr, str), entry.bytes.data(), entry.bytes.size());
            m_strings.push_back(std::move(block));
            m_stringPointers.push_back(string);
        }
        // The handles point into m_stringPointers, which no longer grows.
        size_t next = 0;
        // Null entries have no block, so next advances only for the others: entries a, null, b get
        // the handles &m_stringPointers[0], nullptr, &m_stringPointers[1].
        for (const Entry& entry : entries)
            m_stringHandles.push_back(entry.null ? nullptr : &m_stringPointers[next++]);
        // An empty list still gets room for one handle.
        const size_t size = offsetof(VANTORcontrol_LStrArray, elt) + std::max<size_t>(1, entries.size()) * sizeof(void*);
        m_array = std::make_unique<unsigned char[]>(size);
        auto* array = reinterpret_cast<VANTORcontrol_LStrArray*>(m_array.get());
        array->dimSize = count;
        std::memcpy(m_array.get() + offsetof(VANTORcontrol_LStrArray, elt), m_stringHandles.data(),
                    m_stringHandles.size() * sizeof(VANTORcontrol_LStrHandle));
        m_arrayPointer = array;
    }
    // Strings whose lengths are true, counted as they are.
    static LabViewArray Of(const std::vector<std::string>& strings)
    {
        std::vector<Entry> entries;
        for (const std::string& s : strings)
            entries.push_back({s, static_cast<int32_t>(s.size())});
        return LabViewArray(entries, static_cast<int32_t>(entries.size()));
    }

    // A handle is a pointer to a pointer, so this gives the address of the member itself. It is
    // valid only while this object stays alive and in place.
    VANTORcontrol_LStrArrayHandle Handle() { return &m_arrayPointer; }

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_strings;
    std::vector<VANTORcontrol_LStr*> m_stringPointers;
    std::vector<VANTORcontrol_LStrHandle> m_stringHandles;
    std::unique_ptr<unsigned char[]> m_array;
    VANTORcontrol_LStrArray* m_arrayPointer = nullptr;
};

class LabView : public SimulatedHeadTest {
protected:
    LabView() : SimulatedHeadTest(kCom) {}
};

// LabViewArray takes its offsets from the same header and would follow a changed layout unnoticed;
// the fixed numbers here catch it.
TEST_F(LabView, TheHandlesFollowTheCountAtTheNext8ByteBoundary)
{
    EXPECT_EQ(offsetof(VANTORcontrol_LStrArray, dimSize), 0u);
    EXPECT_EQ(offsetof(VANTORcontrol_LStrArray, elt), 8u);
    EXPECT_EQ(offsetof(VANTORcontrol_LStr, str), 4u);
}

TEST_F(LabView, AnArrayBehavesLikeTheSameWideCommandLine)
{
    auto* horizontal = m_head.Head().FindModuleAs<simhead::DriveModule>(1);
    LabViewArray array = LabViewArray::Of({"-v", "-nr"});
    testing::internal::CaptureStdout();
    VANTORcontrol_context* context = VANTORcontrol_init_LabView(array.Handle());
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(context, nullptr) << output;
    EXPECT_NE(output.find(" - be verbose\n01: -nr - do not initially reference gears\n"), std::string::npos) << output;
    for (const std::string& command : horizontal->Commands())
        EXPECT_NE(command, "Y") << "no reference run with -nr";

    // A reload with an array; a null handle reloads nothing and succeeds.
    LabViewArray usage = LabViewArray::Of({"-q", "-h"});
    EXPECT_EQ(VANTORcontrol_reload_LabView(context, nullptr), 0);
    EXPECT_EQ(VANTORcontrol_status(context), static_cast<int64_t>(VANTORCONTROL_STATUS_INITIALISED));
    // -1 alone does not tell a refused array from one that was read and asked for the usage. The
    // zeroed status word does.
    EXPECT_EQ(VANTORcontrol_reload_LabView(context, usage.Handle()), -1);
    EXPECT_EQ(VANTORcontrol_status(context), 0) << "the usage zeroed the word: the reload ran";
    // The context lost its initialisation with the usage, so shutting it down reports -1 here,
    // while the intact context in the next test gives 0.
    EXPECT_EQ(VANTORcontrol_deinit(context), -1);
}

TEST_F(LabView, ArraysThatAreRefused)
{
    using Entry = LabViewArray::Entry;
    struct Row {
        const char* name;
        std::vector<Entry> entries;
        int32_t count;
        // Searched for anywhere in the output, so the start of a message is enough.
        const char* expected;
    };
    // String numbers in the messages count from 0. The NUL row passes its size of 4 explicitly,
    // since a plain literal would end at "-v". The null string gets through the array checks and
    // fails later, as an empty switch.
    const Row rows[] = {
        {"negative count", {{"-v", 2}}, -1, "LabVIEW string array with a negative count (-1)\n"},
        {"too many strings", {{"-v", 2}}, VANTORCONTROL_LABVIEW_MAX_STRINGS + 1,
         "LabVIEW string array with too many strings"},
        {"negative length", {{"-v", 2}, {"-n", -2}}, 2, "LabVIEW string 1 has a negative length (-2)\n"},
        {"too long a string", {{"-v", VANTORCONTROL_LABVIEW_MAX_LENGTH + 1}}, 1, "LabVIEW string 0 is too long"},
        {"bytes that are not UTF-8", {{"-c", 2}, {"\xff\xfe.cfg", 6}}, 2, "LabVIEW string 1 is not UTF-8 text\n"},
        {"a NUL inside a string", {{std::string("-v\0x", 4), 4}}, 1, "LabVIEW string 0 is not UTF-8 text\n"},
        {"a null string is empty, and no switch", {{"", 0, true}}, 1, "Unknown command line switch \"\" (argument 0)."},
    };
    LabViewArray good = LabViewArray::Of({"-n"});
    VANTORcontrol_context* context = VANTORcontrol_init_LabView(good.Handle());
    ASSERT_NE(context, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LabViewArray array(row.entries, row.count);
        testing::internal::CaptureStdout();
        EXPECT_EQ(VANTORcontrol_init_LabView(array.Handle()), nullptr);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(row.expected), std::string::npos) << output;
        // Reloading runs on the one context shared by all rows, so the status check after the loop
        // covers every refusal.
        EXPECT_EQ(VANTORcontrol_reload_LabView(context, array.Handle()), -1);
    }
    // A null handle is refused for a new context, although a reload accepts it as nothing to do.
    EXPECT_EQ(VANTORcontrol_init_LabView(nullptr), nullptr);
    EXPECT_EQ(VANTORcontrol_reload_LabView(nullptr, good.Handle()), -1);
    EXPECT_EQ(VANTORcontrol_status(context), static_cast<int64_t>(VANTORCONTROL_STATUS_INITIALISED))
        << "refused arrays changed nothing";
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
}

}  // namespace
