#include "session/sockets/IOmbrixSocketEvents.h"

#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::sockets {

using namespace ombrix::messages;

std::shared_ptr<COmbrixEventNetworkError> MakeNetworkErrorEvent(NetworkErrorSource eSource,
                                                                NetworkErrorCategory eCategory, ErrorCode eCode,
                                                                const std::string& strText,
                                                                std::uint16_t nGeneratorUserId)
{
    auto spEvent = Make<COmbrixEventNetworkError>(msg::EventNetworkError);
    if (!spEvent) {
        return nullptr;
    }
    spEvent->m_eErrorSource = eSource;
    spEvent->m_eErrorCategory = eCategory;
    spEvent->m_nErrorCode = static_cast<std::int32_t>(eCode);
    spEvent->m_strErrorDescription = strText;
    spEvent->m_nGeneratorUserId = nGeneratorUserId;
    return spEvent;
}

}  // namespace ombrix::sockets
