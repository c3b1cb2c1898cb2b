// The hibernation file of a paused recording: the bus's hibernation block as the bus library
// wrote it, then the index of the script operation that runs next, as the block's 32-bit add
// writes it (4 bytes, little-endian). The file is replaced whole (platform::ReplaceFile: a
// temporary file beside it, every write, the flush and the sync checked before the rename), so a
// failed write never leaves half a file in place of a good one.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class MemBlockDesc;

namespace vantormodular {

// The largest file taken back: far above any bus of 32 modules, and small enough to read whole.
constexpr qint64 kMaxHibernationFileSize = 16 * 1024 * 1024;

// Writes the block's bytes (the index already added) to path. Empty text on success, else the
// cause ("File too large"); the old file is then unchanged.
QString WriteHibernationFile(const std::string& path, const MemBlockDesc& block);

// Reads the whole file into block and the index from its last four bytes. False, with the
// reason, when the file cannot be read, is empty, too short to hold an index, or too large.
bool ReadHibernationFile(const std::string& path, MemBlockDesc& block, uint32_t* index, QString* problem);

}  // namespace vantormodular
