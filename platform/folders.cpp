/*
 * Works out each folder anew on every call from the environment, the password database,
 * user-dirs.dirs and /proc, and keeps no state between calls. DocumentsFolder drives the helpers:
 * the home folder leads to the configuration folder, whose user-dirs.dirs may name the documents
 * folder, with home + "/Documents" as the fallback. An empty string stands for an unknown folder.
 * The disk is changed only when the caller sets create.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Accepts HOME only as an absolute path; when it is unset, empty or relative, the password entry
// of the real user id decides.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return home;
    // Holds the strings that entry points to, so it must outlive the copy of pw_dir into the
    // returned string.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

std::string ConfigHome(const std::string& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return config;
    return home.empty() ? std::string() : home + "/.config";
}

// The documents folder a user-dirs.dirs file names, "" when it names none. Its lines read
// XDG_DOCUMENTS_DIR="$HOME/Documents" or hold an absolute path in the quotes.
std::string DocumentsOfUserDirs(const std::string& file, const std::string& home)
{
    // A missing file needs no check of its own: the first getline fails and the result stays
    // empty.
    std::ifstream in(file);
    std::string found;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        // The closing quote must be the last character for the test below, so trailing blanks and
        // a CR go first.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs". "$HOMEX/Docs" is left alone,
        // as value[5] is 'X', and then fails the leading slash test.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            found = value;  // the last valid line wins, as the shell that sources the file sees it
    }
    return found;
}

void CreateFolders(const std::string& path)
{
    // Starts at 1 so that the root slash does not end a part: "/a/b" makes "/a", then "/a/b". A
    // parent must exist before its child, and mkdir failing on a folder that already exists is the
    // normal case.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty())
            ::mkdir(part.c_str(), 0755);
        if (slash == std::string::npos)
            break;
    }
}

}  // namespace

std::string DocumentsFolder(bool create)
{
    const std::string home = HomeFolder();
    const std::string configHome = ConfigHome(home);
    std::string documents;
    if (!configHome.empty())
        documents = DocumentsOfUserDirs(configHome + "/user-dirs.dirs", home);
    if (documents.empty() && !home.empty())
        documents = home + "/Documents";
    if (create && !documents.empty())
        CreateFolders(documents);
    return documents;
}

std::string HeadSoftwareFolder(const std::string& documents)
{
    return JoinPath(documents, "VANTORmodular");
}

std::string ProgramFolder()
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating zero, so the string is built from the returned length.
    const std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    // "/opt/x/app" gives "/opt/x", while "/app" keeps its slash and gives "/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string SystemFolder()
{
    return "/etc/VANTORmodular";
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

}  // namespace platform
