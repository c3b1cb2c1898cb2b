/*
 * Turns a line of text into modules on a simulated head. ConfigureHead splits the description at
 * commas, takes the last two words of each item as "on" and the bus id, and looks up the words
 * before them in the ModuleKinds table. It works in two passes: the first checks every item and
 * notes what to create, and the second creates the modules. ConfigureTurntable builds on it with a
 * fixed description and then adjusts the head and its modules.
 */
#include "tools/simhead/headdescription.h"

#include "tools/simhead/devicemodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/lasermodule.h"
#include "tools/simhead/lensmodule.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/scandrivemodule.h"
#include "tools/simhead/slidemodule.h"
#include "tools/simhead/frame.h"
#include "tools/simhead/module.h"
#include "tools/simhead/simulatedhead.h"

#include <cctype>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace simhead {

const std::map<std::string, ModuleCreator>& ModuleKinds()
{
    // Built on the first call and kept until the program ends, so ConfigureHead can hold pointers
    // to its entries. Keys must be lower case with single blanks, because the lookup compares them
    // with text brought into that form.
    static const std::map<std::string, ModuleCreator> kinds = {
        {"module", [](int busId) { return std::make_unique<Module>(busId); }},
        {"device", [](int busId) { return std::make_unique<DeviceModule>(busId); }},
        {"drive", [](int busId) { return std::make_unique<DriveModule>(busId); }},
        {"lens", [](int busId) { return std::make_unique<LensModule>(busId); }},
        {"metric", [](int busId) { return std::make_unique<MetricModule>(busId, true); }},
        {"metric iris", [](int busId) { return std::make_unique<MetricModule>(busId, false); }},
        {"control module", [](int busId) { return std::make_unique<ControlModule>(busId); }},
        {"control and drive module", [](int busId) { return std::make_unique<ControlDriveModule>(busId); }},
        {"scan drive", [](int busId) { return std::make_unique<ScanDriveModule>(busId); }},
        {"slide", [](int busId) { return std::make_unique<SlideModule>(busId); }},
    };
    return kinds;
}

namespace {

std::string Lower(std::string text)
{
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Every piece, the empty ones too ("a," is two items).
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    // Starting with one empty piece means text without a comma still gives one item.
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == ',')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// Decimal digits only, 0..kMaxBusId; -1 otherwise.
int ParseBusId(const std::string& text)
{
    // Three digits at most keep the value below 1000, so it cannot overflow. Leading zeros pass:
    // "007" is 7, while "32" is refused by the range check and "-1" by the digit check.
    if (text.empty() || text.size() > 3)
        return -1;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= kMaxBusId ? value : -1;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text must be caught first, since substr throws when it is given npos as its start.
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string ModuleKindNames()
{
    std::string names;
    for (const auto& kind : ModuleKinds())
        names += (names.empty() ? "" : ", ") + kind.first;
    return names;
}

bool ConfigureHead(SimulatedHead& head, const std::string& description, std::string* error)
{
    // Returns false so that each check can report and leave in one statement; the message is
    // skipped when error is null.
    auto fail = [&](std::size_t itemNumber, const std::string& item, const std::string& why) {
        if (error)
            *error = "head description, item " + std::to_string(itemNumber) + " \"" + Trimmed(item) + "\": " + why;
        return false;
    };

    // Tested before splitting, because a blank text would otherwise count as one empty item and
    // fail.
    if (Words(description).empty())
        return true;

    // Modules are only noted here and created after the loop, so an error in the last item still
    // leaves the head as it was.
    std::vector<std::pair<int, const ModuleCreator*>> modules;
    std::set<int> busIds;
    std::size_t itemNumber = 0;
    for (const std::string& item : SplitAtCommas(description)) {
        ++itemNumber;
        const std::vector<std::string> words = Words(item);
        if (words.empty())
            return fail(itemNumber, item, "empty item (expected \"<kind> on <bus id>\")");
        // Three words are the least that hold a kind, "on" and an id, so "on 1" fails here and the
        // loop below finds at least one word for the kind.
        if (words.size() < 3 || Lower(words[words.size() - 2]) != "on")
            return fail(itemNumber, item, "expected \"<kind> on <bus id>\"");
        const int busId = ParseBusId(words.back());
        if (busId < 0)
            return fail(itemNumber, item, "bus id \"" + words.back() + "\" is not a number from 0 to "
                                              + std::to_string(kMaxBusId));
        std::string kind;
        // Joins all words but the last two with single blanks: "Control   Module ON 5" gives
        // "control module".
        for (std::size_t i = 0; i + 2 < words.size(); ++i)
            kind += (i ? " " : "") + Lower(words[i]);
        const auto found = ModuleKinds().find(kind);
        if (found == ModuleKinds().end())
            return fail(itemNumber, item, "unknown module kind \"" + kind + "\" (known kinds: " + ModuleKindNames() + ")");
        // The insert fails when an earlier item of this description has used the id, so "drive on
        // 1, lens on 1" stops at item 2.
        if (!busIds.insert(busId).second)
            return fail(itemNumber, item, "bus id " + std::to_string(busId) + " is already taken");
        modules.emplace_back(busId, &found->second);
    }

    for (const auto& [busId, create] : modules)
        head.AddModule((*create)(busId));
    return true;
}

void ReportStatusAfterReset(SimulatedHead& head)
{
    // Goes through every possible bus id and skips those where the lookup gives null.
    for (int busId = 0; busId <= kMaxBusId; ++busId) {
        if (auto* module = head.FindModuleAs<DeviceModule>(busId))
            module->SetStatusAfterReset(true);
    }
}

bool ConfigureTurntable(SimulatedHead& head, std::string* error)
{
    // The modules must be in place before ReportStatusAfterReset, which reaches only those already
    // on the head. On failure the loopback setting is not touched either.
    if (!ConfigureHead(head, kTurntableDescription, error))
        return false;
    head.SetLoopback(false);
    ReportStatusAfterReset(head);
    return true;
}

}  // namespace simhead
