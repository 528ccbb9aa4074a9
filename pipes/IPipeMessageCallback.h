#pragma once
// The handler of the broker pipe's requests, implemented by the pipe's owner.
#include <sys/types.h>

#include <cstdint>

namespace ombrix::pipes {

class IPipeMessageCallback {
public:
    virtual ~IPipeMessageCallback() = default;

    // One request, on the server's listening thread, one at a time. `size` is
    // the payload size the request claims; `data` holds the `received` payload
    // bytes that actually arrived (null when none), which may be fewer than
    // claimed: a handler reads no further, and answers 87 when it needs more.
    // Answers a Win32 code, 0 for success.
    virtual std::uint32_t OnMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                    std::uint32_t received) = 0;

    // The same request, with the requester's process as the kernel recorded
    // it when the client connected (0 when unknown). The server calls this
    // one; owners that must know who asks override it.
    virtual std::uint32_t OnPeerMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                        std::uint32_t received, pid_t peerProcess)
    {
        return OnMessage(id, size, data, received);
    }
};

}  // namespace ombrix::pipes
