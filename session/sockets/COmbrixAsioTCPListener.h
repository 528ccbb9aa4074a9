#pragma once
// Accepts TCP connections on one port of every IPv4 address, one accept
// pending at a time. The sink's OnAccept runs outside m_mutex: an owner may
// hold its own lock while it stops the listener, and take that same lock in
// OnAccept. A failed accept (out of descriptors or memory, a connection
// aborted before it was taken) is logged and accepting goes on after a short
// back-off; only the closed acceptor ends the loop.
#include <chrono>
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "session/sockets/COmbrixBaseListener.h"

namespace ombrix::sockets {

class COmbrixAsioTCPSocket;
class COmbrixSocketFactory;

class COmbrixAsioTCPListener : public COmbrixBaseListener,
                               public std::enable_shared_from_this<COmbrixAsioTCPListener> {
public:
    // Accepts on the factory's I/O service, into sockets the factory makes.
    explicit COmbrixAsioTCPListener(std::shared_ptr<COmbrixSocketFactory> spSocketFactory);
    ~COmbrixAsioTCPListener() override;

    bool Start(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler, std::uint16_t nPort,
               std::uint32_t nTimeout) override;
    bool Stop() override;

    // The first wait after a failed accept, and the longest: each failure in
    // a row doubles the wait up to the longest, an accepted connection
    // brings it back to the first.
    static constexpr std::chrono::milliseconds kFirstBackOff{50};
    static constexpr std::chrono::milliseconds kLongestBackOff{1000};

private:
    bool StartAccept();
    void OnAccept(const boost::system::error_code& error, const std::shared_ptr<COmbrixAsioTCPSocket>& spSocket);
    // Under m_mutex.
    void AcceptAfterBackOff();
    void OnBackOffEnded(const boost::system::error_code& error);

    const std::shared_ptr<COmbrixSocketFactory> m_spSocketFactory;
    boost::asio::io_context& m_ioService;
    std::mutex m_mutex;
    std::shared_ptr<boost::asio::ip::tcp::acceptor> m_spAcceptor;
    boost::asio::steady_timer m_backOffTimer;
    std::chrono::milliseconds m_backOff{kFirstBackOff};
    // Set by Stop; an accept or back-off that completes after it starts
    // nothing.
    bool m_bStopped = false;
};

}  // namespace ombrix::sockets
