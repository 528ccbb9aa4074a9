#pragma once
// What the process holds at this moment, for tests that show a resource stays
// bounded: resident memory, heap bytes still allocated, open descriptors, and
// a way to run out of descriptors on purpose.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OMBRIX_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBRIX_TEST_SANITIZER_ALLOCATOR 1
#endif

#ifdef OMBRIX_TEST_SANITIZER_ALLOCATOR
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ombrix::test {

// Resident set size from /proc/self/statm; 0 when it cannot be read.
inline std::size_t ResidentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) {
        return 0;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const int n = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    return n == 2 ? resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Heap bytes allocated and not yet freed. Unlike the resident size it does
// not count what a sanitizer keeps back after a free, so it shows a leak of
// small objects under every build.
inline std::size_t LiveHeapBytes()
{
#ifdef OMBRIX_TEST_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

inline std::size_t OpenDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
    return count - 1;  // the directory's own
}

// Takes every free descriptor under a soft limit lowered to a few above
// those open now, so that the next socket or accept of the process fails
// with EMFILE; Release gives them back and restores the limit.
class CDescriptorExhaustion {
public:
    CDescriptorExhaustion()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0) {
            return;
        }
        rlimit lowered = m_saved;
        const rlim_t wanted = OpenDescriptors() + 16;
        lowered.rlim_cur = wanted < m_saved.rlim_cur ? wanted : m_saved.rlim_cur;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            return;
        }
        m_bLowered = true;
        const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (base < 0) {
            return;
        }
        m_vFds.reserve(64);
        m_vFds.push_back(base);
        for (;;) {
            const int fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                m_bExhausted = errno == EMFILE;
                break;
            }
            m_vFds.push_back(fd);
        }
    }
    ~CDescriptorExhaustion() { Release(); }
    CDescriptorExhaustion(const CDescriptorExhaustion&) = delete;
    CDescriptorExhaustion& operator=(const CDescriptorExhaustion&) = delete;

    // True when the process has no descriptor left.
    bool Exhausted() const { return m_bExhausted; }

    void Release()
    {
        for (int fd : m_vFds) {
            ::close(fd);
        }
        m_vFds.clear();
        m_bExhausted = false;
        if (m_bLowered) {
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
            m_bLowered = false;
        }
    }

private:
    rlimit m_saved{};
    bool m_bLowered = false;
    bool m_bExhausted = false;
    std::vector<int> m_vFds;
};

}  // namespace ombrix::test
