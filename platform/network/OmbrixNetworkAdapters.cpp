#include "platform/network/OmbrixNetworkAdapters.h"

#include <fstream>
#include <memory>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include "platform/base/OmbrixLittleEndian.h"

using ombrix::platform::base::GetU32;

namespace ombrix::platform::network {

namespace {

const std::string kSysNet = "/sys/class/net/";

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool PathExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

AdapterType ReadType(const std::string& name)
{
    const std::string type = ReadFirstLine(kSysNet + name + "/type");
    if (type != std::to_string(ARPHRD_ETHER)) {
        return AdapterType::eOther;  // loopback, tunnels and the like
    }
    if (PathExists(kSysNet + name + "/wireless") || PathExists(kSysNet + name + "/phy80211")) {
        return AdapterType::eWireless;
    }
    return AdapterType::eEthernet;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "aa:bb:cc:dd:ee:ff"; empty when the text is not of that form.
std::vector<std::uint8_t> ReadPhysicalAddress(const std::string& name)
{
    const std::string text = ReadFirstLine(kSysNet + name + "/address");
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 2 > text.size()) {
            return {};
        }
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
        if (i < text.size()) {
            if (text[i] != ':') {
                return {};
            }
            ++i;
        }
    }
    return bytes;
}

// The address as the system carries IPv4 values: first octet lowest.
std::uint32_t IPv4Value(const sockaddr* pAddress)
{
    const auto* pBytes =
        reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(pAddress)->sin_addr.s_addr);
    return GetU32(pBytes);
}

NetworkAdapter& FindOrAdd(std::vector<NetworkAdapter>& vAdapters, const std::string& name)
{
    for (NetworkAdapter& adapter : vAdapters) {
        if (adapter.strName == name) {
            return adapter;
        }
    }
    NetworkAdapter adapter;
    adapter.strName = name;
    vAdapters.push_back(adapter);
    return vAdapters.back();
}

}  // namespace

bool ListNetworkAdapters(std::vector<NetworkAdapter>& vAdapters)
{
    ifaddrs* pList = nullptr;
    if (::getifaddrs(&pList) != 0) {
        return false;
    }
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> guard(pList, ::freeifaddrs);

    std::vector<NetworkAdapter> vFound;
    for (const ifaddrs* pEntry = pList; pEntry != nullptr; pEntry = pEntry->ifa_next) {
        if (pEntry->ifa_name == nullptr) {
            continue;
        }
        NetworkAdapter& adapter = FindOrAdd(vFound, pEntry->ifa_name);
        adapter.bRunning = (pEntry->ifa_flags & IFF_UP) != 0 && (pEntry->ifa_flags & IFF_RUNNING) != 0;
        if (pEntry->ifa_addr != nullptr && pEntry->ifa_addr->sa_family == AF_INET) {
            const std::uint32_t nAddress = IPv4Value(pEntry->ifa_addr);
            adapter.vIPv4Addresses.push_back(nAddress);
            const sockaddr* pNetmask = pEntry->ifa_netmask;
            // Without a netmask the address stands for itself alone.
            const std::uint32_t nNetmask =
                pNetmask != nullptr && pNetmask->sa_family == AF_INET ? IPv4Value(pNetmask) : 0xFFFFFFFFu;
            adapter.vIPv4Netmasks.push_back(nNetmask);
            if ((pEntry->ifa_flags & IFF_BROADCAST) != 0) {
                const sockaddr* pBroadcast = pEntry->ifa_broadaddr;
                std::uint32_t nBroadcast =
                    pBroadcast != nullptr && pBroadcast->sa_family == AF_INET ? IPv4Value(pBroadcast) : 0;
                // An address added without one ("ip addr add 10.9.0.1/24")
                // is listed with itself as its broadcast address, yet has
                // the broadcast route the system makes for its subnet; /31
                // and /32 have none.
                const std::uint32_t nHostBits = ~nNetmask;
                // More host bits than the last octet's lowest (bit 24 here).
                const bool bHasHosts = (nHostBits & 0xFEFFFFFFu) != 0;
                if (nBroadcast == nAddress) {
                    nBroadcast = 0;
                }
                if (nBroadcast == 0 && bHasHosts) {
                    nBroadcast = (nAddress & nNetmask) | nHostBits;
                }
                if (nBroadcast != 0) {
                    adapter.vIPv4Broadcasts.push_back(nBroadcast);
                }
            }
        }
    }
    for (NetworkAdapter& adapter : vFound) {
        adapter.bUp = ReadFirstLine(kSysNet + adapter.strName + "/operstate") == "up";
        adapter.eType = ReadType(adapter.strName);
        adapter.vPhysicalAddress = ReadPhysicalAddress(adapter.strName);
    }
    vAdapters.swap(vFound);
    return true;
}

}  // namespace ombrix::platform::network
