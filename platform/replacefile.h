// Replacing a file whole, for the head software's writers (settings, scripts, the hibernation
// file): the new content goes to a temporary file beside the file ("<path>.new"), which is
// flushed, synced to the disk and closed, every step checked, and only then renamed over the
// file. A failed step (a full disk, the file-size limit, a lost device) removes the temporary
// file and leaves the old file byte for byte as it was.
#pragma once

#include "platform/export.h"

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// The step that failed.
enum class ReplaceStep {
    None,     // nothing failed
    Create,   // the temporary file could not be created
    Write,    // the writer failed, or writing, flushing, syncing or closing the temporary file did
    KeepOld,  // the old file could not be renamed to keepOldAs
    Rename,   // the temporary file could not be renamed over the file
};

struct ReplaceFailure {
    ReplaceStep step = ReplaceStep::None;
    // The errno of the call that failed; 0 when the writer answered false with the stream fine
    // (its own reason is then the one to report).
    int error = 0;
    // The temporary file's path, for messages about the Create step.
    std::string temporary;
};

// Writes path through write, which fills the open temporary file (binary; it may wrap it in a
// stream of its own, which it must flush before it returns) and answers false when it failed.
// With a non-empty keepOldAs, an existing file is first renamed to that name and kept. True when
// the file was replaced; otherwise false with *failure (when given) saying where and why.
PLATFORM_EXPORT bool ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                                 const std::string& keepOldAs = std::string(), ReplaceFailure* failure = nullptr);

}  // namespace platform
