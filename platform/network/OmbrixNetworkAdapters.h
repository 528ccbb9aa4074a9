#pragma once
// The machine's network adapters with what the address helpers need of them.
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::platform::network {

enum class AdapterType { eOther, eEthernet, eWireless };

struct NetworkAdapter {
    std::string strName;
    bool bUp = false;  // operational state "up"
    // Up and running as the system sends through it (IFF_UP and IFF_RUNNING);
    // unlike bUp also true for a virtual link whose state is "unknown".
    bool bRunning = false;
    AdapterType eType = AdapterType::eOther;
    std::vector<std::uint8_t> vPhysicalAddress;
    // IPv4 values with the first dotted octet in the lowest-order byte.
    std::vector<std::uint32_t> vIPv4Addresses;
    // The netmask of each of vIPv4Addresses, in the same order and byte order.
    std::vector<std::uint32_t> vIPv4Netmasks;
    // The directed broadcast address of each IPv4 network the adapter is on.
    std::vector<std::uint32_t> vIPv4Broadcasts;
};

// In the order the system lists them; false when the list cannot be had.
bool ListNetworkAdapters(std::vector<NetworkAdapter>& vAdapters);

}  // namespace ombrix::platform::network
