#include "session/sockets/OmbrixErrorCodes.h"

#include <cerrno>
#include <netdb.h>

#include <boost/asio/error.hpp>

#include "session/sockets/OmbrixSocketState.h"

namespace ombrix::sockets {

namespace {

const char* const kErrorCodeNames[] = {
    "eUnknown",
    "eSuccess",
    "eAccessDenied",
    "eAddressFamilyNotSupported",
    "eAddressInUse",
    "eAlreadyConnected",
    "eAlreadyStarted",
    "eBrokenPipe",
    "eConnectionAborted",
    "eConnectionRefused",
    "eConnectionReset",
    "eBadDescriptor",
    "eFault",
    "eHostUnreachable",
    "eInProgress",
    "eInterrupted",
    "eInvalidArgument",
    "eMessageSize",
    "eNameTooLong",
    "eNetworkDown",
    "eNetworkReset",
    "eNetworkUnreachable",
    "eNoDescriptors",
    "eNoBufferSpace",
    "eNoMemory",
    "eNoPermission",
    "eNoProtocolOption",
    "eNoSuchDevice",
    "eNotConnected",
    "eNotSocket",
    "eOperationAborted",
    "eOperationNotSupported",
    "eShutDown",
    "eTimedOut",
    "eTryAgain",
    "eWouldBlock",
    "eHostNotFound",
    "eHostNotFoundTryAgain",
    "eNoData",
    "eNoRecovery",
    "eServiceNotFound",
    "eSocketTypeNotSupported",
    "eAlreadyOpen",
    "eEOF",
    "eNotFound",
    "eFDSetFailure",
    "eLocalConnectionAborted",
};

// The errno values the I/O library reports on this system. EAGAIN and
// EWOULDBLOCK are one value here; a socket that would block is what it means.
bool MapSystemError(int value, ErrorCode& code)
{
    switch (value) {
    case EACCES: code = ErrorCode::eAccessDenied; return true;
    case EAFNOSUPPORT: code = ErrorCode::eAddressFamilyNotSupported; return true;
    case EADDRINUSE: code = ErrorCode::eAddressInUse; return true;
    case EISCONN: code = ErrorCode::eAlreadyConnected; return true;
    case EALREADY: code = ErrorCode::eAlreadyStarted; return true;
    case EPIPE: code = ErrorCode::eBrokenPipe; return true;
    case ECONNABORTED: code = ErrorCode::eConnectionAborted; return true;
    case ECONNREFUSED: code = ErrorCode::eConnectionRefused; return true;
    case ECONNRESET: code = ErrorCode::eConnectionReset; return true;
    case EBADF: code = ErrorCode::eBadDescriptor; return true;
    case EFAULT: code = ErrorCode::eFault; return true;
    case EHOSTUNREACH: code = ErrorCode::eHostUnreachable; return true;
    case EINPROGRESS: code = ErrorCode::eInProgress; return true;
    case EINTR: code = ErrorCode::eInterrupted; return true;
    case EINVAL: code = ErrorCode::eInvalidArgument; return true;
    case EMSGSIZE: code = ErrorCode::eMessageSize; return true;
    case ENAMETOOLONG: code = ErrorCode::eNameTooLong; return true;
    case ENETDOWN: code = ErrorCode::eNetworkDown; return true;
    case ENETRESET: code = ErrorCode::eNetworkReset; return true;
    case ENETUNREACH: code = ErrorCode::eNetworkUnreachable; return true;
    case EMFILE: code = ErrorCode::eNoDescriptors; return true;
    case ENOBUFS: code = ErrorCode::eNoBufferSpace; return true;
    case ENOMEM: code = ErrorCode::eNoMemory; return true;
    case EPERM: code = ErrorCode::eNoPermission; return true;
    case ENOPROTOOPT: code = ErrorCode::eNoProtocolOption; return true;
    case ENODEV: code = ErrorCode::eNoSuchDevice; return true;
    case ENOTCONN: code = ErrorCode::eNotConnected; return true;
    case ENOTSOCK: code = ErrorCode::eNotSocket; return true;
    case ECANCELED: code = ErrorCode::eOperationAborted; return true;
    case EOPNOTSUPP: code = ErrorCode::eOperationNotSupported; return true;
    case ESHUTDOWN: code = ErrorCode::eShutDown; return true;
    case ETIMEDOUT: code = ErrorCode::eTimedOut; return true;
    case EWOULDBLOCK: code = ErrorCode::eWouldBlock; return true;
    default: return false;
    }
}

// Name look-ups report through their own categories here.
bool MapNetdbError(int value, ErrorCode& code)
{
    switch (value) {
    case HOST_NOT_FOUND: code = ErrorCode::eHostNotFound; return true;
    case TRY_AGAIN: code = ErrorCode::eHostNotFoundTryAgain; return true;
    case NO_DATA: code = ErrorCode::eNoData; return true;
    case NO_RECOVERY: code = ErrorCode::eNoRecovery; return true;
    default: return false;
    }
}

bool MapAddrinfoError(int value, ErrorCode& code)
{
    switch (value) {
    case EAI_SERVICE: code = ErrorCode::eServiceNotFound; return true;
    case EAI_SOCKTYPE: code = ErrorCode::eSocketTypeNotSupported; return true;
    default: return false;
    }
}

ErrorCode MapKnownCategory(const boost::system::error_code& error, std::string& text,
                           bool (*map)(int, ErrorCode&))
{
    text = error.message();
    ErrorCode code = ErrorCode::eUnknown;
    if (map(error.value(), code)) {
        return code;
    }
    text += " - error code " + std::to_string(error.value());
    return ErrorCode::eUnknown;
}

}  // namespace

bool IsConnectionGone(ErrorCode code)
{
    switch (code) {
    case ErrorCode::eBrokenPipe:
    case ErrorCode::eConnectionAborted:
    case ErrorCode::eConnectionReset:
    case ErrorCode::eEOF:
    case ErrorCode::eLocalConnectionAborted:
        return true;
    default:
        return false;
    }
}

std::string ErrorCodeToString(std::int32_t code)
{
    if (code < -1 || code > 45) {
        return "ErrorCode::Unknown";
    }
    return std::string("ErrorCode::") + kErrorCodeNames[code + 1];
}

std::string SocketStateToString(std::int32_t state)
{
    switch (state) {
    case 0: return "eOpen";
    case 1: return "eConnecting";
    case 2: return "eConnected";
    case 3: return "eClosing";
    case 4: return "eClosed";
    default: return "Unknown";
    }
}

ErrorCode GetErrorCode(const boost::system::error_code& error, std::string& text)
{
    if (error.value() == 0) {
        return ErrorCode::eSuccess;
    }
    const boost::system::error_category& category = error.category();
    if (category == boost::system::system_category()) {
        return MapKnownCategory(error, text, MapSystemError);
    }
    if (category == boost::asio::error::get_netdb_category()) {
        return MapKnownCategory(error, text, MapNetdbError);
    }
    if (category == boost::asio::error::get_addrinfo_category()) {
        return MapKnownCategory(error, text, MapAddrinfoError);
    }
    if (category == boost::asio::error::get_misc_category()) {
        switch (error.value()) {
        case boost::asio::error::already_open:
            text = "Already open";
            return ErrorCode::eAlreadyOpen;
        case boost::asio::error::eof:
            text = "End of file";
            return ErrorCode::eEOF;
        case boost::asio::error::not_found:
            text = "Element not found";
            return ErrorCode::eNotFound;
        case boost::asio::error::fd_set_failure:
            text = "The descriptor does not fit into the select call's fd_set";
            return ErrorCode::eFDSetFailure;
        default:
            text += " - error code " + std::to_string(error.value());
            return ErrorCode::eUnknown;
        }
    }
    return ErrorCode::eUnknown;
}

}  // namespace ombrix::sockets
