#include "session/webservices/OmbrixHTTPClient.h"

#include "session/webservices/OmbrixHTTPClientImpl.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::webservices {

COmbrixHTTPClient::COmbrixHTTPClient(const ombrix::wstring& strBaseUri, const ombrix::wstring& strProxy,
                                     std::chrono::milliseconds timeout)
    : m_spImplGone(std::make_shared<ombrix::webservices::COmbrixReleaseSignal>())
{
    try {
        m_spImpl = std::make_shared<COmbrixHTTPClientImpl>(strBaseUri, strProxy, m_spImplGone, timeout);
    }
    OMBRIX_CATCH_ALL()
}

COmbrixHTTPClient::~COmbrixHTTPClient()
{
    try {
        if (m_spImpl) {
            m_spImpl->CancelRequests();
            m_spImpl.reset();
            m_spImplGone->Wait();
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixHTTPClient::SetBaseUri(const ombrix::wstring& strBaseUri, bool bCancelPending)
{
    try {
        if (m_spImpl) {
            m_spImpl->SetBaseUri(strBaseUri, bCancelPending);
        }
    }
    OMBRIX_CATCH_ALL()
}

std::string COmbrixHTTPClient::Get(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                                   bool bWait)
{
    try {
        return m_spImpl ? m_spImpl->Get(strPath, params, std::move(callback), bWait) : std::string();
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

std::string COmbrixHTTPClient::Post(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                                    std::int32_t nContentKind, bool bWait)
{
    try {
        return m_spImpl ? m_spImpl->Post(strPath, params, std::move(callback), nContentKind, bWait) : std::string();
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

}  // namespace ombrix::webservices
