#pragma once
// Stands in for the outside component that performs the sign-in. The default
// provider answers that sign-in is not available; a program or a test installs
// its own factory.
#include <functional>
#include <memory>
#include <optional>

#include "threading/signin/OmbrixOAuth.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::threading::signin {

// Xlib defines Success as a macro: the name is shielded from it here and the
// macro put back after.
#pragma push_macro("Success")
#undef Success

enum class OAuthResultStatus : int { Success = 0, Cancelled = 1, Failed = 2 };

// A local date and time with its offset from UTC in minutes.
struct DateTimeOffset {
    int nYear = 1;
    int nMonth = 1;
    int nDay = 1;
    int nHour = 0;
    int nMinute = 0;
    int nSecond = 0;
    int nMillisecond = 0;
    int nOffsetMinutes = 0;
};

// What a provider's sign-in yields; an empty optional is a null string.
struct OAuthProviderResult {
    std::optional<wstring> AccessToken;
    std::optional<wstring> UserId;
    std::optional<wstring> Email;
    std::optional<wstring> RefreshToken;
    std::optional<wstring> DisplayName;
    DateTimeOffset ExpiresOn;
    OAuthResultStatus OAuthStatus = OAuthResultStatus::Success;
};

#pragma pop_macro("Success")

class IOmbrixOAuthProvider {
public:
    virtual ~IOmbrixOAuthProvider() = default;
    // Blocks until the sign-in ends; null when there is no result.
    virtual std::unique_ptr<OAuthProviderResult> Authenticate() = 0;
    virtual void SignOut() = 0;
};

// Makes the provider for one sign-in object, on its worker; null when none
// can be made.
using OAuthProviderFactory = std::function<std::shared_ptr<IOmbrixOAuthProvider>(const wstring& clientId)>;

// An empty factory puts the default back.
void SetOAuthProviderFactory(OAuthProviderFactory factory);
std::shared_ptr<IOmbrixOAuthProvider> CreateOAuthProvider(const wstring& clientId);

// The provider's process-wide client id.
void SetOAuthProviderClientId(const wstring& clientId);
wstring GetOAuthProviderClientId();

// The moment in UTC as an OLE Automation date with a valid status.
OleDateTime ToOleDateTimeUtc(const DateTimeOffset& value);

}  // namespace ombrix::threading::signin
