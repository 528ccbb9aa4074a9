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
