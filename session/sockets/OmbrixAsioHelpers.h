#pragma once
// Address objects of the I/O library to and from the system's forms.
#include <cstdint>
#include <string>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>

namespace ombrix {

// The IPv4 value with the first dotted octet in the lowest-order byte; 0 for
// an IPv6 address.
std::uint32_t GetIPAddress(const boost::asio::ip::address& address);

// "a.b.c.d:port"; empty after a failure.
std::string GetEndpointString(const boost::asio::ip::address& address, std::uint16_t nPort);

// The inverse of GetIPAddress for IPv4 values.
boost::asio::ip::address_v4 MakeAddressV4(std::uint32_t nAddress);

}  // namespace ombrix
