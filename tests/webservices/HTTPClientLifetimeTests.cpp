// The HTTP client's waits, cancellation, base-address changes and destruction
// while requests are in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "session/webservices/OmbrixHTTPClient.h"
#include "session/webservices/OmbrixHTTPResponse.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/webservices/WebTestSupport.h"

using namespace ombrix::webservices;

namespace {

using namespace std::chrono_literals;
using ombrix::test::CLatch;
using ombrix::test::CLoopbackHttpServer;
using ombrix::test::HttpAnswer;
using webtest::CResponseRecorder;
using webtest::ReturnsWithin;
using webtest::U16;
using Parameters = IOmbrixHTTPClient::Parameters;

// How a request cancelled before its response was typed shows in the log.
const char* const kCancelledLine = "COmbrixHTTPClientImpl::SentHTTPRequest failed with ";

// Well under the client's time-out: a wait that ends sooner was ended by
// cancellation, not by the time-out.
constexpr auto kPromptly = 5s;

class HTTPClientLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.IsListening()); }

    CLoopbackHttpServer m_server;
    ombrix::platform::logging::CLogCapture m_log;
    CResponseRecorder m_recorder;
};

TEST_F(HTTPClientLifetimeTest, WaitReturnsOnlyAfterTheCallback)
{
    m_server.Script(HttpAnswer::Status(200, "OK").After(200ms));
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    const std::string id = client.Get(u"w", Parameters(), m_recorder.Callback(), true);
    ASSERT_EQ(m_recorder.Count(), 1u);
    EXPECT_EQ(m_recorder.Seen()[0].strRequestId, id);
}

TEST_F(HTTPClientLifetimeTest, WithoutWaitTheIdComesBeforeTheAnswer)
{
    m_server.Script(HttpAnswer::Hang());
    auto spClient = std::make_unique<COmbrixHTTPClient>(U16(m_server.Origin()), u"");
    const std::string id = spClient->Get(u"w", Parameters(), m_recorder.Callback(), false);
    EXPECT_EQ(id.size(), 36u);
    ASSERT_TRUE(m_server.WaitForRequests(1));
    EXPECT_EQ(m_recorder.Count(), 0u);
    EXPECT_TRUE(ReturnsWithin(kPromptly, [&] { spClient.reset(); }));
}

TEST_F(HTTPClientLifetimeTest, DestructionCancelsAHangingRequestAndNoCallbackFollows)
{
    m_server.Script(HttpAnswer::Hang());
    m_server.Script(HttpAnswer::Hang());
    auto spClient = std::make_unique<COmbrixHTTPClient>(U16(m_server.Origin()), u"");
    spClient->Get(u"h1", Parameters(), m_recorder.Callback(), false);
    spClient->Post(u"h2", {{u"a", u"1"}}, m_recorder.Callback(), 5, false);
    ASSERT_TRUE(m_server.WaitForRequests(2));

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReturnsWithin(kPromptly, [&] { spClient.reset(); }));
    RecordProperty(
        "destruction_ms",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
    // The destructor returned after the requests' continuations ended: what
    // was not told by now is never told.
    EXPECT_EQ(m_recorder.Count(), 0u);
    EXPECT_EQ(m_log.CountPrefix(kCancelledLine), 2u);
}

TEST_F(HTTPClientLifetimeTest, DestructionWaitsForARunningCallback)
{
    CLatch inCallback;
    CLatch release;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedDuringCallback{false};
    auto spClient = std::make_unique<COmbrixHTTPClient>(U16(m_server.Origin()), u"");
    spClient->Get(
        u"slow", Parameters(),
        [&](std::shared_ptr<IOmbrixHTTPResponse>) {
            inCallback.Set();
            release.Wait();
            destroyedDuringCallback = destroyed.load();
        },
        false);
    ASSERT_TRUE(inCallback.Wait());
    std::thread destroyer([&] {
        spClient.reset();
        destroyed = true;
    });
    release.Set();
    destroyer.join();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(destroyedDuringCallback);
}

TEST_F(HTTPClientLifetimeTest, ANewBaseWithCancelDropsThePendingRequests)
{
    CLoopbackHttpServer second;
    m_server.Script(HttpAnswer::Hang());
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    client.Get(u"old", Parameters(), m_recorder.Callback(), false);
    ASSERT_TRUE(m_server.WaitForRequests(1));

    client.SetBaseUri(U16(second.Origin()), true);
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return m_log.HasPrefix(kCancelledLine); }));
    EXPECT_EQ(m_recorder.Count(), 0u);

    client.Get(u"new", Parameters(), m_recorder.Callback(), true);
    ASSERT_EQ(m_recorder.Count(), 1u);
    EXPECT_EQ(m_recorder.Seen()[0].nResult, eHTTPResultSuccess);
    ASSERT_EQ(second.RequestCount(), 1u);
    EXPECT_EQ(second.Requests()[0].requestLine, "GET /new HTTP/1.1");
}

TEST_F(HTTPClientLifetimeTest, ANewBaseWithoutCancelLetsThePendingRequestFinish)
{
    CLoopbackHttpServer second;
    CLatch answered;
    m_server.Script(HttpAnswer::Status(200, "OK").After(300ms));
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    client.Get(u"old", Parameters(), m_recorder.Callback(), false);
    ASSERT_TRUE(m_server.WaitForRequests(1));

    client.SetBaseUri(U16(second.Origin()), false);
    client.Get(u"new", Parameters(), m_recorder.Callback(), false);
    ASSERT_TRUE(m_recorder.WaitFor(2));
    for (const auto& seen : m_recorder.Seen()) {
        EXPECT_EQ(seen.nResult, eHTTPResultSuccess);
    }
    EXPECT_EQ(second.Requests().at(0).requestLine, "GET /new HTTP/1.1");
}

