// VANTORmodular's files on a full disk: the settings (settings.cfg), the recording script and the
// hibernation file, each written over an earlier good file with the file-size limit lowered below
// what the writer writes (as a full disk stops a write, even for root). Each must report the
// failure with its cause and leave the earlier file byte for byte, with nothing beside it. The
// same writer first writes without the limit, which gives the size to stay below.
#include "headapp/HibernationFile.h"
#include "headapp/ReplaceFile.h"
#include "platform/memory.h"
#include "platform/tests/FileSizeLimit.h"
#include "vantorsettings/VantorConfig.h"

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the row's file at path; what the program would report, empty on success.
using Writer = std::function<QString(const std::string& path)>;

class TempFolder {
public:
    TempFolder()
    {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tst_vantorsaves_XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        for (const char* name : {"/file", "/file.new"})
            ::unlink((m_path + name).c_str());
        ::rmdir(m_path.c_str());
    }
    std::string File() const { return m_path + "/file"; }
    bool Valid() const { return !m_path.empty(); }

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<unreadable>";
}

long long FileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Settings that differ from the defaults for every bus id, so that every section is written.
void FillSettings(CVantorConfig& config)
{
    for (int id = 0; id < 32; ++id) {
        const std::string line = "accelerationTime[" + std::to_string(id) + "] = " + std::to_string(100 + id);
        config.SetParameter(line.c_str());
    }
}

}  // namespace

TEST(VantorSaves, AFullDiskKeepsTheEarlierFile)
{
    struct Row {
        const char* name;
        Writer write;
    };
    const Row rows[] = {
        {"settings.cfg",
         [](const std::string& path) {
             CVantorConfig config;
             FillSettings(config);
             return vantormodular::ReplaceFile(
                 path,
                 [&](DynStream* stream, QString* problem) {
                     if (config.Save(stream))
                         return true;
                     *problem = QString::fromUtf8(config.LastError());
                     return false;
                 },
                 false);
         }},
        {"recording script",
         [](const std::string& path) {
             CVantorConfig config;
             for (int i = 0; i < 300; ++i) {
                 const std::string line = "hmove " + std::to_string(i % 90);
                 config.script.AddOpFromString(line.c_str());
             }
             return vantormodular::ReplaceFile(
                 path,
                 [&](DynStream* stream, QString* problem) {
                     if (config.script.Save(stream))
                         return true;
                     *problem = QString::fromUtf8(config.script.LastError());
                     return false;
                 },
                 false);
         }},
        {"hibernation file",
         [](const std::string& path) {
             // Below QSaveFile's 16 KB buffer, where its commit() lost the failed write.
             const std::string bytes(12000, '\x5a');
             MemBlockDesc block;
             if (!block.Set(bytes.data(), bytes.size(), 0))
                 return QStringLiteral("out of memory");
             const QString problem = vantormodular::WriteHibernationFile(path, block);
             block.Delete();
             return problem;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder scratch;
        ASSERT_TRUE(scratch.Valid());
        const QString firstProblem = row.write(scratch.File());
        ASSERT_TRUE(firstProblem.isEmpty()) << firstProblem.toStdString();
        const long long size = FileSize(scratch.File());
        ASSERT_GT(size, 2000);

        TempFolder folder;
        ASSERT_TRUE(folder.Valid());
        const std::string earlier = "# an earlier good file\n" + std::string(static_cast<size_t>(size), 'e');
        std::ofstream(folder.File(), std::ios::binary) << earlier;
        QString problem;
        {
            FileSizeLimit full(static_cast<rlim_t>(size / 2));
            ASSERT_TRUE(full.isActive());
            problem = row.write(folder.File());
        }
        EXPECT_NE(problem.toStdString().find(std::strerror(EFBIG)), std::string::npos) << problem.toStdString();
        const std::string after = ReadFile(folder.File());
        EXPECT_TRUE(after == earlier) << "the earlier file changed: " << after.size() << " bytes now";
        struct stat info {};
        EXPECT_NE(::lstat((folder.File() + ".new").c_str(), &info), 0) << "the temporary file stayed";
    }
}
