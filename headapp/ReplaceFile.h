// Files replaced whole, through the head software's checked replace (platform/replacefile.h): a
// temporary file beside the file is written, flushed, synced and closed, every step checked, and
// renamed over it, so that a failed write leaves the old file as it was.
#pragma once

#include <QString>
#include <functional>
#include <string>

struct DynStream;

namespace vantormodular {

// Writes a file through a temporary file beside it ("<path>.new") and renames that over it, so
// that the old file stays whole until the new one is complete. write fills the stream and may
// say what went wrong. With keepOld the old file is first kept beside as "<path>.unreadable".
// Answers an empty text, or what went wrong.
QString ReplaceFile(const std::string& path, const std::function<bool(DynStream*, QString*)>& write, bool keepOld);

}  // namespace vantormodular
