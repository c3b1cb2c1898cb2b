// Temporary files for the settings library's tests: a folder per test that stays on disk when
// the test failed, so that the files can be looked at.
#pragma once

#include "platform/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/vantorsettings-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "/tmp";
    }
    ~TempFolder()
    {
        if (::testing::Test::HasFailure()) {
            std::fprintf(stderr, "files kept in %s\n", m_path.c_str());
            return;
        }
        std::system(("rm -rf '" + m_path + "'").c_str());
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens a file through the shared streams and closes it when it goes out of scope.
class Stream {
public:
    Stream(const std::string& path, const char* mode) : m_stream(dyn_fopen(path.c_str(), mode)) {}
    ~Stream() { close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    DynStream* get() const { return m_stream; }
    int close()
    {
        const int rc = m_stream ? dyn_fclose(m_stream) : 0;
        m_stream = nullptr;
        return rc;
    }

private:
    DynStream* m_stream;
};

// Saves through fn(stream) into path and answers what fn answered.
template <typename Save>
bool saveTo(const std::string& path, Save fn)
{
    Stream stream(path, "w");
    if (!stream.get())
        return false;
    const bool ok = fn(stream.get());
    return stream.close() == 0 && ok;
}

template <typename Load>
bool loadFrom(const std::string& path, Load fn)
{
    Stream stream(path, "r");
    return fn(stream.get());
}
