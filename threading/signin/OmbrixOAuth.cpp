#include "threading/signin/OmbrixOAuth.h"

#include "threading/signin/OmbrixOAuthImpl.h"

namespace ombrix::threading::signin {

COmbrixOAuth::COmbrixOAuth(const ombrix::wstring& clientId)
    : m_pImpl(COmbrixOAuthImpl::Create(clientId))
{
}

COmbrixOAuth::~COmbrixOAuth()
{
    if (m_pImpl) {
        m_pImpl->Close();
    }
}

void COmbrixOAuth::AuthenticateAsync()
{
    if (m_pImpl) {
        m_pImpl->AuthenticateAsync();
    }
}

void COmbrixOAuth::SignOut()
{
    if (m_pImpl) {
        m_pImpl->SignOut();
    }
}

void COmbrixOAuth::SetAuthCompletedCallback(std::function<void(const OAuthResult*)> callback)
{
    if (m_pImpl) {
        m_pImpl->SetAuthCompletedCallback(std::move(callback));
    }
}

void COmbrixOAuth::SetClientId(const ombrix::wstring& clientId)
{
    COmbrixOAuthImpl::SetClientId(clientId);
}

}  // namespace ombrix::threading::signin
