// Tests of the shared output streams.
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A temporary file path, removed when the object goes.
class TempPath {
public:
    // mkstemp creates the file as well as choosing its name, so the path is reserved at once and
    // no parallel run can pick the same one.
    TempPath()
    {
        // An empty TMPDIR is treated like an unset one; otherwise the file would land in the root
        // directory.
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tst_stream_XXXXXX";
        // mkstemp replaces the six X characters in place, so it needs a writable buffer with its
        // own terminating zero.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const int fd = mkstemp(buf.data());
        if (fd >= 0)
            close(fd);
        m_path = buf.data();
    }
    // The result is ignored, since a test may have removed the file itself.
    ~TempPath() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Binary mode keeps "\r\n" as two bytes. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes through a stream on a fresh file and returns what landed in it.
template <typename F>
std::string capture(F write)
{
    TempPath tmp;
    DynStream* s = dyn_fopen(tmp.path().c_str(), "wb");
    EXPECT_NE(s, nullptr);
    // A function that returns a value cannot use ASSERT, so the null case is reported by the
    // EXPECT and then left by hand.
    if (!s)
        return {};
    write(s);
    // The stream is closed before the file is read, because text still held in its buffer would be
    // missing from the result. The callback must therefore not close the stream itself.
    EXPECT_EQ(dyn_fclose(s), 0);
    return readFile(tmp.path());
}

}  // namespace

TEST(Stream, NullStreamAndArguments)
{
    // A null stream makes each call return -1, while the functions that would create a stream
    // answer null arguments with nullptr.
    EXPECT_EQ(dyn_fprintf(nullptr, "x"), -1);
    EXPECT_EQ(dyn_fwprintf(nullptr, L"x"), -1);
    EXPECT_EQ(dyn_fflush(nullptr), -1);
    EXPECT_EQ(dyn_fclose(nullptr), -1);
    EXPECT_EQ(dyn_fattach(nullptr), nullptr);
    EXPECT_EQ(dyn_fopen(nullptr, "w"), nullptr);
    EXPECT_EQ(dyn_fopen("/tmp/x", nullptr), nullptr);
    EXPECT_EQ(dyn_wfopen(nullptr, L"w"), nullptr);
    EXPECT_EQ(dyn_wfopen(L"/tmp/x", nullptr), nullptr);
    EXPECT_EQ(dyn_fopen("/nonexistent-dir/sub/file.txt", "w"), nullptr);

    std::string out = capture([](DynStream* s) {
        EXPECT_EQ(dyn_fprintf(s, nullptr), -1);
        EXPECT_EQ(dyn_fwprintf(s, nullptr), -1);
    });
    // The two refused calls with a null format must leave no bytes behind either.
    EXPECT_EQ(out, "");
}

TEST(Stream, PlainFormats)
{
    std::string out = capture([](DynStream* s) {
        // The width in %5.2f turns 3.14159 into " 3.14", five characters, which together with the
        // other fields and the line end makes 19.
        EXPECT_EQ(dyn_fprintf(s, "%d|%s|%5.2f|%x|%c\n", -12, "abc", 3.14159, 255u, 'Q'), 19);
        EXPECT_EQ(dyn_fflush(s), 0);
    });
    EXPECT_EQ(out, "-12|abc| 3.14|ff|Q\n");
}

TEST(Stream, I64Conversions)
{
    struct Row {
        const char* name;
        const char* format;
        // Each row passes its value as a 64-bit integer, so the same -1 prints as -1 with %lld and
        // as 18446744073709551615 with %I64u.
        int64_t value;
        const char* expected;
    };
    // The rows about percent signs guard the parsing. In "100%%%I64d" the first two signs make one
    // literal percent and the third starts the conversion, giving "100%1". In "%%I64d" the I64 is
    // plain text and must come through untouched. The width of 8 in "%08I64d" includes the sign,
    // so -42 gets five zeros.
    const Row rows[] = {
        {"signed minimum", "%I64d", std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {"signed maximum", "%I64d", std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {"hex", "%I64x", 0x123456789ABCDEFll, "123456789abcdef"},
        {"hex of -1", "%I64X", -1, "FFFFFFFFFFFFFFFF"},
        {"unsigned", "%I64u", -1, "18446744073709551615"},
        {"left-justified width", "[%-5I64x]", 0xAB, "[ab   ]"},
        {"zero padding", "[%08I64d]", -42, "[-0000042]"},
        {"precision", "[%.3I64d]", 5, "[005]"},
        {"plus flag", "[%+I64d]", 5, "[+5]"},
        {"32-bit modifier", "[%I32d]", 17, "[17]"},
        {"escaped percent stays text", "[%%I64d]%I64d", 1, "[%I64d]1"},
        {"percent then conversion", "[100%%%I64d]", 1, "[100%1]"},
        {"I64 outside a conversion", "I64 %I64d I64", 3, "I64 3 I64"},
        {"standard ll", "%lld", -1, "-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = capture([&](DynStream* s) {
            EXPECT_EQ(dyn_fprintf(s, row.format, row.value),
                      static_cast<int>(std::strlen(row.expected)));
        });
        EXPECT_EQ(out, row.expected);

        // The same through the wide entry point.
        const std::string fmt(row.format);
        // Copying char by char is a correct widening here because the formats hold ASCII only.
        const std::wstring wfmt(fmt.begin(), fmt.end());
        const std::string wout = capture([&](DynStream* s) {
            EXPECT_EQ(dyn_fwprintf(s, wfmt.c_str(), row.value),
                      static_cast<int>(std::strlen(row.expected)));
        });
        EXPECT_EQ(wout, row.expected);
    }
}

TEST(Stream, FormatsMixingArgumentKinds)
{
    std::string out = capture([](DynStream* s) {
        // The star takes the int 6 from the arguments before the 64-bit value, so the order of
        // arguments must survive any handling of the format. The casts matter as well: a variadic
        // call does not widen an int to 64 bits by itself.
        dyn_fprintf(s, "[%*I64u]", 6, static_cast<uint64_t>(99));
        dyn_fprintf(s, "[%s|%I64d|%d]\n", "a", static_cast<int64_t>(-7), 3);
        // A bus packet's trace line.
        dyn_fprintf(s, "%I64d\t%s\t[%s]\t%d%s%s\t\t\t(Frame Clock %I64d)\r\n",
                    static_cast<int64_t>(7000), "CMD", "E   W", 1, "\t\t", "p", static_cast<int64_t>(0));
    });
    EXPECT_EQ(out,
              "[    99][a|-7|3]\n"
              "7000\tCMD\t[E   W]\t1\t\tp\t\t\t(Frame Clock 0)\r\n");
}

TEST(Stream, ReturnValues)
{
    std::string out = capture([](DynStream* s) {
        EXPECT_EQ(dyn_fprintf(s, "%I64d", static_cast<int64_t>(123456)), 6);
        // Empty output counts as success and returns 0; the value -1 is kept for errors.
        EXPECT_EQ(dyn_fprintf(s, ""), 0);
    });
    EXPECT_EQ(out, "123456");
}

TEST(Stream, WideFormatsWriteUtf8)
{
    std::string out = capture([](DynStream* s) {
        // The result counts wide characters, not bytes: three for "-5|", three for the text and
        // three for "|7\n". In UTF-8 those same three text characters take 2, 3 and 4 bytes, so
        // the file receives 15 bytes.
        EXPECT_EQ(dyn_fwprintf(s, L"%I64d|%ls|%d\n", static_cast<int64_t>(-5),
                               L"\u00e9\u20ac\U0001F600", 7),
                  9);
        // Mixing narrow and wide writes on one stream is safe.
        EXPECT_EQ(dyn_fprintf(s, "narrow %I64x\n", static_cast<uint64_t>(0xFF)), 10);
        EXPECT_GT(dyn_fwprintf(s, L"wide %-4I64x|%%I64d\n", static_cast<uint64_t>(0xA)), 0);
    });
    EXPECT_EQ(out,
              "-5|\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|7\n"
              "narrow ff\n"
              "wide a   |%I64d\n");
}

TEST(Stream, WideFormatsLongText)
{
    // The text is long enough to overrun a small fixed buffer, so it must come out whole and be
    // counted in full: 5000 letters and the two brackets.
    const std::wstring text(5000, L'w');
    std::string out = capture([&](DynStream* s) {
        EXPECT_EQ(dyn_fwprintf(s, L"<%ls>", text.c_str()), 5002);
    });
    EXPECT_EQ(out, "<" + std::string(5000, 'w') + ">");
}

TEST(Stream, WideOpen)
{
    TempPath tmp;
    const std::string base = tmp.path();
    // The temporary file only supplied a unique name. The stream opens a longer path built from
    // it, which TempPath does not know and the test removes itself.
    std::remove(base.c_str());
    // A path with non-ASCII characters, opened through its wide form.
    const std::string narrow = base + "-\xC3\xA9\xE2\x82\xAC";
    std::wstring wide(base.begin(), base.end());
    wide += L"-\u00e9\u20ac";

    DynStream* s = dyn_wfopen(wide.c_str(), L"w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dyn_fprintf(s, "hello %I64d", static_cast<int64_t>(1)), 7);
    EXPECT_EQ(dyn_fclose(s), 0);
    EXPECT_EQ(readFile(narrow), "hello 1");
    std::remove(narrow.c_str());

    // An invalid code point in the path fails cleanly.
    std::wstring bad = wide;
    // A lone surrogate has no valid UTF-8 form, so no file name can be made from it and the open
    // must return nullptr.
    bad += static_cast<wchar_t>(0xD800);
    EXPECT_EQ(dyn_wfopen(bad.c_str(), L"w"), nullptr);
}

TEST(Stream, AttachFlushesButLeavesOpen)
{
    TempPath tmp;
    FILE* f = std::fopen(tmp.path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    DynStream* s = dyn_fattach(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dyn_fprintf(s, "a%I64d", static_cast<int64_t>(1)), 2);
    // For an attached FILE this ends the DynStream only. The caller still owns the FILE and has to
    // close it, as happens below.
    EXPECT_EQ(dyn_fclose(s), 0);
    // Flushed by dyn_fclose, and the FILE is still usable.
    EXPECT_EQ(readFile(tmp.path()), "a1");
    EXPECT_GT(std::fprintf(f, "b"), 0);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(readFile(tmp.path()), "a1b");
}

TEST(Stream, AttachedWideOrientedFile)
{
    TempPath tmp;
    FILE* f = std::fopen(tmp.path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Once a FILE is wide it stays so until it is closed, and byte output on it is not allowed.
    // The narrow dyn_fprintf below must therefore take a different way to the file than on a fresh
    // stream.
    ASSERT_GT(std::fwide(f, 1), 0);  // someone made it wide before attaching
    DynStream* s = dyn_fattach(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dyn_fwprintf(s, L"w%I64d ", static_cast<int64_t>(2)), 3);
    EXPECT_EQ(dyn_fprintf(s, "n%I64d", static_cast<int64_t>(3)), 2);
    EXPECT_EQ(dyn_fclose(s), 0);
    EXPECT_EQ(std::fclose(f), 0);
    // ASCII text comes out the same under any locale.
    EXPECT_EQ(readFile(tmp.path()), "w2 n3");
}

TEST(Stream, ConcurrentLinesStayIntact)
{
    constexpr int kLines = 2000;
    std::string out = capture([](DynStream* s) {
        auto writer = [s](char tag) {
            for (int i = 0; i < kLines; ++i) {
                // Odd numbers go through the narrow call and even ones through the wide call, so
                // both entry points compete for the stream, with a flush from each thread at every
                // hundredth line.
                if (i % 2)
                    dyn_fprintf(s, "%c %I64d %s end\n", tag, static_cast<int64_t>(i),
                                "0123456789abcdefghijklmnopqrstuvwxyz0123456789");
                else
                    dyn_fwprintf(s, L"%c %I64d %ls end\n", tag, static_cast<int64_t>(i),
                                 L"0123456789abcdefghijklmnopqrstuvwxyz0123456789");
                if (i % 100 == 0)
                    dyn_fflush(s);
            }
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        // Both threads must end inside the callback, because capture closes the stream as soon as
        // it returns.
        a.join();
        b.join();
    });

    std::istringstream in(out);
    std::string line;
    // Holds the next number due from each writer. Lines of A and B may mix in any order, but those
    // of one writer must arrive complete and in sequence, so a torn, lost or swapped line fails at
    // once.
    int next[2] = {0, 0};
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_GE(line.size(), 2u) << line;
        const int who = line[0] == 'A' ? 0 : 1;
        ASSERT_TRUE(line[0] == 'A' || line[0] == 'B') << line;
        const std::string expected = std::string(1, line[0]) + " " + std::to_string(next[who]) +
                                     " 0123456789abcdefghijklmnopqrstuvwxyz0123456789 end";
        ASSERT_EQ(line, expected);
        ++next[who];
    }
    EXPECT_EQ(count, 2 * kLines);
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}
