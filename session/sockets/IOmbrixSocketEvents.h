#pragma once
// What a socket tells its owner. Called on I/O threads; an implementation does
// little there (parse, queue, return) and never blocks.
//
// A sink answers the events of its own kind of socket: connects, framing and
// write completions are a stream socket's, the periodic timer a datagram
// socket's. What a sink leaves alone answers here as a sink that takes no
// part in it; every sink takes the data and the failures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/sockets/OmbrixErrorCodes.h"
#include "session/messages/OmbrixNetworkErrors.h"

namespace ombrix::messages { class COmbrixEventNetworkError; }
namespace ombrix::messages { class IOmbrixStorage; }

namespace ombrix::sockets {

class COmbrixBaseSocket;

class IOmbrixSocketEvents {
public:
    // The most bytes one read of a stream socket holds: a message larger than
    // this cannot be received whole.
    static constexpr std::uint32_t kMaxReadSize = 2097152;

    virtual ~IOmbrixSocketEvents() = default;

    // After an outgoing connect succeeded; clearing the flag keeps the socket
    // from reading on this connection.
    virtual void OnConnected(bool& /*bKeepReceiving*/) {}
    // Bytes still wanted by the current message, given what the current read
    // holds from the buffer's first byte; 0 ends the read. The buffer holds at
    // least those bytes; its size says nothing about the largest message.
    virtual std::uint32_t GetBytesNeeded(std::uint32_t /*nBytesReceived*/, std::vector<std::uint8_t>& /*vBuffer*/)
    {
        return 0;
    }
    // The buffer is reused after the call returns.
    virtual bool OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                                const std::shared_ptr<COmbrixBaseSocket>& spSocket) = 0;
    virtual bool OnSent(std::uint32_t /*nBytes*/, const std::shared_ptr<ombrix::messages::IOmbrixStorage>& /*spStorage*/) { return true; }
    virtual void OnTimer() {}
    // The socket changes no state on a failure: closing is the owner's call.
    virtual bool OnNetworkError(ombrix::messages::NetworkErrorCategory eCategory, ErrorCode eCode, std::string& strText) = 0;
};

// The network-error event (made by the message factory) through which a sink
// passes a failure up; empty when none can be made.
std::shared_ptr<ombrix::messages::COmbrixEventNetworkError> MakeNetworkErrorEvent(ombrix::messages::NetworkErrorSource eSource,
                                                                ombrix::messages::NetworkErrorCategory eCategory, ErrorCode eCode,
                                                                const std::string& strText,
                                                                std::uint16_t nGeneratorUserId = 0);

}  // namespace ombrix::sockets
