#include "threading/signin/OmbrixOAuthImpl.h"

#include "platform/logging/OmbrixLog.h"

using ombrix::threading::CThreadBase;

namespace ombrix::threading::signin {

namespace {

constexpr std::uint32_t kEndTimeLimitMs = 30;

ombrix::wstring FromNullable(const std::optional<ombrix::wstring>& text)
{
    return text ? *text : ombrix::wstring();
}

}  // namespace

std::shared_ptr<COmbrixOAuthImpl> COmbrixOAuthImpl::Create(const ombrix::wstring& clientId)
{
    try {
        std::shared_ptr<COmbrixOAuthImpl> spImpl(new COmbrixOAuthImpl(clientId));
        spImpl->Begin(0, 0);
        return spImpl;
    } OMBRIX_CATCH_ALL(return nullptr;)
}

COmbrixOAuthImpl::COmbrixOAuthImpl(const ombrix::wstring& clientId) : m_strClientId(clientId) {}

COmbrixOAuthImpl::~COmbrixOAuthImpl()
{
    try {
        End(kEndTimeLimitMs);
    } OMBRIX_CATCH_ALL()
}

void COmbrixOAuthImpl::AuthenticateAsync()
{
    try {
        ExecuteFunction([this]() { InternalAuthenticateAsync(); });
    } OMBRIX_CATCH_ALL()
}

void COmbrixOAuthImpl::SignOut()
{
    try {
        ExecuteFunction([this]() { InternalSignOut(); });
    } OMBRIX_CATCH_ALL()
}

void COmbrixOAuthImpl::SetAuthCompletedCallback(AuthCompletedCallback callback)
{
    try {
        auto spCallback = std::make_shared<AuthCompletedCallback>(std::move(callback));
        ExecuteFunction([this, spCallback]() { m_spAuthCompletedCallback = spCallback; });
    } OMBRIX_CATCH_ALL()
}

void COmbrixOAuthImpl::SetClientId(const ombrix::wstring& clientId)
{
    try {
        SetOAuthProviderClientId(clientId);
    } OMBRIX_CATCH_ALL()
}

void COmbrixOAuthImpl::Close()
{
    try {
        {
            std::lock_guard<std::recursive_mutex> lock(m_csCallback);
            m_bClosed = true;
        }
        End(kEndTimeLimitMs);
    } OMBRIX_CATCH_ALL()
}

std::uint32_t COmbrixOAuthImpl::Run()
{
    try {
        m_gcProvider = CreateOAuthProvider(m_strClientId);
        if (!m_gcProvider) {
            OMBRIX_LOG(3, "ombrix_internal::COmbrixOAuthImpl::Run - could not create the sign-in provider");
            return 0;
        }
        CThreadBase::Run();
        m_gcProvider.reset();
        return 0;
    } OMBRIX_CATCH_ALL(m_gcProvider.reset(); return 0;)
}

std::shared_ptr<CThreadBase> COmbrixOAuthImpl::GetThisShared()
{
    return shared_from_this();
}

void COmbrixOAuthImpl::InternalAuthenticateAsync()
{
    try {
        const std::shared_ptr<AuthCompletedCallback> spCallback = m_spAuthCompletedCallback;
        if (!spCallback || !*spCallback) {
            OMBRIX_LOG(3, "ombrix_internal::COmbrixOAuthImpl::InternalAuthenticateAsync callback not set");
            return;
        }
        const std::unique_ptr<OAuthProviderResult> spProviderResult = m_gcProvider->Authenticate();
        std::unique_ptr<OAuthResult> spResult;
        if (spProviderResult) {
            spResult = std::make_unique<OAuthResult>();
            spResult->AccessToken = FromNullable(spProviderResult->AccessToken);
            spResult->ExpiresOn = ToOleDateTimeUtc(spProviderResult->ExpiresOn);
            spResult->UserId = FromNullable(spProviderResult->UserId);
            spResult->Email = FromNullable(spProviderResult->Email);
            spResult->RefreshToken = FromNullable(spProviderResult->RefreshToken);
            spResult->DisplayName = FromNullable(spProviderResult->DisplayName);
            spResult->OAuthStatus = static_cast<int>(spProviderResult->OAuthStatus);
        } else {
            OMBRIX_LOG(2, "ombrix_internal::COmbrixOAuthImpl::InternalAuthenticateAsync null result");
        }
        std::lock_guard<std::recursive_mutex> lock(m_csCallback);
        if (!m_bClosed) {
            (*spCallback)(spResult.get());
        }
    } OMBRIX_CATCH_ALL()
}

void COmbrixOAuthImpl::InternalSignOut()
{
    try {
        m_gcProvider->SignOut();
    } OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::threading::signin
