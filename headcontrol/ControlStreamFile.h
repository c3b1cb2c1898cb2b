// A file of the control library (settings, assembly description, script) opened through the
// shared streams that the settings library reads and writes, closed on every path.
#pragma once

#include "platform/stream.h"

#include <string>

namespace headcontrol {

class StreamFile {
public:
    StreamFile(const std::string& path, const char* mode) : m_stream(dyn_fopen(path.c_str(), mode)) {}
    ~StreamFile() { Close(); }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    DynStream* get() const { return m_stream; }
    explicit operator bool() const { return m_stream != nullptr; }
    // False when the stream could not be flushed and closed; a file that never opened closes.
    bool Close()
    {
        const bool closed = !m_stream || dyn_fclose(m_stream) == 0;
        m_stream = nullptr;
        return closed;
    }

private:
    DynStream* m_stream;
};

}  // namespace headcontrol
