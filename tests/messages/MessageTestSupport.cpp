#include "tests/messages/MessageTestSupport.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define OMBRIX_TEST_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRIX_TEST_HAS_ASAN 1
#endif
#endif

#ifdef OMBRIX_TEST_HAS_ASAN
// From the sanitizer runtime's allocator interface (not every compiler ships
// the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace ombrix_test {

namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_largest{0};

#ifdef OMBRIX_TEST_HAS_ASAN
void OnMalloc(const volatile void*, std::size_t size)
{
    if (!g_armed.load(std::memory_order_relaxed)) {
        return;
    }
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
void OnFree(const volatile void*) {}

bool InstallHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}
#endif

}  // namespace

CLargestAllocationProbe::CLargestAllocationProbe()
{
#ifdef OMBRIX_TEST_HAS_ASAN
    InstallHooks();
#endif
    g_largest = 0;
    g_armed = true;
}

CLargestAllocationProbe::~CLargestAllocationProbe()
{
    g_armed = false;
}

bool CLargestAllocationProbe::Available()
{
#ifdef OMBRIX_TEST_HAS_ASAN
    return InstallHooks();
#else
    return false;
#endif
}

std::size_t CLargestAllocationProbe::Largest() const
{
    return g_largest.load();
}

}  // namespace ombrix_test
