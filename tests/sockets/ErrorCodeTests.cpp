// Error codes, their texts and the mapping of what the I/O library reports.
#include <cerrno>
#include <cstring>
#include <netdb.h>

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include "session/sockets/OmbrixErrorCodes.h"
#include "session/messages/OmbrixNetworkErrors.h"
#include "session/sockets/OmbrixSocketState.h"

using ombrix::sockets::GetErrorCode;
using ombrix::sockets::ErrorCode;

namespace {

using boost::system::error_code;
namespace asio = boost::asio;

TEST(ErrorCodeText, TableEndsAndOutsideValues)
{
    struct Case {
        std::int32_t nCode;
        const char* text;
    };
    for (const Case& c : {Case{-2, "ErrorCode::Unknown"}, Case{-1, "ErrorCode::eUnknown"},
                          Case{0, "ErrorCode::eSuccess"}, Case{1, "ErrorCode::eAccessDenied"},
                          Case{34, "ErrorCode::eWouldBlock"}, Case{42, "ErrorCode::eEOF"},
                          Case{45, "ErrorCode::eLocalConnectionAborted"}, Case{46, "ErrorCode::Unknown"}}) {
        EXPECT_EQ(ombrix::sockets::ErrorCodeToString(c.nCode), c.text) << c.nCode;
    }
}

TEST(SocketStateText, NamesWithoutPrefix)
{
    const char* const names[] = {"eOpen", "eConnecting", "eConnected", "eClosing", "eClosed", "Unknown"};
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(ombrix::sockets::SocketStateToString(i), names[i]);
    }
    EXPECT_EQ(ombrix::sockets::SocketStateToString(-1), "Unknown");
}

TEST(NetworkErrorCategoryText, UsedByTheErrorLine)
{
    EXPECT_EQ(ombrix::messages::NetworkErrorCategoryToString(1), "NetworkErrorCategory::eSend");
    EXPECT_EQ(ombrix::messages::NetworkErrorCategoryToString(9), "NetworkErrorCategory::eSendTimedOut");
    EXPECT_EQ(ombrix::messages::NetworkErrorCategoryToString(0), "NetworkErrorCategory::Unknown");
    EXPECT_EQ(ombrix::messages::NetworkErrorCategoryToString(10), "NetworkErrorCategory::Unknown");
}

TEST(GetErrorCode, SystemErrorsOfThisPlatform)
{
    struct Case {
        int value;
        ErrorCode eCode;
    };
    const Case cases[] = {
        {EACCES, ErrorCode::eAccessDenied},       {EADDRINUSE, ErrorCode::eAddressInUse},
        {EPIPE, ErrorCode::eBrokenPipe},          {ECONNABORTED, ErrorCode::eConnectionAborted},
        {ECONNREFUSED, ErrorCode::eConnectionRefused}, {ECONNRESET, ErrorCode::eConnectionReset},
        {EBADF, ErrorCode::eBadDescriptor},       {EHOSTUNREACH, ErrorCode::eHostUnreachable},
        {EINVAL, ErrorCode::eInvalidArgument},    {ENETUNREACH, ErrorCode::eNetworkUnreachable},
        {EMFILE, ErrorCode::eNoDescriptors},      {EPERM, ErrorCode::eNoPermission},
        {ENOTCONN, ErrorCode::eNotConnected},     {ECANCELED, ErrorCode::eOperationAborted},
        {ETIMEDOUT, ErrorCode::eTimedOut},        {EWOULDBLOCK, ErrorCode::eWouldBlock},
        {ESHUTDOWN, ErrorCode::eShutDown},        {EMSGSIZE, ErrorCode::eMessageSize},
    };
    for (const Case& c : cases) {
        std::string text;
        const error_code error(c.value, boost::system::system_category());
        EXPECT_EQ(ombrix::sockets::GetErrorCode(error, text), c.eCode) << c.value;
        EXPECT_EQ(text, error.message()) << c.value;
    }
    // What the library reports for its own names is the same mapping.
    std::string text;
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::operation_aborted, text), ErrorCode::eOperationAborted);
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::connection_refused, text), ErrorCode::eConnectionRefused);
}

TEST(GetErrorCode, UnknownValuesCarryTheirNumber)
{
    std::string text;
    const error_code unknownSystem(ENOENT, boost::system::system_category());
    EXPECT_EQ(ombrix::sockets::GetErrorCode(unknownSystem, text), ErrorCode::eUnknown);
    EXPECT_EQ(text, unknownSystem.message() + " - error code " + std::to_string(ENOENT));

    std::string miscText;
    EXPECT_EQ(ombrix::sockets::GetErrorCode(error_code(9, asio::error::get_misc_category()), miscText), ErrorCode::eUnknown);
    EXPECT_EQ(miscText, " - error code 9");

    std::string negative;
    EXPECT_EQ(ombrix::sockets::GetErrorCode(error_code(-5, boost::system::system_category()), negative), ErrorCode::eUnknown);
    EXPECT_NE(negative.find(" - error code -5"), std::string::npos);
}

TEST(GetErrorCode, MiscellaneousErrorsReplaceTheText)
{
    struct Case {
        int value;
        ErrorCode eCode;
        const char* text;
    };
    for (const Case& c : {Case{1, ErrorCode::eAlreadyOpen, "Already open"}, Case{2, ErrorCode::eEOF, "End of file"},
                          Case{3, ErrorCode::eNotFound, "Element not found"},
                          Case{4, ErrorCode::eFDSetFailure,
                               "The descriptor does not fit into the select call's fd_set"}}) {
        std::string text = "previous";
        EXPECT_EQ(ombrix::sockets::GetErrorCode(error_code(c.value, asio::error::get_misc_category()), text), c.eCode);
        EXPECT_EQ(text, c.text);
    }
}

TEST(GetErrorCode, NameLookUpErrors)
{
    std::string text;
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::host_not_found, text), ErrorCode::eHostNotFound);
    EXPECT_EQ(text, error_code(asio::error::host_not_found).message());
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::host_not_found_try_again, text), ErrorCode::eHostNotFoundTryAgain);
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::no_data, text), ErrorCode::eNoData);
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::no_recovery, text), ErrorCode::eNoRecovery);
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::service_not_found, text), ErrorCode::eServiceNotFound);
    EXPECT_EQ(ombrix::sockets::GetErrorCode(asio::error::socket_type_not_supported, text),
              ErrorCode::eSocketTypeNotSupported);
}

TEST(GetErrorCode, SuccessAndForeignCategoriesLeaveTheText)
{
    std::string empty;
    EXPECT_EQ(ombrix::sockets::GetErrorCode(error_code(), empty), ErrorCode::eSuccess);
    EXPECT_EQ(empty, "");
    std::string kept = "kept";
    EXPECT_EQ(ombrix::sockets::GetErrorCode(error_code(0, asio::error::get_misc_category()), kept), ErrorCode::eSuccess);
    EXPECT_EQ(ombrix::sockets::GetErrorCode(error_code(ECONNRESET, boost::system::generic_category()), kept),
              ErrorCode::eUnknown);
    EXPECT_EQ(kept, "kept");
}

}  // namespace
