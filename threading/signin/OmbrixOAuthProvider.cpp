#include "threading/signin/IOmbrixOAuthProvider.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::threading::signin {

namespace {

class COmbrixOAuthUnavailableProvider : public IOmbrixOAuthProvider {
public:
    std::unique_ptr<OAuthProviderResult> Authenticate() override
    {
        OMBRIX_LOG(2, "COmbrixOAuthUnavailableProvider::Authenticate - sign-in through the outside component is not available");
        return nullptr;
    }
    void SignOut() override
    {
        OMBRIX_LOG(2, "COmbrixOAuthUnavailableProvider::SignOut - sign-in through the outside component is not available");
    }
};

struct CProviderSettings {
    std::mutex m_mutex;
    OAuthProviderFactory m_factory;
    wstring m_strClientId;
};

CProviderSettings& Settings()
{
    static auto* const settings = new CProviderSettings();
    return *settings;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

void SetOAuthProviderFactory(OAuthProviderFactory factory)
{
    std::lock_guard<std::mutex> lock(Settings().m_mutex);
    Settings().m_factory = std::move(factory);
}

std::shared_ptr<IOmbrixOAuthProvider> CreateOAuthProvider(const wstring& clientId)
{
    OAuthProviderFactory factory;
    {
        std::lock_guard<std::mutex> lock(Settings().m_mutex);
        factory = Settings().m_factory;
    }
    if (!factory) {
        return std::make_shared<COmbrixOAuthUnavailableProvider>();
    }
    return factory(clientId);
}

void SetOAuthProviderClientId(const wstring& clientId)
{
    std::lock_guard<std::mutex> lock(Settings().m_mutex);
    Settings().m_strClientId = clientId;
}

wstring GetOAuthProviderClientId()
{
    std::lock_guard<std::mutex> lock(Settings().m_mutex);
    return Settings().m_strClientId;
}

OleDateTime ToOleDateTimeUtc(const DateTimeOffset& value)
{
    constexpr double kMsPerDay = 86400000.0;
    const std::int64_t oleEpoch = DaysFromCivil(1899, 12, 30);
    const std::int64_t days =
        DaysFromCivil(value.nYear, static_cast<unsigned>(value.nMonth), static_cast<unsigned>(value.nDay)) - oleEpoch;
    const std::int64_t ms = days * 86400000LL + value.nHour * 3600000LL + value.nMinute * 60000LL +
                            value.nSecond * 1000LL + value.nMillisecond - value.nOffsetMinutes * 60000LL;
    double dt = static_cast<double>(ms) / kMsPerDay;
    if (dt < 0) {
        // Before the epoch the whole days count back but the time of day still
        // counts forward: -1.25 is 1899-12-29 06:00.
        const double whole = std::floor(dt);
        dt = whole - (dt - whole);
    }
    OleDateTime result;
    result.m_dt = dt;
    result.m_status = OleDateTime::valid;
    return result;
}

}  // namespace ombrix::threading::signin
