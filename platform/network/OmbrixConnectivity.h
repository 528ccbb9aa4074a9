#pragma once
// Whether the machine can reach beyond its own networks, in place of the
// system's connectivity state: a default route, or else an interface that is
// up with an IPv4 address outside the loopback network.
#include <string>
#include <vector>

#include "platform/network/OmbrixNetworkAdapters.h"

namespace ombrix::platform::network {

// Asked anew at every call.
bool IsInternetConnected();

// The decision on given facts: the text of /proc/net/route and the adapters.
bool HasDefaultRoute(const std::string& routeTable);
bool HasRoutableAdapter(const std::vector<NetworkAdapter>& vAdapters);

}  // namespace ombrix::platform::network
