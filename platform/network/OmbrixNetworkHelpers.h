#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/network/OmbrixNetworkAdapters.h"

namespace ombrix::platform::network {

// The hardware address of the local adapter that holds the IPv4 value, bytes
// from the lowest-order byte up. mac is written only on success.
bool GetMACAddress(std::uint32_t nIPAddress, std::uint64_t& nMACAddress);

// The choice among listed adapters: the first that is up, Ethernet or
// wireless, has a hardware address, and holds the value.
bool FindAdapterMACAddress(std::uint32_t nIPAddress, const std::vector<NetworkAdapter>& vAdapters,
                           std::uint64_t& nMACAddress);

// 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool IsPrivateIPv4Address(std::uint32_t nIPAddress);

// The local network, the one rule for every classroom peer: a discovery
// source, a join code's target, a showcase viewer, a showcase source. Loopback,
// the private ranges, link-local 169.254.0.0/16, shared address space
// 100.64.0.0/10, and every subnet one of the adapters has an address on (a
// school on public addresses; this machine itself, where a teacher may run
// too). A broadcast (the limited one or a listed subnet's) or multicast
// address, and 0, never are.
bool IsLocalNetworkAddress(std::uint32_t nIPAddress, const std::vector<NetworkAdapter>& vAdapters);
// The same against this machine's adapters as they are now; when they cannot
// be listed, the fixed ranges alone.
bool IsLocalNetworkAddress(std::uint32_t nIPAddress);

// Where a datagram for the whole local network goes: the directed broadcast
// address of each network of every running, broadcast-capable adapter, each
// once, in the order listed. A network without a default gateway is reached
// this way where the limited broadcast finds no route.
std::vector<std::uint32_t> GetBroadcastTargets(const std::vector<NetworkAdapter>& vAdapters);

// "a.b.c.d", first octet from the lowest-order byte.
std::string FormatIPv4Address(std::uint32_t nIPAddress);

// The IPv4 addresses this machine holds, and the broadcast addresses of the
// networks it is on; false when the adapters cannot be listed.
bool GetLocalIPv4Addresses(std::vector<std::uint32_t>& vAddresses, std::vector<std::uint32_t>& vBroadcasts);

}  // namespace ombrix::platform::network
