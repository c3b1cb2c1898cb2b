// The addresses of the live objects of one kind, so that a pointer that may be stale can be
// tested without reading the object behind it.
#pragma once

#include <mutex>
#include <unordered_set>

namespace platform {

class LiveSet {
public:
    void Add(const void* object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.insert(object);
    }
    void Remove(const void* object) noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.erase(object);
    }
    bool Contains(const void* object) const noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_objects.count(object) != 0;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_set<const void*> m_objects;
};

}  // namespace platform
