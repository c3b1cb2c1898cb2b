// The folders the control library looks in for its files.
#pragma once

#include <string>

namespace headcontrol {

// The user's documents folder: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
// (~/.config/user-dirs.dirs), else $HOME/Documents. Created when missing and create is set.
// Empty when there is no home folder at all.
std::string DocumentsFolder(bool create);
// Where the head software keeps settings, assembly descriptions and scripts:
// <documents>/VANTORmodular (not created here).
std::string HeadSoftwareFolder(const std::string& documents);
// The folder of the running program (not of this library); empty when unknown.
std::string ProgramFolder();
// The system-wide folder of the head software, where an installation may put the assembly
// descriptions of its editions.
std::string SystemFolder();
// folder + "/" + name; name alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace headcontrol
