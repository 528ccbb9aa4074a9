#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "tests/signin/FakeOAuthProvider.h"
#include "threading/signin/IOmbrixOAuthProvider.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "threading/signin/OmbrixOAuth.h"
#include "tests/support/OmbrixTestLatch.h"

using ombrix::platform::logging::CLogCapture;

using namespace ombrix;
using ombrix::test::CCounter;
using ombrix::test::CFakeOAuthProviderInstall;
using ombrix::test::CLatch;
using ombrix::test::WaitUntil;
using ombrix::threading::signin::COmbrixOAuth;
using ombrix::threading::signin::DateTimeOffset;
using ombrix::threading::signin::GetOAuthProviderClientId;
using ombrix::threading::signin::OAuthProviderResult;
using ombrix::threading::signin::OAuthResult;
using ombrix::threading::signin::OleDateTime;
using ombrix::threading::signin::ToOleDateTimeUtc;
using ombrix::threading::signin::OAuthResultStatus;

namespace {

constexpr const char* kNotSetLine = "ombrix_internal::COmbrixOAuthImpl::InternalAuthenticateAsync callback not set";
constexpr const char* kNullResultLine = "ombrix_internal::COmbrixOAuthImpl::InternalAuthenticateAsync null result";
constexpr const char* kCaughtPrefix = "Exception caught: {OmbrixOAuthImpl:";

// Copies what each callback call received.
class CCallbackRecord {
public:
    std::function<void(const OAuthResult*)> Callback()
    {
        return [this](const OAuthResult* result) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_results.push_back(result ? std::optional<OAuthResult>(*result) : std::nullopt);
                m_threads.push_back(std::this_thread::get_id());
            }
            m_calls.Add();
        };
    }
    std::vector<std::optional<OAuthResult>> Results()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    std::thread::id Thread(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.at(i);
    }
    CCounter m_calls;

private:
    std::mutex m_mutex;
    std::vector<std::optional<OAuthResult>> m_results;
    std::vector<std::thread::id> m_threads;
};

std::unique_ptr<OAuthProviderResult> MakeResult(const char16_t* token)
{
    auto result = std::make_unique<OAuthProviderResult>();
    result->AccessToken = token;
    return result;
}

class SignIn : public ::testing::Test {
protected:
    ombrix::test::CFakeOAuthScript& Script() { return m_fake.Script(); }

    // Asks one object for that many sign-ins with the recording callback and
    // answers what the callback received.
    std::vector<std::optional<OAuthResult>> SignInTimes(const wstring& clientId, int nTimes)
    {
        COmbrixOAuth signIn(clientId);
        signIn.SetAuthCompletedCallback(m_record.Callback());
        for (int i = 0; i < nTimes; ++i) {
            signIn.AuthenticateAsync();
        }
        EXPECT_TRUE(m_record.m_calls.WaitFor(nTimes));
        return m_record.Results();
    }

    CCallbackRecord m_record;
    CLogCapture m_log;
    CFakeOAuthProviderInstall m_fake;
};

}  // namespace

TEST_F(SignIn, ResultArrivesOnTheWorkerWithUtcExpiryAndNullStringsEmpty)
{
    auto provided = std::make_unique<OAuthProviderResult>();
    provided->AccessToken = u"token";
    provided->UserId = u"user-1";
    provided->Email = std::nullopt;
    provided->RefreshToken = u"refresh";
    provided->DisplayName = std::nullopt;
    provided->ExpiresOn = DateTimeOffset{2020, 1, 1, 0, 0, 0, 0, 120};
    provided->OAuthStatus = OAuthResultStatus::Cancelled;
    Script().AddResult(std::move(provided));

    const auto results = SignInTimes(u"client-A", 1);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].has_value());
    const OAuthResult& r = *results[0];
    EXPECT_EQ(r.AccessToken, u"token");
    EXPECT_EQ(r.UserId, u"user-1");
    EXPECT_EQ(r.Email, u"");
    EXPECT_EQ(r.RefreshToken, u"refresh");
    EXPECT_EQ(r.DisplayName, u"");
    EXPECT_NEAR(r.ExpiresOn.m_dt, 43830.0 + 22.0 / 24.0, 1e-9) << "2019-12-31 22:00 UTC";
    EXPECT_EQ(r.ExpiresOn.m_status, OleDateTime::valid);
    EXPECT_EQ(r.OAuthStatus, static_cast<int>(OAuthResultStatus::Cancelled));

    EXPECT_NE(m_record.Thread(0), std::this_thread::get_id());
    std::lock_guard<std::mutex> lock(Script().m_mutex);
    EXPECT_EQ(m_record.Thread(0), Script().m_callThread) << "provider and callback share the worker";
    EXPECT_EQ(Script().m_strCreatedWith, u"client-A");
}

