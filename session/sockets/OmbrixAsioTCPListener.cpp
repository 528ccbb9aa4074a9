#include "session/sockets/COmbrixAsioTCPListener.h"

#include <algorithm>

#include <boost/asio/socket_base.hpp>

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixAsioTCPSocket.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::sockets {

namespace asio = boost::asio;
using boost::system::error_code;

COmbrixAsioTCPListener::COmbrixAsioTCPListener(std::shared_ptr<COmbrixSocketFactory> spSocketFactory)
    : m_spSocketFactory(std::move(spSocketFactory)),
      m_ioService(m_spSocketFactory->GetLayer()->GetIOService()),
      m_backOffTimer(m_ioService)
{
}

COmbrixAsioTCPListener::~COmbrixAsioTCPListener() = default;

bool COmbrixAsioTCPListener::Start(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler,
                                   std::uint16_t nPort, std::uint32_t nTimeout)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!COmbrixBaseListener::Start(spEventsHandler, nPort, nTimeout)) {
            return false;
        }
        return StartAccept();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioTCPListener::Stop()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool bResult = COmbrixBaseListener::Stop();
        m_bStopped = true;
        m_backOffTimer.cancel();
        if (!m_spAcceptor) {
            OMBRIX_LOG(3, "COmbrixAsioTCPListener::Stop - invalid TCP acceptor.");
            return false;
        }
        error_code error;
        m_spAcceptor->close(error);
        if (error) {
            OMBRIX_LOG(3, "COmbrixAsioTCPListener::Stop - failed with error " << error.value() << "("
                                                                              << error.message() << ")");
            return false;
        }
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Under m_mutex.
bool COmbrixAsioTCPListener::StartAccept()
{
    try {
        std::shared_ptr<COmbrixAsioTCPSocket> spSocket = std::dynamic_pointer_cast<COmbrixAsioTCPSocket>(
            m_spSocketFactory->CreateSocket(COmbrixSocketFactory::kTCPSocket));
        if (!spSocket) {
            OMBRIX_LOG(3, "COmbrixAsioTCPListener::Start - cannot create TCP socket.");
            return false;
        }
        spSocket->SetTimeout(m_nTimeout);

        if (!m_spAcceptor) {
            auto spAcceptor = std::make_shared<asio::ip::tcp::acceptor>(m_ioService);
            spAcceptor->open(asio::ip::tcp::v4());
            spAcceptor->set_option(asio::socket_base::reuse_address(true));
            spAcceptor->bind(asio::ip::tcp::endpoint(asio::ip::address_v4::any(), m_nPort));
            spAcceptor->listen(asio::socket_base::max_listen_connections);
            m_spAcceptor = spAcceptor;
        }

        auto self = shared_from_this();
        m_spAcceptor->async_accept(spSocket->GetAsioSocket(),
                                   [self, spSocket](const error_code& error) { self->OnAccept(error, spSocket); });
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioTCPListener::OnAccept(const error_code& error, const std::shared_ptr<COmbrixAsioTCPSocket>& spSocket)
{
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (error) {
            if (error != asio::error::operation_aborted) {
                OMBRIX_LOG(3, "COmbrixAsioTCPListener::OnAccept - failed with error " << error.value() << "("
                                                                                      << error.message() << ")");
            }
            if (spSocket->IsConnected()) {
                spSocket->Close();
            }
            // Running out of descriptors or memory passes, and so does a
            // connection that died in the backlog: a listener that gave up
            // here would go on reporting itself listening and accept nothing.
            if (!m_bStopped && m_spAcceptor && m_spAcceptor->is_open()) {
                AcceptAfterBackOff();
            }
            return;
        }
        if (m_bStopped) {
            spSocket->CloseAccepted();
            return;
        }
        m_backOff = kFirstBackOff;
        spSocket->MarkAccepted();
        std::shared_ptr<IOmbrixAcceptorEvents> spEventsHandler = m_spEventsHandler;
        const std::shared_ptr<COmbrixBaseSocket> spAccepted = spSocket;

        lock.unlock();
        NotifyAccept(spEventsHandler, spAccepted);
        // A Stop meanwhile dropped the listener's own reference, so this one
        // may be the sink's last: its destructor must not run under m_mutex,
        // where stopping this listener would lock it a second time.
        spEventsHandler.reset();
        lock.lock();

        // Stopped while the sink ran: the connection is dropped and nothing
        // more is accepted.
        if (m_bStopped) {
            spSocket->CloseAccepted();
            return;
        }
        // A socket its user closed is of no more use here. Letting it go at
        // each accept keeps a peer that connects again and again from piling
        // up a read buffer per connection until Stop; Stop skips such sockets
        // anyway.
        m_lstSockets.remove_if([](const std::shared_ptr<COmbrixBaseSocket>& spKept) {
            return !spKept || !spKept->IsConnected();
        });
        m_lstSockets.push_back(spAccepted);
        if (!spSocket->StartReceiving()) {
            OMBRIX_LOG(3, "COmbrixAsioTCPListener::OnAccept - failed to put TCP socket in receive mode.");
        }
        if (!StartAccept()) {
            AcceptAfterBackOff();
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixAsioTCPListener::AcceptAfterBackOff()
{
    m_backOffTimer.expires_after(m_backOff);
    m_backOff = std::min(m_backOff * 2, kLongestBackOff);
    auto self = shared_from_this();
    m_backOffTimer.async_wait([self](const error_code& error) { self->OnBackOffEnded(error); });
}

void COmbrixAsioTCPListener::OnBackOffEnded(const error_code& error)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStopped || !m_spAcceptor || !m_spAcceptor->is_open()) {
            return;
        }
        if (!StartAccept()) {
            AcceptAfterBackOff();
        }
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::sockets
