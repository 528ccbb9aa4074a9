#pragma once
// The network error codes reported to socket owners, and the mapping of what
// the I/O library reports onto them.
#include <cstdint>
#include <string>

#include <boost/system/error_code.hpp>

namespace ombrix::sockets {

enum class ErrorCode : std::int32_t {
    eUnknown = -1,
    eSuccess = 0,
    eAccessDenied = 1,
    eAddressFamilyNotSupported = 2,
    eAddressInUse = 3,
    eAlreadyConnected = 4,
    eAlreadyStarted = 5,
    eBrokenPipe = 6,
    eConnectionAborted = 7,
    eConnectionRefused = 8,
    eConnectionReset = 9,
    eBadDescriptor = 10,
    eFault = 11,
    eHostUnreachable = 12,
    eInProgress = 13,
    eInterrupted = 14,
    eInvalidArgument = 15,
    eMessageSize = 16,
    eNameTooLong = 17,
    eNetworkDown = 18,
    eNetworkReset = 19,
    eNetworkUnreachable = 20,
    eNoDescriptors = 21,
    eNoBufferSpace = 22,
    eNoMemory = 23,
    eNoPermission = 24,
    eNoProtocolOption = 25,
    eNoSuchDevice = 26,
    eNotConnected = 27,
    eNotSocket = 28,
    eOperationAborted = 29,
    eOperationNotSupported = 30,
    eShutDown = 31,
    eTimedOut = 32,
    eTryAgain = 33,
    eWouldBlock = 34,
    eHostNotFound = 35,
    eHostNotFoundTryAgain = 36,
    eNoData = 37,
    eNoRecovery = 38,
    eServiceNotFound = 39,
    eSocketTypeNotSupported = 40,
    eAlreadyOpen = 41,
    eEOF = 42,
    eNotFound = 43,
    eFDSetFailure = 44,
    eLocalConnectionAborted = 45,
};

// "ErrorCode::<name>", or "ErrorCode::Unknown" outside -1..45.
std::string ErrorCodeToString(std::int32_t code);

// The codes that mean the connection is gone, whatever operation met them:
// a broken pipe, an aborted or reset connection, the peer's end of file.
bool IsConnectionGone(ErrorCode code);

// Maps an error of the I/O library to its code. text is replaced by the
// error's message where the error is known; an unknown value of a known
// category gets " - error code <value>" appended. A zero value leaves text as
// it is and gives eSuccess.
ErrorCode GetErrorCode(const boost::system::error_code& error, std::string& text);

}  // namespace ombrix::sockets