TEST_F(SignIn, WithoutACallbackTheProviderIsNeverAsked)
{
    COmbrixOAuth signIn(u"client");
    signIn.AuthenticateAsync();
    signIn.SetAuthCompletedCallback(nullptr);  // an empty callback counts as none
    signIn.AuthenticateAsync();
    signIn.SignOut();  // queued behind both: when it ran, they had run
    ASSERT_TRUE(Script().m_signOutCalls.WaitFor(1));
    EXPECT_EQ(m_log.Count(kNotSetLine, 3), 2u);
    EXPECT_EQ(Script().m_authenticateCalls.Get(), 0);
}

TEST_F(SignIn, NullResultIsLoggedAndCalledBackAsNull)
{
    Script().AddResult(nullptr);
    const auto results = SignInTimes(u"client", 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    EXPECT_TRUE(m_log.Has(kNullResultLine, 2));
}

TEST_F(SignIn, SignInsRunOneAfterTheOtherEachWithItsOwnCall)
{
    Script().AddResult(MakeResult(u"first"));
    Script().AddResult(MakeResult(u"second"));
    const auto results = SignInTimes(u"client", 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->AccessToken, u"first");
    EXPECT_EQ(results[1]->AccessToken, u"second");
}

TEST_F(SignIn, ProviderFailuresAreCaughtAndTheWorkerGoesOn)
{
    {
        std::lock_guard<std::mutex> lock(Script().m_mutex);
        Script().m_bThrowOnAuthenticate = true;
        Script().m_bThrowOnSignOut = true;
    }
    COmbrixOAuth signIn(u"client");
    signIn.SetAuthCompletedCallback(m_record.Callback());
    signIn.AuthenticateAsync();
    signIn.SignOut();
    ASSERT_TRUE(WaitUntil([&] { return m_log.CountPrefix(kCaughtPrefix, 3) >= 2; }));
    EXPECT_EQ(Script().m_signOutCalls.Get(), 1);
    EXPECT_EQ(m_record.m_calls.Get(), 0) << "no callback after a failed sign-in";

    {
        std::lock_guard<std::mutex> lock(Script().m_mutex);
        Script().m_bThrowOnAuthenticate = false;
    }
    Script().AddResult(MakeResult(u"after"));
    signIn.AuthenticateAsync();
    ASSERT_TRUE(m_record.m_calls.WaitFor(1));
    EXPECT_EQ(m_record.Results()[0]->AccessToken, u"after");
}

TEST_F(SignIn, SetClientIdIsImmediateAndSeparateFromTheObjectsId)
{
    COmbrixOAuth::SetClientId(u"process-wide");
    EXPECT_EQ(GetOAuthProviderClientId(), u"process-wide");
    COmbrixOAuth signIn(u"per-object");
    signIn.SignOut();
    ASSERT_TRUE(Script().m_signOutCalls.WaitFor(1));
    std::lock_guard<std::mutex> lock(Script().m_mutex);
    EXPECT_EQ(Script().m_strCreatedWith, u"per-object");
}

TEST_F(SignIn, ProviderThatCannotBeMadeEndsTheWorkerAndLaterRequestsAreDropped)
{
    {
        std::lock_guard<std::mutex> lock(Script().m_mutex);
        Script().m_bRefuseCreation = true;
    }
    COmbrixOAuth signIn(u"client");
    ASSERT_TRUE(WaitUntil(
        [&] { return m_log.Has("ombrix_internal::COmbrixOAuthImpl::Run - could not create the sign-in provider", 3); }));
    signIn.SetAuthCompletedCallback(m_record.Callback());
    signIn.AuthenticateAsync();
    signIn.SignOut();
    EXPECT_EQ(m_record.m_calls.Get(), 0);
}

TEST(SignInDefault, WithoutTheOutsideComponentSignInAnswersUnavailable)
{
    CLogCapture log;
    CCallbackRecord record;
    {
        COmbrixOAuth signIn(u"client");
        signIn.SetAuthCompletedCallback(record.Callback());
        signIn.AuthenticateAsync();
        ASSERT_TRUE(record.m_calls.WaitFor(1));
    }
    ASSERT_EQ(record.Results().size(), 1u);
    EXPECT_FALSE(record.Results()[0].has_value());
    EXPECT_TRUE(log.Has(
        "COmbrixOAuthUnavailableProvider::Authenticate - sign-in through the outside component is not available", 2));
    EXPECT_TRUE(log.Has(kNullResultLine, 2));
}

// Regression: the owner goes away while the provider is still signing in; the
// worker goes on with state it co-owns and never calls back.
TEST_F(SignIn, DestroyedDuringASlowSignInNeverCallsBack)
{
    {
        std::lock_guard<std::mutex> lock(Script().m_mutex);
        Script().m_bHoldAuthenticate = true;
    }
    Script().AddResult(MakeResult(u"late"));
    {
        COmbrixOAuth signIn(u"client");
        signIn.SetAuthCompletedCallback(m_record.Callback());
        signIn.AuthenticateAsync();
        ASSERT_TRUE(Script().m_authenticateEntered.Wait());
    }  // returns after the 30 ms limit, the sign-in still blocked
    Script().m_releaseAuthenticate.Set();
    ASSERT_TRUE(Script().m_providerDestroyed.Wait()) << "the worker finished and let go of the provider";
    EXPECT_EQ(Script().m_authenticateCalls.Get(), 1);
    EXPECT_EQ(m_record.m_calls.Get(), 0);
}

TEST_F(SignIn, DestructionWaitsForARunningCallbackAndStopsLaterOnes)
{
    Script().AddResult(MakeResult(u"one"));
    Script().AddResult(MakeResult(u"two"));
    CLatch inCallback, releaseCallback, destroyed;
    auto signIn = std::make_unique<COmbrixOAuth>(u"client");
    signIn->SetAuthCompletedCallback([&](const OAuthResult*) {
        inCallback.Set();
        releaseCallback.Wait();
        m_record.m_calls.Add();
    });
    signIn->AuthenticateAsync();
    signIn->AuthenticateAsync();
    ASSERT_TRUE(inCallback.Wait());
    std::thread destroyer([&] {
        signIn.reset();
        destroyed.Set();
    });
    EXPECT_FALSE(destroyed.Wait(std::chrono::milliseconds(50))) << "a running callback is waited for";
    {
        // The second sign-in completes only after the destruction has returned.
        std::lock_guard<std::mutex> lock(Script().m_mutex);
        Script().m_bHoldAuthenticate = true;
    }
    releaseCallback.Set();
    destroyer.join();
    Script().m_releaseAuthenticate.Set();
    ASSERT_TRUE(Script().m_providerDestroyed.Wait());
    EXPECT_EQ(Script().m_authenticateCalls.Get(), 2);
    EXPECT_EQ(m_record.m_calls.Get(), 1) << "the second sign-in ran but did not call back";
}

TEST_F(SignIn, OwnerMayDestroyTheObjectFromInsideItsCallback)
{
    Script().AddResult(MakeResult(u"bye"));
    auto signIn = std::make_unique<COmbrixOAuth>(u"client");
    CLatch returned;
    signIn->SetAuthCompletedCallback([&](const OAuthResult* result) {
        signIn.reset();
        returned.Set();
    });
    signIn->AuthenticateAsync();
    ASSERT_TRUE(returned.Wait());
    ASSERT_TRUE(Script().m_providerDestroyed.Wait());
}

TEST(SignInDates, OffsetDatesConvertToUtcOleDates)
{
    struct Case {
        DateTimeOffset when;
        double expected;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 12, 0, 0, 0, 0}, 1.5},
        {{1899, 12, 29, 6, 0, 0, 0, 0}, -1.25},   // before the epoch the time still counts forward
        {{1899, 12, 30, 0, 0, 0, 0, 60}, -1.0 - 23.0 / 24.0},
        {{1970, 1, 1, 0, 0, 0, 0, 0}, 25569.0},
        {{2020, 1, 1, 0, 0, 0, 0, 120}, 43830.0 + 22.0 / 24.0},
        {{2020, 2, 29, 23, 30, 0, 0, -90}, 43891.0 + 1.0 / 24.0},  // crosses into March 1st
        {{2024, 6, 15, 12, 0, 30, 500, 0}, 45458.5 + 30.5 / 86400.0},
    };
    for (const auto& c : cases) {
        const OleDateTime ole = ToOleDateTimeUtc(c.when);
        EXPECT_NEAR(ole.m_dt, c.expected, 1e-9) << c.when.nYear << "-" << c.when.nMonth << "-" << c.when.nDay;
        EXPECT_EQ(ole.m_status, OleDateTime::valid);
    }
}
