#include "platform/trayshutdown/OmbrixTrayShutdown.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using ombrix::platform::base::CUniqueFd;

namespace ombrix::platform::trayshutdown {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kConfirmation = 1;
constexpr std::size_t kMessageSize = sizeof kTrayShutdownMessage - 1;

bool ToAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool PeerCredentials(int fd, ucred& credentials)
{
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials;
}

// Waits for `events` on fd until `deadline`: 0, ETIMEDOUT or an errno value.
int WaitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return ETIMEDOUT;
        }
        pollfd wait {fd, events, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) {
            return 0;
        }
        if (ready < 0 && errno != EINTR) {
            return errno;
        }
    }
}

}  // namespace

std::string TrayShutdownPath(const std::string& userRuntimeFolder, uid_t user)
{
    const std::string folder =
        !userRuntimeFolder.empty() && userRuntimeFolder.front() == '/' ? userRuntimeFolder
                                                                       : "/run/user/" + std::to_string(user);
    return folder + "/ombrix/OmbrixStudentTray";
}

int SendTrayShutdown(const std::string& path, uid_t listener, std::chrono::milliseconds timeout,
                     pid_t listenerProcess)
{
    const auto deadline = Clock::now() + timeout;
    sockaddr_un address {};
    if (!ToAddress(path, address)) {
        return ENAMETOOLONG;
    }
    CUniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.Valid()) {
        return errno;
    }
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            return errno;
        }
        if (const int waited = WaitFor(socket.Get(), POLLOUT, deadline); waited != 0) {
            return waited;
        }
    }
    // The path lies in a folder the user controls: whatever it leads to, only
    // a socket held by that user hears from us.
    ucred peer {};
    if (!PeerCredentials(socket.Get(), peer)) {
        return errno != 0 ? errno : EACCES;
    }
    if (peer.uid != listener || (listenerProcess > 0 && peer.pid != listenerProcess)) {
        return EACCES;
    }
    if (::send(socket.Get(), kTrayShutdownMessage, kMessageSize, MSG_NOSIGNAL) != static_cast<ssize_t>(kMessageSize)) {
        return errno != 0 ? errno : EIO;
    }
    while (true) {
        if (const int waited = WaitFor(socket.Get(), POLLIN, deadline); waited != 0) {
            return waited;
        }
        char answer = 0;
        const ssize_t got = ::recv(socket.Get(), &answer, sizeof answer, 0);
        if (got == 1) {
            return answer == kConfirmation ? 0 : EBADMSG;
        }
        if (got == 0) {
            return EPIPE;
        }
        if (errno != EINTR && errno != EAGAIN) {
            return errno;
        }
    }
}

CTrayShutdownListener::~CTrayShutdownListener()
{
    Close();
}

int CTrayShutdownListener::Open(const std::string& path)
{
    Close();
    sockaddr_un address {};
    if (!ToAddress(path, address)) {
        return ENAMETOOLONG;
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return EINVAL;
    }
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return EPERM;
    }
    CUniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.Valid()) {
        return errno;
    }
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0 && S_ISSOCK(old.st_mode)) {
        ::unlink(path.c_str());
    }
    const mode_t before = ::umask(0177);
    const int bound = ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(before);
    if (bound != 0) {
        return bindError;
    }
    if (::listen(socket.Get(), 4) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    m_fd = std::move(socket);
    m_path = path;
    return 0;
}

void CTrayShutdownListener::Close()
{
    if (m_fd.Valid()) {
        ::unlink(m_path.c_str());
        m_fd.Reset();
        m_path.clear();
    }
}

int CTrayShutdownListener::Receive(uid_t broker, std::chrono::milliseconds timeout)
{
    if (!m_fd.Valid()) {
        return EBADF;
    }
    const auto deadline = Clock::now() + timeout;
    CUniqueFd client;
    while (!client.Valid()) {
        client = CUniqueFd(::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (client.Valid()) {
            break;
        }
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            return errno;
        }
        if (const int waited = WaitFor(m_fd.Get(), POLLIN, deadline); waited != 0) {
            return waited;
        }
    }
    ucred peer {};
    if (!PeerCredentials(client.Get(), peer) || (peer.uid != 0 && peer.uid != broker)) {
        return EACCES;
    }
    char message[kMessageSize + 1] = {};
    while (true) {
        if (const int waited = WaitFor(client.Get(), POLLIN, deadline); waited != 0) {
            return waited;
        }
        // One byte more than the message: a longer one shows as truncated.
        const ssize_t got = ::recv(client.Get(), message, sizeof message, MSG_TRUNC);
        if (got >= 0) {
            if (static_cast<std::size_t>(got) != kMessageSize ||
                std::memcmp(message, kTrayShutdownMessage, kMessageSize) != 0) {
                return EBADMSG;
            }
            break;
        }
        if (errno != EINTR && errno != EAGAIN) {
            return errno;
        }
    }
    ::send(client.Get(), &kConfirmation, 1, MSG_NOSIGNAL);
    return 0;
}

}  // namespace ombrix::platform::trayshutdown
