#include "session/mcs/OmbrixMCSNodeController.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/OmbrixMCSMessages.h"
#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::mcs {

using ombrix::sockets::COmbrixSocketFactory;

using namespace ombrix::messages;

namespace {

}  // namespace

COmbrixMCSNodeController::COmbrixMCSNodeController(std::shared_ptr<COmbrixSocketFactory> spSocketFactory,
                                                   const std::shared_ptr<IOmbrixMCSIndicationEvents>& indicationSink,
                                                   bool topProvider)
    : COmbrixMCSProvider(std::move(spSocketFactory), indicationSink)
{
    m_bTopProvider = topProvider ? 1 : 0;
}

COmbrixMCSNodeController::~COmbrixMCSNodeController() = default;

bool COmbrixMCSNodeController::Initialize(std::uint16_t port, std::uint32_t timeout)
{
    try {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        const std::int32_t processId = static_cast<std::int32_t>(::getpid());
        m_nProcessId.store(processId);
        const std::uint32_t random = static_cast<std::uint32_t>(std::rand());
        m_nNodeId.store(static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(processId))
                                                   << 32) |
                                                  random));
        return StartAccepting(port, timeout);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSNodeController::Uninitialize()
{
    try {
        m_nProcessId.store(0);
        m_nNodeId.store(0);
        return StopAccepting();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSNodeController::ConnectProvider(std::uint32_t domainId, std::uint32_t address, std::uint16_t port,
                                               std::uint32_t timeout)
{
    try {
        const std::shared_ptr<COmbrixSocketFactory>& spSocketFactory = GetSocketFactory();
        auto socket = spSocketFactory ? spSocketFactory->CreateSocket(COmbrixSocketFactory::kTCPSocket) : nullptr;
        if (!socket) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::ConnectProvider - failed to create TCP socket.");
            return false;
        }
        socket->SetTimeout(timeout);
        std::shared_ptr<COmbrixMCSConnection> connection;
        if (!CreateNotAssignedConnection(socket, connection)) {
            return false;
        }
        connection->SetDomainId(domainId);
        if (socket->Connect(address, port)) {
            return true;
        }
        // No connect was started, so none will fail and be reported: the
        // connection goes at once.
        RemoveNotAssignedConnection(connection);
        connection->Close();
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSNodeController::DisconnectProvider(std::uint32_t domainId, std::uint16_t userId, std::int32_t reason)
{
    try {
        auto disconnect =
            As<COmbrixMessageDomainDisconnect>(COmbrixMessageFactory::Create(ombrix::msg::DomainDisconnect));
        if (!disconnect) {
            return false;
        }
        disconnect->m_nCallingNode = m_nNodeId.load();
        disconnect->m_nCallingDomain = domainId;
        disconnect->m_nReason = reason;
        // The connection closes once this has been written (OnSent).
        return Disconnect(domainId, userId, disconnect);
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMCSNodeController::OnConnected(const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        COmbrixMCSProvider::OnConnected(connection);
        CreateConnection(connection->GetDomainId(), m_nNodeId.load(), connection);
        DoDomainConnectRequest(connection);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixMCSNodeController::OnReceiveEvent(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                              const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        if (!connection || !message || IgnoresTopOnlyRequest(connection, message)) {
            return;
        }
        switch (static_cast<std::uint32_t>(message->m_nType)) {
        case ombrix::msg::DomainConnectRequest:
            OnDomainConnectRequest(connection, message);
            break;
        case ombrix::msg::DomainConnectResponse:
            OnDomainConnectResponse(message);
            break;
        default:
            COmbrixMCSProvider::OnReceiveEvent(connection, message);
            break;
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixMCSNodeController::OnSent(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                      std::uint32_t messageType)
{
    try {
        switch (messageType) {
        case ombrix::msg::DomainConnectRequest:
        case ombrix::msg::DomainConnectResponse:
            break;
        case ombrix::msg::DomainDisconnect:
            DoCloseConnection(connection);
            break;
        default:
            COmbrixMCSProvider::OnSent(connection, messageType);
            break;
        }
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixMCSNodeController::DoDomainConnectRequest(const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        auto request =
            As<COmbrixMessageDomainConnectRequest>(COmbrixMessageFactory::Create(ombrix::msg::DomainConnectRequest));
        if (!request) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::DoDomainConnectRequest - can't create DomainConnectRequest "
                          "message.");
            return false;
        }
        request->m_calling_node = m_nNodeId.load();
        request->m_calling_domain = connection->GetDomainId();
        request->m_called_domain = connection->GetDomainId();
        request->m_up_connection = 1;
        request->m_segmentation = 0xC0;
        return connection->Send(request);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSNodeController::OnDomainConnectResponse(const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        auto response = As<COmbrixMessageDomainConnectResponse>(message);
        if (!response) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::OnDomainConnectResponse - null message.");
            return false;
        }
        SendNode(response->m_called_domain, m_nNodeId.load());
        return DispatchIndicationEvent(response);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSNodeController::OnDomainConnectRequest(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                                      const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        auto request = As<COmbrixMessageDomainConnectRequest>(message);
        if (!request) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::OnDomainConnectRequest - null message.");
            return false;
        }
        RemoveNotAssignedConnection(connection);
        CreateConnection(request->m_calling_domain, request->m_calling_node, connection);
        return DoDomainConnectResponse(connection, request);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSNodeController::DoDomainConnectResponse(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                                       const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        auto request = As<COmbrixMessageDomainConnectRequest>(message);
        if (!request) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::DoDomainConnectResponse - null message.");
            return false;
        }
        auto response =
            As<COmbrixMessageDomainConnectResponse>(COmbrixMessageFactory::Create(ombrix::msg::DomainConnectResponse));
        if (!response) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::DoDomainConnectResponse - can't create DomainConnectResponse "
                          "message.");
            return false;
        }
        response->m_calling_node = m_nNodeId.load();
        response->m_calling_domain = request->m_called_domain;
        response->m_called_domain = request->m_calling_domain;
        response->m_up_connection = request->m_up_connection;
        response->m_segmentation = request->m_segmentation;
        return connection->Send(response);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSNodeController::DoCloseConnection(const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        if (!connection) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::DoCloseConnection - null connection.");
            return false;
        }
        if (connection->IsTopProvider()) {
            return true;
        }
        const bool closed = CloseConnection(connection->GetDomainId(), connection->GetNodeId());
        auto global = As<COmbrixEventGlobal>(COmbrixMessageFactory::Create(ombrix::msg::EventGlobal));
        if (!global) {
            OMBRIX_LOG(3, "COmbrixMCSNodeController::DoCloseConnection - can't create event global message.");
            return false;
        }
        global->nType = 1;
        const bool dispatched = DispatchIndicationEvent(global);
        return closed && dispatched;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::mcs
