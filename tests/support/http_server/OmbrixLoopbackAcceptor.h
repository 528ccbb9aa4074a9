#pragma once
// Binds an acceptor to 127.0.0.1 on an ephemeral port, for the loopback
// servers of the tests.
#include <cstdint>

#include <boost/asio/ip/tcp.hpp>

namespace ombrix::test {

// The port bound, listening when asked; 0 when any step failed.
inline std::uint16_t BindLoopback(boost::asio::ip::tcp::acceptor& acceptor, bool bListen)
{
    namespace asio = boost::asio;
    boost::system::error_code ec;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec && bListen) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        return 0;
    }
    const std::uint16_t port = acceptor.local_endpoint(ec).port();
    return ec ? 0 : port;
}

}  // namespace ombrix::test
