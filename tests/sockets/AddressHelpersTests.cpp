// Address objects to the system's forms, and the MAC address of a local
// adapter.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "session/sockets/OmbrixAsioHelpers.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/network/OmbrixNetworkHelpers.h"

using ombrix::platform::network::FindAdapterMACAddress;
using ombrix::platform::network::GetMACAddress;
using ombrix::sockets::GetEndpointString;

namespace {

namespace asio = boost::asio;
using ombrix::platform::network::AdapterType;
using ombrix::platform::network::NetworkAdapter;

TEST(GetIPAddress, FirstOctetInTheLowestByte)
{
    struct Case {
        const char* text;
        std::uint32_t nValue;
    };
    for (const Case& c : {Case{"0.0.0.0", 0u}, Case{"255.255.255.255", 0xFFFFFFFFu}, Case{"10.0.0.1", 0x0100000Au},
                          Case{"127.0.0.1", 0x0100007Fu}, Case{"192.168.1.10", 0x0A01A8C0u}}) {
        const asio::ip::address address = asio::ip::make_address(c.text);
        EXPECT_EQ(ombrix::sockets::GetIPAddress(address), c.nValue) << c.text;
        EXPECT_EQ(ombrix::sockets::MakeAddressV4(c.nValue).to_string(), c.text);
    }
}

TEST(GetIPAddress, IPv6GivesNothing)
{
    ombrix::platform::logging::CLogCapture capture;
    EXPECT_EQ(ombrix::sockets::GetIPAddress(asio::ip::make_address("::1")), 0u);
    EXPECT_TRUE(capture.Has("ombrix::sockets::GetIPAddress - can't handle v6 socket type.", 2));
}

TEST(GetEndpointString, DottedAddressAndPort)
{
    EXPECT_EQ(ombrix::sockets::GetEndpointString(asio::ip::make_address("127.0.0.1"), 80), "127.0.0.1:80");
    EXPECT_EQ(ombrix::sockets::GetEndpointString(asio::ip::make_address("192.168.1.5"), 60001), "192.168.1.5:60001");
}

NetworkAdapter Adapter(const char* name, bool bUp, AdapterType eType, std::vector<std::uint8_t> mac,
                       std::vector<std::uint32_t> addresses)
{
    NetworkAdapter adapter;
    adapter.strName = name;
    adapter.bUp = bUp;
    adapter.eType = eType;
    adapter.vPhysicalAddress = std::move(mac);
    adapter.vIPv4Addresses = std::move(addresses);
    return adapter;
}

TEST(FindAdapterMACAddress, OnlyUpEthernetOrWirelessAdaptersWithAnAddress)
{
    const std::uint32_t nIP = 0x1401A8C0;  // 192.168.1.20
    const std::uint32_t nOther = 0x1501A8C0;
    const std::vector<std::uint8_t> mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const std::uint64_t nMac = 0x5E4D3C2B1A00ull;
    struct Case {
        const char* name;
        std::vector<NetworkAdapter> adapters;
        bool bFound;
        std::uint64_t nExpected;
    };
    const std::vector<Case> cases = {
        {"ethernet", {Adapter("eth0", true, AdapterType::eEthernet, mac, {nIP})}, true, nMac},
        {"wireless", {Adapter("wlan0", true, AdapterType::eWireless, mac, {nIP})}, true, nMac},
        {"down", {Adapter("eth0", false, AdapterType::eEthernet, mac, {nIP})}, false, 0},
        {"loopback or tunnel", {Adapter("tun0", true, AdapterType::eOther, mac, {nIP})}, false, 0},
        {"no hardware address", {Adapter("eth0", true, AdapterType::eEthernet, {}, {nIP})}, false, 0},
        {"second of two addresses", {Adapter("eth0", true, AdapterType::eEthernet, mac, {nOther, nIP})}, true, nMac},
        {"address elsewhere", {Adapter("eth0", true, AdapterType::eEthernet, mac, {nOther})}, false, 0},
        {"skipped, then the next",
         {Adapter("eth0", false, AdapterType::eEthernet, {1, 2, 3, 4, 5, 6}, {nIP}),
          Adapter("eth1", true, AdapterType::eEthernet, mac, {nIP})},
         true,
         nMac},
        {"long address keeps 8 bytes",
         {Adapter("ib0", true, AdapterType::eEthernet, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {nIP})},
         true,
         0x0807060504030201ull},
    };
    for (const Case& c : cases) {
        std::uint64_t nResult = 0xFFFF;
        EXPECT_EQ(ombrix::platform::network::FindAdapterMACAddress(nIP, c.adapters, nResult), c.bFound) << c.name;
        EXPECT_EQ(nResult, c.bFound ? c.nExpected : 0xFFFFu) << c.name;
    }
}

TEST(GetMACAddress, ZeroAddressIsRefused)
{
    ombrix::platform::logging::CLogCapture capture;
    std::uint64_t nMac = 7;
    EXPECT_FALSE(ombrix::platform::network::GetMACAddress(0, nMac));
    EXPECT_EQ(nMac, 7u);
    EXPECT_TRUE(capture.Has("ombrix::GetMACAddress - invalid IP address parameter", 3));
}

TEST(GetMACAddress, LoopbackAdapterIsNotOne)
{
    std::uint64_t nMac = 7;
    EXPECT_FALSE(ombrix::platform::network::GetMACAddress(0x0100007F, nMac));
    EXPECT_EQ(nMac, 7u);
}

std::string ReadLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The interface that holds this machine's IPv4 address, read here straight
// from the system: up, Ethernet-type and not loopback.
bool FindMachineInterface(std::string& name, std::uint32_t& nAddress)
{
    ifaddrs* pList = nullptr;
    if (::getifaddrs(&pList) != 0) {
        return false;
    }
    bool bFound = false;
    for (ifaddrs* p = pList; p != nullptr && !bFound; p = p->ifa_next) {
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET || (p->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const std::string candidate = p->ifa_name;
        if (ReadLine("/sys/class/net/" + candidate + "/operstate") != "up" ||
            ReadLine("/sys/class/net/" + candidate + "/type") != "1") {
            continue;
        }
        name = candidate;
        std::memcpy(&nAddress, &reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr, 4);
        bFound = true;
    }
    ::freeifaddrs(pList);
    return bFound;
}

TEST(GetMACAddress, MachineAddressGivesItsInterfaceHardwareAddress)
{
    std::string name;
    std::uint32_t nAddress = 0;
    if (!FindMachineInterface(name, nAddress)) {
        GTEST_SKIP() << "no up Ethernet interface with an IPv4 address";
    }
    std::uint64_t nMac = 0;
    ASSERT_TRUE(ombrix::platform::network::GetMACAddress(nAddress, nMac));
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>(nMac & 0xFF),
                  static_cast<unsigned>((nMac >> 8) & 0xFF), static_cast<unsigned>((nMac >> 16) & 0xFF),
                  static_cast<unsigned>((nMac >> 24) & 0xFF), static_cast<unsigned>((nMac >> 32) & 0xFF),
                  static_cast<unsigned>((nMac >> 40) & 0xFF));
    EXPECT_EQ(text, ReadLine("/sys/class/net/" + name + "/address"));
    EXPECT_EQ(nMac >> 48, 0u);
}

}  // namespace

