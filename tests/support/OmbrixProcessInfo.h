#pragma once
// What the process holds right now, for tests that show that something was
// given back: threads (from /proc), and live heap bytes (LiveHeapBytes, from
// OmbrixProcessUsage.h).
#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tests/support/OmbrixProcessUsage.h"

namespace ombrix::test {

// The ids of the process's threads now.
inline std::set<int> ThreadIds()
{
    std::set<int> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ids.insert(std::atoi(entry->d_name));
            }
        }
        ::closedir(dir);
    }
    return ids;
}

// The threads that run now and did not run at `before`.
inline std::set<int> ThreadsStartedSince(const std::set<int>& before)
{
    std::set<int> started;
    for (int id : ThreadIds()) {
        if (before.count(id) == 0) {
            started.insert(id);
        }
    }
    return started;
}

// True once none of these threads runs any more. Counting by id keeps the
// check to the threads in question: other tests' threads may come and go.
inline bool WaitThreadsEnded(const std::set<int>& threads,
                             std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        const std::set<int> now = ThreadIds();
        bool bAnyLeft = false;
        for (int id : threads) {
            bAnyLeft = bAnyLeft || now.count(id) != 0;
        }
        if (!bAnyLeft) {
            return true;
        }
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        cv.wait_for(lock, std::chrono::milliseconds(5));
    }
}

// How often each of these threads has given up its processor so far: a
// thread that waits counts one each time it is woken and waits again.
inline std::map<int, long> SwitchesOf(const std::set<int>& threads)
{
    std::map<int, long> switches;
    for (int id : threads) {
        std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                switches[id] = std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return switches;
}

// True when the thread is asleep (waiting) now; false too when it is gone.
inline bool ThreadAsleep(int id)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold spaces and parentheses.
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// SwitchesOf these threads once every one of them is back in its wait: all
// asleep at two looks in a row and none switched in between, so none is still
// on its way into its wait (and would count a switch later). Empty when the
// deadline passed first.
inline std::map<int, long> SwitchesOnceWaiting(const std::set<int>& threads,
                                               std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    const auto allAsleep = [&] {
        for (int id : threads) {
            if (!ThreadAsleep(id)) {
                return false;
            }
        }
        return true;
    };
    std::map<int, long> last;
    for (;;) {
        const bool bAsleep = allAsleep();
        std::map<int, long> now = SwitchesOf(threads);
        if (bAsleep && allAsleep() && now == last && now.size() == threads.size()) {
            return now;
        }
        if (std::chrono::steady_clock::now() > until) {
            return {};
        }
        last = bAsleep ? std::move(now) : std::map<int, long>{};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// How many of the threads counted in both ran in between.
inline std::size_t ThreadsMoved(const std::map<int, long>& before, const std::map<int, long>& after)
{
    std::size_t moved = 0;
    for (const auto& [id, count] : after) {
        const auto it = before.find(id);
        moved += it != before.end() && it->second != count ? 1 : 0;
    }
    return moved;
}

inline std::size_t ThreadCount()
{
    std::size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++n;
            }
        }
        ::closedir(dir);
    }
    return n;
}

}  // namespace ombrix::test
