#include "OmbrixNetworkHelpers.h"

#include <algorithm>

#include "OmbrixLog.h"

namespace ombrix {

bool FindAdapterMACAddress(std::uint32_t nIPAddress, const std::vector<platform::NetworkAdapter>& vAdapters,
                           std::uint64_t& nMACAddress)
{
    try {
        for (const platform::NetworkAdapter& adapter : vAdapters) {
            const bool bQualifies = adapter.bUp &&
                                    (adapter.eType == platform::AdapterType::eEthernet ||
                                     adapter.eType == platform::AdapterType::eWireless) &&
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

bool IsPrivateOrLoopbackIPv4Address(std::uint32_t nIPAddress)
{
    return (nIPAddress & 0xFF) == 127 || IsPrivateIPv4Address(nIPAddress);
}

std::string FormatIPv4Address(std::uint32_t nIPAddress)
{
    return std::to_string(nIPAddress & 0xFF) + '.' + std::to_string((nIPAddress >> 8) & 0xFF) + '.' +
           std::to_string((nIPAddress >> 16) & 0xFF) + '.' + std::to_string((nIPAddress >> 24) & 0xFF);
}

bool GetLocalIPv4Addresses(std::vector<std::uint32_t>& vAddresses, std::vector<std::uint32_t>& vBroadcasts)
{
    try {
        std::vector<platform::NetworkAdapter> vAdapters;
        if (!platform::ListNetworkAdapters(vAdapters)) {
            return false;
        }
        for (const platform::NetworkAdapter& adapter : vAdapters) {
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
        std::vector<platform::NetworkAdapter> vAdapters;
        if (!platform::ListNetworkAdapters(vAdapters)) {
            OMBRIX_LOG(3, "ombrix::GetMACAddress - listing the network adapters failed.");
            return false;
        }
        return FindAdapterMACAddress(nIPAddress, vAdapters, nMACAddress);
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix
