#pragma once
// Address objects of the I/O library to and from the system's forms.
#include <cstdint>
#include <string>
#include <utility>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>

namespace ombrix::sockets {

// The IPv4 value with the first dotted octet in the lowest-order byte; 0 for
// an IPv6 address.
std::uint32_t GetIPAddress(const boost::asio::ip::address& address);

// "a.b.c.d:port"; empty after a failure.
std::string GetEndpointString(const boost::asio::ip::address& address, std::uint16_t nPort);

// The inverse of GetIPAddress for IPv4 values.
boost::asio::ip::address_v4 MakeAddressV4(std::uint32_t nAddress);

// A completion handler that goes on the work of the handler starting its
// operation (the next piece of a read or a write). An operation that
// completes at once then has its handler run next on the same I/O thread,
// instead of being handed to another one woken for it: the hand-offs of a
// stream of small messages between the threads cost more than the messages.
// Started outside the service's threads it is an ordinary handler.
template <typename Handler>
class CContinuation {
public:
    explicit CContinuation(Handler handler) : m_handler(std::move(handler)) {}

    template <typename... Args>
    void operator()(Args&&... args)
    {
        m_handler(std::forward<Args>(args)...);
    }

    // Found by the I/O library through argument-dependent lookup.
    friend bool asio_handler_is_continuation(CContinuation*) { return true; }

private:
    Handler m_handler;
};

template <typename Handler>
CContinuation<Handler> MakeContinuation(Handler handler)
{
    return CContinuation<Handler>(std::move(handler));
}

}  // namespace ombrix::sockets
