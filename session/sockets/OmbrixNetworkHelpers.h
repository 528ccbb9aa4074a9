#pragma once
#include <cstdint>
#include <vector>

#include "OmbrixNetworkAdapters.h"

namespace ombrix {

// The hardware address of the local adapter that holds the IPv4 value, bytes
// from the lowest-order byte up. mac is written only on success.
bool GetMACAddress(std::uint32_t nIPAddress, std::uint64_t& nMACAddress);

// The choice among listed adapters: the first that is up, Ethernet or
// wireless, has a hardware address, and holds the value.
bool FindAdapterMACAddress(std::uint32_t nIPAddress, const std::vector<platform::NetworkAdapter>& vAdapters,
                           std::uint64_t& nMACAddress);

}  // namespace ombrix
