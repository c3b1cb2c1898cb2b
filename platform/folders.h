// The folders the head software looks in for its files: shared by the control library and the
// VANTORmodular program, so both find the same settings, assemblies and scripts.
#pragma once

#include "platform/export.h"

#include <string>

namespace platform {

// The user's documents folder: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
// (~/.config/user-dirs.dirs), else $HOME/Documents. Created when missing and create is set.
// Empty when there is no home folder at all.
PLATFORM_EXPORT std::string DocumentsFolder(bool create);
// Where the head software keeps settings, assembly descriptions and scripts:
// <documents>/VANTORmodular (not created here).
PLATFORM_EXPORT std::string HeadSoftwareFolder(const std::string& documents);
// The folder of the running program (not of this library); empty when unknown.
PLATFORM_EXPORT std::string ProgramFolder();
// The system-wide folder of the head software, where an installation may put the assembly
// descriptions of its editions.
PLATFORM_EXPORT std::string SystemFolder();
// folder + "/" + name; name alone for an empty folder.
PLATFORM_EXPORT std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
