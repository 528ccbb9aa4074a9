#include "session/sockets/COmbrixBaseSocket.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::sockets {

using ombrix::messages::IOmbrixStorage;
using ombrix::messages::NetworkErrorCategory;

COmbrixBaseSocket::~COmbrixBaseSocket() = default;

bool COmbrixBaseSocket::Connect(std::uint32_t, std::uint16_t) { return false; }
bool COmbrixBaseSocket::Listen(std::uint16_t) { return false; }
bool COmbrixBaseSocket::Close() { return false; }
bool COmbrixBaseSocket::IsConnected() { return false; }
bool COmbrixBaseSocket::Send(const std::shared_ptr<IOmbrixStorage>&) { return false; }
bool COmbrixBaseSocket::SendSync(const std::shared_ptr<IOmbrixStorage>&) { return false; }
bool COmbrixBaseSocket::SendTo(const std::shared_ptr<IOmbrixStorage>&, std::uint32_t) { return false; }
ErrorCode COmbrixBaseSocket::SendToNow(const std::shared_ptr<IOmbrixStorage>&, std::uint32_t, std::string& strText)
{
    strText = "not supported by this socket";
    return ErrorCode::eOperationNotSupported;
}
bool COmbrixBaseSocket::SetTimer(std::uint16_t) { return false; }
std::uint32_t COmbrixBaseSocket::GetIPAddress(bool) { return 0; }
std::uint64_t COmbrixBaseSocket::GetQueuedSendBytes() const { return 0; }

bool COmbrixBaseSocket::SetEventsHandler(const std::shared_ptr<IOmbrixSocketEvents>& spHandler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_wpEventsHandler = spHandler;
    return true;
}

std::shared_ptr<IOmbrixSocketEvents> COmbrixBaseSocket::GetEventsHandler()
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    return m_wpEventsHandler.lock();
}

void COmbrixBaseSocket::HandleNetworkError(NetworkErrorCategory eCategory, const std::string& strDescription,
                                           ErrorCode eCode, std::string strDetail)
{
    try {
        const std::string strCategory = ombrix::messages::NetworkErrorCategoryToString(static_cast<std::uint32_t>(eCategory));
        const std::string strCode = ombrix::sockets::ErrorCodeToString(static_cast<std::int32_t>(eCode));
        const std::string strState = ombrix::sockets::SocketStateToString(static_cast<std::int32_t>(m_eState.load()));

        std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler();
        if (spHandler) {
            const bool bHandled = spHandler->OnNetworkError(eCategory, eCode, strDetail);
            OMBRIX_LOG(bHandled ? 1 : 3, "COmbrixBaseSocket::HandleNetworkError on " << strDescription
                                             << " socket state [" << strState << "] for " << strCategory
                                             << " and " << strCode << " [" << strDetail << "].");
        } else {
            OMBRIX_LOG(3, "COmbrixBaseSocket::HandleNetworkError on "
                              << strDescription << " socket state [" << strState
                              << "] get invalid events handler for " << strCategory << " and " << strCode << " ["
                              << strDetail << "].");
        }
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::sockets
