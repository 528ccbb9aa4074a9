#pragma once
// Reads and writes of one entity field under that entity part's own lock: a
// reader gets a copy made under the lock.
#include <mutex>

namespace ombrix::repository {

template <class T>
T LockedRead(std::mutex& mutex, const T& field)
{
    std::lock_guard<std::mutex> lock(mutex);
    return field;
}

template <class T>
void LockedWrite(std::mutex& mutex, T& field, const T& value)
{
    std::lock_guard<std::mutex> lock(mutex);
    field = value;
}

}  // namespace ombrix::repository
