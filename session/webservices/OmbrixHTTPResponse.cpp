#include "session/webservices/OmbrixHTTPResponse.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::webservices {

using ombrix::messages::IOmbrixStorage;

namespace {

// Copies the body out when it holds the asked-for kind.
template <class T>
bool GetBody(const COmbrixResponse::Body& body, std::shared_ptr<T>& spBody)
{
    try {
        const auto* held = boost::get<std::shared_ptr<T>>(&body);
        if (held == nullptr) {
            return false;
        }
        spBody = *held;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace

COmbrixResponse::COmbrixResponse(std::int32_t nResult)
    : m_body(std::shared_ptr<std::vector<unsigned char>>()), m_nResult(nResult)
{
}

COmbrixResponse::~COmbrixResponse() = default;

bool COmbrixResponse::GetTextBody(std::shared_ptr<ombrix::wstring>& spBody)
{
    return GetBody(m_body, spBody);
}

bool COmbrixResponse::GetJsonBody(std::shared_ptr<IOmbrixStorage>& spBody)
{
    return GetBody(m_body, spBody);
}

bool COmbrixResponse::GetBinaryBody(std::shared_ptr<std::vector<unsigned char>>& spBody)
{
    return GetBody(m_body, spBody);
}

bool COmbrixResponse::SetTextBody(const std::shared_ptr<ombrix::wstring>& spBody)
{
    m_body = spBody;
    return true;
}

bool COmbrixResponse::SetJsonBody(const std::shared_ptr<IOmbrixStorage>& spBody)
{
    m_body = spBody;
    return true;
}

bool COmbrixResponse::SetBinaryBody(const std::shared_ptr<std::vector<unsigned char>>& spBody)
{
    m_body = spBody;
    return true;
}

std::int32_t COmbrixResponse::GetResult()
{
    return m_nResult;
}

void COmbrixResponse::SetResult(std::int32_t nResult)
{
    m_nResult = nResult;
}

std::string COmbrixResponse::GetRequestId()
{
    return m_strRequestId;
}

void COmbrixResponse::SetRequestId(std::string strRequestId)
{
    m_strRequestId = std::move(strRequestId);
}

std::uint16_t COmbrixResponse::GetStatusCode()
{
    return m_nStatus;
}

void COmbrixResponse::SetStatusCode(std::uint16_t nStatus)
{
    m_nStatus = nStatus;
}

}  // namespace ombrix::webservices
