#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "threading/signin/IOmbrixOAuthProvider.h"
#include "threading/signin/OmbrixOAuth.h"
#include "threading/ThreadBase.h"

namespace ombrix::threading::signin {

// Runs the sign-in requests on its own worker. The worker co-owns the object,
// so a sign-in that outlasts its owner still finds everything it uses.
class COmbrixOAuthImpl : public ombrix::threading::CThreadBase, public std::enable_shared_from_this<COmbrixOAuthImpl> {
public:
    using AuthCompletedCallback = std::function<void(const OAuthResult*)>;

    // Made only here: the worker needs a shared owner before it starts.
    static std::shared_ptr<COmbrixOAuthImpl> Create(const ombrix::wstring& clientId);
    ~COmbrixOAuthImpl() override;

    void AuthenticateAsync();
    void SignOut();
    void SetAuthCompletedCallback(AuthCompletedCallback callback);
    static void SetClientId(const ombrix::wstring& clientId);

    // For the owner as it lets go: once this returns no callback starts, and
    // one that is running has returned (unless this is called from inside it).
    // Then ends the worker, waiting at most 30 ms.
    void Close();

    std::uint32_t Run() override;

protected:
    std::shared_ptr<ombrix::threading::CThreadBase> GetThisShared() override;

private:
    explicit COmbrixOAuthImpl(const ombrix::wstring& clientId);

    void InternalAuthenticateAsync();
    void InternalSignOut();

    // Worker-only while the loop runs.
    std::shared_ptr<IOmbrixOAuthProvider> m_gcProvider;
    std::shared_ptr<AuthCompletedCallback> m_spAuthCompletedCallback;
    const ombrix::wstring m_strClientId;

    // Held while the callback runs, so that Close can wait for it. Recursive
    // by design: a callback may close the sign-in from inside.
    std::recursive_mutex m_csCallback;
    bool m_bClosed = false;
};

}  // namespace ombrix::threading::signin