TEST_F(HTTPClientLifetimeTest, AnAddressThatFailsValidationKeepsTheOldClient)
{
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    client.SetBaseUri(u"1http://127.0.0.1/", false);
    EXPECT_TRUE(m_log.Has("COmbrixHTTPClientImpl::SetBaseUri - failed to encode uri", 3));
    client.Get(u"still", Parameters(), m_recorder.Callback(), true);
    ASSERT_EQ(m_recorder.Count(), 1u);
    EXPECT_EQ(m_server.Requests().at(0).requestLine, "GET /still HTTP/1.1");
}

TEST_F(HTTPClientLifetimeTest, AnAddressTheLibraryRefusesLeavesNoClient)
{
    const struct {
        const char* uri;
        const char* reason;
    } cases[] = {
        {"ftp://127.0.0.1/", "URI scheme must be 'http' or 'https'"},
        {"http:///nohost", "URI must contain a hostname."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        m_log.Clear();
        {
            COmbrixHTTPClient client(U16(m_server.Origin()), u"");
            client.SetBaseUri(U16(c.uri), false);
            EXPECT_TRUE(m_log.Has(
                std::string("COmbrixHTTPClientImpl::SetBaseUri- invalid argument for reset: ") + c.reason, 3));
            const std::string first = client.Get(u"x", Parameters(), m_recorder.Callback(), true);
            const std::string second = client.Get(u"x", Parameters(), m_recorder.Callback(), false);
            EXPECT_EQ(first.size(), 36u);
            EXPECT_NE(first, second);
        }
        EXPECT_EQ(m_log.Count("COmbrixHTTPClientImpl::SentHTTPRequest - null http_client", 3), 2u);
    }
    EXPECT_EQ(m_recorder.Count(), 0u);
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST_F(HTTPClientLifetimeTest, ConcurrentRequestsAreEachAnsweredOnce)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 10;
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    std::vector<std::thread> threads;
    std::mutex idsMutex;
    std::vector<std::string> ids;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string id =
                    client.Get(u"c", {{u"t", U16(std::to_string(t))}}, m_recorder.Callback(), i % 2 == 0);
                std::lock_guard<std::mutex> lock(idsMutex);
                ids.push_back(id);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(m_recorder.WaitFor(kThreads * kPerThread));
    std::vector<std::string> seenIds;
    for (const auto& seen : m_recorder.Seen()) {
        EXPECT_EQ(seen.nResult, eHTTPResultSuccess);
        seenIds.push_back(seen.strRequestId);
    }
    std::sort(ids.begin(), ids.end());
    std::sort(seenIds.begin(), seenIds.end());
    EXPECT_EQ(ids, seenIds);
}

// Bodies that stop coming must not take the library's threads: however many
// stall at once, each request ends with its time-out and its error, and the
// client is not held up by them either.
TEST_F(HTTPClientLifetimeTest, AThousandStalledBodiesEachEndWithAnError)
{
    constexpr std::size_t kStalled = 1000;
    // Every way a body is read: as text, as bytes, as a document, or not at all.
    const char* const kinds[] = {"text/html", "image/png", "application/json", "text/plain"};
    for (std::size_t i = 0; i < kStalled; ++i) {
        m_server.Script(HttpAnswer::Status(200, "OK").Body(kinds[i % 4], std::string(1000, '{')).StallAfter(10));
    }
    auto spClient = std::make_unique<COmbrixHTTPClient>(U16(m_server.Origin()), u"", 2s);
    for (std::size_t i = 0; i < kStalled; ++i) {
        spClient->Get(u"stall", Parameters(), m_recorder.Callback(), false);
    }
    ASSERT_TRUE(m_recorder.WaitFor(kStalled, 120s)) << m_recorder.Count() << " told";
    for (const auto& seen : m_recorder.Seen()) {
        EXPECT_EQ(seen.nResult, eHTTPResultHttpError);
    }
    EXPECT_TRUE(ReturnsWithin(kPromptly, [&] { spClient.reset(); }));
    EXPECT_EQ(m_recorder.Count(), kStalled) << "told once each";
}

TEST_F(HTTPClientLifetimeTest, DestructionCancelsRequestsWhoseBodiesStalled)
{
    constexpr std::size_t kStalled = 100;
    m_server.SetDefaultAnswer(HttpAnswer::Status(200, "OK").Body("application/json", "{\"a\": 1}").StallAfter(3));
    auto spClient = std::make_unique<COmbrixHTTPClient>(U16(m_server.Origin()), u"");
    for (std::size_t i = 0; i < kStalled; ++i) {
        spClient->Get(u"stall", Parameters(), m_recorder.Callback(), false);
    }
    ASSERT_TRUE(m_server.WaitForRequests(kStalled, 60s));
    // Below the 30-second time-out: ended by cancelling.
    EXPECT_TRUE(ReturnsWithin(20s, [&] { spClient.reset(); }));
    EXPECT_EQ(m_recorder.Count(), 0u);
    EXPECT_EQ(m_log.CountPrefix(kCancelledLine), kStalled);
}

}  // namespace
