#include "platform/desktop/OmbrixDesktopSwitch.h"

#include <map>
#include <mutex>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::platform::desktop {

namespace {

struct CHookTable {
    std::mutex m_mutex;
    DesktopSwitchHook m_nNext = 1;
    struct Entry {
        ThreadId thread;
        std::uint32_t message;
    };
    std::map<DesktopSwitchHook, Entry> m_hooks;
};

CHookTable& Hooks()
{
    static auto* const table = new CHookTable();
    return *table;
}

}  // namespace

DesktopSwitchHook SetDesktopSwitchHook(std::uint32_t message)
{
    CHookTable& table = Hooks();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    const DesktopSwitchHook hook = table.m_nNext++;
    table.m_hooks[hook] = CHookTable::Entry{GetCurrentOmbrixThreadId(), message};
    return hook;
}

bool RemoveDesktopSwitchHook(DesktopSwitchHook hook)
{
    CHookTable& table = Hooks();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    return table.m_hooks.erase(hook) != 0;
}

std::size_t NotifyDesktopSwitch()
{
    std::map<DesktopSwitchHook, CHookTable::Entry> hooks;
    {
        CHookTable& table = Hooks();
        std::lock_guard<std::mutex> lock(table.m_mutex);
        hooks = table.m_hooks;
    }
    std::size_t posted = 0;
    for (const auto& entry : hooks) {
        // A thread that ended without unhooking only misses the notice.
        if (PostThreadMessage(entry.second.thread, entry.second.message, 0, 0)) {
            ++posted;
        } else {
            OMBRIX_LOG(2, "ombrix::NotifyDesktopSwitch - the thread of hook " << entry.first << " has no queue");
        }
    }
    return posted;
}

bool SwitchToInputDesktop()
{
    return true;
}

}  // namespace ombrix::platform::desktop
