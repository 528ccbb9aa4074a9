#pragma once
#include <cstdint>
#include <string>

namespace ombrix::sockets {

enum class SocketState : std::int32_t {
    eOpen = 0,        // a datagram socket is open; TCP never uses it
    eConnecting = 1,
    eConnected = 2,
    eClosing = 3,     // Close was called, the close step is pending
    eClosed = 4,      // new socket, and after the close step
};

// "eOpen" ... "eClosed", or "Unknown".
std::string SocketStateToString(std::int32_t state);

}  // namespace ombrix::sockets
