#pragma once
// The datagram socket of discovery: listens on a port, sends to one address or
// broadcasts on that port, and ticks a periodic timer. "Connect" only fixes
// the port that sends go to.
//
// m_mutex is recursive: an error reported while a public operation holds it
// may reach a sink that calls back into the socket.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "session/sockets/COmbrixBaseSocket.h"

namespace ombrix::sockets {

class COmbrixAsioUDPSocket : public COmbrixBaseSocket, public std::enable_shared_from_this<COmbrixAsioUDPSocket> {
public:
    static constexpr std::size_t kReceiveBufferSize = 1024;

    explicit COmbrixAsioUDPSocket(boost::asio::io_context& ioService);
    ~COmbrixAsioUDPSocket() override;

    bool Connect(std::uint32_t nAddress, std::uint16_t nPort) override;
    bool Listen(std::uint16_t nPort) override;
    bool Close() override;
    bool IsConnected() override;
    bool Send(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage) override;
    bool SendTo(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, std::uint32_t nAddress) override;
    ErrorCode SendToNow(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, std::uint32_t nAddress,
                        std::string& strText) override;
    bool SetTimer(std::uint16_t nSeconds) override;
    std::uint32_t GetIPAddress(bool bRemote) override;

private:
    using Endpoint = boost::asio::ip::udp::endpoint;

    bool OpenSocket();
    void StartReceive();
    void OnReceive(const boost::system::error_code& error, std::size_t nBytes);
    bool SendData(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, std::uint32_t nAddress);
    void OnSent(const boost::system::error_code& error, std::size_t nBytes,
                const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, const Endpoint& destination);
    void ArmTimer(std::uint32_t nSeconds);
    void OnTimer(const boost::system::error_code& error);
    void StopTimer();
    void OnClose();
    void closeSocket();
    bool IsOpen();
    void ReportError(ombrix::messages::NetworkErrorCategory eCategory, const boost::system::error_code& error,
                     const Endpoint* pRemote);

    // Recursive by design: an error met under it is reported at once to the
    // owner's handler, which may send on or close this socket from inside
    // the report.
    std::recursive_mutex m_mutex;
    std::vector<std::uint8_t> m_vReceiveBuffer;
    Endpoint m_senderEndpoint;
    // Filled by the pending receive; copied to m_senderEndpoint under the
    // mutex when the datagram is handed over.
    Endpoint m_receiveEndpoint;
    boost::asio::ip::udp::socket m_socket;
    boost::asio::steady_timer m_timer;
    boost::asio::io_context::strand m_strand;
    std::atomic<std::uint16_t> m_nPort{0};
};

}  // namespace ombrix::sockets
