#pragma once
// A plain datagram socket standing for another machine on the discovery
// network: bound to a loopback address of its own (127.0.0.2 for a teacher),
// so that the pupil tells it from itself. Independent of the socket layer
// under test; every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::test {

// 127.0.0.x as the system carries IPv4 values: first octet lowest.
constexpr std::uint32_t LoopbackAddress(std::uint8_t last)
{
    return 0x7Fu | (static_cast<std::uint32_t>(last) << 24);
}

struct CDatagram {
    std::vector<std::uint8_t> bytes;
    std::uint32_t nSource = 0;  // first octet lowest
    std::uint16_t nSourcePort = 0;
};

class CUdpTestPeer {
public:
    // Binds nAddress:nPort (0: an ephemeral port) with address reuse, beside a
    // pupil bound to any address on the same port.
    CUdpTestPeer(std::uint32_t nAddress, std::uint16_t nPort)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address = Endpoint(nAddress, nPort);
        m_bBound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~CUdpTestPeer()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CUdpTestPeer(const CUdpTestPeer&) = delete;
    CUdpTestPeer& operator=(const CUdpTestPeer&) = delete;

    bool IsBound() const { return m_bBound; }
    std::uint16_t Port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    bool SendTo(const std::vector<std::uint8_t>& bytes, std::uint32_t nAddress, std::uint16_t nPort)
    {
        sockaddr_in address = Endpoint(nAddress, nPort);
        return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next datagram; false when none came before the deadline.
    bool Receive(CDatagram& datagram, std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(deadline.count())) != 1) {
            return false;
        }
        std::vector<std::uint8_t> buffer(65536);
        sockaddr_in source{};
        socklen_t length = sizeof(source);
        const ssize_t n =
            ::recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &length);
        if (n < 0) {
            return false;
        }
        buffer.resize(static_cast<std::size_t>(n));
        datagram.bytes = std::move(buffer);
        datagram.nSource = source.sin_addr.s_addr;
        datagram.nSourcePort = ntohs(source.sin_port);
        return true;
    }

    // True when a datagram is waiting right now.
    bool HasPending()
    {
        pollfd entry{m_fd, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }

private:
    static sockaddr_in Endpoint(std::uint32_t nAddress, std::uint16_t nPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = nAddress;  // already in network byte order
        address.sin_port = htons(nPort);
        return address;
    }

    int m_fd = -1;
    bool m_bBound = false;
};

// A UDP port free on every loopback address right now: bound, read, released.
inline std::uint16_t FreeUdpPort()
{
    CUdpTestPeer probe(0, 0);
    return probe.Port();
}

}  // namespace ombrix::test
