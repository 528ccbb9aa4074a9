#include "platform/network/OmbrixNetworkHelpers.h"

#include <algorithm>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::platform::network {

bool FindAdapterMACAddress(std::uint32_t nIPAddress, const std::vector<NetworkAdapter>& vAdapters,
                           std::uint64_t& nMACAddress)
{
    try {
        for (const NetworkAdapter& adapter : vAdapters) {
            const bool bQualifies =
                adapter.bUp && (adapter.eType == AdapterType::eEthernet || adapter.eType == AdapterType::eWireless) &&
                !adapter.vPhysicalAddress.empty();
            if (!bQualifies) {
                continue;
            }
            const auto& vAddresses = adapter.vIPv4Addresses;
            if (std::find(vAddresses.begin(), vAddresses.end(), nIPAddress) == vAddresses.end()) {
                continue;
            }
            std::uint64_t nValue = 0;
            const std::size_t nBytes = std::min<std::size_t>(adapter.vPhysicalAddress.size(), 8);
            for (std::size_t i = 0; i < nBytes; ++i) {
                nValue |= static_cast<std::uint64_t>(adapter.vPhysicalAddress[i]) << (8 * i);
            }
            nMACAddress = nValue;
            return true;
        }
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool IsPrivateIPv4Address(std::uint32_t nIPAddress)
{
    const std::uint32_t nFirst = nIPAddress & 0xFF;
    const std::uint32_t nSecond = (nIPAddress >> 8) & 0xFF;
    return nFirst == 10 || (nFirst == 172 && nSecond >= 16 && nSecond <= 31) || (nFirst == 192 && nSecond == 168);
}

namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// The value with the first octet highest, for range tests.
std::uint32_t HostOrder(std::uint32_t nIPAddress)
{
    return ((nIPAddress & 0xFF) << 24) | (((nIPAddress >> 8) & 0xFF) << 16) | (((nIPAddress >> 16) & 0xFF) << 8) |
           ((nIPAddress >> 24) & 0xFF);
}

bool InRange(std::uint32_t nHostOrder, std::uint32_t nNetwork, int nPrefix)
{
    const std::uint32_t nMask = 0xFFFFFFFFu << (32 - nPrefix);
    return (nHostOrder & nMask) == nNetwork;
}

// A subnet of one adapter address; masks and addresses share their byte
// order, so they combine bytewise as they are.
struct Subnet {
    std::uint32_t nAddress;
    std::uint32_t nMask;
};

template <class Visit>
void ForEachSubnet(const std::vector<NetworkAdapter>& vAdapters, Visit visit)
{
    for (const NetworkAdapter& adapter : vAdapters) {
        for (std::size_t i = 0; i < adapter.vIPv4Addresses.size(); ++i) {
            std::uint32_t nMask = i < adapter.vIPv4Netmasks.size() ? adapter.vIPv4Netmasks[i] : 0xFFFFFFFFu;
            // A zero mask would make the whole Internet local: the address
            // then stands for itself.
            if (nMask == 0) {
                nMask = 0xFFFFFFFFu;
            }
            visit(Subnet{adapter.vIPv4Addresses[i], nMask});
        }
    }
}

bool IsBroadcastOf(std::uint32_t nIPAddress, const Subnet& subnet)
{
    // /31 and /32 have no broadcast address: every address is a host.
    const std::uint32_t nHostBits = ~subnet.nMask;
    if (HostOrder(nHostBits) <= 1) {
        return false;
    }
    return (nIPAddress & subnet.nMask) == (subnet.nAddress & subnet.nMask) && (nIPAddress & nHostBits) == nHostBits;
}

}  // namespace

bool IsLocalNetworkAddress(std::uint32_t nIPAddress, const std::vector<NetworkAdapter>& vAdapters)
{
    try {
        const std::uint32_t nHost = HostOrder(nIPAddress);
        if (nIPAddress == 0 || nIPAddress == kLimitedBroadcast || InRange(nHost, 0xE0000000u, 4)) {
            return false;
        }
        bool bOwn = false;
        bool bBroadcast = false;
        bool bOnSubnet = false;
        ForEachSubnet(vAdapters, [&](const Subnet& subnet) {
            bOwn = bOwn || nIPAddress == subnet.nAddress;
            bBroadcast = bBroadcast || IsBroadcastOf(nIPAddress, subnet);
            bOnSubnet = bOnSubnet || (nIPAddress & subnet.nMask) == (subnet.nAddress & subnet.nMask);
        });
        if (bOwn) {
            return true;
        }
        for (const NetworkAdapter& adapter : vAdapters) {
            const auto& vBroadcasts = adapter.vIPv4Broadcasts;
            bBroadcast =
                bBroadcast || std::find(vBroadcasts.begin(), vBroadcasts.end(), nIPAddress) != vBroadcasts.end();
        }
        if (bBroadcast) {
            return false;
        }
        return bOnSubnet || InRange(nHost, 0x7F000000u, 8) || IsPrivateIPv4Address(nIPAddress) ||
               InRange(nHost, 0xA9FE0000u, 16) || InRange(nHost, 0x64400000u, 10);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool IsLocalNetworkAddress(std::uint32_t nIPAddress)
{
    try {
        std::vector<NetworkAdapter> vAdapters;
        if (!ListNetworkAdapters(vAdapters)) {
            OMBRIX_LOG(2,
                       "ombrix::IsLocalNetworkAddress - the network adapters cannot be listed; the fixed ranges "
                       "decide.");
            vAdapters.clear();
        }
        return IsLocalNetworkAddress(nIPAddress, vAdapters);
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::vector<std::uint32_t> GetBroadcastTargets(const std::vector<NetworkAdapter>& vAdapters)
{
    std::vector<std::uint32_t> vTargets;
    try {
        for (const NetworkAdapter& adapter : vAdapters) {
            if (!adapter.bRunning) {
                continue;
            }
            for (std::uint32_t nBroadcast : adapter.vIPv4Broadcasts) {
                if (nBroadcast != 0 && std::find(vTargets.begin(), vTargets.end(), nBroadcast) == vTargets.end()) {
                    vTargets.push_back(nBroadcast);
                }
            }
        }
    }
    OMBRIX_CATCH_ALL()
    return vTargets;
}

std::string FormatIPv4Address(std::uint32_t nIPAddress)
{
    return std::to_string(nIPAddress & 0xFF) + '.' + std::to_string((nIPAddress >> 8) & 0xFF) + '.' +
           std::to_string((nIPAddress >> 16) & 0xFF) + '.' + std::to_string((nIPAddress >> 24) & 0xFF);
}

bool GetLocalIPv4Addresses(std::vector<std::uint32_t>& vAddresses, std::vector<std::uint32_t>& vBroadcasts)
{
    try {
        std::vector<NetworkAdapter> vAdapters;
        if (!ListNetworkAdapters(vAdapters)) {
            return false;
        }
        for (const NetworkAdapter& adapter : vAdapters) {
            vAddresses.insert(vAddresses.end(), adapter.vIPv4Addresses.begin(), adapter.vIPv4Addresses.end());
            vBroadcasts.insert(vBroadcasts.end(), adapter.vIPv4Broadcasts.begin(), adapter.vIPv4Broadcasts.end());
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool GetMACAddress(std::uint32_t nIPAddress, std::uint64_t& nMACAddress)
{
    try {
        if (nIPAddress == 0) {
            OMBRIX_LOG(3, "ombrix::GetMACAddress - invalid IP address parameter");
            return false;
        }
        std::vector<NetworkAdapter> vAdapters;
        if (!ListNetworkAdapters(vAdapters)) {
            OMBRIX_LOG(3, "ombrix::GetMACAddress - listing the network adapters failed.");
            return false;
        }
        return FindAdapterMACAddress(nIPAddress, vAdapters, nMACAddress);
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::platform::network
