// A sandbox for the head software on a simulated head: a throwaway home folder whose Documents
// folder holds the head software's files (settings.cfg, an assembly), and the COM number that
// names the simulated head's pseudo-terminal. The user's own files and ports are not touched.
#pragma once

#include <map>
#include <string>

namespace headsandbox {

// COM97 to COM99 have no default device (platform/portmap.h): free for a simulated head.
constexpr unsigned kFirstFreeCom = 97;
constexpr unsigned kLastFreeCom = 99;

// A temporary folder that becomes HOME (and XDG_CONFIG_HOME below it) for this process and its
// children. files: names in <home>/Documents/VANTORmodular and their contents. The folder is
// removed by the destructor unless Keep() was called.
class ThrowawayHome {
public:
    ThrowawayHome(const std::string& prefix, const std::map<std::string, std::string>& files);
    ~ThrowawayHome();
    ThrowawayHome(const ThrowawayHome&) = delete;
    ThrowawayHome& operator=(const ThrowawayHome&) = delete;

    bool Ok() const { return !m_root.empty(); }
    const std::string& Root() const { return m_root; }
    // <home>/Documents/VANTORmodular
    std::string HeadFolder() const;
    void Keep() { m_keep = true; }

private:
    std::string m_root;
    bool m_keep = false;
};

// Names the device path of a COM number for this process and its children (VANTOR_COM<n>).
bool MapComNumber(unsigned com, const std::string& path);

}  // namespace headsandbox
