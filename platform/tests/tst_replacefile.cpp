// The checked replace of the head software: a table of ways a save fails (the writer itself, a
// full disk for small and large writes, no folder, a folder in the way), each leaving the old
// file byte for byte and nothing beside it, with the step and the cause; and the good saves.
#include "platform/replacefile.h"
#include "platform/tests/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A temporary folder, removed with what it holds (one level deep) when the object goes.
class TempFolder {
public:
    // An empty TMPDIR counts as unset. When mkdtemp fails, m_path stays empty, which each test
    // checks before it builds paths from it.
    TempFolder()
    {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tst_replacefile_XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        // Names() returns a finished list, so nothing is deleted while the folder is being read.
        // With an empty m_path the folder cannot be opened and the list is empty, so no path
        // directly under the root is ever built.
        for (const std::string& name : Names()) {
            const std::string path = m_path + "/" + name;
            // unlink refuses folders, so a failure here leads to an attempt with rmdir, which
            // takes empty folders only.
            if (::unlink(path.c_str()) != 0)
                ::rmdir(path.c_str());
        }
        ::rmdir(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }
    // The order is whatever readdir gives, so callers that compare lists must sort first.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(m_path.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }

private:
    std::string m_path;
};

// Failure is not reported. The row with no folder relies on that, because there the old file
// cannot be created. The stream is a temporary and is closed by the end of the statement.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives a marker text, which keeps it apart from an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<unreadable>";
}

// Makes a writer that hands over the text in pieces, the last one shorter if need be: 65536 bytes
// in pieces of 100 are 655 full ones and one of 36. Text and size are captured by value because
// the writer is called after this function has returned. The piece must be larger than zero, or
// the loop would not advance.
std::function<bool(std::FILE*)> Writes(const std::string& text, size_t piece)
{
    return [text, piece](std::FILE* file) {
        for (size_t at = 0; at < text.size(); at += piece) {
            const size_t n = std::min(piece, text.size() - at);
            if (std::fwrite(text.data() + at, 1, n, file) != n)
                return false;
        }
        return true;
    };
}

const std::string kOld = "the settings of an earlier run\n";
// 65536 bytes, well over the 1024-byte limit in the table, while the old text of 31 bytes fits
// under it.
const std::string kNew(64 * 1024, 'n');

}  // namespace

TEST(ReplaceFile, AFailedSaveKeepsTheOldFileAndSaysWhere)
{
    struct Row {
        const char* name;
        std::function<bool(std::FILE*)> write;
        rlim_t limit;                 // 0: none
        bool folderInTheWay;          // a non-empty folder stands where the file goes
        const char* fileName;         // under the test folder
        platform::ReplaceStep step;
        int error;
    };
    // A file size limit plays the full disk, so the cause is EFBIG. Small pieces can sit in the
    // stdio buffer and fail only when it is flushed, whereas one large write fails in the call
    // itself. The writer that ignores the result returns true, so ReplaceFile must find the error
    // on its own. A writer that fails without a system error has to give 0, not a leftover errno.
    const Row rows[] = {
        {"the writer fails on its own", [](std::FILE*) { return false; }, 0, false, "settings.cfg",
         platform::ReplaceStep::Write, 0},
        {"full disk, small writes kept in the buffer", Writes(kNew, 100), 1024, false, "settings.cfg",
         platform::ReplaceStep::Write, EFBIG},
        {"full disk, one large write", Writes(kNew, kNew.size()), 1024, false, "settings.cfg",
         platform::ReplaceStep::Write, EFBIG},
        {"full disk, the writer ignores what fwrite answers",
         [](std::FILE* file) {
             std::fwrite(kNew.data(), 1, kNew.size(), file);
             return true;
         },
         1024, false, "settings.cfg", platform::ReplaceStep::Write, EFBIG},
        {"no such folder", Writes(kNew, 100), 0, false, "missing/settings.cfg", platform::ReplaceStep::Create, ENOENT},
        {"a folder in the way", Writes(kNew, 100), 0, true, "settings.cfg", platform::ReplaceStep::Rename, EISDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        ASSERT_FALSE(folder.Path().empty());
        const std::string path = folder.Path() + "/" + row.fileName;
        // The folder is given a file, since the content check below needs something to read where
        // the path itself is a folder.
        if (row.folderInTheWay) {
            ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
            WriteFile(path + "/inside", kOld);
        } else {
            WriteFile(path, kOld);
        }
        platform::ReplaceFailure failure;
        // Starts as true, so that only an actual answer of false can pass.
        bool replaced = true;
        {
            // The limit object lives only in this block, around the one call under test. The old
            // file is written before it and the checks come after it.
            std::unique_ptr<FileSizeLimit> limit;
            if (row.limit != 0) {
                limit = std::make_unique<FileSizeLimit>(row.limit);
                ASSERT_TRUE(limit->isActive());
            }
            replaced = platform::ReplaceFile(path, row.write, std::string(), &failure);
        }
        EXPECT_FALSE(replaced);
        EXPECT_EQ(failure.step, row.step);
        EXPECT_EQ(failure.error, row.error) << std::strerror(failure.error);
        EXPECT_EQ(failure.temporary, path + ".new");
        // Where the temporary file could not be created, the folder does not exist, so there was
        // no old file either and the marker is the right answer.
        EXPECT_EQ(ReadFile(row.folderInTheWay ? path + "/inside" : path), row.step == platform::ReplaceStep::Create
                                                                             ? "<unreadable>"
                                                                             : kOld);
        // lstat does not follow links, so even a dangling link left under the temporary name would
        // count as something that stayed.
        struct stat info {};
        EXPECT_NE(::lstat((path + ".new").c_str(), &info), 0) << "the temporary file stayed";
    }
}

TEST(ReplaceFile, ReplacesTheFileAndKeepsTheOldOneWhenAsked)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/script.txt";
    const std::string kept = folder.Path() + "/script.txt.unreadable";

    // A new file, then a replacement that keeps the old one beside it.
    EXPECT_TRUE(platform::ReplaceFile(path, Writes(kOld, 7)));
    EXPECT_EQ(ReadFile(path), kOld);
    platform::ReplaceFailure failure;
    // 65536 bytes in pieces of 4096 are exactly 16 full writes, with no short one at the end.
    // After a success the record says None, and the previous content is found under the kept name.
    EXPECT_TRUE(platform::ReplaceFile(path, Writes(kNew, 4096), kept, &failure));
    EXPECT_EQ(failure.step, platform::ReplaceStep::None);
    EXPECT_EQ(ReadFile(path), kNew);
    EXPECT_EQ(ReadFile(kept), kOld);
    // A leftover temporary file of an earlier run is no obstacle.
    WriteFile(path + ".new", "left over");
    // The leftover holds 9 bytes and the new text 6. Writing over it without truncating would
    // leave "ver" at the end, which the comparison of the content would catch.
    EXPECT_TRUE(platform::ReplaceFile(path, Writes("third\n", 3)));
    EXPECT_EQ(ReadFile(path), "third\n");
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    // The third save names no file to keep, so the copy from the second save is still there, and
    // no temporary file remains beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"script.txt", "script.txt.unreadable"}));
}
