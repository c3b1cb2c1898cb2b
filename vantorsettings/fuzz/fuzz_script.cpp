// Feeds arbitrary text to the recording script reader. Load and AddOpFromString agree line by line:
// a file loads exactly when each of its lines parses, and then holds what the lines give. A
// refused file adds nothing and says why. Every operation is written as a line that reads back the
// same, and a saved script loads back the same and saves to the same text.
#include "vantorsettings/VantorScript.h"

#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace vantorfuzz;

namespace {

std::string describe(const CVantorScript::op& op)
{
    const auto value = [](const CVantorScript::Value& v) {
        char text[80];
        std::snprintf(text, sizeof text, "%.17g/%d", v.real, static_cast<int>(v.integer));
        return std::string(text);
    };
    return CVantorScript::OpToString(op) + "\n  code " + std::to_string(op.code) + ", bus " +
           std::to_string(op.busId) + ", " + value(op.value1) + ", " + value(op.value2) + ", " + value(op.value3) +
           ", " + value(op.value4) + ", text '" + op.text + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The lines one by one; a line the reader refuses (too long, a 0 byte) fails the file too.
    CVantorScript byLines;
    bool linesGood = true;
    for (const Line& line : splitLines(input)) {
        if (line.tooLong || line.zeroByte) {
            linesGood = false;
            break;
        }
        const unsigned long count = byLines.GetOpCnt();
        const bool added = byLines.AddOpFromString(line.text.c_str());
        require(byLines.GetOpCnt() == count + (added && !isBlankOrComment(line.text) ? 1 : 0),
                "AddOpFromString answers otherwise than it added", line.text);
        require(added || *byLines.LastError() != 0, "a refused line gives no reason", line.text);
        if (!added) {
            linesGood = false;
            break;
        }
    }

    CVantorScript script;
    require(script.AddOpFromString("shot"), "a script line is refused");
    const CVantorScript before = script;
    const bool loaded = loadText(input, [&](DynStream* s) { return script.Load(s); });
    require(loaded == linesGood, loaded ? "a file loads although a line of it does not parse"
                                        : "a file is refused although each line parses",
            script.LastError());
    if (!loaded) {
        require(script == before, "a refused script file changed the script");
        require(std::strncmp(script.LastError(), "line ", 5) == 0, "a refusal does not name the line",
                script.LastError());
        return 0;
    }
    require(script.GetOpCnt() == byLines.GetOpCnt() + 1, "Load adds another count than the lines");
    for (unsigned long i = 0; i < byLines.GetOpCnt(); ++i) {
        require(*script.GetOp(i + 1) == *byLines.GetOp(i), "Load reads a line otherwise than AddOpFromString",
                describe(*script.GetOp(i + 1)));
        require(script.GetOp(i)->next == script.GetOp(i + 1), "the chain of records is broken");
    }
    require(script.GetOp(script.GetOpCnt() - 1)->next == nullptr, "the last record has a next");

    // Each record written as a line reads back as the same record.
    for (unsigned long i = 0; i < script.GetOpCnt(); ++i) {
        const CVantorScript::op& op = *script.GetOp(i);
        const std::string line = CVantorScript::OpToString(op);
        CVantorScript single;
        require(single.AddOpFromString(line.c_str()) && single.GetOpCnt() == 1, "a written line does not parse",
                describe(op) + "\n" + single.LastError());
        require(*single.GetOp(0) == op, "a written line reads back as another record",
                describe(op) + "\nread back as " + describe(*single.GetOp(0)));
    }

    bool saved = false;
    const std::string text = savedText([&](DynStream* s) { return script.Save(s); }, &saved);
    require(saved, "a loaded script cannot be saved", script.LastError());
    CVantorScript again;
    require(loadText(text, [&](DynStream* s) { return again.Load(s); }), "a saved script does not load",
            again.LastError());
    require(again == script, "a saved script reads back differently");
    require(savedText([&](DynStream* s) { return again.Save(s); }) == text, "a second save writes other text");
    return 0;
}
