#pragma once
// TCP on 127.0.0.1 for tests of what lets a connection through: a listener
// on a port of its own, and the outcome of a connect to it, by this process
// or by another user.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/OmbrixRunAs.h"

namespace ombrix::test {

// Listens on a free loopback port; port stays 0 when it could not.
struct LoopbackListener {
    int fd = -1;
    std::uint16_t port = 0;
    LoopbackListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 16) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~LoopbackListener()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
};

// 0 when a TCP connect to the loopback port succeeds, else its errno.
inline int ConnectToLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// The same connect made as user 65534, from a child process of that user;
// -1 when the child gave no answer.
inline int ConnectToLoopbackAsNobody(std::uint16_t port)
{
    const auto answer = RunAsUser(kNobodyUser, kNobodyGroup, [&] { return std::to_string(ConnectToLoopback(port)); });
    return answer ? std::atoi(answer->c_str()) : -1;
}

}  // namespace ombrix::test
