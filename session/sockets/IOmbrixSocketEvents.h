#pragma once
// What a socket tells its owner. Called on I/O threads; an implementation does
// little there (parse, queue, return) and never blocks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OmbrixErrorCodes.h"
#include "OmbrixNetworkErrors.h"

class COmbrixBaseSocket;
class IOmbrixStorage;

class IOmbrixSocketEvents {
public:
    // The most bytes one read of a stream socket holds: a message larger than
    // this cannot be received whole.
    static constexpr std::uint32_t kMaxReadSize = 2097152;

    virtual ~IOmbrixSocketEvents() = default;

    // After an outgoing connect succeeded; clearing the flag keeps the socket
    // from reading on this connection.
    virtual void OnConnected(bool& bKeepReceiving) = 0;
    // Bytes still wanted by the current message, given what the current read
    // holds from the buffer's first byte; 0 ends the read. The buffer holds at
    // least those bytes; its size says nothing about the largest message.
    virtual std::uint32_t GetBytesNeeded(std::uint32_t nBytesReceived, std::vector<std::uint8_t>& vBuffer) = 0;
    // The buffer is reused after the call returns.
    virtual bool OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                                const std::shared_ptr<COmbrixBaseSocket>& spSocket) = 0;
    virtual bool OnSent(std::uint32_t nBytes, const std::shared_ptr<IOmbrixStorage>& spStorage) = 0;
    virtual void OnTimer() = 0;
    // The socket changes no state on a failure: closing is the owner's call.
    virtual bool OnNetworkError(NetworkErrorCategory eCategory, ErrorCode eCode, std::string& strText) = 0;
};
