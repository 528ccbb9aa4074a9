#pragma once
// The MCS provider of one node, with the node's own id, its connection to the
// node above it, the two halves of the domain-connect handshake, and the close
// that follows its own domain disconnect.
#include <atomic>
#include <cstdint>
#include <memory>

#include "session/mcs/OmbrixMCSProvider.h"

namespace ombrix::mcs {

class COmbrixMCSNodeController : public COmbrixMCSProvider {
public:
    COmbrixMCSNodeController(std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> spSocketFactory,
                             const std::shared_ptr<IOmbrixMCSIndicationEvents>& indicationSink, bool topProvider);
    ~COmbrixMCSNodeController() override;

    bool Initialize(std::uint16_t port, std::uint32_t timeout);
    bool Uninitialize();
    bool ConnectProvider(std::uint32_t domainId, std::uint32_t address, std::uint16_t port, std::uint32_t timeout);
    bool DisconnectProvider(std::uint32_t domainId, std::uint16_t userId, std::int32_t reason);

    std::int64_t GetNodeId() const { return m_nNodeId.load(); }

    void OnConnected(const std::shared_ptr<COmbrixMCSConnection>& connection) override;
    void OnReceiveEvent(const std::shared_ptr<COmbrixMCSConnection>& connection,
                        const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message) override;
    void OnSent(const std::shared_ptr<COmbrixMCSConnection>& connection, std::uint32_t messageType) override;

    bool OnDomainConnectRequest(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);
    bool OnDomainConnectResponse(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);
    bool DoDomainConnectRequest(const std::shared_ptr<COmbrixMCSConnection>& connection);
    bool DoDomainConnectResponse(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                 const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& request);
    bool DoCloseConnection(const std::shared_ptr<COmbrixMCSConnection>& connection);

private:
    std::atomic<std::int32_t> m_nProcessId{0};
    std::atomic<std::int64_t> m_nNodeId{0};
};

}  // namespace ombrix::mcs
