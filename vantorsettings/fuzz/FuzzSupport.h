// Shared by the settings library's fuzz harnesses and the programs that write their seed corpora:
// files in memory read and written through the shared streams, the lines of a file as the
// library's line reader sees them, and the main of a seed generator.
#pragma once

#include "platform/stream.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorfuzz {

// Longest line the files may hold (FORMATS.md).
constexpr size_t maxLineLength = 4096;

// Stops the run with the reason on stderr, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "\n*** %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void require(bool condition, const char* what, const std::string& detail = std::string())
{
    if (!condition)
        fail(what, detail);
}

// Hands load(stream) a stream that reads text, and answers what load answered.
inline bool loadText(const std::string& text, const std::function<bool(DynStream*)>& load)
{
    // fmemopen refuses an empty buffer on some C libraries; a file of no bytes is /dev/null.
    FILE* file = text.empty() ? std::fopen("/dev/null", "r")
                              : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!file)
        fail("cannot open a memory stream");
    DynStream* stream = dyn_fattach(file);
    const bool ok = load(stream);
    dyn_fclose(stream);
    std::fclose(file);
    return ok;
}

// What save(stream) writes; *ok (when given) is what save answered.
inline std::string savedText(const std::function<bool(DynStream*)>& save, bool* ok = nullptr)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    if (!file)
        fail("cannot open a memory stream");
    DynStream* stream = dyn_fattach(file);
    const bool saved = save(stream);
    dyn_fclose(stream);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    if (ok)
        *ok = saved;
    return text;
}

// The lines of a file as the shared streams read them: split at "\n", one "\r" before it
// dropped. tooLong is set for a line above the limit (counted with its "\r", as the reader
// does) and zeroByte for one that holds a 0 byte; the reader refuses both.
struct Line {
    std::string text;
    bool tooLong = false;
    bool zeroByte = false;
};

inline std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        Line line;
        std::string_view raw = text.substr(start, end - start);
        line.tooLong = raw.size() > maxLineLength;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        line.text = std::string(raw);
        line.zeroByte = line.text.find('\0') != std::string::npos;
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// True for a line that holds nothing but blanks or a "#" comment, with the library's blanks.
inline bool isBlankOrComment(std::string_view line)
{
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
            continue;
        return c == '#';
    }
    return true;
}

// The main of a seed generator called as "program <folder>": seed i is written as
// seed<i><suffix>. An empty seed means a writer failed. 0 when every seed was written, 1 on a
// failure, 2 on a wrong call.
inline int writeSeedCorpus(int argc, char** argv, const char* program, const char* suffix,
                           const std::function<std::vector<std::string>()>& makeSeeds)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", program);
        return 2;
    }
    const std::vector<std::string> seeds = makeSeeds();
    for (size_t index = 0; index < seeds.size(); ++index) {
        const std::string& seed = seeds[index];
        if (seed.empty()) {
            std::fprintf(stderr, "%s: seed %zu came out empty\n", program, index);
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index) + suffix;
        FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file && std::fwrite(seed.data(), 1, seed.size(), file) == seed.size();
        if (!file || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
            return 1;
        }
    }
    return 0;
}

// The bytes of a file, empty when it cannot be read (which fails the generator).
inline std::string readFile(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

}  // namespace vantorfuzz
