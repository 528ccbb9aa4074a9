#pragma once
// The native face of the sign-in: create it with a client id, set a
// completion callback, then ask for a sign-in or a sign-out. Requests run one
// at a time on the object's own worker thread, and the callback is called
// there.
#include <functional>
#include <memory>

#include "platform/base/OmbrixText.h"

namespace ombrix::threading::signin {

// Xlib defines Status as a macro: the name is shielded from it here and the
// macro put back after.
#pragma push_macro("Status")
#undef Status

// An OLE Automation date: days since 1899-12-30 00:00, the fraction being the
// time of day, with a status word.
struct OleDateTime {
    enum Status : int { valid = 0, invalid = 1, null = 2 };
    double m_dt = 0.0;
    int m_status = valid;
};

#pragma pop_macro("Status")

// Handed to the completion callback, valid only during the call: copy what is
// needed later.
struct OAuthResult {
    wstring AccessToken;
    OleDateTime ExpiresOn;  // in UTC
    wstring UserId;
    wstring Email;
    wstring RefreshToken;
    wstring DisplayName;
    int OAuthStatus = 0;  // the provider's OAuthResultStatus
};

class COmbrixOAuthImpl;

class COmbrixOAuth {
public:
    // Starts the worker at once.
    explicit COmbrixOAuth(const ombrix::wstring& clientId);
    // No callback runs once this has returned; a sign-in still running is left
    // to finish on the worker, which owns what it needs until then.
    ~COmbrixOAuth();
    COmbrixOAuth(const COmbrixOAuth&) = delete;
    COmbrixOAuth& operator=(const COmbrixOAuth&) = delete;

    // Queued on the worker; they return at once.
    void AuthenticateAsync();
    void SignOut();
    void SetAuthCompletedCallback(std::function<void(const OAuthResult*)> callback);

    // Sets the provider's process-wide client id at once, on the calling thread.
    static void SetClientId(const ombrix::wstring& clientId);

private:
    std::shared_ptr<COmbrixOAuthImpl> m_pImpl;
};

}  // namespace ombrix::threading::signin