std::uint32_t IPv4(const char* text)
{
    return ombrix::sockets::GetIPAddress(asio::ip::make_address(text));
}

TEST(AddressRanges, PrivateAddresses)
{
    struct Case {
        const char* text;
        bool bPrivate;
    };
    const Case cases[] = {
        {"10.0.0.0", true},         {"10.255.255.255", true}, {"172.16.0.0", true},      {"172.31.255.255", true},
        {"192.168.0.1", true},      {"127.0.0.1", false},     {"172.15.255.255", false}, {"172.32.0.0", false},
        {"192.169.0.1", false},     {"11.0.0.1", false},      {"8.8.8.8", false},        {"0.0.0.0", false},
        {"255.255.255.255", false}, {"169.254.1.1", false},   {"100.64.0.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ombrix::platform::network::IsPrivateIPv4Address(IPv4(c.text)), c.bPrivate) << c.text;
        EXPECT_EQ(ombrix::platform::network::FormatIPv4Address(IPv4(c.text)), c.text);
    }
}

NetworkAdapter Network(const char* name, bool bRunning, std::vector<std::pair<const char*, const char*>> networks,
                       std::vector<const char*> broadcasts)
{
    NetworkAdapter adapter;
    adapter.strName = name;
    adapter.bRunning = bRunning;
    for (const auto& network : networks) {
        adapter.vIPv4Addresses.push_back(IPv4(network.first));
        adapter.vIPv4Netmasks.push_back(IPv4(network.second));
    }
    for (const char* broadcast : broadcasts) {
        adapter.vIPv4Broadcasts.push_back(IPv4(broadcast));
    }
    return adapter;
}

// A school on public addresses (198.51.100.0/24), a private network whose
// adapter is down, a point-to-point link, and loopback.
std::vector<NetworkAdapter> SchoolAdapters()
{
    return {
        Network("lo", true, {{"127.0.0.1", "255.0.0.0"}}, {}),
        Network("eth0", true, {{"198.51.100.23", "255.255.255.0"}}, {"198.51.100.255"}),
        Network("wlan0", false, {{"10.9.0.5", "255.255.0.0"}}, {"10.9.255.255"}),
        Network("tun0", true, {{"203.0.113.9", "255.255.255.255"}}, {}),
    };
}

TEST(AddressRanges, TheLocalNetwork)
{
    struct Case {
        const char* text;
        bool bLocal;          // with the school's adapters
        bool bLocalByRanges;  // with no adapter known
    };
    const Case cases[] = {
        // The fixed ranges.
        {"127.0.0.1", true, true},
        {"127.8.9.10", true, true},
        {"10.0.0.1", true, true},
        {"10.255.255.255", true, true},  // no adapter is on 10.0.0.0/8
        {"172.16.0.1", true, true},
        {"172.31.255.254", true, true},
        {"192.168.1.10", true, true},
        {"169.254.7.7", true, true},
        {"100.64.0.1", true, true},
        {"100.127.255.254", true, true},
        // The subnets this machine is on, its own addresses included.
        {"198.51.100.7", true, false},
        {"198.51.100.23", true, false},
        {"203.0.113.9", true, false},
        {"10.9.200.1", true, true},
        // Routed public addresses, and the edges of the ranges.
        {"203.0.113.10", false, false},
        {"198.51.101.7", false, false},
        {"8.8.8.8", false, false},
        {"100.63.255.255", false, false},
        {"100.128.0.1", false, false},
        {"172.15.255.255", false, false},
        {"172.32.0.0", false, false},
        {"192.169.0.1", false, false},
        {"169.253.0.1", false, false},
        {"11.0.0.1", false, false},
        {"126.0.0.1", false, false},
        // Broadcast and multicast, and no address at all.
        {"198.51.100.255", false, false},
        {"10.9.255.255", false, true},  // only the adapter says it is a broadcast
        {"255.255.255.255", false, false},
        {"224.0.0.1", false, false},
        {"239.255.255.250", false, false},
        {"0.0.0.0", false, false},
    };
    const std::vector<NetworkAdapter> adapters = SchoolAdapters();
    for (const Case& c : cases) {
        EXPECT_EQ(ombrix::platform::network::IsLocalNetworkAddress(IPv4(c.text), adapters), c.bLocal) << c.text;
        EXPECT_EQ(ombrix::platform::network::IsLocalNetworkAddress(IPv4(c.text), {}), c.bLocalByRanges) << c.text;
    }
}

TEST(AddressRanges, EveryAddressOfThisMachineIsLocal)
{
    std::vector<std::uint32_t> vAddresses;
    std::vector<std::uint32_t> vBroadcasts;
    ASSERT_TRUE(ombrix::platform::network::GetLocalIPv4Addresses(vAddresses, vBroadcasts));
    for (std::uint32_t nAddress : vAddresses) {
        EXPECT_TRUE(ombrix::platform::network::IsLocalNetworkAddress(nAddress))
            << ombrix::platform::network::FormatIPv4Address(nAddress);
    }
    for (std::uint32_t nBroadcast : vBroadcasts) {
        EXPECT_FALSE(ombrix::platform::network::IsLocalNetworkAddress(nBroadcast))
            << ombrix::platform::network::FormatIPv4Address(nBroadcast);
    }
}

TEST(AddressRanges, BroadcastTargetsAreThoseOfRunningBroadcastAdapters)
{
    std::vector<NetworkAdapter> adapters = SchoolAdapters();
    // A second address on the school's network, and a second network.
    adapters[1].vIPv4Addresses.push_back(IPv4("198.51.100.24"));
    adapters[1].vIPv4Netmasks.push_back(IPv4("255.255.255.0"));
    adapters[1].vIPv4Broadcasts = {IPv4("198.51.100.255"), IPv4("198.51.100.255"), IPv4("192.168.7.255")};
    adapters.push_back(Network("eth1", true, {{"10.1.0.2", "255.255.255.0"}}, {"10.1.0.255"}));
    EXPECT_EQ(ombrix::platform::network::GetBroadcastTargets(adapters),
              (std::vector<std::uint32_t>{IPv4("198.51.100.255"), IPv4("192.168.7.255"), IPv4("10.1.0.255")}));
    EXPECT_TRUE(ombrix::platform::network::GetBroadcastTargets({}).empty());
}

TEST(AddressRanges, LocalAddressesHoldLoopback)
{
    std::vector<std::uint32_t> vAddresses;
    std::vector<std::uint32_t> vBroadcasts;
    ASSERT_TRUE(ombrix::platform::network::GetLocalIPv4Addresses(vAddresses, vBroadcasts));
    EXPECT_NE(std::find(vAddresses.begin(), vAddresses.end(), 0x0100007Fu), vAddresses.end());
    // Loopback has no broadcast address.
    EXPECT_EQ(std::find(vBroadcasts.begin(), vBroadcasts.end(), 0xFFFFFF7Fu), vBroadcasts.end());
}
