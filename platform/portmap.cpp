#include "platform/portmap.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct Registered {
    std::mutex mutex;
    std::map<unsigned, std::string> paths;
};

// Never destroyed: a port search may still ask while the process runs down its statics.
Registered& Registrations()
{
    static Registered* registered = new Registered;
    return *registered;
}

bool IsComNumber(unsigned comNumber)
{
    return comNumber >= kFirstComNumber && comNumber <= kLastComNumber;
}

std::string Trimmed(const std::string& text)
{
    const char* space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// "COM<n>" (any case) with n in 1..99; 0 when the key is anything else.
unsigned ComNumberOfKey(const std::string& key)
{
    if (key.size() < 4 || key.size() > 5)
        return 0;
    for (size_t i = 0; i < 3; ++i) {
        if ((key[i] & ~0x20) != "COM"[i])
            return 0;
    }
    unsigned number = 0;
    for (size_t i = 3; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return 0;
        number = number * 10 + unsigned(key[i] - '0');
    }
    return IsComNumber(number) ? number : 0;
}

std::string SettingsFilePath()
{
    const char* named = std::getenv("VANTOR_SERIAL_PORTS");
    if (named && *named)
        return named;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')  // relative values are invalid by the XDG rules
        return std::string(config) + "/vantor/serialports.conf";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/vantor/serialports.conf";
    return std::string();
}

// The entries of the settings file, by number. Read on every call: the file has a few lines, and
// an edit takes effect without restarting the host.
std::map<unsigned, std::string> SettingsFileEntries()
{
    std::map<unsigned, std::string> entries;
    const std::string fileName = SettingsFilePath();
    if (fileName.empty())
        return entries;
    std::ifstream file(fileName);
    if (!file)
        return entries;
    std::string line;
    while (std::getline(file, line)) {
        // '#' starts a comment, on a line of its own or after an entry.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;  // blank or malformed
        const unsigned comNumber = ComNumberOfKey(Trimmed(line.substr(0, equals)));
        if (comNumber == 0)
            continue;
        // The last entry for a number wins, as in most settings files.
        entries[comNumber] = Trimmed(line.substr(equals + 1));
    }
    return entries;
}

std::string DefaultPath(unsigned comNumber)
{
    struct Range {
        unsigned first;
        const char* prefix;
    };
    static const Range ranges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
    for (const Range& range : ranges) {
        if (comNumber >= range.first && comNumber < range.first + 32)
            return range.prefix + std::to_string(comNumber - range.first);
    }
    return std::string();
}

// The path the first three levels give the number; false when none of them names it. The
// settings file's entries as SettingsFileEntries() gave them, or null to read the file only when
// the first two levels name nothing.
bool ExplicitPath(unsigned comNumber, const std::map<unsigned, std::string>* fileEntries, std::string& path)
{
    {
        Registered& registered = Registrations();
        std::lock_guard<std::mutex> lock(registered.mutex);
        const auto it = registered.paths.find(comNumber);
        if (it != registered.paths.end()) {
            path = it->second;
            return true;
        }
    }
    // Set but empty still counts: it takes the number away.
    if (const char* fromEnvironment = std::getenv(("VANTOR_COM" + std::to_string(comNumber)).c_str())) {
        path = Trimmed(fromEnvironment);
        return true;
    }
    const std::map<unsigned, std::string> entries = fileEntries ? std::map<unsigned, std::string>() : SettingsFileEntries();
    if (!fileEntries)
        fileEntries = &entries;
    const auto entry = fileEntries->find(comNumber);
    if (entry == fileEntries->end())
        return false;
    path = entry->second;
    return true;
}

}  // namespace

std::string SerialPortPath(unsigned comNumber)
{
    if (!IsComNumber(comNumber))
        return std::string();
    std::string path;
    if (ExplicitPath(comNumber, nullptr, path))
        return path;
    return DefaultPath(comNumber);
}

std::vector<std::pair<unsigned, std::string>> ExplicitSerialPortPaths()
{
    std::vector<std::pair<unsigned, std::string>> paths;
    const std::map<unsigned, std::string> fileEntries = SettingsFileEntries();
    for (unsigned n = kFirstComNumber; n <= kLastComNumber; ++n) {
        std::string path;
        if (ExplicitPath(n, &fileEntries, path) && !path.empty())
            paths.emplace_back(n, path);
    }
    return paths;
}

void RegisterSerialPortPath(unsigned comNumber, const std::string& path)
{
    if (!IsComNumber(comNumber))
        return;
    Registered& registered = Registrations();
    std::lock_guard<std::mutex> lock(registered.mutex);
    registered.paths[comNumber] = path;
}

void UnregisterSerialPortPath(unsigned comNumber)
{
    Registered& registered = Registrations();
    std::lock_guard<std::mutex> lock(registered.mutex);
    registered.paths.erase(comNumber);
}

}  // namespace platform
