#include "session/sockets/OmbrixAsioHelpers.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::sockets {

std::uint32_t GetIPAddress(const boost::asio::ip::address& address)
{
    try {
        if (!address.is_v4()) {
            OMBRIX_LOG(2, "ombrix::sockets::GetIPAddress - can't handle v6 socket type.");
            return 0;
        }
        const boost::asio::ip::address_v4::bytes_type bytes = address.to_v4().to_bytes();
        return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
               (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    OMBRIX_CATCH_ALL(return 0;)
}

std::string GetEndpointString(const boost::asio::ip::address& address, std::uint16_t nPort)
{
    try {
        return address.to_string() + ":" + std::to_string(nPort);
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

boost::asio::ip::address_v4 MakeAddressV4(std::uint32_t nAddress)
{
    const boost::asio::ip::address_v4::bytes_type bytes = {
        static_cast<unsigned char>(nAddress & 0xFF), static_cast<unsigned char>((nAddress >> 8) & 0xFF),
        static_cast<unsigned char>((nAddress >> 16) & 0xFF), static_cast<unsigned char>((nAddress >> 24) & 0xFF)};
    return boost::asio::ip::address_v4(bytes);
}

}  // namespace ombrix::sockets
