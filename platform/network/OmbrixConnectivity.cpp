#include "platform/network/OmbrixConnectivity.h"

#include <fstream>
#include <sstream>

namespace ombrix::platform::network {

namespace {

constexpr unsigned long kRouteUp = 0x0001;
// 127.0.0.0/8, first octet in the lowest-order byte.
constexpr std::uint32_t kLoopbackMask = 0x000000FF;
constexpr std::uint32_t kLoopbackNet = 0x0000007F;

}  // namespace

bool HasDefaultRoute(const std::string& routeTable)
{
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags;
        if (!(fields >> interface >> destination >> gateway >> flags)) {
            continue;
        }
        unsigned long nFlags = 0;
        try {
            nFlags = std::stoul(flags, nullptr, 16);
        } catch (...) {
            continue;
        }
        if (destination == "00000000" && (nFlags & kRouteUp) != 0) {
            return true;
        }
    }
    return false;
}

bool HasRoutableAdapter(const std::vector<NetworkAdapter>& vAdapters)
{
    for (const NetworkAdapter& adapter : vAdapters) {
        if (!adapter.bUp) {
            continue;
        }
        for (std::uint32_t nAddress : adapter.vIPv4Addresses) {
            if ((nAddress & kLoopbackMask) != kLoopbackNet) {
                return true;
            }
        }
    }
    return false;
}

bool IsInternetConnected()
{
    std::ifstream routes("/proc/net/route");
    if (routes) {
        std::ostringstream text;
        text << routes.rdbuf();
        if (HasDefaultRoute(text.str())) {
            return true;
        }
    }
    std::vector<NetworkAdapter> vAdapters;
    return ListNetworkAdapters(vAdapters) && HasRoutableAdapter(vAdapters);
}

}  // namespace ombrix::platform::network
