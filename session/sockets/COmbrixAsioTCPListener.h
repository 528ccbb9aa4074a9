#pragma once
// Accepts TCP connections on one port of every IPv4 address, one accept
// pending at a time. The sink's OnAccept runs outside m_mutex: an owner may
// hold its own lock while it stops the listener, and take that same lock in
// OnAccept.
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "COmbrixBaseListener.h"

class COmbrixAsioTCPSocket;

class COmbrixAsioTCPListener : public COmbrixBaseListener,
                               public std::enable_shared_from_this<COmbrixAsioTCPListener> {
public:
    explicit COmbrixAsioTCPListener(boost::asio::io_context& ioService);
    ~COmbrixAsioTCPListener() override;

    bool Start(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler, std::uint16_t nPort,
               std::uint32_t nTimeout) override;
    bool Stop() override;

private:
    bool StartAccept();
    void OnAccept(const boost::system::error_code& error, const std::shared_ptr<COmbrixAsioTCPSocket>& spSocket);

    boost::asio::io_context& m_ioService;
    std::mutex m_mutex;
    std::shared_ptr<boost::asio::ip::tcp::acceptor> m_spAcceptor;
    // Set by Stop; an accept that completes after it starts nothing.
    bool m_bStopped = false;
};
