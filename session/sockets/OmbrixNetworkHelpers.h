#pragma once
#include <cstdint>
#include <string>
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

// 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16: where a classroom's teacher
// can be reached.
bool IsPrivateIPv4Address(std::uint32_t nIPAddress);
// A private address or one of 127.0.0.0/8: the only sources and destinations
// the classroom protocols accept.
bool IsPrivateOrLoopbackIPv4Address(std::uint32_t nIPAddress);

// "a.b.c.d", first octet from the lowest-order byte.
std::string FormatIPv4Address(std::uint32_t nIPAddress);

// The IPv4 addresses this machine holds, and the broadcast addresses of the
// networks it is on; false when the adapters cannot be listed.
bool GetLocalIPv4Addresses(std::vector<std::uint32_t>& vAddresses, std::vector<std::uint32_t>& vBroadcasts);

}  // namespace ombrix
