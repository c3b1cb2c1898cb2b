/*
 * Builds a temporary folder tree, fills it with the given files and only then points HOME and
 * XDG_CONFIG_HOME at it, so a failed setup leaves the environment as it was and the root empty.
 */
#include "tools/headsandbox/headsandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace headsandbox {

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush comes before the test because a full disk may show only when the buffer is written
    // out.
    return static_cast<bool>(out.flush());
}

}  // namespace

ThrowawayHome::ThrowawayHome(const std::string& prefix, const std::map<std::string, std::string>& files)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data()))
        return;
    m_root = pattern;
    const std::filesystem::path headFolder = HeadFolder();
    std::error_code error;
    std::filesystem::create_directories(headFolder, error);
    bool written = !error;
    for (const auto& [name, text] : files)
        written = written && WriteFile(headFolder / name, text);
    // All or nothing: after one failure the remaining files are skipped and the folder is removed
    // again.
    if (!written) {
        std::filesystem::remove_all(m_root, error);
        m_root.clear();
        return;
    }
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::filesystem::path(m_root) / ".config").c_str(), 1);
}

ThrowawayHome::~ThrowawayHome()
{
    std::error_code error;
    if (!m_root.empty() && !m_keep)
        std::filesystem::remove_all(m_root, error);
}

std::string ThrowawayHome::HeadFolder() const
{
    return (std::filesystem::path(m_root) / "Documents" / "VANTORmodular").string();
}

bool MapComNumber(unsigned com, const std::string& path)
{
    return setenv(("VANTOR_COM" + std::to_string(com)).c_str(), path.c_str(), 1) == 0;
}

}  // namespace headsandbox
