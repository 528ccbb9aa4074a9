#pragma once
// A scripted sign-in provider: answers queued results (or null), can hold a
// sign-in open until released, and records what the bridge asked of it.
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "threading/signin/IOmbrixOAuthProvider.h"
#include "tests/support/OmbrixTestLatch.h"

namespace ombrix::test {

// Shared between a test and the providers its factory makes.
struct CFakeOAuthScript {
    std::mutex m_mutex;
    std::deque<std::unique_ptr<ombrix::threading::signin::OAuthProviderResult>> m_results;  // null entries answer null
    bool m_bThrowOnAuthenticate = false;
    bool m_bThrowOnSignOut = false;
    bool m_bHoldAuthenticate = false;
    bool m_bRefuseCreation = false;
    CLatch m_authenticateEntered;
    CLatch m_releaseAuthenticate;
    CCounter m_authenticateCalls;
    CCounter m_signOutCalls;
    CLatch m_providerDestroyed;
    wstring m_strCreatedWith;
    std::thread::id m_callThread;

    void AddResult(std::unique_ptr<ombrix::threading::signin::OAuthProviderResult> result)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.push_back(std::move(result));
    }
};

class CFakeOAuthProvider : public ombrix::threading::signin::IOmbrixOAuthProvider {
public:
    explicit CFakeOAuthProvider(std::shared_ptr<CFakeOAuthScript> script) : m_spScript(std::move(script)) {}
    ~CFakeOAuthProvider() override { m_spScript->m_providerDestroyed.Set(); }

    std::unique_ptr<ombrix::threading::signin::OAuthProviderResult> Authenticate() override
    {
        bool hold = false;
        bool fail = false;
        {
            std::lock_guard<std::mutex> lock(m_spScript->m_mutex);
            m_spScript->m_callThread = std::this_thread::get_id();
            hold = m_spScript->m_bHoldAuthenticate;
            fail = m_spScript->m_bThrowOnAuthenticate;
        }
        m_spScript->m_authenticateEntered.Set();
        if (hold) {
            m_spScript->m_releaseAuthenticate.Wait();
        }
        std::unique_ptr<ombrix::threading::signin::OAuthProviderResult> result;
        {
            std::lock_guard<std::mutex> lock(m_spScript->m_mutex);
            if (!m_spScript->m_results.empty()) {
                result = std::move(m_spScript->m_results.front());
                m_spScript->m_results.pop_front();
            }
        }
        m_spScript->m_authenticateCalls.Add();
        if (fail) {
            throw std::runtime_error("sign-in failed");
        }
        return result;
    }

    void SignOut() override
    {
        bool fail = false;
        {
            std::lock_guard<std::mutex> lock(m_spScript->m_mutex);
            m_spScript->m_callThread = std::this_thread::get_id();
            fail = m_spScript->m_bThrowOnSignOut;
        }
        m_spScript->m_signOutCalls.Add();
        if (fail) {
            throw std::runtime_error("sign-out failed");
        }
    }

private:
    std::shared_ptr<CFakeOAuthScript> m_spScript;
};

// Installs a factory that makes fake providers for the lifetime of a test.
class CFakeOAuthProviderInstall {
public:
    CFakeOAuthProviderInstall() : m_spScript(std::make_shared<CFakeOAuthScript>())
    {
        auto script = m_spScript;
        ombrix::threading::signin::SetOAuthProviderFactory([script](const wstring& clientId) -> std::shared_ptr<ombrix::threading::signin::IOmbrixOAuthProvider> {
            std::lock_guard<std::mutex> lock(script->m_mutex);
            script->m_strCreatedWith = clientId;
            if (script->m_bRefuseCreation) {
                return nullptr;
            }
            return std::make_shared<CFakeOAuthProvider>(script);
        });
    }
    ~CFakeOAuthProviderInstall() { ombrix::threading::signin::SetOAuthProviderFactory(nullptr); }
    CFakeOAuthScript& Script() { return *m_spScript; }

private:
    std::shared_ptr<CFakeOAuthScript> m_spScript;
};

}  // namespace ombrix::test
