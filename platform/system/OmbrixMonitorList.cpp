#include "platform/system/OmbrixMonitorList.h"

#include <mutex>
#include <optional>

namespace ombrix::platform::system {

namespace {

std::mutex& ListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<std::vector<OmbrixRect>>& List()
{
    static std::optional<std::vector<OmbrixRect>> list;
    return list;
}

}  // namespace

void SetMonitors(const std::vector<OmbrixRect>& monitors)
{
    std::lock_guard<std::mutex> lock(ListMutex());
    List() = monitors;
}

void ForgetMonitors()
{
    std::lock_guard<std::mutex> lock(ListMutex());
    List().reset();
}

bool EnumDisplayMonitors(const std::function<bool(OmbrixMonitor, const OmbrixRect&)>& proc)
{
    std::vector<OmbrixRect> monitors;
    {
        std::lock_guard<std::mutex> lock(ListMutex());
        if (!List()) {
            return false;
        }
        monitors = *List();
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (!proc(i, monitors[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace ombrix::platform::system
